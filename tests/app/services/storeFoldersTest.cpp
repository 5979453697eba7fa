#include "storeFolders.h"

#include "FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

class storeFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/storefolders-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        store = folder + "/store/";
        elsewhere = folder + "/elsewhere";
        writeFile(elsewhere + "/S/R/precious.dcm", "kept");
        writeFile(elsewhere + "/R/precious.dcm", "kept");
        fs::create_directories(store);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string folder;
    std::string store;
    std::string elsewhere;
};

// A patient or study folder that is a link leads out of the store: removing
// a series through it would delete another place's files.
TEST_F(storeFoldersTest, SeriesBehindALinkedPatientOrStudyFolderAreLeftInPlace)
{
    struct Case
    {
        const char* name;
        std::string link;
        std::string target;
    };
    const std::vector<Case> cases = {
        {"a linked patient folder", store + "P", elsewhere},
        {"a linked study folder", store + "P/S", elsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(store);
        fs::create_directories(fs::path(c.link).parent_path());
        fs::create_directory_symlink(c.target, c.link);
        storeFolders::removeSeriesFolders(store, {"P/S/R"});
        EXPECT_EQ(readFile(elsewhere + "/S/R/precious.dcm"), "kept");
        EXPECT_EQ(readFile(elsewhere + "/R/precious.dcm"), "kept");
        EXPECT_TRUE(fs::is_symlink(c.link));
    }

    // A real series beside them still goes, with its emptied study and patient.
    fs::remove_all(store);
    writeFile(store + "Q/T/U/image.dcm", "series");
    storeFolders::removeSeriesFolders(store, {"Q/T/U"});
    EXPECT_FALSE(fs::exists(store + "Q"));
}

} // namespace
