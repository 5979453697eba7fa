/*
 * Stores settings through UILocalConfig into cocos2d's UserDefault, where keys and values are kept
 * in base64, and reads them back, also after the store has been closed and opened again. The
 * member setter writes the file at once, whereas the free setLocalString leaves flushing to its
 * caller. The language table and the server base address are state shared by the whole process, so
 * the tests that change them put them back.
 */
#include "UILocalConfig.h"

#include "NSLanguage.h"

#include "FileBytes.h"
#include "UserDefaultStoreTest.h"

#include "base/UserDefault.h"
#include "base/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using NSUI::UILocalConfig;
using cocos2d::UserDefault;

namespace {

using testing_support::readFile;

class UILocalConfigTest : public testing_support::UserDefaultStoreTest
{
protected:
    // As after a restart: the store is written out, and the next use reads it
    // again from its file.
    void restart()
    {
        // Any pointer taken from getInstance() earlier is invalid after this call.
        UserDefault::destroyInstance();
    }
};

TEST_F(UILocalConfigTest, SettingsSurviveARestart)
{
    UILocalConfig::setStringForKey("app_login_nickname", "DOE, JOHN \"JR\"");
    UILocalConfig::setStringForKey("app_empty", "");
    UILocalConfig::setIntForKey("update_now", 2);
    UILocalConfig::setIntForKey("app_negative", -17);
    restart();
    // The defaults differ from the stored values in all four reads, so a lost setting cannot pass
    // unnoticed.
    EXPECT_EQ(UILocalConfig::getStringForKey("app_login_nickname", "x"), "DOE, JOHN \"JR\"");
    EXPECT_EQ(UILocalConfig::getStringForKey("app_empty", "x"), "");
    EXPECT_EQ(UILocalConfig::getIntForKey("update_now", 1), 2);
    EXPECT_EQ(UILocalConfig::getIntForKey("app_negative", 1), -17);
}

TEST_F(UILocalConfigTest, KeysAndValuesAreStoredInBase64)
{
    UILocalConfig::setStringForKey("app_logined", "1");
    // Looks past UILocalConfig into the store itself. The "?" would come back if the key were kept
    // in any other form.
    EXPECT_EQ(UserDefault::getInstance()->getStringForKey(cocos2d::safeBase64EncodeString("app_logined").c_str(), "?"),
              "MQ==");
    // setStringForKey flushes: the file holds the encoded texts, not the plain ones.
    const std::string file = readFile(storePath);
    EXPECT_NE(file.find(cocos2d::safeBase64EncodeString("app_logined")), std::string::npos) << file;
    EXPECT_EQ(file.find("app_logined"), std::string::npos) << file;
    EXPECT_NE(file.find("MQ=="), std::string::npos) << file;
}

TEST_F(UILocalConfigTest, DefaultRules)
{
    EXPECT_EQ(UILocalConfig::getStringForKey("missing", "fallback"), "fallback");
    EXPECT_EQ(UILocalConfig::getIntForKey("missing", 42), 42);
    // An empty or null key counts as a missing setting and gives the default.
    EXPECT_EQ(UILocalConfig::getStringForKey("", "fallback"), "fallback");
    EXPECT_EQ(UILocalConfig::getStringForKey(nullptr, "fallback"), "fallback");

    // An empty key stores nothing.
    UILocalConfig::setStringForKey("", "value");
    EXPECT_EQ(UILocalConfig::getStringForKey("", "fallback"), "fallback");

    // A value stored empty reads back empty, not as the default.
    UILocalConfig::setStringForKey("blank", "");
    EXPECT_EQ(UILocalConfig::getStringForKey("blank", "fallback"), "");

    // A value equal to the default reads back as that value.
    UILocalConfig::setStringForKey("same", "fallback");
    EXPECT_EQ(UILocalConfig::getStringForKey("same", "fallback"), "fallback");
    // The read above would pass even if nothing had been stored; a different default proves that
    // the value is there.
    EXPECT_EQ(UILocalConfig::getStringForKey("same", "other"), "fallback");

    // A number setting that holds no number reads as 0.
    UILocalConfig::setStringForKey("words", "abc");
    EXPECT_EQ(UILocalConfig::getIntForKey("words", 7), 0);
}

TEST_F(UILocalConfigTest, AStoredTextThatDoesNotDecodeReadsEmpty)
{
    // The key is encoded by hand so that UILocalConfig finds the entry, while the value goes in
    // raw.
    const std::string storedKey = cocos2d::safeBase64EncodeString("broken");
    UserDefault::getInstance()->setStringForKey(storedKey.c_str(), "not*base64");
    // The asterisk is not a base64 character, so decoding fails. The key does exist, and therefore
    // the result is empty and not the default.
    EXPECT_EQ(UILocalConfig::getStringForKey("broken", "fallback"), "");
    // The decoded value ends at its first NUL byte.
    UserDefault::getInstance()->setStringForKey(storedKey.c_str(), cocos2d::safeBase64EncodeString(std::string("ab\0cd", 5)));
    EXPECT_EQ(UILocalConfig::getStringForKey("broken", "fallback"), "ab");
}

TEST_F(UILocalConfigTest, TheFreeTwinStoresWithoutFlushing)
{
    NSUI::setLocalString("twin", "value");
    // Served from memory, since the file does not hold the key yet. Both interfaces encode alike,
    // so the class can later read what the free function stored.
    EXPECT_EQ(NSUI::getLocalString("twin", "x"), "value");
    EXPECT_EQ(readFile(storePath).find(cocos2d::safeBase64EncodeString("twin")), std::string::npos);
    ASSERT_TRUE(UserDefault::getInstance()->flush());
    restart();
    EXPECT_EQ(UILocalConfig::getStringForKey("twin", "x"), "value");
}

TEST_F(UILocalConfigTest, LanguageLookupsReadTheCurrentTable)
{
    const std::string path = folder + "/language.dat";
    // The whole property list is encoded as one base64 text. The unnamed stream closes at the end
    // of the statement, so load() finds a complete file.
    std::ofstream(path) << cocos2d::safeBase64EncodeString(
        "<plist><dict><key>english</key><dict><key>appName</key><string>glenarch</string></dict></dict></plist>");
    NSUI::NSLanguage language;
    language.setFileName(path);
    language.load(cocos2d::LanguageType::ENGLISH);

    // Without a table, lookups give an empty text.
    EXPECT_EQ(UILocalConfig::getLanguageString("appName"), "");
    UILocalConfig::setLanguageTable(&language);
    // The same address comes back: the table is referred to, not copied, so it must live as long
    // as it is set.
    EXPECT_EQ(UILocalConfig::getLanguageTable(), &language);
    EXPECT_EQ(UILocalConfig::getLanguageString("appName"), "glenarch");
    EXPECT_EQ(UILocalConfig::getLanguageString(std::string("appName")), "glenarch");
    EXPECT_EQ(NSUI::getLanguageString("appName"), "glenarch");
    EXPECT_EQ(NSUI::getLanguageString("missing"), "");
    EXPECT_EQ(UILocalConfig::getLanguageString(static_cast<const char*>(nullptr)), "");
    // Cleared before the local table goes out of scope, or later lookups would follow a dangling
    // pointer.
    UILocalConfig::setLanguageTable(nullptr);
    EXPECT_EQ(NSUI::getLanguageString("appName"), "");
}

TEST(UILocalConfigServerTest, TheBaseAddressStartsOnLoopbackAndCanBeReplaced)
{
    EXPECT_EQ(NSUI::getServerBaseUrl(), "http://127.0.0.1");
    NSUI::setServerBaseUrl("http://127.0.0.1:8080");
    EXPECT_EQ(NSUI::getServerBaseUrl(), "http://127.0.0.1:8080");
    // Restores the starting address, which other tests in the same process may expect.
    NSUI::setServerBaseUrl("http://127.0.0.1");
}

} // namespace
