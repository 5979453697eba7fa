// test-labels: threads
#include "NSLanguage.h"

#include "NSPlaceholderTarget.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "ScopedEnvironment.h"
#include "TestPaths.h"

#include "base/AutoreleasePool.h"
#include "base/base64.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using NSUI::NSLanguage;
using cocos2d::LanguageType;

namespace {

// One language's entry of a table: <key>name</key><dict>...</dict>.
std::string languageEntry(const std::string& name, const std::vector<std::pair<std::string, std::string>>& texts)
{
    // Names and texts go into the XML as they are, with no escaping, so callers must not pass a
    // bare ampersand or angle bracket. Entries keep the order of the vector.
    std::string entry = "<key>" + name + "</key><dict>";
    for (const auto& text : texts) {
        entry += "<key>" + text.first + "</key><string>" + text.second + "</string>";
    }
    return entry + "</dict>";
}

// The root dictionary maps a language name to that language's own dictionary. Callers build
// several languages by joining languageEntry results, and the order in which they join them is the
// order in the file.
std::string table(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

// Each test gets a folder of its own, so one test's table can't be read by another. SetUp only
// chooses the path and creates no file, which the test of a missing file relies on.
class NSLanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/glenarch-language-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/language.dat";
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + folder + "'";
        // A result of 0 means that the shell started and that rm succeeded, so a folder left
        // behind fails the test.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Truncating lets a test replace its table by writing again. The temporary stream is destroyed
    // at the end of the statement, which flushes and closes the file before the next statement
    // loads it.
    void writeFile(const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    // The table as the installation ships it: Base64 of the property list.
    void writeTable(const std::string& entries) { writeFile(cocos2d::safeBase64EncodeString(table(entries))); }
    // The name has to be set before load, which reads the file it names. Use a fresh object for
    // each file or type, because a second load on a loaded object changes nothing.
    void load(NSLanguage& language, LanguageType type)
    {
        language.setFileName(path);
        language.load(type);
    }

    // Collects the objects that a test autoreleases, such as those from PlaceholderNode::create,
    // and releases them when the fixture ends.
    cocos2d::AutoreleasePool pool;
    std::string folder;
    std::string path;
};

TEST_F(NSLanguageTest, EachLanguageTypeReadsItsOwnTable)
{
    // The position in this list is the numeric value of the LanguageType, as the loop below casts
    // the index. Inserting or reordering a name without the same change in the enum breaks the
    // match: index 2 must be french and index 18 bulgarian.
    const std::vector<std::string> names = {
        "english", "chinese", "french",     "italian", "german",    "spanish", "dutch",
        "russian", "korean",  "japanese",   "hungarian", "portuguese", "arabic", "norwegian",
        "polish",  "turkish", "ukrainian",  "romanian", "bulgarian",
    };
    std::string entries;
    for (const std::string& name : names) {
        entries += languageEntry(name, {{"name", "text of " + name}});
    }
    writeTable(entries);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // The object is made anew in each round because a loaded table is kept; one shared object
        // would answer with the English text for all the later types.
        NSLanguage language;
        load(language, static_cast<LanguageType>(i));
        EXPECT_EQ(language.getString("name"), "text of " + names[i]);
        EXPECT_STREQ(NSLanguage::getLanguageName(static_cast<LanguageType>(i)), names[i].c_str());
    }
    NSLanguage outside;
    // The 19 names take the values 0 to 18, so 19 is the first value past the end. It must lead to
    // English and not to a read outside the name table.
    load(outside, static_cast<LanguageType>(19));
    EXPECT_EQ(outside.getString("name"), "text of english");
}

TEST_F(NSLanguageTest, AMissingLanguageFallsBackToEnglish)
{
    // French stands first in the file, so a fallback that simply took the first table would answer
    // "bonjour" for German and fail here.
    writeTable(languageEntry("french", {{"hello", "bonjour"}}) + languageEntry("english", {{"hello", "hello"}}));
    NSLanguage german;
    load(german, LanguageType::GERMAN);
    EXPECT_EQ(german.getString("hello"), "hello");
    NSLanguage french;
    load(french, LanguageType::FRENCH);
    EXPECT_EQ(french.getString("hello"), "bonjour");
}

TEST_F(NSLanguageTest, WithoutTheLanguageOrEnglishEveryTextIsEmpty)
{
    writeTable(languageEntry("french", {{"hello", "bonjour"}}));
    NSLanguage language;
    load(language, LanguageType::GERMAN);
    // Loaded means that the file was read and parsed. It does not promise a table for the
    // language, so a caller that needs texts can't rely on this flag alone.
    EXPECT_TRUE(language.isLoaded());
    EXPECT_EQ(language.getString("hello"), "");
}

TEST_F(NSLanguageTest, AnEntryThatIsNotATableIsSkipped)
{
    // The german key exists but holds a string. The fallback therefore has to check the type of
    // the entry, not only whether the key is present.
    writeTable("<key>german</key><string>not a table</string>" + languageEntry("english", {{"k", "english"}}));
    NSLanguage language;
    load(language, LanguageType::GERMAN);
    EXPECT_EQ(language.getString("k"), "english");
}

TEST_F(NSLanguageTest, MissingKeysAndValuesThatAreNotTextsAnswerEmpty)
{
    // Written by hand because languageEntry can produce only string values, and this test needs a
    // dictionary, an array and an integer beside the text.
    writeTable("<key>english</key><dict><key>text</key><string>plain</string>"
               "<key>nested</key><dict><key>a</key><string>b</string></dict>"
               "<key>list</key><array><string>a</string></array>"
               "<key>number</key><integer>12</integer></dict>");
    NSLanguage language;
    load(language, LanguageType::ENGLISH);
    EXPECT_EQ(language.getString("text"), "plain");
    EXPECT_EQ(language.getString("missing"), "");
    EXPECT_EQ(language.getString(""), "");
    EXPECT_EQ(language.getString("nested"), "");
    EXPECT_EQ(language.getString("list"), "");
    // A number is a single value and converts to its text, here "12". Of the values tested, only
    // the dictionary and the array answer empty.
    EXPECT_EQ(language.getString("number"), "12");
}

TEST_F(NSLanguageTest, APlainTextTableLoadsToo)
{
    // Goes through writeFile directly and so skips the Base64 step of writeTable: the loader has
    // to accept the bare property list as well.
    writeFile(table(languageEntry("english", {{"appName", "plain glenarch"}})));
    NSLanguage language;
    load(language, LanguageType::ENGLISH);
    EXPECT_EQ(language.getString("appName"), "plain glenarch");
}

TEST_F(NSLanguageTest, ALongKeyIsFoundUnderItsLast256Characters)
{
    // The key has 44 + 256 = 300 characters. Looking up the 256 k characters alone finds the same
    // text, so the leading 44 take no part in the match, and two long keys with the same ending
    // would collide.
    const std::string longKey = std::string(44, 'x') + std::string(256, 'k');
    writeTable(languageEntry("english", {{longKey, "long"}}));
    NSLanguage language;
    load(language, LanguageType::ENGLISH);
    EXPECT_EQ(language.getString(longKey), "long");
    EXPECT_EQ(language.getString(std::string(256, 'k')), "long");
}

TEST_F(NSLanguageTest, AMissingEmptyOrUnreadableFileLeavesNoTable)
{
    // The capture has to exist before the first load, since it is asked below for the lines of all
    // four failures.
    testing_support::LogCapture log;
    NSLanguage missing;
    load(missing, LanguageType::ENGLISH);
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.getString("appName"), "");

    // Each problem is one line naming the file and what is wrong with it.
    EXPECT_TRUE(log.contains("Failed to load config file of language " + path + ": no such file"));
    writeFile("");
    NSLanguage empty;
    load(empty, LanguageType::ENGLISH);
    EXPECT_FALSE(empty.isLoaded());
    EXPECT_TRUE(log.contains("Failed to load config file of language " + path + ": the file is empty"));

    writeFile("<plist><dict><key>english</key>"); // cut short
    NSLanguage broken;
    load(broken, LanguageType::ENGLISH);
    EXPECT_FALSE(broken.isLoaded());
    EXPECT_EQ(broken.getString("english"), "");
    const std::string prefix = "Failed to load config file of language " + path + ": ";
    // The capture still holds the lines of the missing and the empty file, which share the prefix.
    // The loop filters those two out, and exactly one line must remain, the one for the file cut
    // short.
    size_t reasons = 0;
    for (const std::string& line : log.lines()) {
        if (line.find(prefix) != std::string::npos && line.find("empty") == std::string::npos &&
            line.find("no such file") == std::string::npos) {
            ++reasons;
            // The wording belongs to the parser, so the test asks only that more than three
            // characters follow the prefix, which shows that a reason was given.
            EXPECT_GT(line.size(), line.find(prefix) + prefix.size() + 3) << "the parser's reason: " << line;
        }
    }
    EXPECT_EQ(reasons, 1u);

    // This file parses, so the complaint is about its content: the message names the language
    // asked for and then the fallback.
    writeTable(languageEntry("klingon", {{"k", "v"}}));
    NSLanguage noTable;
    load(noTable, LanguageType::GERMAN);
    EXPECT_TRUE(log.contains(prefix + "it has no table for german or english"));
}

TEST_F(NSLanguageTest, ALoadedTableIsNotLoadedAgain)
{
    writeTable(languageEntry("english", {{"k", "first"}}));
    NSLanguage language;
    load(language, LanguageType::ENGLISH);
    // The file on disk now says "second", so an answer of "first" shows that the next load did not
    // read it again.
    writeTable(languageEntry("english", {{"k", "second"}}));
    language.load(LanguageType::ENGLISH);
    EXPECT_EQ(language.getString("k"), "first");
}

TEST_F(NSLanguageTest, TheDefaultNameIsFoundThroughTheSearchPaths)
{
    writeTable(languageEntry("english", {{"k", "found"}}));
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    // FileUtils is shared by the whole process, so the old search paths are put back before the
    // final check. Otherwise later tests would search a folder that TearDown has deleted.
    const std::vector<std::string> saved = files->getSearchPaths();
    files->setSearchPaths({folder});
    NSLanguage language;
    EXPECT_EQ(language.getFileName(), "language.dat");
    language.load(LanguageType::ENGLISH);
    files->setSearchPaths(saved);
    EXPECT_EQ(language.getString("k"), "found");
}

// Application can't be instantiated without these overrides. They do nothing, since the test needs
// an application only so that load() without a type can ask for the current language.
class LocaleApplication : public cocos2d::Application
{
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

TEST_F(NSLanguageTest, LoadTakesTheApplicationsLanguage)
{
    // The literal is split because a hex escape swallows every hex digit after it: without the
    // break, the "a" of "ais" would become part of \xA7.
    writeTable(languageEntry("english", {{"k", "english"}}) + languageEntry("french", {{"k", "fran\xC3\xA7" "ais"}}));
    testing_support::ScopedEnvironment environment;
    // Has to be set before load() asks for the language. LC_ALL takes precedence over LANG and the
    // other locale variables, so the machine's own settings don't matter.
    environment.set("LC_ALL", "fr_FR.UTF-8");
    LocaleApplication application;
    NSLanguage language;
    language.setFileName(path);
    language.load();
    EXPECT_EQ(language.getString("k"), "fran\xC3\xA7" "ais");
}

// Lookups write nothing, so worker threads may share the table.
TEST_F(NSLanguageTest, ThreadsLookUpTextsAtTheSameTime)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (int i = 0; i < 50; ++i) {
        // Each key has a different text, for example key3 gives "text 21", so a lookup that lands
        // on a neighbour counts as a mismatch.
        texts.emplace_back("key" + std::to_string(i), "text " + std::to_string(i * 7));
    }
    writeTable(languageEntry("english", texts));
    NSLanguage language;
    load(language, LanguageType::ENGLISH);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                // 7 and 50 share no factor, so 50 rounds visit each key once and 2000 rounds make
                // 40 passes. The offset keeps the threads on different keys: thread 1 starts at 13
                // and goes on to 20.
                const size_t i = static_cast<size_t>((round * 7 + t * 13) % 50);
                const std::string& text = language.getString(texts[i].first);
                if (text != texts[i].second) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

// The table the build generates from resources/language/*.txt.
TEST(NSLanguageShippedTableTest, TheGeneratedTableHoldsTheTextsTheProgramLooksUp)
{
    const std::string binaryDir = testing_support::binaryDir();
    cocos2d::AutoreleasePool pool;
    NSLanguage language;
    language.setFileName(binaryDir + "/resources/language.dat");
    language.load(LanguageType::ENGLISH);
    ASSERT_TRUE(language.isLoaded()) << "no language.dat in " << binaryDir << "/resources";
    EXPECT_EQ(language.getString("appName"), "glenarch");
    // getString answers a missing key with an empty text, so comparing with "" below is the check
    // that the key exists.
    const std::vector<std::string> keys = {
        "login.new", "login.send", "login.login", "login.logout", "login.change", "login.getCode",
        "login.register", "login_set_mail", "login_setmail_btn", "login_check_mail", "login_input",
        "login_confirm_password", "login_vcode_wrong", "login_change_ok", "login_change_fail", "login_setmail_ok",
        "login_reg_ok", "login_nickname_fail", "login_login_fail", "login_setmail_getcode", "login_sendMail",
        "net_check_status", "login_second_device_info",
    };
    for (const std::string& key : keys) {
        EXPECT_NE(language.getString(key), "") << key;
    }
    // Any running language finds the English texts.
    NSLanguage japanese;
    japanese.setFileName(language.getFileName());
    japanese.load(LanguageType::JAPANESE);
    EXPECT_EQ(japanese.getString("appName"), "glenarch");
}

// A text field as the language table sees it.
class PlaceholderNode : public cocos2d::Node, public NSUI::NSPlaceholderTarget
{
public:
    // Follows the cocos2d convention: the pool owns the first reference and a parent adds its own.
    // The caller must not release the result.
    static PlaceholderNode* create()
    {
        auto* node = new PlaceholderNode();
        node->init();
        node->autorelease();
        return node;
    }
    void setTranslatedPlaceholder(const std::string& text) override { placeholder = text; }
    // Starts with a visible text, so that a placeholder left alone can be told from one set to an
    // empty string.
    std::string placeholder = "as made";
};

TEST_F(NSLanguageTest, TranslateNodeSetsTheTextsOfALoadedLayout)
{
    testing_support::HeadlessDirector frames;
    // Both "login.title" and "title" are present with different texts, which shows whether the
    // prefix took part in the lookup.
    writeTable(languageEntry("english", {{"login.title", "Sign in"},
                                         {"login.send", "Send the code"},
                                         {"login.badge", "never used"},
                                         {"login.inner", "Inner, translated"},
                                         {"login.email", "E-mail address"},
                                         {"login.panel", "a layout has no text"},
                                         {"title", "without the prefix"}}));
    NSLanguage language;
    language.setFileName(path);
    language.load(LanguageType::ENGLISH);
    ASSERT_TRUE(language.isLoaded());

    cocos2d::Node* root = cocos2d::CSLoader::createNode(testing_support::sourceDir() +
                                                        "/tests/framework/core/layouts/translate.csb");
    ASSERT_NE(root, nullptr);
    PlaceholderNode* email = PlaceholderNode::create();
    email->setName("email");
    // This node hangs below the panel, so it is reached only if the walk goes down into layouts.
    root->getChildByName("panel")->addChild(email);
    PlaceholderNode* unnamed = PlaceholderNode::create();
    unnamed->setName("password");
    root->addChild(unnamed);

    // The key is the prefix followed by the node's name: "login." and "title" give "login.title".
    language.translateNode(root, "login.");
    // For nodes known to be Text only: the cast result is used without a check.
    auto text = [root](const std::string& name) {
        return dynamic_cast<cocos2d::ui::Text*>(root->findChildByName(name))->getString();
    };
    EXPECT_EQ(text("title"), "Sign in");
    EXPECT_EQ(text("untranslated"), "kept");
    auto* send = dynamic_cast<cocos2d::ui::Button*>(root->getChildByName("send"));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->getTitleText(), "Send the code");
    EXPECT_EQ(text("badge"), "badge text") << "a control is not walked into";
    EXPECT_EQ(text("inner"), "Inner, translated") << "layouts and plain nodes are walked";
    EXPECT_EQ(email->placeholder, "E-mail address");
    EXPECT_EQ(unnamed->placeholder, "as made") << "a missing key keeps the placeholder";

    // Now the bare node names are the keys. "title" is in the table, but "send" is not, so the
    // button keeps the text from the first pass.
    language.translateNode(root, "");
    EXPECT_EQ(text("title"), "without the prefix");
    EXPECT_EQ(send->getTitleText(), "Send the code") << "an empty lookup changes no title";
    cocos2d::CSLoader::destroyInstance();
}

} // namespace
