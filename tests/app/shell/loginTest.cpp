/*
 * Tests the sign-in code at two levels: its static functions on stored settings, and the account
 * layer with its views on a running scene. The layer tests type into named controls, press buttons
 * by calling the layer's handler and answer its requests from a local server. They then step the
 * main loop, which delivers replies and notifications. Results are read from the current view, the
 * message box, the activity indicator, the stored settings and the login-changed notification,
 * which carries 1 for a sign-in and -1 for a sign-out.
 */
#include "login.h"

#include "AppConfig.h"
#include "loginScene.h"
#include "privacyScene.h"

#include "NSActivity.h"
#include "NSHttpClient.h"
#include "NSNotificationCenter.h"
#include "NSResponseWindow.h"
#include "NSTextField.h"
#include "NotificationIds.h"
#include "UILocalConfig.h"

#include "FlatJson.h"
#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "HttpTestServer.h"
#include "ScopedWallClock.h"
#include "UserDefaultStoreTest.h"

#include "2d/Scene.h"
#include "base/Ref.h"
#include "base/base64.h"
#include "platform/FileUtils.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using NSUI::NSNotificationCenter;
using NSUI::UILocalConfig;

namespace {

// A Ref for registering notification callbacks; its address identifies them when they are removed.
class Observer : public cocos2d::Ref
{
};

// For the static functions, which need neither a scene nor a server. The notification centre is
// destroyed after each test so that no queued post reaches the next one.
class loginTest : public testing_support::UserDefaultStoreTest
{
protected:
    void TearDown() override
    {
        NSNotificationCenter::destroyInstance();
        UserDefaultStoreTest::TearDown();
    }
};

TEST_F(loginTest, NothingStoredReadsSignedOutAndKeepsTheFirstTimestamp)
{
    // Filled in advance to show that both outputs are written even when nothing is stored.
    std::string logined = "x";
    std::string loginId = "x";
    login::getSavedLogin(logined, loginId);
    EXPECT_EQ(logined, "0");
    EXPECT_EQ(loginId, "0");

    // The timestamp comes from the real clock here, so it is bracketed by a reading before and one
    // after the call instead of being compared with a fixed value.
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t first = login::getLoginTimestamp();
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_GE(first, before);
    EXPECT_LE(first, after);

    // A sign-in stored later in the run does not move the kept value.
    UILocalConfig::setStringForKey("app_login_timestamp", "1234567");
    EXPECT_EQ(login::getLoginTimestamp(), first);
}

TEST_F(loginTest, SavedSignInIsRead)
{
    UILocalConfig::setStringForKey("app_logined", "1");
    UILocalConfig::setStringForKey("app_login_id", "u-42");
    std::string logined;
    std::string loginId;
    login::getSavedLogin(logined, loginId);
    EXPECT_EQ(logined, "1");
    EXPECT_EQ(loginId, "u-42");
}

TEST_F(loginTest, LogoutWhileSignedOutStillAnnouncesIt)
{
    // Supplies the main loop that delivers the notification; logout() alone only queues it.
    testing_support::HeadlessDirector director;
    std::vector<int> heard;
    std::vector<cocos2d::Ref*> senders;
    auto* observer = new Observer();
    NSNotificationCenter::getInstance()->addObserver(
        observer, nullptr,
        [&](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
            heard.push_back(data != nullptr ? data->getIntValue() : 0);
            senders.push_back(sender);
        },
        NSUI::NOTIFY_LOGIN_CHANGED);

    login::logout();
    EXPECT_TRUE(heard.empty()) << "delivered on the main loop, not during the call";
    // The default shows that the "0" was really written, although nothing had been stored before.
    EXPECT_EQ(UILocalConfig::getStringForKey("app_logined", "<absent>"), "0");
    EXPECT_TRUE(director.runUntil([&]() { return !heard.empty(); }, 120, "2034 after a stepped frame"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], -1);
    // The static function has no layer to name as the sender. A sign-in through the layer passes
    // the layer instead.
    EXPECT_EQ(senders[0], nullptr);

    // Unregistered before the release, since the centre would otherwise be left with a callback
    // for a destroyed observer.
    NSNotificationCenter::getInstance()->removeAllObservers(observer);
    observer->release();
}

// ---- The account layer ---------------------------------------------------------

using testing_support::FlatJsonMembers;
using testing_support::HttpTestReply;

constexpr int kWaitMs = 10000;

// Opens the account layer on a real scene and offers helpers to type, click and answer requests.
// The verification code, the current view and the base address persist between steps of a test, so
// the order of the steps matters.
class loginLayerTest : public testing_support::UserDefaultStoreTest
{
protected:
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        ASSERT_TRUE(server.start());
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        // The layer's layouts are looked up through the search paths. The list saved just before
        // is put back in TearDown.
        cocos2d::FileUtils::getInstance()->addSearchPath("res/pad");
        config = AppConfig::getInstance();
        config->retain();
        config->loadLanguage();
        // Set after the configuration exists, because creating it sets its own base address.
        NSUI::setServerBaseUrl(server.url(""));
        scene = cocos2d::Scene::create();
        director.director()->runWithScene(scene);
        director.step();
        // Keeps the value and the sender in two lists with matching indexes. The callback captures
        // the fixture, so TearDown removes it.
        NSNotificationCenter::getInstance()->addObserver(
            &observer, nullptr,
            [this](cocos2d::Ref* sender, unsigned int, NSUI::NSNotificationData* data) {
                loginChanges.push_back(data != nullptr ? data->getIntValue() : 0);
                loginSenders.push_back(sender);
            },
            NSUI::NOTIFY_LOGIN_CHANGED);
    }

    // The observer is removed while the centre still exists. The director is reset before the HTTP
    // client and the centre are destroyed, and the configuration is released near the end because
    // the layer reads its texts.
    void TearDown() override
    {
        NSUI::NSActivity::removeInstance();
        NSNotificationCenter::getInstance()->removeAllObservers(&observer);
        testing_support::HeadlessDirector::reset();
        NSUI::NSHttpClient::destroyInstance();
        NSNotificationCenter::destroyInstance();
        server.stop();
        cocostudio::destroyCocosStudio();
        CC_SAFE_RELEASE_NULL(config);
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        UserDefaultStoreTest::TearDown();
    }

    login* open()
    {
        login::open(scene);
        // The layer is found again by its name in the scene. If it was not added, the failure is
        // recorded and null is returned, so the next helper call would have nothing to work on.
        layer = dynamic_cast<login*>(scene->getChildByName("login_view"));
        EXPECT_NE(layer, nullptr);
        return layer;
    }

    // Searches below the root at the time of the call. Switching views replaces controls, so tests
    // look them up again instead of keeping pointers.
    cocos2d::Node* control(const std::string& name) const { return layer->getRoot()->findChildByName(name); }

    // Sets the text of a field in the current view. The assertion leaves just this helper when the
    // field is absent; the calling test goes on with a recorded failure.
    void type(const std::string& name, const std::string& text)
    {
        auto* field = dynamic_cast<NSUI::NSTextField*>(control(name));
        ASSERT_NE(field, nullptr) << "no text field " << name << " in view " << static_cast<int>(layer->getView());
        field->setString(text);
    }

    void click(const std::string& name)
    {
        cocos2d::Node* button = control(name);
        ASSERT_NE(button, nullptr) << "no control " << name << " in view " << static_cast<int>(layer->getView());
        // Hands the control straight to the handler, so the result does not depend on its position
        // or on touch handling.
        layer->onButtonClicked(button);
    }

    // Must run before waitForMessage() whenever an earlier message may still be shown, because
    // that wait accepts any non-empty text.
    void clearMessage()
    {
        cocos2d::Node* box = scene->getChildByName("messageBox");
        if (auto* text = box != nullptr ? dynamic_cast<cocos2d::ui::Text*>(box->getChildByName("messageBox.text")) : nullptr) {
            text->setString("");
        }
    }

    std::string shownMessage() const
    {
        cocos2d::Node* box = scene->getChildByName("messageBox");
        auto* text = box != nullptr ? dynamic_cast<cocos2d::ui::Text*>(box->getChildByName("messageBox.text")) : nullptr;
        return text != nullptr && box->isVisible() ? text->getString() : std::string();
    }

    std::string text(const char* key) const { return config->getString(key); }

    // Sets the answer for one path until it is replaced. The JSON is Base64-encoded on the way
    // out, and a held answer stays at the server until the test releases it.
    void reply(const std::string& path, const std::string& json, int status = 200, bool held = false)
    {
        HttpTestReply answer;
        answer.status = status;
        answer.body = cocos2d::safeBase64EncodeString(json);
        answer.held = held;
        server.setReply(path, answer);
    }

    // The decoded body of the last request, read by the test's own parser.
    FlatJsonMembers lastBody(const std::string& path) const
    {
        FlatJsonMembers members;
        const auto requests = server.requests();
        // Checks the path first, so that a body sent to another address is not compared by
        // mistake. On a mismatch the test fails and the result is empty.
        if (requests.empty() || requests.back().path != path) {
            ADD_FAILURE() << "the last request did not go to " << path;
            return members;
        }
        std::string error;
        EXPECT_TRUE(testing_support::parseFlatJson(requests.back().decodedBody(), members, error))
            << error << ": " << requests.back().decodedBody();
        return members;
    }

    ::testing::AssertionResult waitForRequest(size_t count)
    {
        // The count covers every request since the server started. Tests that have already sent
        // something read the count first and wait for one more.
        return director.waitUntil([&]() { return server.requestCount() >= count; }, kWaitMs, "the request");
    }

    ::testing::AssertionResult waitForMessage()
    {
        return director.waitUntil([&]() { return !shownMessage().empty(); }, kWaitMs, "a message");
    }

    // Used to show that something does not happen. The sleeps give the network threads real time,
    // so the duration is a lower limit.
    void settle(int milliseconds)
    {
        for (int i = 0; i < milliseconds; ++i) {
            director.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Signed in as "bob", the layer in its signed-in view.
    void signedIn()
    {
        // The settings are stored before the layer opens, because it picks its first view from
        // them.
        UILocalConfig::setStringForKey("app_logined", "1");
        UILocalConfig::setStringForKey("app_login_nickname", "bob");
        open();
        ASSERT_EQ(layer->getView(), login::View::SIGNED_IN);
    }

    // A "getCode" exchange that delivers code.
    void receiveCode(const std::string& code)
    {
        // Needs a view with "email" and "getCode", which are the register and the set-mail view.
        // The mail field keeps the address typed here.
        reply("/lg/sdvr.php", "{\"Status\":\"0\",\"code\":\"" + code + "\"}");
        type("email", "bob@example.org");
        const size_t before = server.requestCount();
        click("getCode");
        ASSERT_TRUE(waitForRequest(before + 1));
        // Waits for the layer to hold the code; the request reaching the server would be too early
        // to go on.
        ASSERT_TRUE(director.waitUntil([&]() { return layer->getVerifyCode() == code; }, kWaitMs, "the code"));
        // The exchange may leave a message behind, which would end the caller's next wait at once.
        clearMessage();
    }

    testing_support::HeadlessDirector director;
    testing_support::HttpTestServer server;
    // Sets the time to 10:00:00, so the login time in request bodies and settings can be compared
    // exactly.
    testing_support::ScopedWallClock clock{testing_support::ScopedWallClock::localTime(2026, 3, 13, 10, 0, 0)};
    std::vector<std::string> savedSearchPaths;
    AppConfig* config = nullptr;
    cocos2d::Scene* scene = nullptr;
    login* layer = nullptr;
    Observer observer;
    std::vector<int> loginChanges;
    std::vector<cocos2d::Ref*> loginSenders;
};

TEST_F(loginLayerTest, EachViewHasItsControlsAndDropsThePrevious)
{
    // The last typed login is stored before the layer opens; the sign-in view fills its mail field
    // with it, as checked further down.
    UILocalConfig::setStringForKey("app_login_string", "carol");
    open();
    EXPECT_FALSE(layer->isInScene());
    EXPECT_EQ(layer->getRoot()->getName(), "login.csb");
    // One view with the controls it must have, some it must not have, and the visibility of the
    // two shared buttons "send" and "change".
    struct Case
    {
        login::View view;
        std::vector<std::string> controls;
        std::vector<std::string> absent;
        bool send;
        bool change;
    };
    // The order matters: most of the absent names belong to the view shown just before, so the
    // table also shows that a switch removes the old controls.
    const Case cases[] = {
        {login::View::SIGN_IN, {"email", "password", "new", "login"}, {"confirm", "setMail", "getCode"}, true, false},
        {login::View::SIGNED_IN, {"setMail", "login"}, {"email", "password", "new"}, false, true},
        {login::View::CHANGE_PASSWORD, {"old", "password1", "password2", "login"}, {"setMail"}, false, false},
        {login::View::REGISTER, {"email", "confirm", "password", "name", "getCode", "login"}, {"old"}, true, false},
        {login::View::SET_MAIL, {"email", "confirm", "getCode", "login"}, {"password", "name"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.view));
        layer->showView(c.view);
        director.step();
        for (const std::string& name : c.controls) {
            // Looks at direct children of the root, unlike control(), which searches deeper. The
            // controls of a view are therefore expected right below the root.
            cocos2d::Node* node = layer->getRoot()->getChildByName(name);
            ASSERT_NE(node, nullptr) << name;
            EXPECT_EQ(node->getUserString(), "1") << name;
        }
        for (const std::string& name : c.absent) EXPECT_EQ(layer->getRoot()->getChildByName(name), nullptr) << name;
        EXPECT_EQ(control("send")->isVisible(), c.send);
        EXPECT_EQ(control("change")->isVisible(), c.change);
    }
    layer->showView(login::View::SIGN_IN);
    EXPECT_EQ(dynamic_cast<NSUI::NSTextField*>(control("email"))->getString(), "carol");
    EXPECT_EQ(dynamic_cast<cocos2d::ui::Button*>(control("login"))->getTitleText(), text("login.login"));
    layer->showView(login::View::REGISTER);
    // "send" is one button with two jobs: it offers the privacy policy in the register view and
    // gets its usual title back in the sign-in view.
    EXPECT_EQ(dynamic_cast<cocos2d::ui::Button*>(control("send"))->getTitleText(), "View the Privacy Policy here");
    layer->showView(login::View::SIGN_IN);
    EXPECT_EQ(dynamic_cast<cocos2d::ui::Button*>(control("send"))->getTitleText(), text("login.send"));
}

TEST_F(loginLayerTest, SignInSendsNicknameOrMailInOrderAndStoresTheAttempt)
{
    // What is typed, and either the request body it must produce or the message that refuses it.
    struct Case
    {
        std::string typed;
        std::string password;
        FlatJsonMembers body; // empty: nothing is sent
        const char* message;  // language key of the message, when one is shown
    };
    const Case cases[] = {
        {"bob", "pw", {{"ismail", "0"}, {"nickname", "bob"}, {"password", "pw"}, {"loginTime", "2026-03-13 10:00:00"}, {"isMobile", "0"}}, nullptr},
        {"  ", "pw", {{"ismail", "0"}, {"nickname", ""}, {"password", "pw"}, {"loginTime", "2026-03-13 10:00:00"}, {"isMobile", "0"}}, nullptr},
        {" bob@example.org ", "x\",\"userid\":\"1", {{"ismail", "1"}, {"mail", "bob@example.org"}, {"password", "x\",\"userid\":\"1"}, {"loginTime", "2026-03-13 10:00:00"}, {"isMobile", "0"}}, nullptr},
        {"bob", "a\\b", {{"ismail", "0"}, {"nickname", "bob"}, {"password", "a\\b"}, {"loginTime", "2026-03-13 10:00:00"}, {"isMobile", "0"}}, nullptr},
        {"bob@", "pw", {}, "login_check_mail"},
        {"bob", "  ", {}, "login_input"},
    };
    // A refused sign-in keeps the layer open, so one layer can serve the whole table.
    reply("/lg/lg.php", "{\"Status\":\"1\"}");
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + " / " + c.password);
        clearMessage();
        // A marker that a refused attempt must leave untouched.
        UILocalConfig::setStringForKey("app_login_string", "<before>");
        layer->showView(login::View::SIGN_IN);
        type("email", c.typed);
        type("password", c.password);
        const size_t before = server.requestCount();
        click("login");
        if (c.body.empty()) {
            EXPECT_EQ(shownMessage(), text(c.message));
            EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
            EXPECT_EQ(UILocalConfig::getStringForKey("app_login_string", ""), "<before>");
            // A request might still be on its way after the click, so the unchanged count is
            // checked after some real time.
            settle(50);
            EXPECT_EQ(server.requestCount(), before);
            continue;
        }
        EXPECT_NE(NSUI::NSActivity::getInstanceIfShown(), nullptr);
        ASSERT_TRUE(waitForRequest(before + 1));
        EXPECT_EQ(lastBody("/lg/lg.php"), c.body);
        EXPECT_EQ(UILocalConfig::getStringForKey("app_login_time", ""), "2026-03-13 10:00:00");
        EXPECT_EQ(UILocalConfig::getStringForKey("app_login_timestamp", ""), std::to_string(clock.get()));
        // An attempt made through the layer moves the value kept for the run, even though the
        // service then refuses it. Merely changing the stored setting does not, as the earlier
        // test shows.
        EXPECT_EQ(login::getLoginTimestamp(), static_cast<uint32_t>(clock.get()));
        ASSERT_TRUE(waitForMessage());
        EXPECT_EQ(shownMessage(), text("login_login_fail"));
        EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
    }
}

TEST_F(loginLayerTest, SignInSuccessStoresTheReplyAnnouncesItAndCloses)
{
    reply("/lg/lg.php", "{\"Status\":\"0\",\"userid\":\"42\",\"nickname\":\"Bob\"}");
    open();
    type("email", "bob");
    type("password", "pw");
    click("login");
    ASSERT_TRUE(director.waitUntil([&]() { return loginChanges.size() == 1; }, kWaitMs, "2034"));
    EXPECT_EQ(loginChanges[0], 1);
    // Compares addresses only. The layer has left the scene by now, so it must not be used through
    // this pointer.
    EXPECT_EQ(loginSenders[0], layer);
    EXPECT_EQ(UILocalConfig::getStringForKey("app_logined", ""), "1");
    EXPECT_EQ(UILocalConfig::getStringForKey("app_login_id", ""), "42");
    EXPECT_EQ(UILocalConfig::getStringForKey("app_login_nickname", ""), "Bob");
    // The typed "bob" is kept for the next sign-in, apart from the "Bob" that the service returned
    // as the nickname.
    EXPECT_EQ(UILocalConfig::getStringForKey("app_login_string", ""), "bob");
    EXPECT_EQ(scene->getChildByName("login_view"), nullptr);
    EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
}

// A status of "0" is not enough for a sign-in: without a user id nothing is announced, the
// signed-out state stays and the layer remains open for another try.
TEST_F(loginLayerTest, StatusZeroWithoutUserIdIsAFailedSignIn)
{
    reply("/lg/lg.php", "{\"Status\":\"0\",\"nickname\":\"Bob\"}");
    open();
    type("email", "bob");
    type("password", "pw");
    click("login");
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(shownMessage(), text("login_login_fail"));
    EXPECT_EQ(UILocalConfig::getStringForKey("app_logined", "0"), "0");
    EXPECT_TRUE(loginChanges.empty());
    EXPECT_EQ(scene->getChildByName("login_view"), layer);
    EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
}

TEST_F(loginLayerTest, SignOutAnnouncesStoresAndCloses)
{
    signedIn();
    EXPECT_EQ(dynamic_cast<cocos2d::ui::Text*>(control("title"))->getString(), "bob");
    // The same button that signs in from the first view signs out here.
    click("login");
    // The setting changes during the click, while the notification arrives with a later frame.
    EXPECT_EQ(UILocalConfig::getStringForKey("app_logined", ""), "0");
    ASSERT_TRUE(director.waitUntil([&]() { return loginChanges.size() == 1; }, kWaitMs, "2034"));
    EXPECT_EQ(loginChanges[0], -1);
    EXPECT_EQ(scene->getChildByName("login_view"), nullptr);
    settle(20);
    // Signing out is a local matter and sends no request.
    EXPECT_EQ(server.requestCount(), 0u);
}

// Sends each kind of request that shows the indicator into a failure. The indicator must appear on
// the click and be gone once the message is shown.
TEST_F(loginLayerTest, EveryFailingRequestLeavesNoIndicator)
{
    struct Case
    {
        const char* tag;
        const char* path;
        int status; // 0: no service at that address
    };
    // The case without a service comes last, because the base address it sets is not put back for
    // the cases after it.
    const Case cases[] = {
        {"login", "/lg/lg.php", 500},  {"register", "/lg/rg.php", 404}, {"change", "/lg/cg.php", 500},
        {"setMail", "/lg/sm.php", 500}, {"register", "/lg/rg.php", 0},
    };
    signedIn();
    layer->showView(login::View::SET_MAIL);
    // Fetched up front, while the server still answers normally. The layer keeps the code across
    // the view changes, so the set-mail case can use "5678" later.
    receiveCode("5678");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.status));
        clearMessage();
        if (c.status == 0) {
            NSUI::setServerBaseUrl("http://127.0.0.1:1");
        } else {
            // The body reports success, so the failure can only come from the HTTP status.
            reply(c.path, "{\"Status\":\"0\"}", c.status);
        }
        const std::string tag = c.tag;
        if (tag == "login") {
            layer->showView(login::View::SIGN_IN);
            type("email", "bob");
            type("password", "pw");
        } else if (tag == "register") {
            // The mail field is left empty, and registering without a mail needs no code.
            layer->showView(login::View::REGISTER);
            type("name", "bob");
            type("password", "pw");
        } else if (tag == "change") {
            layer->showView(login::View::CHANGE_PASSWORD);
            type("old", "old1");
            type("password1", "new1");
            type("password2", "new1");
        } else {
            layer->showView(login::View::SET_MAIL);
            type("email", "bob@example.org");
            type("confirm", "5678");
        }
        // "login" is the confirming button in all four views used here, so one click serves every
        // case.
        click("login");
        EXPECT_NE(NSUI::NSActivity::getInstanceIfShown(), nullptr) << "shown while the request runs";
        ASSERT_TRUE(waitForMessage());
        EXPECT_EQ(shownMessage(), text("net_check_status"));
        EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
    }
}

TEST_F(loginLayerTest, VerificationCodeMustHaveArrivedAndMatch)
{
    open();
    click("new");
    ASSERT_EQ(layer->getView(), login::View::REGISTER);
    // No code asked for yet: an empty typed code does not pass.
    type("email", "bob@example.org");
    type("name", "bob");
    type("password", "pw");
    // Both the typed code and the stored one are empty here. A plain comparison would find them
    // equal, so the layer must also require that a code has arrived.
    click("login");
    EXPECT_EQ(shownMessage(), text("login_vcode_wrong"));

    // Without a mail there is no code to check.
    reply("/lg/rg.php", "{\"Status\":\"0\"}");
    type("email", "");
    click("login");
    // Waiting for the very first request also shows that the refused attempt above sent nothing.
    ASSERT_TRUE(waitForRequest(1));
    EXPECT_EQ(lastBody("/lg/rg.php"), (FlatJsonMembers{{"mail", ""}, {"nickname", "bob"}, {"password", "pw"}}));
    ASSERT_TRUE(director.waitUntil([&]() { return layer->getView() == login::View::SIGN_IN; }, kWaitMs,
                                   "the sign-in view after registering"));
    EXPECT_EQ(shownMessage(), text("login_reg_ok"));

    // Registering led back to the sign-in view, so the register view has to be opened again before
    // a code can be requested.
    click("new");
    receiveCode("1234");
    EXPECT_EQ(lastBody("/lg/sdvr.php"), (FlatJsonMembers{{"mail", "bob@example.org"}}));
    type("email", "bob@example.org");
    type("name", "bob");
    type("password", "pw");
    // Differs from the delivered "1234" in the last digit.
    type("confirm", "1235");
    click("login");
    EXPECT_EQ(shownMessage(), text("login_vcode_wrong"));
    reply("/lg/rg.php", "{\"Status\":\"1\"}");
    type("confirm", "1234");
    // The wrong-code message is still shown and would end the wait below before the reply arrives.
    clearMessage();
    const size_t before = server.requestCount();
    click("login");
    ASSERT_TRUE(waitForRequest(before + 1));
    ASSERT_TRUE(waitForMessage());
    // With a correct code the request goes out, and a status of "1" is reported as a problem with
    // the nickname.
    EXPECT_EQ(shownMessage(), text("login_nickname_fail"));
}

// Follows the set-mail view through its two refusals, no code yet and a malformed address, and
// then through a complete exchange that returns to the signed-in view.
TEST_F(loginLayerTest, SetMailNeedsTheCodeThenSendsMailAndNickname)
{
    signedIn();
    click("setMail");
    ASSERT_EQ(layer->getView(), login::View::SET_MAIL);
    type("email", "bob@example.org");
    click("login");
    EXPECT_EQ(shownMessage(), text("login_vcode_wrong"));
    clearMessage();
    type("email", "not a mail");
    click("getCode");
    EXPECT_EQ(shownMessage(), text("login_check_mail"));

    receiveCode("777");
    reply("/lg/sm.php", "{\"Status\":\"0\"}");
    // The spaces around the code are ignored, so " 777 " matches "777".
    type("confirm", " 777 ");
    const size_t before = server.requestCount();
    click("login");
    ASSERT_TRUE(waitForRequest(before + 1));
    // The nickname is not typed in this view; it comes from the stored sign-in.
    EXPECT_EQ(lastBody("/lg/sm.php"), (FlatJsonMembers{{"mail", "bob@example.org"}, {"nickname", "bob"}}));
    ASSERT_TRUE(director.waitUntil([&]() { return layer->getView() == login::View::SIGNED_IN; }, kWaitMs,
                                   "the signed-in view"));
    EXPECT_EQ(shownMessage(), text("login_setmail_ok"));
}

TEST_F(loginLayerTest, ChangePasswordChecksThenSends)
{
    // The three typed passwords and the text expected for them.
    struct Case
    {
        const char* old;
        const char* fresh;
        const char* repeat;
        std::string message; // shown text; empty: sent
    };
    // Two empty new passwords are equal but get the same message as two different ones. An empty
    // old password asks for input, a space in the old one and a "!" in the new one have texts of
    // their own, and the last row is sent.
    const Case cases[] = {
        {"old1", "new1", "new2", "login_confirm_password"},
        {"old1", "", "", "login_confirm_password"},
        {"", "new1", "new1", "login_input"},
        {"old 1", "new1", "new1", login::kBadNameText},
        {"old1", "new!", "new!", login::kBadPasswordText},
        {"old1", "new1", "new1", ""},
    };
    signedIn();
    reply("/lg/cg.php", "{\"Status\":\"0\"}");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old) + "/" + c.fresh + "/" + c.repeat);
        clearMessage();
        // Works from the signed-in view only, so every pass has to end there.
        click("change");
        ASSERT_EQ(layer->getView(), login::View::CHANGE_PASSWORD);
        type("old", c.old);
        type("password1", c.fresh);
        type("password2", c.repeat);
        const size_t before = server.requestCount();
        click("login");
        if (!c.message.empty()) {
            // The column mixes language keys with ready texts. A key contains no space, so
            // "login_input" is looked up, while a sentence is compared as it stands.
            const std::string expected = c.message.find(' ') == std::string::npos ? text(c.message.c_str()) : c.message;
            EXPECT_EQ(shownMessage(), expected);
            // A refusal leaves the layer in the password view; this takes it back for the next
            // case.
            layer->showView(login::View::SIGNED_IN);
            continue;
        }
        ASSERT_TRUE(waitForRequest(before + 1));
        // The repeated password is checked locally and is not part of the request.
        EXPECT_EQ(lastBody("/lg/cg.php"), (FlatJsonMembers{{"old", "old1"}, {"new", "new1"}, {"nickname", "bob"}}));
        ASSERT_TRUE(waitForMessage());
        EXPECT_EQ(shownMessage(), text("login_change_ok"));
        EXPECT_EQ(layer->getView(), login::View::SIGNED_IN);
    }
}

// Uses the "send" button in its sign-in role. The nickname "bob" is refused, and a full address is
// sent to the service.
TEST_F(loginLayerTest, PasswordMailGoesFromTheSignInView)
{
    open();
    type("email", "bob");
    click("send");
    EXPECT_EQ(shownMessage(), text("login_check_mail"));
    reply("/lg/sd.php", "{\"Status\":\"0\"}");
    type("email", "bob@example.org");
    click("send");
    ASSERT_TRUE(waitForRequest(1));
    EXPECT_EQ(lastBody("/lg/sd.php"), (FlatJsonMembers{{"mail", "bob@example.org"}}));
    // Unlike the other requests, this one runs without the activity indicator.
    EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
    // Waits for the exact text, because the message from the refused attempt may still be shown.
    ASSERT_TRUE(director.waitUntil([&]() { return shownMessage() == text("login_sendMail"); }, kWaitMs, "sent"));
}

// Walks through the views with buttons and the back action. Back leads from a sub-view to its
// parent view and closes the layer from the sign-in view.
TEST_F(loginLayerTest, NavigationAndBack)
{
    open();
    click("change");
    EXPECT_EQ(layer->getView(), login::View::SIGN_IN) << "\"change\" only works from the signed-in view";
    for (const char* button : {"new"}) {
        click(button);
        EXPECT_EQ(layer->getView(), login::View::REGISTER);
        EXPECT_TRUE(layer->onResponseReturn());
        EXPECT_EQ(layer->getView(), login::View::SIGN_IN);
    }
    // The privacy page from the register view.
    click("new");
    // In the register view this button pushes the privacy page as a scene of its own, so a frame
    // must pass before it is the running one.
    click("send");
    director.step();
    EXPECT_NE(dynamic_cast<privacyScene*>(director.director()->getRunningScene()), nullptr);
    // Returns to the scene with the layer, which is still in the register view; the next back
    // action therefore leads to the sign-in view.
    director.director()->popScene();
    director.step();
    layer->onResponseReturn();
    ASSERT_EQ(layer->getView(), login::View::SIGN_IN);
    layer->onResponseReturn();
    EXPECT_EQ(scene->getChildByName("login_view"), nullptr) << "back in the sign-in view closes";

    UILocalConfig::setStringForKey("app_logined", "1");
    // The layer was closed above. With the sign-in stored it opens again in its signed-in form,
    // and back now leads there.
    open();
    for (const login::View view : {login::View::CHANGE_PASSWORD, login::View::SET_MAIL}) {
        layer->showView(view);
        layer->onResponseReturn();
        EXPECT_EQ(layer->getView(), login::View::SIGNED_IN);
    }
    click("skip");
    EXPECT_EQ(scene->getChildByName("login_view"), nullptr);
}

TEST_F(loginLayerTest, ResponseWindowGoesWithTheLayer)
{
    auto* window = NSUI::NSResponseWindow::create();
    scene->addChild(window);
    // The layer is created for a window instead of being opened on the scene, so there is no name
    // to look up and the pointer is set by hand.
    login* inWindow = login::create(window);
    ASSERT_NE(inWindow, nullptr);
    layer = inWindow;
    click("skip");
    // Closing the layer takes the surrounding window out of the scene as well.
    EXPECT_EQ(window->getParent(), nullptr);
    director.step();
}

// The reply reports a successful sign-in but arrives after the layer was closed. It must not store
// a sign-in, announce one or show a message.
TEST_F(loginLayerTest, ClosedLayerGetsNoHeldReply)
{
    reply("/lg/lg.php", "{\"Status\":\"0\",\"userid\":\"42\",\"nickname\":\"Bob\"}", 200, true);
    open();
    type("email", "bob");
    type("password", "pw");
    click("login");
    // The request must have reached the server before the layer closes; otherwise there would be
    // no late reply to test.
    ASSERT_TRUE(director.waitUntil([&]() { return server.heldCount() == 1; }, kWaitMs, "the held reply"));
    click("skip");
    NSUI::NSActivity::removeInstance();
    // Lets the closing finish, so that the reply is released after the layer is gone.
    director.step(2);
    server.releaseHeld();
    // Real time for the late reply to arrive and be dropped; the checks below would pass trivially
    // without it.
    settle(300);
    EXPECT_TRUE(loginChanges.empty());
    EXPECT_EQ(UILocalConfig::getStringForKey("app_logined", "0"), "0");
    EXPECT_EQ(shownMessage(), "");
}

// Covers the layer inside a scene of its own, where the frame's back button replaces "skip" as the
// way out.
TEST_F(loginLayerTest, ScenePathSlidesInAndBackPops)
{
    testing_support::HeadlessInput input(cocos2d::Size(1024, 768));
    login* inScene = loginScene::create();
    ASSERT_NE(inScene, nullptr);
    layer = inScene;
    EXPECT_TRUE(layer->isInScene());
    // During the slide the running scene is the transition, so the cast succeeds only once the
    // account scene has taken over.
    ASSERT_TRUE(director.runUntil([&]() { return dynamic_cast<loginScene*>(director.director()->getRunningScene()) != nullptr; },
                                  120, "the account scene"));
    auto* own = dynamic_cast<loginScene*>(director.director()->getRunningScene());
    EXPECT_EQ(own->getLayer(), layer);
    // The layer is 60 lower than the 768 high scene, which leaves room for the frame around it.
    EXPECT_EQ(layer->getContentSize(), cocos2d::Size(1024, 708));
    EXPECT_EQ(layer->getRoot()->getContentSize(), cocos2d::Size(1024, 708));
    cocos2d::Node* frame = own->getChildByName("bkScene");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(dynamic_cast<cocos2d::ui::Text*>(frame->findChildByName("title"))->getString(), "Welcome");
    click("skip");
    director.step();
    EXPECT_EQ(director.director()->getRunningScene(), own) << "\"skip\" does nothing in the scene";

    // Opens a sub-view first, so the two taps below have different effects: the first goes back to
    // the sign-in view, the second leaves the scene.
    click("new");
    auto* back = dynamic_cast<cocos2d::ui::Button*>(frame->findChildByName("goBack"));
    ASSERT_NE(back, nullptr);
    const cocos2d::Size size = back->getContentSize();
    // A real tap on the middle of the button, converted from its own coordinates to the world's.
    // This also covers the touch path that click() skips.
    input.tap(back->convertToWorldSpace(cocos2d::Vec2(size.width / 2, size.height / 2)));
    director.step();
    EXPECT_EQ(layer->getView(), login::View::SIGN_IN);
    EXPECT_EQ(director.director()->getRunningScene(), own);
    input.tap(back->convertToWorldSpace(cocos2d::Vec2(size.width / 2, size.height / 2)));
    director.step();
    // The scene that was running before the account scene is on top again, so it was popped and
    // not replaced.
    EXPECT_EQ(director.director()->getRunningScene(), scene);
}

} // namespace
