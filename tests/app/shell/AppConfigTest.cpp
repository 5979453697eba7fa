/*
 * Starts the program's configuration against a settings store and checks what a start writes
 * there, which texts, service address and protocols it then serves, and what is left after its
 * release. A test seeds settings, environment or a protocol file first, then calls start, which
 * leaves the fixture holding a reference to the shared instance. Calling releaseConfig and then
 * start again plays a second run over the same stored settings. Search paths and the resource root
 * are process-wide, so the fixture saves them before a test and puts them back afterwards.
 */
#include "AppConfig.h"

#include "isDcmScan.h"

#include "NSLanguage.h"
#include "TimeUtil.h"
#include "UILocalConfig.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "ScopedEnvironment.h"
#include "UserDefaultStoreTest.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "platform/Application.h"
#include "platform/Device.h"
#include "platform/FileUtils.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using NSUI::UILocalConfig;
using testing_support::ScopedEnvironment;

namespace {

// An application object, so that the configuration reads the running
// language from the environment as the program does.
class LocaleApplication : public cocos2d::Application
{
public:
    // The base class declares these three as pure virtual, so they need bodies before an object
    // can exist. The tests create the application for its language lookup and do not run it.
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// Holds at most one started configuration at a time, together with the process-wide values that a
// test may change. A test that starts twice must call releaseConfig in between: start overwrites
// the pointer and adds a reference, while TearDown gives back just one.
class AppConfigTest : public testing_support::UserDefaultStoreTest
{
protected:
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        // Clears the service address variable, so that a value set on the machine running the
        // tests cannot replace the default address.
        environment.set(AppConfig::kServiceUrlVariable, nullptr);
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        savedResourceRoot = cocos2d::FileUtils::getInstance()->getDefaultResourceRootPath();
    }

    void TearDown() override
    {
        // The configuration goes first, while the search paths and the settings store it was
        // started with are still in place. The base class comes last because the protocol folder
        // lies inside its folder.
        releaseConfig();
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        cocos2d::FileUtils::getInstance()->setDefaultResourceRootPath(savedResourceRoot);
        // Empty unless the test called useProtocolFile.
        if (!protocolFolder.empty()) {
            std::filesystem::remove_all(protocolFolder);
        }
        UserDefaultStoreTest::TearDown();
    }

    // One start of the program: the delegate's lasting reference.
    AppConfig* start()
    {
        config = AppConfig::getInstance();
        // The reference is taken before the pool is cleared, so an autoreleased instance survives
        // the clear. Afterwards the fixture's reference is the last one, and releaseConfig really
        // destroys the configuration instead of leaving it to the pool.
        config->retain();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
        return config;
    }

    // Can be called again without harm: the pointer is nulled after the release, so TearDown does
    // nothing more for a test that has already released.
    void releaseConfig()
    {
        if (config != nullptr) {
            config->release();
            config = nullptr;
        }
    }

    // The marker default tells a key that was not written from one stored with an empty text.
    static std::string setting(const char* key) { return UILocalConfig::getStringForKey(key, "<absent>"); }

    // A folder in front of the search paths that holds protocal/protocal.xml
    // with the given text (no file when text is null).
    void useProtocolFile(const char* text)
    {
        // The folder is created and put on the search paths at the first call; later calls just
        // replace the file in it, so the paths do not grow from case to case.
        if (protocolFolder.empty()) {
            protocolFolder = folder + "/protocols";
            std::filesystem::create_directories(protocolFolder + "/protocal");
            cocos2d::FileUtils::getInstance()->addSearchPath(protocolFolder, true);
        }
        const std::string path = protocolFolder + "/protocal/protocal.xml";
        std::filesystem::remove(path);
        // An empty text is not null and still creates a file, of no length. The stream is a
        // temporary, closed at the end of the statement, so the text is on disk before the caller
        // goes on.
        if (text != nullptr) {
            std::ofstream(path) << text;
        }
    }

    ScopedEnvironment environment;
    // Null while no configuration is started; otherwise it owns one reference.
    AppConfig* config = nullptr;
    std::vector<std::string> savedSearchPaths;
    std::string savedResourceRoot;
    std::string protocolFolder;
};

// Wraps entries in a property list with a single dictionary, the form in which the tests supply
// protocols.
std::string plist(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries +
           "</dict>\n</plist>\n";
}

// Key and value go in unescaped, so they must not contain XML's special characters such as < or &.
std::string entry(const std::string& key, const std::string& value)
{
    return "<key>" + key + "</key><string>" + value + "</string>\n";
}

// Builds the three entries of protocol i: for 1 the keys are protocal.1.type, protocal.1.title and
// protocal.1.file. The spelling is the one the configuration looks up. The count, protocal.number,
// is not included; callers add it themselves.
std::string protocol(int i, const std::string& type, const std::string& title, const std::string& file)
{
    const std::string prefix = "protocal." + std::to_string(i) + ".";
    return entry(prefix + "type", type) + entry(prefix + "title", title) + entry(prefix + "file", file);
}

TEST_F(AppConfigTest, FirstRunStoresVersionInstallTimeDatabaseFlagAndIdentifier)
{
    // The clock is read on both sides of the start, because the exact second in which the
    // configuration reads it is unknown. The stored time must lie between the two, ends included.
    const std::string before = NSUI::getCurrentTimeString();
    start();
    const std::string after = NSUI::getCurrentTimeString();

    EXPECT_EQ(setting("app_current_version"), "1.4");
    const std::string installTime = setting("app_install_time");
    NSUI::DateTimeFields fields;
    EXPECT_TRUE(NSUI::parseDateTime(installTime, fields)) << installTime;
    // The length of a full date and time, as in 2001-02-03 04:05:06.
    EXPECT_EQ(installTime.size(), 19u);
    EXPECT_TRUE(NSUI::isDateTimeNotBefore(installTime, before) && NSUI::isDateTimeNotBefore(after, installTime));
    EXPECT_EQ(setting("app_init_db"), "1");

    const std::string identifier = setting("app_identifier");
    EXPECT_EQ(config->getAppIdentifier(), identifier);
    ASSERT_FALSE(identifier.empty());
    EXPECT_EQ(identifier.find_first_not_of("0123456789"), std::string::npos) << identifier;
    // The device information followed by the time of the run, folded.
    const std::string device = cocos2d::Device::getDeviceInfo();
    // The second may turn during the start, so the fold of either reading is accepted. When both
    // readings are equal the set holds one value.
    const std::set<std::string> candidates = {std::to_string(isImageSDK::foldedKey(device + before)),
                                              std::to_string(isImageSDK::foldedKey(device + after))};
    EXPECT_EQ(candidates.count(identifier), 1u) << identifier;
}

TEST_F(AppConfigTest, SecondRunWritesNothingAndKeepsTheIdentifier)
{
    start();
    const std::string identifier = config->getAppIdentifier();
    releaseConfig();
    // What later runs find changed by others: the patient list has imported
    // its example study, and the install time must stay the first one.
    UILocalConfig::setStringForKey("app_init_db", "0");
    // A date long past cannot be mistaken for the time of the second start, so a rewrite would
    // show.
    UILocalConfig::setStringForKey("app_install_time", "2001-02-03 04:05:06");

    start();
    EXPECT_EQ(config->getAppIdentifier(), identifier);
    EXPECT_EQ(setting("app_identifier"), identifier);
    EXPECT_EQ(setting("app_init_db"), "0");
    EXPECT_EQ(setting("app_install_time"), "2001-02-03 04:05:06");
    EXPECT_EQ(setting("app_current_version"), "1.4");
}

TEST_F(AppConfigTest, AnotherStoredVersionRewritesOnlyTheVersion)
{
    // Seeded before the start, so this run meets the settings of an older version. Each of the
    // other values differs from what a first run would store, which makes an unwanted rewrite
    // visible.
    UILocalConfig::setStringForKey("app_current_version", "1.3");
    UILocalConfig::setStringForKey("app_install_time", "2001-02-03 04:05:06");
    UILocalConfig::setStringForKey("app_init_db", "0");
    UILocalConfig::setStringForKey("app_identifier", "12345");

    start();
    EXPECT_EQ(setting("app_current_version"), "1.4");
    EXPECT_EQ(setting("app_install_time"), "2001-02-03 04:05:06");
    EXPECT_EQ(setting("app_init_db"), "0");
    EXPECT_EQ(setting("app_identifier"), "12345");
    EXPECT_EQ(config->getAppIdentifier(), "12345");
}

// The first-run test computes its candidates with foldedKey itself and would not notice if the
// fold changed. This fixed pair would, and a changed fold would give different results for the
// same text.
TEST_F(AppConfigTest, IdentifierFoldIsTheCacheKeyFold)
{
    EXPECT_EQ(isImageSDK::foldedKey("foobar"), 1923950233u);
}

TEST_F(AppConfigTest, ThemeAndSizesAfterConstruction)
{
    start();
    EXPECT_EQ(config->fontSizes[0], 60);
    EXPECT_EQ(config->fontSizes[7], 10);
    EXPECT_EQ(config->themeColors[4], cocos2d::Color3B(0, 187, 253));
    EXPECT_EQ(config->fontFile, "DFPGB_H3.TTF");
    EXPECT_EQ(config->fontFileLower, "DFPGB_H3.ttf");
    EXPECT_FALSE(config->isPhone);
    EXPECT_EQ(config->getDesignSize().width, 960);
    EXPECT_EQ(config->getVersion(), "1.4");

    config->setWinSize(cocos2d::Size(1920, 1040));
    EXPECT_EQ(config->winSize.width, 1920);
    // Read through the static function, which must see the size just set on the instance.
    EXPECT_EQ(AppConfig::getWindowSize().height, 1040);
}

// With the phone flag the phone layouts' folder comes just before the pad
// folder (given bare or resolved); without it the paths stay as they are.
TEST_F(AppConfigTest, PhoneFlagPutsThePhoneLayoutsBeforeThePadLayouts)
{
    start();
    using Paths = std::vector<std::string>;
    struct Case
    {
        bool phone;
        Paths given;
        Paths expected;
    };
    // The new entry keeps what stands before pad: /r/res/pad/ gets /r/res/phone in front of it. A
    // phone folder already listed after or before is moved rather than doubled, so res/phone/,
    // imageSDK, res/pad becomes imageSDK, res/phone, res/pad. The folder name must match whole, so
    // myres/pad does not count, and a list without a pad folder comes back unchanged.
    const Case cases[] = {
        {false, {"res/pad", "imageSDK", "UIRes"}, {"res/pad", "imageSDK", "UIRes"}},
        {true, {"res/pad", "imageSDK", "UIRes"}, {"res/phone", "res/pad", "imageSDK", "UIRes"}},
        {true, {"/r/x/", "/r/res/pad/", "/r/UIRes/"}, {"/r/x/", "/r/res/phone", "/r/res/pad/", "/r/UIRes/"}},
        {true, {"res/phone/", "imageSDK", "res/pad"}, {"imageSDK", "res/phone", "res/pad"}},
        {true, {"myres/pad", "imageSDK"}, {"myres/pad", "imageSDK"}},
        {true, {"imageSDK"}, {"imageSDK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.given));
        config->isPhone = c.phone;
        EXPECT_EQ(AppConfig::phoneLayout(), c.phone);
        EXPECT_EQ(config->layoutSearchPaths(c.given), c.expected);
    }
    config->isPhone = false;
}

TEST_F(AppConfigTest, LanguageTextsComeFromTheGeneratedTableAndReferencesStay)
{
    start();
    config->loadLanguage();
    EXPECT_EQ(UILocalConfig::getLanguageString("appName"), "glenarch");

    // Both references are taken before the lookup of an unknown key. That lookup must give an
    // empty text and must neither move nor change the texts already handed out, since callers may
    // keep such references.
    const std::string& name = config->getString("appName");
    const std::string& signIn = config->getString("login.login");
    EXPECT_EQ(config->getString("no such key"), "");
    EXPECT_EQ(&config->getString("appName"), &name);
    EXPECT_EQ(name, "glenarch");
    EXPECT_EQ(signIn, "Sign in");
}

TEST_F(AppConfigTest, AnyRunningLanguageReadsTheEnglishTexts)
{
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they are cleared to let the French
    // setting count.
    environment.set("LC_ALL", nullptr);
    environment.set("LC_MESSAGES", nullptr);
    environment.set("LANG", "fr_FR.UTF-8");
    // Has to exist before the start, because the configuration asks the running application for
    // the language.
    LocaleApplication application;
    start();
    EXPECT_EQ(config->currentLanguage, cocos2d::LanguageType::FRENCH);
    config->loadLanguage();
    EXPECT_EQ(config->getString("login.login"), "Sign in");
    EXPECT_EQ(UILocalConfig::getLanguageString("appName"), "glenarch");
}

TEST_F(AppConfigTest, ReleasedConfigurationLeavesNoLanguageTable)
{
    start();
    config->loadLanguage();
    EXPECT_NE(UILocalConfig::getLanguageTable(), nullptr);
    // The language table lives as long as the configuration. After the release a lookup gives an
    // empty text instead of reading a table that is gone, and the missing instance shows that the
    // fixture held the last reference.
    releaseConfig();
    EXPECT_EQ(UILocalConfig::getLanguageTable(), nullptr);
    EXPECT_EQ(UILocalConfig::getLanguageString("appName"), "");
    EXPECT_EQ(AppConfig::getInstanceIfExists(), nullptr);
}

TEST_F(AppConfigTest, ServiceAddressFromTheEnvironmentOrTheDefault)
{
    start();
    EXPECT_EQ(AppConfig::getServerBaseUrl(), "http://127.0.0.1");
    EXPECT_EQ(NSUI::getServerBaseUrl(), "http://127.0.0.1");
    // The first configuration has to go before the variable is set, so that the next start builds
    // a new one that sees it. The slash at the end of the given address is dropped.
    releaseConfig();

    environment.set(AppConfig::kServiceUrlVariable, "http://127.0.0.1:8123/");
    start();
    EXPECT_EQ(AppConfig::getServerBaseUrl(), "http://127.0.0.1:8123");
}

// One protocol file and what must be read from it. An empty expected list means that the file
// yields no protocols.
struct ProtocolCase
{
    const char* name;
    std::string file;
    std::vector<std::vector<std::string>> expected; // type, title, file
};

TEST_F(AppConfigTest, ProtocolFiles)
{
    const std::string three = protocol(1, "a.png", "A", "mpr") + protocol(2, "b.png", "B", "browser2d") +
                              protocol(3, "c.png", "C", "compare2d");
    const std::vector<std::vector<std::string>> threeItems = {
        {"a.png", "A", "mpr"}, {"b.png", "B", "browser2d"}, {"c.png", "C", "compare2d"}};
    // The announced number is an upper limit: 2 gives the first two of three, and two billion
    // gives just the three that exist. Without a number, or with zero or less, nothing is read
    // even though entries are present. A missing title leaves an empty text and does not drop the
    // protocol.
    const std::vector<ProtocolCase> cases = {
        {"no number", plist(protocol(1, "a.png", "A", "mpr")), {}},
        {"zero", plist(entry("protocal.number", "0") + three), {}},
        {"negative", plist(entry("protocal.number", "-1") + three), {}},
        {"file order kept", plist(entry("protocal.number", "3") + three), threeItems},
        {"fewer than held", plist(entry("protocal.number", "2") + three), {threeItems[0], threeItems[1]}},
        {"missing title",
         plist(entry("protocal.number", "1") + entry("protocal.1.type", "a.png") + entry("protocal.1.file", "mpr")),
         {{"a.png", "", "mpr"}}},
        {"two billion announced", plist(entry("protocal.number", "2000000000") + three), threeItems},
        {"not a property list", "protocal.number = 3", {}},
        {"empty file", "", {}},
    };
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the start, and the configuration is released at the end of the round,
        // because a configuration keeps the protocols it has once read.
        useProtocolFile(c.file.c_str());
        start();
        const auto& items = config->getProtocols();
        // Stops the test on a difference, since the loop below indexes both lists with the same i.
        ASSERT_EQ(items.size(), c.expected.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->type, c.expected[i][0]);
            EXPECT_EQ(items[i]->title, c.expected[i][1]);
            EXPECT_EQ(items[i]->file, c.expected[i][2]);
        }
        releaseConfig();
    }
}

TEST_F(AppConfigTest, MissingProtocolFileGivesNothingUntilItAppears)
{
    // The shipped file is hidden by an empty one in front of it, then
    // replaced by one that holds a protocol.
    useProtocolFile(nullptr);
    // Replaces the whole list, so the test's folder, which holds no file yet, is the one place
    // named. The default resource root is pointed at a folder that does not exist, to keep the
    // shipped file from being found there.
    cocos2d::FileUtils::getInstance()->setSearchPaths({protocolFolder});
    cocos2d::FileUtils::getInstance()->setDefaultResourceRootPath(folder + "/no-resources");
    start();
    EXPECT_TRUE(config->getProtocols().empty());

    useProtocolFile(plist(entry("protocal.number", "1") + protocol(1, "a.png", "A", "mpr")).c_str());
    // The same configuration is asked again: an earlier miss must not be remembered as an empty
    // list.
    ASSERT_EQ(config->getProtocols().size(), 1u);
    EXPECT_EQ(config->getProtocols()[0]->file, "mpr");

    // Read once and kept.
    useProtocolFile(nullptr);
    EXPECT_EQ(config->getProtocols().size(), 1u);
}

TEST_F(AppConfigTest, ShippedProtocolsOpenTheFiveViewModesWithPicturesOnTheSearchPaths)
{
    start();
    const auto& items = config->getProtocols();
    ASSERT_EQ(items.size(), 5u);
    const std::set<std::string> modes = {"browser2d", "compare2d", "mpr3d", "mpr", "mpr2"};
    std::set<std::string> seen;
    for (const auto& item : items) {
        EXPECT_EQ(modes.count(item->file), 1u) << item->file;
        seen.insert(item->file);
        EXPECT_FALSE(item->title.empty());
        EXPECT_TRUE(cocos2d::FileUtils::getInstance()->isFileExist(item->type)) << item->type;
    }
    // With five items and five different modes, equal sets also rule out a mode listed twice.
    EXPECT_EQ(seen, modes);
}

} // namespace

namespace {

TEST_F(AppConfigTest, TranslateNodeSetsTheAccountLayoutsTexts)
{
    testing_support::HeadlessDirector frames;
    start();
    config->loadLanguage();
    // Lets the layout be found by its bare name; TearDown restores the paths.
    cocos2d::FileUtils::getInstance()->addSearchPath("res/pad");
    cocos2d::Node* root = cocos2d::CSLoader::createNode("login.csb");
    ASSERT_NE(root, nullptr);
    // The prefix and a child's name together form the text key: the child send gets the text of
    // login.send. The language has to be loaded before this.
    config->translateNode(root, "login.");
    auto* send = dynamic_cast<cocos2d::ui::Button*>(root->findChildByName("send"));
    auto* skip = dynamic_cast<cocos2d::ui::Button*>(root->findChildByName("skip"));
    auto* title = dynamic_cast<cocos2d::ui::Text*>(root->findChildByName("title"));
    // A cast of null gives null, so this catches a missing child as well as one of the wrong type
    // before they are used.
    ASSERT_TRUE(send != nullptr && skip != nullptr && title != nullptr);
    EXPECT_EQ(send->getTitleText(), config->getString("login.send"));
    EXPECT_EQ(skip->getTitleText(), "Close");
    // No key for it: the layout's own text stays.
    EXPECT_EQ(title->getString(), "");
    // Releases the studio's shared objects once the layout has been checked, so they do not stay
    // behind for later tests.
    cocostudio::destroyCocosStudio();
}

} // namespace
