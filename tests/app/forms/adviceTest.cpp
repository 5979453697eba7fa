// test-labels: gl
#include "advice.h"

#include "bkSceneFrame.h"
#include "httpCenter.h"

#include "NSDataManager.h"
#include "NSHttpClient.h"
#include "NSNotificationCenter.h"
#include "UILocalConfig.h"
#include "NotificationIds.h"

#include "HeadlessInput.h"
#include "HttpTestServer.h"
#include "NotificationRecorder.h"
#include "OffscreenDirector.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventMouse.h"
#include "base/base64.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::NSNotificationCenter;
using testing_support::HeadlessInput;
using testing_support::OffscreenDirector;

namespace {

// Counts matches that do not overlap, because each search resumes behind the last hit: "aa" is
// found once in "aaa". The part must not be empty, since find would then return the same position
// for ever and the loop would not end.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The encoder allocates the buffer and leaves it to the caller, so the text is copied into a
// string before free. A pointer that is still null gives an empty string, and free accepts null.
std::string base64(const std::string& text)
{
    char* encoded = nullptr;
    base64Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()), &encoded);
    std::string out = encoded != nullptr ? encoded : "";
    free(encoded);
    return out;
}

// Each test gets its own 1280 by 800 offscreen view with a running base scene, simulated input and
// a recorder for the update notification. The tests reach the page through push(), which also
// fills in the scene and frame pointers.
class adviceTest : public ::testing::Test
{
protected:
    // The input is built from the view that frames owns, so frames has to stay declared before
    // input. The search paths are saved before "res/pad" is added, which lets the destructor put
    // back exactly what was there.
    adviceTest() : frames(Size(1280, 800)), input(frames.view())
    {
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath("res/pad");
        NSNotificationCenter::getInstance();
        base = frames.startScene();
        frames.step(40); // past the notification centre's first-delivery delay
        listener.listen(NSUI::NOTIFY_UPDATE_APK_URL, nullptr);
    }

    // The recorder is taken off while the notification centre still exists, and the centre is
    // destroyed after the data manager and the HTTP client. FileUtils outlives the fixture, so
    // without the restored paths "res/pad" would pile up from test to test.
    ~adviceTest() override
    {
        NSNotificationCenter::getInstance()->removeAllObservers(&listener);
        NSUI::NSDataManager::destroyInstance();
        NSUI::NSHttpClient::destroyInstance();
        NSNotificationCenter::destroyInstance();
        FileUtils::getInstance()->setSearchPaths(savedPaths);
    }

    // The feedback scene pushed over the base scene; its page.
    advice* push()
    {
        pushed = advice::createScene();
        // EXPECT and a plain return are used here because googletest's ASSERT macros only work in
        // functions that return void. Callers therefore check the result for null themselves.
        EXPECT_NE(pushed, nullptr);
        if (pushed == nullptr) return nullptr;
        Director::getInstance()->pushScene(pushed);
        // pushScene only queues the scene. The director makes it the running one while drawing a
        // frame, so the check below needs these steps first.
        frames.step(2);
        EXPECT_EQ(Director::getInstance()->getRunningScene(), pushed);
        auto* page = dynamic_cast<advice*>(pushed->findChildByName(advice::kNodeName));
        EXPECT_NE(page, nullptr) << "no page in the scene";
        // The parent is kept separately because a followed update link takes the page off it, and
        // the tests still have to look for the bar afterwards.
        frame = page != nullptr ? page->getParent() : nullptr;
        return page;
    }

    OffscreenDirector frames;
    HeadlessInput input;
    std::vector<std::string> savedPaths;
    Scene* base = nullptr;
    Scene* pushed = nullptr;
    // Like base and pushed, this is a plain pointer that holds no reference. It is null when
    // push() found no page.
    Node* frame = nullptr;
    testing_support::NotificationRecorder listener;
};

TEST_F(adviceTest, MarkersBecomeTheScriptFolderAndThePackagePayload)
{
    // Both kinds of marker are replaced, and repeated ones too: three JS_URL become the folder and
    // the single UPDATE_PAYLOAD becomes "cGF5".
    EXPECT_EQ(advice::fillPage("<a src=\"JS_URL/a.js\">JS_URL|JS_URL|UPDATE_PAYLOAD", "/w/lh/tmp/res/js", "cGF5"),
              "<a src=\"/w/lh/tmp/res/js/a.js\">/w/lh/tmp/res/js|/w/lh/tmp/res/js|cGF5");
    EXPECT_EQ(advice::fillPage("", "/w", "p"), "");
    // A folder that holds a marker is not replaced again.
    EXPECT_EQ(advice::fillPage("JS_URL JS_URL", "/JS_URL", "p"), "/JS_URL /JS_URL");

    ASSERT_TRUE(frames.isReady());
    NSUI::setServerBaseUrl("http://127.0.0.1:9");
    advice* page = push();
    ASSERT_NE(page, nullptr);
    const std::string payload = base64("http://127.0.0.1:9/ud/package.apk");
    EXPECT_EQ(advice::packagePayload(), payload);
    // The link's own address has no port, while the encoded payload carries port 9 from the server
    // base set above. Exactly one such link may stand in the page.
    EXPECT_EQ(occurrences(page->getLoadedPage(), "http://127.0.0.1/updateapk.html/" + payload), 1u);
    EXPECT_EQ(occurrences(page->getLoadedPage(), "UPDATE_PAYLOAD"), 0u);
    EXPECT_EQ(occurrences(page->getLoadedPage(), "<script"), 0u);
    EXPECT_EQ(occurrences(page->getLoadedPage(), "<button"), 0u);
    EXPECT_TRUE(page->isVisible());
    EXPECT_NE(page->getPageText().find("Check for a newer package"), std::string::npos) << page->getPageText();
}

TEST_F(adviceTest, SceneHasTheBackBarAndThePageBelowIt)
{
    ASSERT_TRUE(frames.isReady());
    advice* page = push();
    ASSERT_NE(page, nullptr);
    // The view is 800 high and the page 740, which leaves 60 for the bar. With position and anchor
    // both at zero the page covers y 0 to 740.
    EXPECT_EQ(page->getContentSize(), Size(1280, 740));
    EXPECT_EQ(page->getPosition(), Vec2::ZERO);
    EXPECT_EQ(page->getAnchorPoint(), Vec2::ZERO);
    EXPECT_TRUE(pushed->isAndroidReturnKeyEnabled());
    auto* title = dynamic_cast<ui::Text*>(frame->findChildByName(bkSceneFrame::kTitleText));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "Advice");

    std::unique_ptr<Image> image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "advice_scene.png");
    // The bar's grey at the top, the page's white below it, and the page's
    // blue heading in the first rows under the bar.
    const Color4B bar = OffscreenDirector::pixelAt(*image, 1200, 790);
    EXPECT_EQ(bar, Color4B(44, 44, 44, 255));
    EXPECT_EQ(OffscreenDirector::pixelAt(*image, 1200, 300), Color4B(255, 255, 255, 255));
    int heading = 0;
    // The rows count upwards from the bottom, so 660 to 739 are the 80 rows right under the bar,
    // searched over the left half of the width.
    for (int y = 660; y < 740; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Color4B p = OffscreenDirector::pixelAt(*image, x, y);
            // A pixel counts when it is strongly blue with little red. White fails on its red of
            // 255 and the bar's grey on its blue of 44, so only the heading adds to the sum.
            heading += p.b > 200 && p.r < 100 ? 1 : 0;
        }
    }
    EXPECT_GT(heading, 200);
}

// The page's link, pressed as a user would: 2028 carries the package
// address, the HTTP centre downloads it, and the page leaves the bar.
TEST_F(adviceTest, PackageLinkFetchesThePackageIntoTheUpdateFolder)
{
    ASSERT_TRUE(frames.isReady());
    testing_support::HttpTestServer server;
    ASSERT_TRUE(server.start());
    testing_support::HttpTestReply package;
    package.body = "PK package bytes";
    server.setReply("/ud/package.apk", package);
    NSUI::setServerBaseUrl(server.url(""));
    const std::string folder = FileUtils::getInstance()->getWritablePath() + "lh/tmp/updateapp/";
    // Files of an earlier run would satisfy the wait below before anything was downloaded. A
    // folder that does not exist is no error for remove_all.
    std::filesystem::remove_all(folder);
    httpCenter::create(); // kept by the data manager

    advice* page = push();
    ASSERT_NE(page, nullptr);
    // Following the link removes the page from its parent, which could free it. The reference
    // keeps getParent() valid until the release below.
    page->retain();
    // Down the left edge of the page until the link is under the finger.
    for (int y = 730; y > 0 && listener.heard.empty(); y -= 6) {
        input.tap(Vec2(60, y));
        frames.step(2);
    }
    EXPECT_EQ(listener.texts(NSUI::NOTIFY_UPDATE_APK_URL), std::vector<std::string>{server.url("/ud/package.apk")});
    EXPECT_EQ(page->getParent(), nullptr);
    EXPECT_NE(frame->findChildByName(bkSceneFrame::kBackButton), nullptr);
    page->release();
    // Gives the extension of a file whose bytes equal the whole package, or an empty string while
    // the folder is absent or the file is still incomplete. Comparing the contents keeps a partial
    // download from counting as landed.
    const auto landed = [&]() {
        if (!std::filesystem::is_directory(folder)) return std::string();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string bytes = FileUtils::getInstance()->getStringFromFile(entry.path().string());
            if (bytes == package.body) return entry.path().extension().string();
        }
        return std::string();
    };
    ASSERT_TRUE(frames.waitUntil([&]() { return !landed().empty(); }, 10000, "the package in lh/tmp/updateapp/"));
    // The wait ends on any extension that is not empty, so the right name has to be checked
    // separately.
    EXPECT_EQ(landed(), ".apk");
    server.stop();
}

TEST_F(adviceTest, GoBackPopsTheScene)
{
    ASSERT_TRUE(frames.isReady());
    ASSERT_NE(push(), nullptr);
    auto* back = dynamic_cast<ui::Button*>(frame->findChildByName(bkSceneFrame::kBackButton));
    ASSERT_NE(back, nullptr);
    const Rect box = back->getBoundingBox();
    // A bounding box is given in the coordinates of the button's parent, so it is the parent that
    // converts the centre to the world position the tap needs.
    input.tap(back->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY())));
    frames.step(2);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), base);
}

// Each address goes straight to the hook, without a tap on the page. The hook returns false in all
// six cases, so the difference shows only in the notification and in whether the page stays on its
// frame.
TEST_F(adviceTest, AddressHookAsksForTheUpdateOnlyWithAPayload)
{
    ASSERT_TRUE(frames.isReady());
    struct Case
    {
        const char* name;
        std::string address;
        bool requestsUpdate;
        std::string packageAddress;
    };
    const std::string update = "http://127.0.0.1/updateapk.html";
    // The separator decides. The update address followed by "/" asks for an update even with
    // nothing behind it, and then reports an empty package address. The same address without "/"
    // does nothing.
    const Case cases[] = {
        {"update with payload", update + "/" + base64("http://127.0.0.1/a.apk"), true, "http://127.0.0.1/a.apk"},
        {"separator only", update + "/", true, ""},
        {"exact update address", update, false, ""},
        {"shorter address", "http://127.0.0.1/updateapk", false, ""},
        {"another page", "http://127.0.0.1/openurl.html/" + base64("http://127.0.0.1/a.apk"), false, ""},
        {"empty", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases, so what an earlier case left would be counted for
        // this one.
        listener.heard.clear();
        // A case that asks for the update takes its page off the frame, so every case starts with
        // a freshly pushed scene.
        advice* page = push();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->getUpdateAddress(), update);
        page->retain(); // the hook may take the page off the frame
        EXPECT_FALSE(page->shouldLoadURL(c.address));
        frames.step(3);
        if (c.requestsUpdate) {
            EXPECT_EQ(listener.texts(NSUI::NOTIFY_UPDATE_APK_URL), std::vector<std::string>{c.packageAddress});
            EXPECT_EQ(page->getParent(), nullptr);
        } else {
            EXPECT_TRUE(listener.heard.empty());
            EXPECT_EQ(page->getParent(), frame);
        }
        // The bar and its back button stay either way.
        EXPECT_NE(frame->findChildByName(bkSceneFrame::kBackButton), nullptr);
        page->release();
        // The scene is popped after the page's extra reference is given back, and the steps let
        // the change take effect, so the next case pushes over the base scene again.
        Director::getInstance()->popScene();
        frames.step(2);
    }
}

} // namespace
