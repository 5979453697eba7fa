/*
 * Gives each test its own settings file by redirecting the engine's UserDefault singleton before
 * the test and restoring it afterwards.
 */
#include "UserDefaultStoreTest.h"

#include "base/UserDefault.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace testing_support {

void UserDefaultStoreTest::SetUp()
{
    char pattern[] = "/tmp/glenarch-userdefault-XXXXXX";
    // If this fails, folder stays empty. GoogleTest still calls TearDown, which then has nothing
    // to remove.
    ASSERT_NE(::mkdtemp(pattern), nullptr) << "cannot make a settings folder in /tmp: " << std::strerror(errno);
    folder = pattern;
    storePath = folder + "/UserDefault.xml";
    cocos2d::UserDefault::destroyInstance();
    cocos2d::UserDefault::setXMLFilePath(storePath);
}

void UserDefaultStoreTest::TearDown()
{
    // Dropping the instance writes its file, so it has to happen while the path and the folder are
    // still in place.
    cocos2d::UserDefault::destroyInstance();
    cocos2d::UserDefault::setXMLFilePath("");
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    ASSERT_FALSE(error) << "cannot remove the settings folder " << folder << ": " << error.message();
}

} // namespace testing_support
