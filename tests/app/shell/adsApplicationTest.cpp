// test-labels: threads
#include "adsApplication.h"

#include "AppConfig.h"
#include "httpCenter.h"
#include "updateService.h"

#include "NSDataManager.h"
#include "NSHttpClient.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NSWebView.h"
#include "NotificationIds.h"
#include "UILocalConfig.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "HttpTestServer.h"
#include "UserDefaultStoreTest.h"

#include "2d/Scene.h"
#include "base/base64.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using NSUI::UILocalConfig;
using testing_support::HttpTestReply;

namespace {

// Upper bound in milliseconds for the waits on the local server. A wait ends as soon as its
// condition holds, so a passing run does not spend this time.
constexpr int kWaitMs = 15000;
// A configuration that meets the three conditions ConfigurationGates takes away one by one:
// enabled is "1", the type is "1" and the page address is not empty. The notice still carries the
// server's own page address, not this "x".
const std::string kNoticeOn = R"({"ads_enable_newVersion":"1","adsNewVersionType":"1","adsNewVersionUrl":"x"})";

// The smallest concrete application: the overrides do nothing. Opened addresses are collected by
// the hook that SetUp installs, not by this class.
class RecordingApplication : public cocos2d::Application
{
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// Gives the notification centre a Ref to register callbacks under. Its address is also the handle
// by which TearDown removes them again.
class Observer : public cocos2d::Ref
{
};

// Runs the application object against a local HTTP server and counts the new-version notices it
// posts. A test stores its settings, calls launch() and then check(), and reads the results from
// notices and from the stored settings.
class adsApplicationTest : public testing_support::UserDefaultStoreTest
{
protected:
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        ASSERT_TRUE(server.start());
        // Must precede launch(), which sends its first requests at once; they would otherwise go
        // to another address.
        NSUI::setServerBaseUrl(server.url(""));
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::Application::setOpenURLHook([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // The callback captures this fixture, so TearDown has to unregister it before the fixture
        // goes away.
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            &observer, nullptr,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                // A post without data is recorded as an empty string, so it still counts when a
                // test compares the number of notices.
                notices.push_back(data != nullptr ? data->getStringValue() : "");
            },
            NSUI::NOTIFY_NEW_VERSION_INFO);
        director.step(40); // past the notification centre's first-delivery delay
    }

    // Takes things down in dependency order: the application and its services first, then the
    // observer, then the shared managers, and the server once its clients are gone.
    void TearDown() override
    {
        // Null when a test has already given up its reference, as the launch test does.
        if (ads != nullptr) {
            ads->releaseServices();
            ads->release();
        }
        // The notice is the application's own page: no browser opens.
        EXPECT_TRUE(opened.empty());
        // The hook captures this fixture and would outlive it if it stayed installed.
        cocos2d::Application::setOpenURLHook(nullptr);
        NSUI::NSNotificationCenter::getInstance()->removeAllObservers(&observer);
        NSUI::NSDataManager::destroyInstance();
        NSUI::NSHttpClient::destroyInstance();
        NSUI::NSNotificationCenter::destroyInstance();
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        server.stop();
        std::filesystem::remove_all(cocos2d::FileUtils::getInstance()->getWritablePath() + "lh");
        UserDefaultStoreTest::TearDown();
    }

    // The delegate's launch: the singleton with its first version check.
    ADS::adsApplication* launch(const std::string& config)
    {
        // Stored before the instance is requested, because the launch reads its configuration text
        // from this setting. A change made after the launch is followed by reloadConfig() in the
        // tests.
        UILocalConfig::setStringForKey("app_config_ini", config);
        ads = ADS::adsApplication::getInstance();
        return ads;
    }

    // The check, and the frames that deliver what it posted.
    void check()
    {
        ads->checkNewVersion();
        // Posts are delivered by the main loop and not inside checkNewVersion(), so notices would
        // still be empty without these frames.
        director.step(3);
    }

    // The "<absent>" default tells a key that was never written from one that holds "0" or an
    // empty string.
    static std::string setting(const char* key) { return UILocalConfig::getStringForKey(key, "<absent>"); }

    RecordingApplication application;
    testing_support::HeadlessDirector director;
    testing_support::HeadlessInput input{cocos2d::Size(1024, 768)};
    testing_support::HttpTestServer server;
    std::vector<std::string> savedSearchPaths;
    std::vector<std::string> opened;
    Observer observer;
    std::vector<std::string> notices; // 2032 posts
    // Set by launch(). The test that releases the instance itself sets it back to null so that
    // TearDown does not release it twice.
    ADS::adsApplication* ads = nullptr;
};

TEST_F(adsApplicationTest, LaunchStartsTheVersionCheckAndReadsTheNoticeConfiguration)
{
    launch(kNoticeOn);
    EXPECT_EQ(ADS::adsApplication::getInstance(), ads);
    ASSERT_NE(ads->updateService, nullptr);
    EXPECT_TRUE(ads->updateService->isBusy());
    EXPECT_EQ(ads->getConfigText(), kNoticeOn);
    // One launch produces two requests. The web view test relies on this when it expects three in
    // total with the notice page.
    EXPECT_TRUE(server.waitForRequests(2, kWaitMs));

    UILocalConfig::setStringForKey("app_config_ini", "{}");
    ads->reloadConfig();
    EXPECT_EQ(ads->getConfigText(), "{}");

    ads->releaseServices();
    EXPECT_EQ(ads->updateService, nullptr);
    // Drops one reference; the other is still held by the autorelease pool until the next frame,
    // which is why the instance is looked up only after a step.
    ads->release();
    ads = nullptr;
    director.step(); // the autoreleased reference of getInstance goes with the frame
    EXPECT_EQ(ADS::adsApplication::getInstanceIfExists(), nullptr);
}

struct VersionCase
{
    const char* latest; // null: the default "1.0"
    bool notice;
};

TEST_F(adsApplicationTest, NoticeOnlyForANewerVersion)
{
    launch(kNoticeOn);
    const std::vector<VersionCase> cases = {
        {"1.4.0", false}, {"1.4", false}, {"1.3.9", false}, {nullptr, false}, {"1.10", true},
        {"2", true},      {"1.4.1", true}, {"1.5.0.9", true},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.latest != nullptr ? c.latest : "1.0");
        notices.clear();
        // Each case starts from zero, since a case with a notice leaves "1" behind.
        UILocalConfig::setStringForKey("app_ver_check_count", "0");
        // The null case writes "1.0" explicitly. A key that is really absent is covered by the
        // next test.
        UILocalConfig::setStringForKey("app_latest_version", c.latest != nullptr ? c.latest : "1.0");
        check();
        EXPECT_EQ(notices.size(), c.notice ? 1u : 0u);
        EXPECT_EQ(setting("app_ver_check_count"), c.notice ? "1" : "0");
    }
}

TEST_F(adsApplicationTest, MissingLatestVersionReadsAsOnePointZero)
{
    launch(kNoticeOn);
    check();
    EXPECT_TRUE(notices.empty());
    // A check that finds nothing newer does not even create the counter.
    EXPECT_EQ(setting("app_ver_check_count"), "<absent>");
}

// One configuration that must hold the notice back, with the counter value that shows how far the
// check got.
struct GateCase
{
    const char* name;
    std::string config;
    const char* countAfter;
};

// Separates two stages. Without the enabling "1" the check stops before counting and leaves "0".
// With it, a type of "0", no type or no page address still lets the check count to "1", but
// nothing is posted.
TEST_F(adsApplicationTest, ConfigurationGates)
{
    launch("");
    const std::vector<GateCase> cases = {
        {"no configuration", "", "0"},
        {"not enabled", R"({"adsNewVersionType":"1","adsNewVersionUrl":"x"})", "0"},
        {"disabled", R"({"ads_enable_newVersion":"0","adsNewVersionType":"1","adsNewVersionUrl":"x"})", "0"},
        {"type 0", R"({"ads_enable_newVersion":"1","adsNewVersionType":"0","adsNewVersionUrl":"x"})", "1"},
        {"no type", R"({"ads_enable_newVersion":"1","adsNewVersionUrl":"x"})", "1"},
        {"no page", R"({"ads_enable_newVersion":"1","adsNewVersionType":"2"})", "1"},
    };
    // Newer than the running version, so a missing notice can only come from the configuration.
    UILocalConfig::setStringForKey("app_latest_version", "1.5");
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        UILocalConfig::setStringForKey("app_ver_check_count", "0");
        UILocalConfig::setStringForKey("app_config_ini", c.config);
        // The instance holds the text it read earlier, so the new setting has to be loaded before
        // the check.
        ads->reloadConfig();
        check();
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(setting("app_ver_check_count"), c.countAfter);
    }
}

// Checks follow two reported versions, and the number of notices runs 1, 1 for version 1.5 and
// then 2, 2 for version 1.6.
TEST_F(adsApplicationTest, PageOpensOncePerLatestVersion)
{
    HttpTestReply reply;
    reply.body = cocos2d::safeBase64EncodeString(R"({"app_latest_version":"1.5"})");
    // Set before the launch, whose request may arrive immediately. The body is Base64 text around
    // the JSON object.
    server.setReply("/ud/cv2.php", reply);
    launch(kNoticeOn);
    ASSERT_TRUE(director.waitUntil([]() { return setting("app_latest_version") == "1.5"; }, kWaitMs,
                                   "the service's latest version"));

    check();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], server.url("/ads/newversionPC.html"));
    check();
    EXPECT_EQ(notices.size(), 1u);

    // The delegate's return to the foreground: a new check that reports 1.6.
    reply.body = cocos2d::safeBase64EncodeString(R"({"app_latest_version":"1.6"})");
    server.setReply("/ud/cv2.php", reply);
    // The first service must have finished before it is replaced, so that no request of its own is
    // still running when it is released.
    ASSERT_TRUE(director.waitUntil([this]() { return !ads->updateService->isBusy(); }, kWaitMs,
                                   "the first check to end"));
    ads->updateService->release();
    ads->updateService = updateService::create();
    // The created object is autoreleased; this reference takes the place of the one just released,
    // and releaseServices() gives it up in TearDown.
    ads->updateService->retain();
    ASSERT_TRUE(director.waitUntil([]() { return setting("app_latest_version") == "1.6"; }, kWaitMs,
                                   "the new latest version"));
    check();
    ASSERT_EQ(notices.size(), 2u);
    check();
    EXPECT_EQ(notices.size(), 2u);
}

// The whole road: the service reports a newer version, the notice is asked
// for, the HTTP centre fetches the service's page and shows its description
// in the web view, and the page's "Close" link takes it away.
TEST_F(adsApplicationTest, NoticeShowsTheServicePageInTheWebViewUntilClosed)
{
    AppConfig* config = AppConfig::getInstance();
    config->retain();
    NSUI::setServerBaseUrl(server.url("")); // the configuration set its own
    cocos2d::Scene* scene = cocos2d::Scene::create();
    // A running scene must exist before the notice arrives, because the web view is added to it as
    // a child.
    director.director()->runWithScene(scene);
    director.step();
    httpCenter::create(); // kept by the data manager
    HttpTestReply version;
    version.body = cocos2d::safeBase64EncodeString(R"({"app_latest_version":"1.5"})");
    server.setReply("/ud/cv2.php", version);
    HttpTestReply page;
    // The description is taken from the second heading up to the division, and the link is the
    // second anchor inside the division. "Version 1.5", "Faster loading" and "Get it" are
    // therefore the parts looked for later.
    page.body = "<h2>New</h2><h2>Version 1.5</h2><p>Faster loading</p><div><a>x</a><a href=\"u\">Get it</a></div>";
    server.setReply("/ads/newversionPC.html", page);
    launch(kNoticeOn);
    ASSERT_TRUE(director.waitUntil([]() { return setting("app_latest_version") == "1.5"; }, kWaitMs,
                                   "the service's latest version"));

    check();
    ASSERT_EQ(notices, std::vector<std::string>{server.url("/ads/newversionPC.html")});
    NSUI::NSWebView* view = nullptr;
    ASSERT_TRUE(director.waitUntil(
        [&]() {
            view = dynamic_cast<NSUI::NSWebView*>(scene->getChildByTag(httpCenter::kWebViewTag));
            // Finding the view is not enough: its text may still be empty in the frame in which it
            // appears, and the checks below read that text.
            return view != nullptr && !view->getPageText().empty();
        },
        kWaitMs, "the notice"));
    const std::string text = view->getPageText();
    EXPECT_NE(text.find("A new version is available"), std::string::npos) << text;
    EXPECT_NE(text.find("Version 1.5\nFaster loading"), std::string::npos) << text;
    EXPECT_NE(text.find("Get it"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 5), "Close");

    // Tapped down the left edge of the page, the "Close" link takes it away;
    // nothing else on the page does.
    for (int y = 10; y < 500 && scene->getChildByTag(httpCenter::kWebViewTag) != nullptr; y += 6) {
        input.tap(cocos2d::Vec2(40, 768 - y));
        director.step();
    }
    EXPECT_EQ(scene->getChildByTag(httpCenter::kWebViewTag), nullptr);
    EXPECT_EQ(server.requestCount(), 3u); // the version check's two and the page; no action address
    config->release();
}

} // namespace
