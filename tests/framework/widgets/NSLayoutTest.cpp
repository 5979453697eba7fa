// test-labels: threads
#include "NSLayout.h"

#include "NSHttpClient.h"
#include "UIHttpResponse.h"

#include "2d/Camera.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerMouse.h"
#include "base/EventMouse.h"
#include "base/Scheduler.h"
#include "ui/ImageView.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "HttpTestServer.h"
#include "TestImageFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::NSLayout;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;
using testing_support::HttpTestReply;
using testing_support::HttpTestServer;

namespace {

using Log = std::vector<std::string>;

// %g drops trailing zeros, so 50.0f becomes 50 and 0.5f stays 0.5. The expected logs in the tests
// are written in that form.
std::string point(float x, float y)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g", x, y);
    return text;
}

// Logs each operation with its point, the buttons held and the last position.
class RecordingLayout : public NSLayout
{
public:
    // The log is borrowed and must outlive every event the layout receives. It is set before init,
    // so the pointer is valid from the start.
    static RecordingLayout* create(Log* log)
    {
        auto* layout = new RecordingLayout();
        layout->_log = log;
        layout->init();
        layout->autorelease();
        return layout;
    }
    bool onMouseScroll(float x, float y, float scrollY) override
    {
        // The wheel amount goes through point as an x with a y of 0, so an amount of -1 is logged
        // as "-1,0".
        return record("scroll " + point(x, y) + " " + point(scrollY, 0));
    }
    bool onMouseDown(float x, float y) override { return record("down " + point(x, y) + buttons()); }
    bool onMouseUp(float x, float y) override { return record("up " + point(x, y) + buttons()); }
    bool onMouseMove(float x, float y) override
    {
        // The last position is read inside the handler, so the log shows what an override sees
        // there, before this move replaces it.
        return record("move " + point(x, y) + buttons() + " from " +
                      point(getLastMousePosition().x, getLastMousePosition().y));
    }
    // What every handler returns: true stops the event here, false lets it go on to the listener
    // behind.
    bool handled = false;

private:
    // Gives a leading space and the letters in the order L, R, M, or nothing at all when no button
    // is held, so entries without buttons have no trailing space.
    std::string buttons() const
    {
        std::string held;
        held += _leftButtonDown ? "L" : "";
        held += _rightButtonDown ? "R" : "";
        held += _middleButtonDown ? "M" : "";
        return held.empty() ? "" : " " + held;
    }
    bool record(const std::string& entry)
    {
        _log->push_back(entry);
        return handled;
    }
    Log* _log = nullptr;
};

// The layout spans (100, 100) to (300, 200) in the window; a mouse listener
// behind everything logs what reaches it.
class NSLayoutMouseTest : public ::testing::Test
{
public:
    // With its corner at (100, 100), the layout sees the window point (150, 150) as (50, 50). The
    // expected logs hold these local points.
    NSLayoutMouseTest()
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        holder = Node::create();
        scene->addChild(holder);
        layout = RecordingLayout::create(&log);
        layout->setContentSize(Size(200, 100));
        layout->setPosition(Vec2(100, 100));
        holder->addChild(layout);
        auto* behind = EventListenerMouse::create();
        behind->onMouseMove = [this](EventMouse*) { log.push_back("behind move"); };
        behind->onMouseScroll = [this](EventMouse*) { log.push_back("behind scroll"); };
        // Listeners tied to scene nodes run at priority 0 and higher numbers run later, so at 100
        // this one hears only what the layout has let through.
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(behind, 100);
        // The director takes up the scene on its next frame, and only then are the layout's
        // listeners live.
        frames.step();
    }

    // Declared first, so that the director exists before the constructor builds nodes and goes
    // away after the other members.
    HeadlessDirector frames;
    HeadlessInput input;
    Scene* scene = nullptr;
    Node* holder = nullptr;
    RecordingLayout* layout = nullptr;
    Log log;
};

// One input event. The button counts only for DOWN and UP. WHEEL takes its amount from at.x and
// has no place of its own: it happens wherever the mouse was last moved.
struct MouseStep
{
    enum Kind { MOVE, DOWN, UP, WHEEL } kind;
    Vec2 at;
    int button = HeadlessInput::kSdlButtonLeft;
};

// One row of the table. The setup may be null; otherwise it runs on the finished fixture, before
// the script. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct MouseCase
{
    const char* name;
    std::function<void(NSLayoutMouseTest&)> setup;
    std::vector<MouseStep> script;
    Log expected;
};

class NSLayoutMouseTableTest : public NSLayoutMouseTest, public ::testing::WithParamInterface<MouseCase>
{
};

TEST_P(NSLayoutMouseTableTest, EventScript)
{
    const MouseCase& c = GetParam();
    if (c.setup) c.setup(*this);
    for (const MouseStep& step : c.script) {
        switch (step.kind) {
        case MouseStep::MOVE: input.mouseMove(step.at); break;
        case MouseStep::DOWN: input.mouseDown(step.at, step.button); break;
        case MouseStep::UP: input.mouseUp(step.at, step.button); break;
        case MouseStep::WHEEL: input.wheel(step.at.x); break;
        }
    }
    // Compares the whole log, so a missing, extra or misplaced entry fails the case.
    EXPECT_EQ(log, c.expected);
}

constexpr int kRight = HeadlessInput::kSdlButtonRight;
constexpr int kLeft = HeadlessInput::kSdlButtonLeft;

// A point on the left or bottom edge counts as outside. Wheel amounts arrive with the sign turned:
// 1 is logged as -1. In ReleaseOutsideClearsTheButtons the right button goes down inside and comes
// up at (400, 400), where no handler is called, yet the next move shows no R, so the flag was
// cleared all the same. That move comes "from 300,300", which is (400, 400) less the corner (100,
// 100), so the last position is followed outside too. The listener behind takes no button events,
// which is why HiddenAncestorBlocks expects a single entry for its two steps.
INSTANTIATE_TEST_SUITE_P(
    MouseModel, NSLayoutMouseTableTest,
    ::testing::Values(
        MouseCase{"LeftEdgeIsOutside", nullptr, {{MouseStep::MOVE, {100, 150}}, {MouseStep::WHEEL, {1, 0}}},
                  {"behind move", "behind scroll"}},
        MouseCase{"BottomEdgeIsOutside", nullptr, {{MouseStep::MOVE, {150, 100}}, {MouseStep::WHEEL, {1, 0}}},
                  {"behind move", "behind scroll"}},
        MouseCase{"JustInsideIsDelivered", nullptr, {{MouseStep::MOVE, {100.5f, 100.5f}}, {MouseStep::WHEEL, {1, 0}}},
                  {"move 0.5,0.5 from 0.5,0.5", "behind move", "scroll 0.5,0.5 -1,0", "behind scroll"}},
        MouseCase{"TrueStopsTheListenerBehind", [](NSLayoutMouseTest& t) { t.layout->handled = true; },
                  {{MouseStep::MOVE, {150, 150}}, {MouseStep::WHEEL, {-2, 0}}},
                  {"move 50,50 from 50,50", "scroll 50,50 2,0"}},
        MouseCase{"LastPositionIsThePreviousPoint", [](NSLayoutMouseTest& t) { t.layout->handled = true; },
                  {{MouseStep::MOVE, {150, 150}}, {MouseStep::MOVE, {160, 155}}},
                  {"move 50,50 from 50,50", "move 60,55 from 50,50"}},
        MouseCase{"RightThenLeftSetsOnlyLeft", [](NSLayoutMouseTest& t) { t.layout->handled = true; },
                  {{MouseStep::MOVE, {150, 150}}, {MouseStep::DOWN, {150, 150}, kRight},
                   {MouseStep::DOWN, {150, 150}, kLeft}, {MouseStep::UP, {150, 150}, kLeft},
                   {MouseStep::MOVE, {151, 150}}},
                  {"move 50,50 from 50,50", "down 50,50 R", "down 50,50 L", "up 50,50 L", "move 51,50 from 50,50"}},
        MouseCase{"HiddenAncestorBlocks", [](NSLayoutMouseTest& t) { t.holder->setVisible(false); },
                  {{MouseStep::MOVE, {150, 150}}, {MouseStep::DOWN, {150, 150}, kRight}}, {"behind move"}},
        MouseCase{"CameraFlagNotAmongTheMasksBlocks",
                  [](NSLayoutMouseTest& t) { t.layout->setCameraMask(static_cast<unsigned short>(CameraFlag::USER1)); },
                  {{MouseStep::MOVE, {150, 150}}}, {"behind move"}},
        MouseCase{"ReleaseOutsideClearsTheButtons", [](NSLayoutMouseTest& t) { t.layout->handled = true; },
                  {{MouseStep::MOVE, {150, 150}}, {MouseStep::DOWN, {150, 150}, kRight},
                   {MouseStep::MOVE, {400, 400}}, {MouseStep::UP, {400, 400}, kRight}, {MouseStep::MOVE, {150, 150}}},
                  {"move 50,50 from 50,50", "down 50,50 R", "behind move", "move 50,50 from 300,300"}}),
    [](const ::testing::TestParamInfo<MouseCase>& info) { return std::string(info.param.name); });

TEST_F(NSLayoutMouseTest, ACameraWhoseFlagIsAmongTheMasksDelivers)
{
    layout->setCameraMask(static_cast<unsigned short>(CameraFlag::USER1));
    // 1 is the flag of the default camera. The layout must lack it, or the move would be delivered
    // without the other camera.
    ASSERT_FALSE(layout->hasCameraMask(1));
    Camera* other = Camera::create();
    other->setCameraFlag(CameraFlag::USER1);
    Camera* before = Camera::getVisitingCamera();
    // The camera being visited is global state, normally set while drawing. It is set by hand for
    // one event and put back before the check, as the camera made here belongs to no scene and
    // would not outlive the autorelease pool.
    Camera::setVisitingCamera(other);
    input.mouseMove(Vec2(150, 150));
    Camera::setVisitingCamera(before);
    EXPECT_EQ(log, Log({"move 50,50 from 50,50", "behind move"}));
}

TEST_F(NSLayoutMouseTest, InitSettings)
{
    EXPECT_FALSE(layout->isTouchEnabled());
    // The cast to NSLayout comes first because the owner is compared as a bare address, and a base
    // part need not share the address of the whole object.
    EXPECT_EQ(layout->getHttpOwner(), static_cast<void*>(static_cast<NSLayout*>(layout)));
    EXPECT_EQ(layout->getControlRoot(), layout);
    EXPECT_FALSE(layout->isLeftButtonDown());
}

TEST_F(NSLayoutMouseTest, AnOperationMayRemoveTheScreen)
{
    class Closing : public NSLayout
    {
    public:
        static Closing* make()
        {
            auto* layout = new Closing();
            layout->init();
            layout->autorelease();
            return layout;
        }
        bool onMouseUp(float, float) override
        {
            // Drops the parent's reference while NSLayout is still delivering this very event, so
            // the delivering code goes on with a layout that has already left the scene.
            removeFromParent();
            return true;
        }
    };
    Closing* closing = Closing::make();
    closing->setContentSize(Size(50, 50));
    closing->setPosition(Vec2(600, 600));
    scene->addChild(closing);
    input.mouseMove(Vec2(620, 620));
    input.mouseDown(Vec2(620, 620));
    input.mouseUp(Vec2(620, 620));
    // The frame drains the autorelease pool, so a late use of the removed layout would show up
    // here.
    frames.step();
    EXPECT_EQ(scene->getChildByName("closing"), nullptr);
}

TEST(NSLayoutLoaderTest, StepStartsAfterTheTransitionAndStopsOnExit)
{
    // Frames of 0.02 s are short enough to place the loader's step between 0.08 s, when the
    // picture still waits, and 0.12 s, when it has been taken.
    HeadlessDirector frames(Size(800, 600), 0.02f);
    testing_support::TestImageFiles images;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    frames.step();
    NSLayout* screen = NSLayout::create();
    // The test reads the screen after taking it out of the scene, so it needs a reference of its
    // own.
    screen->retain();
    ui::ImageView* thumb = ui::ImageView::create();
    thumb->retain(); // the load releases its own reference when done
    // Queued before the screen is in a scene: the entry just waits until the loader is scheduled.
    screen->queueImageView(thumb, images.writePng("thumb.png", 30, 20));
    scene->addChild(screen); // entered and its transition finished at once
    EXPECT_TRUE(screen->isScheduled(NSLayout::kImageLoaderKey));
    frames.step(4); // 0.08 s
    EXPECT_EQ(screen->getPendingCount(), 1u);
    frames.step(2); // 0.12 s
    EXPECT_EQ(screen->getPendingCount(), 0u);
    // The count drops when a load starts, and the picture can arrive later, so this waits for the
    // texture.
    EXPECT_TRUE(frames.waitUntil([thumb] { return thumb->getTextureFile() != ""; }, 10000, "the thumbnail"));

    screen->queueImageView(ui::ImageView::create(), images.writePng("later.png", 30, 20));
    screen->removeFromParent();
    EXPECT_FALSE(screen->isScheduled(NSLayout::kImageLoaderKey));
    // Twenty frames are 0.4 s, several times the wait that was enough for the first picture.
    frames.step(20);
    EXPECT_EQ(screen->getPendingCount(), 1u) << "no load starts once the screen has left";
    screen->release();
    thumb->release();
}

// A screen whose hook counts into the test.
class HttpScreen : public NSLayout
{
public:
    static HttpScreen* create(int* replies)
    {
        auto* screen = new HttpScreen();
        screen->_replies = replies;
        screen->init();
        screen->autorelease();
        return screen;
    }
    // Counts replies without looking at them, since the tests ask only whether the hook was
    // called.
    void onHttpResponse(NSUI::UIHttpResponse*) override { ++*_replies; }

private:
    int* _replies = nullptr;
};

class NSLayoutHttpTest : public ::testing::Test
{
protected:
    // The setup is here and not in a constructor because ASSERT_TRUE returns from the function,
    // which a constructor does not allow. If the server fails to start, the test body is skipped.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        HttpTestReply held;
        held.body = "{\"Status\": \"0\"}";
        // The server keeps this reply back until releaseHeld, which lets a test act while a
        // request is under way.
        held.held = true;
        server.setReply("/held", held);
        HttpTestReply ok;
        ok.body = held.body;
        server.setReply("/ok", ok);
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        frames.step();
    }
    void TearDown() override
    {
        server.stop();
        // The client is shared by the process, so it is dropped to give the next test a new one.
        NSUI::NSHttpClient::destroyInstance();
    }

    HeadlessDirector frames;
    HttpTestServer server;
    Scene* scene = nullptr;
};

TEST_F(NSLayoutHttpTest, ARemovedScreenNeverHearsItsReply)
{
    int kept = 0;
    int removed = 0;
    HttpScreen* stays = HttpScreen::create(&kept);
    HttpScreen* leaves = HttpScreen::create(&removed);
    scene->addChild(stays);
    scene->addChild(leaves);
    leaves->httpPost(server.url("/held"), "{}", "leaves", "", "");
    // Makes sure the request has reached the server before the screen goes; otherwise the removal
    // might come before anything was under way.
    ASSERT_TRUE(server.waitForHeld(1, 10000));
    leaves->removeFromParent();
    frames.step(); // the screen is gone
    // Released only now, so the reply comes back for a screen that no longer exists.
    server.releaseHeld();
    // The client works one request at a time: this reply comes after the other.
    stays->httpPost(server.url("/ok"), "{}", "stays", "", "");
    ASSERT_TRUE(frames.waitUntil([&kept] { return kept == 1; }, 10000, "the staying screen's reply"));
    // Some more frames, so that a reply delivered late would still be counted.
    frames.step(10);
    EXPECT_EQ(removed, 0);
}

TEST_F(NSLayoutHttpTest, CleanupWithoutAClientStartsNone)
{
    NSUI::NSHttpClient::destroyInstance();
    NSLayout* screen = NSLayout::create();
    scene->addChild(screen);
    screen->removeFromParent();
    // Looks without creating: getInstance would make a client itself and defeat the check.
    EXPECT_EQ(NSUI::NSHttpClient::getInstanceIfExists(), nullptr);
}

} // namespace
