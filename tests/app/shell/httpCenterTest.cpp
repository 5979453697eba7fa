/*
 * Drives the HTTP centre through its timer and through posted notifications, with a local server
 * giving the replies. Each test prepares settings and replies, triggers work with tick() or
 * post(), and then steps the main loop until the reply has been handled. The outcome is read from
 * stored settings, the message box, the activity indicator, the package folder or the web view. A
 * result that should not happen is given a short real-time wait before it is checked. The centre
 * belongs to the data manager, so destroying the manager in the teardown ends its life too.
 */
#include "httpCenter.h"

#include "AppConfig.h"

#include "NSActivity.h"
#include "NSDataManager.h"
#include "NSHttpClient.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NSWebView.h"
#include "NotificationIds.h"
#include "UILocalConfig.h"

#include "FileBytes.h"
#include "FlatJson.h"
#include "HeadlessDirector.h"
#include "HttpTestServer.h"
#include "ScopedWallClock.h"
#include "UserDefaultStoreTest.h"

#include "2d/Scene.h"
#include "base/base64.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "ui/Layout.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using NSUI::NSNotificationCenter;
using NSUI::UILocalConfig;
using testing_support::HttpTestReply;
using testing_support::ScopedWallClock;
namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 10000;

// A Ref under which the fixture registers its callback, and by which it removes it again.
class Observer : public cocos2d::Ref
{
};

// A concrete application with empty callbacks, needed where an address is handed to the platform
// layer to be opened.
class RecordingApplication : public cocos2d::Application
{
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// Provides a running scene, a server and one HTTP centre per test, under a wall clock that the
// tests can set. That clock makes the names of downloaded packages predictable.
class httpCenterTest : public testing_support::UserDefaultStoreTest
{
protected:
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        ASSERT_TRUE(server.start());
        config = AppConfig::getInstance();
        config->retain();
        config->loadLanguage();
        // Comes after the configuration is created, because creating it sets a base address of its
        // own.
        NSUI::setServerBaseUrl(server.url(""));
        packages = cocos2d::FileUtils::getInstance()->getWritablePath() + "lh/tmp/updateapp/";
        // Packages left by an earlier run would break the exact file lists the tests compare.
        fs::remove_all(packages);
        scene = cocos2d::Scene::create();
        director.director()->runWithScene(scene);
        // One frame makes the new scene the running one before the centre needs a place for
        // messages and web views.
        director.step();
        center = httpCenter::create();
        NSNotificationCenter::getInstance()->addObserver(
            &observer, nullptr,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                // A post without data is recorded as 0, which differs from the -1 expected of a
                // sign-out.
                loginChanges.push_back(data != nullptr ? data->getIntValue() : 0);
            },
            NSUI::NOTIFY_LOGIN_CHANGED);
    }

    // The indicator and the observer go first, while the objects they use still exist. The data
    // manager then gives up the centre before the HTTP client and the notification centre are
    // destroyed.
    void TearDown() override
    {
        NSUI::NSActivity::removeInstance();
        NSNotificationCenter::getInstance()->removeAllObservers(&observer);
        NSUI::NSDataManager::destroyInstance();
        NSUI::NSHttpClient::destroyInstance();
        NSNotificationCenter::destroyInstance();
        server.stop();
        CC_SAFE_RELEASE_NULL(config);
        fs::remove_all(cocos2d::FileUtils::getInstance()->getWritablePath() + "lh");
        UserDefaultStoreTest::TearDown();
    }

    // Stores the three settings that decide whether a check is sent and what it contains. Cases
    // that end signed out call this again before the next one.
    void signIn()
    {
        UILocalConfig::setStringForKey("app_logined", "1");
        UILocalConfig::setStringForKey("app_login_id", "u-7");
        UILocalConfig::setStringForKey("app_login_time", "2026-03-13 09:30:00");
    }

    void tick(int times)
    {
        // Calls the update directly with one second per call, so an interval of 20 passes without
        // real waiting. No frame is stepped here, so replies are not handled until the caller runs
        // the director.
        for (int i = 0; i < times; ++i) center->update(1.0f);
    }

    // The main loop for a while of real time, for replies that should change nothing.
    void settle(int milliseconds)
    {
        // The sleep gives the network threads real time to work, which stepped frames alone would
        // not. The number is a lower limit, since the frames take time as well.
        for (int i = 0; i < milliseconds; ++i) {
            director.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Empties the text but leaves the box in place, so that a message left by an earlier step
    // cannot be taken for a new one. Does nothing when no box exists yet.
    void clearMessage()
    {
        auto* box = scene->getChildByName("messageBox");
        if (auto* text = box != nullptr ? dynamic_cast<cocos2d::ui::Text*>(box->getChildByName("messageBox.text")) : nullptr) {
            text->setString("");
        }
    }

    std::string shownMessage() const
    {
        auto* box = scene->getChildByName("messageBox");
        auto* text = box != nullptr ? dynamic_cast<cocos2d::ui::Text*>(box->getChildByName("messageBox.text")) : nullptr;
        // A box that exists but is hidden counts as no message.
        return text != nullptr && box->isVisible() ? text->getString() : std::string();
    }

    // Queues a notification with a text. The callers then step the director, which is when the
    // centre acts on it.
    void post(unsigned int id, const std::string& text)
    {
        NSNotificationCenter::getInstance()->postStringNotification(nullptr, id, text, nullptr, false);
    }

    std::vector<std::string> packageFiles() const
    {
        std::vector<std::string> names;
        // The folder may not exist before the first download, and iterating over a missing
        // directory would throw. The listing order is unspecified, which is harmless while the
        // tests expect at most one file.
        if (fs::is_directory(packages)) {
            for (const auto& entry : fs::directory_iterator(packages)) names.push_back(entry.path().filename().string());
        }
        return names;
    }

    testing_support::HeadlessDirector director;
    testing_support::HttpTestServer server;
    ScopedWallClock clock{ScopedWallClock::localTime(2026, 3, 13, 10, 0, 0)};
    AppConfig* config = nullptr;
    cocos2d::Scene* scene = nullptr;
    httpCenter* center = nullptr; // kept by the data manager
    Observer observer;
    std::vector<int> loginChanges;
    std::string packages;
};

TEST_F(httpCenterTest, IsKeptByTheDataManagerWithItsInterval)
{
    // Creating the centre is enough to register it; the fixture adds nothing to the data manager
    // itself.
    EXPECT_EQ(NSUI::NSDataManager::getInstance()->getObjectCount(), 1);
    EXPECT_EQ(center->getUpdateInterval(), 20);
    EXPECT_FALSE(center->isEnabled());
}

// Runs three blocked states through 40 ticks each, twice the interval: signed in but not enabled,
// enabled but signed out, and a sign-in value of "2". The last shows that a value other than "0"
// is not enough.
TEST_F(httpCenterTest, NothingIsSentWhileSignedOutOrNotEnabled)
{
    signIn();
    tick(40);
    center->enable();
    UILocalConfig::setStringForKey("app_logined", "0");
    tick(40);
    UILocalConfig::setStringForKey("app_logined", "2");
    tick(40);
    settle(100);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(httpCenterTest, SignedInTheTwentiethTickSendsTheCheck)
{
    signIn();
    center->enable();
    // One tick short of the interval. The short wait gives an early request the chance to show up.
    tick(19);
    settle(50);
    EXPECT_EQ(server.requestCount(), 0u);
    tick(1);
    ASSERT_TRUE(server.waitForRequests(1, kWaitMs));
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/lg/rlc.php");
    testing_support::FlatJsonMembers members;
    std::string error;
    ASSERT_TRUE(testing_support::parseFlatJson(request.decodedBody(), members, error)) << error;
    // The time is the stored 09:30 sign-in time and not the clock's 10:00, so the service can
    // compare it with the sign-in it knows.
    const testing_support::FlatJsonMembers expected = {
        {"userid", "u-7"}, {"loginTime", "2026-03-13 09:30:00"}, {"isMobile", "0"}};
    EXPECT_EQ(members, expected);
    // Another 19 ticks send nothing, so the count starts again from zero after a check.
    tick(19);
    settle(50);
    EXPECT_EQ(server.requestCount(), 1u);
}

// A complete object with HTTP status 200 is needed to end the sign-in. Such an object without a
// "Status" of "0" signs out, even when it is empty, while an HTTP error or a body that is not a
// whole object changes nothing.
TEST_F(httpCenterTest, OnlyStatusZeroKeepsTheSignIn)
{
    struct Case
    {
        const char* reply; // decoded body
        int status;
        bool keeps;
    };
    // The same object, with "Status" set to "1", signs out with 200 but not with 500. Without its
    // closing brace it is not an object any more and keeps the sign-in.
    const Case cases[] = {
        {"{\"Status\":\"0\"}", 200, true},
        {"{\"Status\":\"1\"}", 200, false},
        {"{\"userid\":\"u-7\"}", 200, false},
        {"{}", 200, false},
        {"{\"Status\":\"1\"}", 500, true},
        // Not the service's object: a proxy's page, a portal's, nothing.
        {"", 200, true},
        {"<html><body><h1>502 Bad Gateway</h1></body></html>", 200, true},
        {"<!DOCTYPE html><html><head><title>Sign in to the hotel Wi-Fi</title>", 200, true},
        {"{\"Status\":\"1\"", 200, true},
    };
    center->enable();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " with " + std::to_string(c.status));
        signIn();
        loginChanges.clear();
        clearMessage();
        HttpTestReply reply;
        reply.status = c.status;
        reply.body = cocos2d::safeBase64EncodeString(c.reply);
        server.setReply("/lg/rlc.php", reply);
        const size_t before = server.requestCount();
        // A full interval gives one request and brings the tick count back to its start, so the
        // cases do not shift each other.
        tick(20);
        ASSERT_TRUE(server.waitForRequests(before + 1, kWaitMs));
        if (c.keeps) {
            // Nothing marks the end of a reply that is ignored, so the loop runs for a while
            // before the state is checked.
            settle(200);
            EXPECT_EQ(UILocalConfig::getStringForKey("app_logined", ""), "1");
            EXPECT_TRUE(loginChanges.empty());
            EXPECT_EQ(shownMessage(), "");
            continue;
        }
        ASSERT_TRUE(director.waitUntil([&]() { return loginChanges.size() == 1; }, kWaitMs, "2034 to be heard"));
        EXPECT_EQ(loginChanges[0], -1);
        EXPECT_EQ(UILocalConfig::getStringForKey("app_logined", ""), "0");
        // With an empty language text the comparison below would also pass when no message is
        // shown.
        EXPECT_FALSE(config->getString("login_second_device_info").empty());
        EXPECT_EQ(shownMessage(), config->getString("login_second_device_info"));
    }
}

TEST_F(httpCenterTest, PackageLandsInItsFolderAndOnlyTheNewestStays)
{
    // The body is 19 bytes long: the 18 characters of the literal and its closing zero. The later
    // comparison thus also covers control and zero bytes. The reply is held so that the indicator
    // can be examined while the download is running.
    HttpTestReply package;
    package.body = std::string("PK\x03\x04 first package", 19);
    package.held = true;
    server.setReply("/pkg", package);
    post(NSUI::NOTIFY_UPDATE_DOWNLOAD, server.url("/pkg"));
    ASSERT_TRUE(director.waitUntil([&]() { return server.heldCount() == 1; }, kWaitMs, "the download to start"));
    NSUI::NSActivity* activity = NSUI::NSActivity::getInstanceIfShown();
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->getText(), "downloading");
    EXPECT_EQ(activity->getTextColor(), cocos2d::Color4B::WHITE);
    server.releaseHeld();
    // The file is named after the clock's seconds. The clock is set by the test, so the name is
    // known in advance.
    const std::string first = std::to_string(clock.get()) + ".apk";
    ASSERT_TRUE(director.waitUntil([&]() { return NSUI::NSActivity::getInstanceIfShown() == nullptr; }, kWaitMs,
                                   "the indicator to go"));
    EXPECT_EQ(packageFiles(), std::vector<std::string>{first});
    EXPECT_EQ(testing_support::readFile(packages + first), package.body);
    EXPECT_EQ(shownMessage(), "");

    // Five seconds later gives a different name, so the old file has to be deleted and is not just
    // overwritten.
    clock.set(clock.get() + 5);
    package.held = false;
    package.body = "second package";
    server.setReply("/pkg", package);
    // A second notification id that leads to the same kind of download.
    post(NSUI::NOTIFY_UPDATE_APK_URL, server.url("/pkg"));
    const std::string second = std::to_string(clock.get()) + ".apk";
    ASSERT_TRUE(director.waitUntil(
        [&]() { return NSUI::NSActivity::getInstanceIfShown() == nullptr && server.requestCount() == 2; }, kWaitMs,
        "the second download"));
    EXPECT_EQ(packageFiles(), std::vector<std::string>{second});
    EXPECT_EQ(testing_support::readFile(packages + second), "second package");
}

// The error page must not be stored as a package. The request count also shows that a failed
// download is not tried again on its own.
TEST_F(httpCenterTest, FailedDownloadSaysSoAndLeavesNoFile)
{
    for (const int status : {404, 500}) {
        SCOPED_TRACE(status);
        HttpTestReply missing;
        missing.status = status;
        missing.body = "<html>not here</html>";
        server.setReply("/pkg", missing);
        clearMessage();
        const size_t before = server.requestCount();
        post(NSUI::NOTIFY_UPDATE_DOWNLOAD, server.url("/pkg"));
        ASSERT_TRUE(director.waitUntil([&]() { return !shownMessage().empty(); }, kWaitMs, "the failure text"));
        EXPECT_EQ(server.requestCount(), before + 1);
        EXPECT_EQ(shownMessage(), httpCenter::kDownloadFailedText);
        EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
        EXPECT_TRUE(packageFiles().empty());
    }
    // No service at all.
    server.stop();
    clearMessage();
    // A loopback port where no server is expected, so the failure comes from the connection and
    // not from an HTTP status.
    post(NSUI::NOTIFY_UPDATE_DOWNLOAD, "http://127.0.0.1:1/pkg");
    ASSERT_TRUE(director.waitUntil([&]() { return !shownMessage().empty(); }, kWaitMs, "the failure text"));
    EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
    EXPECT_TRUE(packageFiles().empty());
}

// Calls the two text functions directly, without a request or a web view.
TEST_F(httpCenterTest, NewVersionPageIsCutFromItsMarkers)
{
    struct Case
    {
        const char* body;
        const char* description;
        const char* link;
    };
    // The description runs from the second heading to the division, so one heading or no division
    // leaves both results empty. The link is the second anchor of a closed division; with a single
    // anchor, or an unclosed division, the description remains but the link is empty.
    const Case cases[] = {
        {"<h2>New</h2><h2>1.5</h2><p>faster</p><div><a>x</a><a href=\"u\">get</a></div>", "<h2>1.5</h2><p>faster</p>",
         "<a href=\"u\">get</a>"},
        {"<h2>only one heading</h2><div><a>x</a><a>y</a></div>", "", ""},
        {"<h2>a</h2><h2>b</h2> no division", "", ""},
        {"<h2>a</h2><h2>b</h2><div><a>only one link</a></div>", "<h2>b</h2>", ""},
        {"<h2>a</h2><h2>b</h2><div><a>x</a><a>y</a> unclosed", "<h2>b</h2>", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Values set beforehand show that both outputs are overwritten even when nothing is found.
        std::string description = "stale";
        std::string link = "stale";
        httpCenter::cutNewVersionInfo(c.body, description, link);
        EXPECT_EQ(description, c.description);
        EXPECT_EQ(link, c.link);
    }
    // "JS_URL" occurs twice in the template, once inside an attribute, and both places are filled.
    EXPECT_EQ(httpCenter::fillNewVersionPage("<script src=\"JS_URL/a.js\"></script>JS_URL|NEWVERSION_DESC|UPDATE_URL",
                                             "/w/lh/tmp/res/js", "<p>d</p>", "<a>l</a>"),
              "<script src=\"/w/lh/tmp/res/js/a.js\"></script>/w/lh/tmp/res/js|<p>d</p>|<a>l</a>");
}

TEST_F(httpCenterTest, NewVersionReplyShowsOneWebViewOnlyWithALink)
{
    HttpTestReply page;
    // One heading and no link: the page is fetched, but there is nothing to offer and no view
    // appears.
    page.body = "<h2>1.5</h2><p>bare</p>";
    server.setReply("/nv", page);
    post(NSUI::NOTIFY_NEW_VERSION_INFO, server.url("/nv"));
    ASSERT_TRUE(director.waitUntil([&]() { return server.requestCount() == 1; }, kWaitMs, "the page request"));
    EXPECT_EQ(server.requests()[0].method, "GET");
    settle(200);
    EXPECT_EQ(scene->getChildByTag(httpCenter::kWebViewTag), nullptr);

    page.body = "<h2>New</h2><h2>1.5</h2><div><a>x</a><a href=\"u\">get</a></div>";
    server.setReply("/nv", page);
    for (int i = 0; i < 2; ++i) {
        post(NSUI::NOTIFY_NEW_VERSION_INFO, server.url("/nv"));
        // On the second pass the first view already satisfies this wait, so the request count
        // below is what shows that the third page was fetched.
        ASSERT_TRUE(director.waitUntil([&]() { return scene->getChildByTag(httpCenter::kWebViewTag) != nullptr; },
                                       kWaitMs, "the web view"));
    }
    ASSERT_TRUE(director.waitUntil([&]() { return server.requestCount() == 3; }, kWaitMs, "the third page"));
    settle(100);
    int views = 0;
    // Looking up a tag returns one child even if several share it, so the children are counted one
    // by one.
    for (cocos2d::Node* child : scene->getChildren()) views += child->getTag() == httpCenter::kWebViewTag ? 1 : 0;
    EXPECT_EQ(views, 1);
    auto* view = dynamic_cast<NSUI::NSWebView*>(scene->getChildByTag(httpCenter::kWebViewTag));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getName(), "new_version");
    EXPECT_EQ(view->getLocalZOrder(), httpCenter::kWebViewZOrder);
    EXPECT_EQ(view->getAnchorPoint(), cocos2d::Vec2(0.5f, 0.5f));
    EXPECT_TRUE(view->isVisible());
}

TEST_F(httpCenterTest, OpenURLGoesToTheApplication)
{
    RecordingApplication application;
    std::vector<std::string> opened;
    // The hook refers to local variables and is cleared before they go out of scope.
    cocos2d::Application::setOpenURLHook([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    post(NSUI::NOTIFY_OPEN_URL, "http://198.51.100.7/help");
    EXPECT_TRUE(director.runUntil([&]() { return !opened.empty(); }, 120, "the address to be opened"));
    cocos2d::Application::setOpenURLHook(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"http://198.51.100.7/help"});
}

} // namespace
