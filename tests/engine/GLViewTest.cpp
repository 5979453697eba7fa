/*
 * Checks how a GLView turns raw window input into engine events, without opening a real window.
 * The tests call the view's handle methods directly with window pixels, finger ids and SDL codes;
 * the view converts them and sends them through the Director's dispatcher, where the recorder or a
 * listener made by the test picks them up. The shared fixture fixes one window and one design
 * size, so most expected positions follow from a single scale. The policy tests build their own
 * view for each way of fitting the design to the window, and the last tests cover key codes and
 * the on-screen keyboard state.
 */
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "base/EventListenerKeyboard.h"
#include "base/EventListenerMouse.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/EventMouse.h"
#include "base/Touch.h"
#include "platform/GLView.h"

#include "HeadlessDirector.h"
#include "InputRecorder.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace cocos2d;

namespace {

// A 1000x600 window showing a 1024x768 design with the fixed-height policy:
// one design unit is 0.78125 pixels and the design widens to 1280.
class GLViewFixture : public ::testing::Test
{
protected:
    // The members, and with them the director and the recorder, are built before this body runs.
    // retain keeps the view alive for the whole test and is matched by the release in the
    // destructor, which runs before those members are destroyed.
    GLViewFixture()
    {
        view = GLView::create(Size(1000, 600));
        view->retain();
        view->setDesignResolutionSize(1024, 768, ResolutionPolicy::FIXED_HEIGHT);
    }
    ~GLViewFixture() override { view->release(); }

    EventDispatcher* dispatcher() const { return Director::getInstance()->getEventDispatcher(); }

    // The size is that of the widened design, not of the window.
    testing_support::HeadlessDirector frames{Size(1280, 768)};
    GLView* view = nullptr;
    // Records touches (claiming every one) and mouse events, in order.
    testing_support::InputRecorder input;
};

// The scale is 600 / 768 = 0.78125, and 1000 / 0.78125 gives the width of 1280. These values are
// exact in floating point, so the sizes can be compared with EXPECT_EQ.
TEST_F(GLViewFixture, FixedHeightWidensTheDesignToTheWindow)
{
    EXPECT_EQ(view->getDesignResolutionSize().width, 1280);
    EXPECT_EQ(view->getDesignResolutionSize().height, 768);
    EXPECT_EQ(view->getVisibleSize().width, 1280);
    EXPECT_EQ(view->getVisibleOrigin(), Vec2::ZERO);
    EXPECT_FLOAT_EQ(view->getScaleX(), 0.78125f);
}

// One policy with the results expected for a 1000x600 window and a 1024x768 design. Corners may
// lie outside the design, as with bars at the sides, or inside it, as when it is cropped.
struct PolicyCase
{
    ResolutionPolicy policy;
    Size design;
    Vec2 topLeft;     // window (0, 0) in design units
    Vec2 bottomRight; // window (1000, 600) in design units
    Size visible;
    Vec2 visibleOrigin;
};

class PolicyTest : public ::testing::TestWithParam<PolicyCase>
{
};

// Window y runs down and design y runs up, so the top-left corner has the larger y. The
// comparisons allow 1e-3 because values such as 691.2 and 76.8 have no exact float.
TEST_P(PolicyTest, MapsWindowCornersToDesignUnits)
{
    const PolicyCase& c = GetParam();
    testing_support::HeadlessDirector frames;
    GLView* view = GLView::create(Size(1000, 600));
    view->setDesignResolutionSize(1024, 768, c.policy);
    // Adds the policy's number to each failure message, as the checks themselves do not name it.
    SCOPED_TRACE(static_cast<int>(c.policy));
    EXPECT_EQ(view->getDesignResolutionSize().width, c.design.width);
    EXPECT_EQ(view->getDesignResolutionSize().height, c.design.height);
    const Vec2 topLeft = view->convertToGL(Vec2(0, 0));
    const Vec2 bottomRight = view->convertToGL(Vec2(1000, 600));
    EXPECT_NEAR(topLeft.x, c.topLeft.x, 1e-3);
    EXPECT_NEAR(topLeft.y, c.topLeft.y, 1e-3);
    EXPECT_NEAR(bottomRight.x, c.bottomRight.x, 1e-3);
    EXPECT_NEAR(bottomRight.y, c.bottomRight.y, 1e-3);
    EXPECT_NEAR(view->getVisibleSize().width, c.visible.width, 1e-3);
    EXPECT_NEAR(view->getVisibleSize().height, c.visible.height, 1e-3);
    EXPECT_NEAR(view->getVisibleOrigin().y, c.visibleOrigin.y, 1e-3);
}

// The axis scales are 1000 / 1024 = 0.9765625 and 600 / 768 = 0.78125. SHOW_ALL takes the smaller:
// the design is 800 pixels wide, and each 100-pixel bar is 100 / 0.78125 = 128 units, hence x from
// -128 to 1152. NO_BORDER takes the larger: 600 / 0.9765625 = 614.4 units stay visible, (768 -
// 614.4) / 2 = 76.8 are cut at each end, and the top is at 768 - 76.8 = 691.2. EXACT_FIT scales
// each axis by itself, so the corners match the design's.
INSTANTIATE_TEST_SUITE_P(
    Policies, PolicyTest,
    ::testing::Values(
        PolicyCase{ResolutionPolicy::FIXED_HEIGHT, Size(1280, 768), Vec2(0, 768), Vec2(1280, 0), Size(1280, 768),
                   Vec2(0, 0)},
        // Pillar-boxed: 100 pixels of bar on each side.
        PolicyCase{ResolutionPolicy::SHOW_ALL, Size(1024, 768), Vec2(-128, 768), Vec2(1152, 0), Size(1024, 768),
                   Vec2(0, 0)},
        PolicyCase{ResolutionPolicy::EXACT_FIT, Size(1024, 768), Vec2(0, 768), Vec2(1024, 0), Size(1024, 768),
                   Vec2(0, 0)},
        // Cropped: 76.8 design units cut at the top and at the bottom.
        PolicyCase{ResolutionPolicy::NO_BORDER, Size(1024, 768), Vec2(0, 691.2f), Vec2(1024, 76.8f),
                   Size(1024, 614.4f), Vec2(0, 76.8f)}));

// sdlButton is SDL's number, while the expected lines show the engine's.
struct ButtonCase
{
    int sdlButton;
    std::vector<std::string> expected;
};

class MouseButtonTest : public GLViewFixture, public ::testing::WithParamInterface<ButtonCase>
{
};

// Press at (100, 150), drag to (500, 300), release at (200, 450) in window
// pixels; design units (128, 576), (640, 384), (256, 192).
TEST_P(MouseButtonTest, PressDragRelease)
{
    const ButtonCase& c = GetParam();
    view->handleMouseDown(100, 150, c.sdlButton);
    // The move is given no button, yet the log must show the pressed one, so the view has to
    // remember it from the press. The pixel (500, 300) becomes 500 / 0.78125 = 640 and 768 - 300 /
    // 0.78125 = 384.
    view->handleMouseMove(500, 300);
    view->handleMouseUp(200, 450, c.sdlButton);
    EXPECT_EQ(input.log, c.expected);
    // The release must also end the touch that the left button began; the other buttons never
    // start one.
    EXPECT_EQ(view->getActiveTouchCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, MouseButtonTest,
    ::testing::Values(
        // Left: a touch with id 0 and mouse events, the touch first.
        ButtonCase{1,
                   {"touch began 0 (128,576)", "mouse down 0 (128,576)", "touch moved 0 (640,384)",
                    "mouse move 0 (640,384)", "touch ended 0 (256,192)", "mouse up 0 (256,192)"}},
        // SDL's middle button 2 is the engine's 2, SDL's right button 3 is 1.
        ButtonCase{2, {"mouse down 2 (128,576)", "mouse move 2 (640,384)", "mouse up 2 (256,192)"}},
        ButtonCase{3, {"mouse down 1 (128,576)", "mouse move 1 (640,384)", "mouse up 1 (256,192)"}}));

// With no button pressed the moves carry BUTTON_UNSET, which the log shows as -1.
TEST_F(GLViewFixture, MouseLocationsAreGLCoordinatesWithThePreviousPointer)
{
    view->handleMouseMove(100, 150);
    view->handleMouseMove(500, 300);
    // Stops here when an event is missing, since the lines below index into the list.
    ASSERT_EQ(input.mouse.size(), 2u);
    // The first event has no earlier pointer: previous = current.
    EXPECT_EQ(input.mouse[0].previous, Vec2(128, 576));
    EXPECT_EQ(input.mouse[1].location, Vec2(640, 384));
    EXPECT_EQ(input.mouse[1].previous, Vec2(128, 576));
    EXPECT_EQ(input.mouse[1].button, EventMouse::MouseButton::BUTTON_UNSET);
    EXPECT_EQ(input.log, (std::vector<std::string>{"mouse move -1 (128,576)", "mouse move -1 (640,384)"}));
}

// The sign is turned round and the size is kept: 1 becomes -1 and -2 becomes 2.
TEST_F(GLViewFixture, WheelTowardsTheUserScrollsPositive)
{
    // A wheel call has no position of its own, so this move sets the one the scroll events report.
    // Its own log line is then cleared.
    view->handleMouseMove(500, 300);
    input.log.clear();
    view->handleMouseWheel(1);
    view->handleMouseWheel(-2);
    EXPECT_EQ(input.log, (std::vector<std::string>{"scroll -1 (640,384)", "scroll 2 (640,384)"}));
}

// Button 9 has no engine counterpart, so neither a mouse event nor a touch may come from it.
TEST_F(GLViewFixture, UnknownMouseButtonIsIgnored)
{
    view->handleMouseDown(100, 150, 9);
    view->handleMouseUp(100, 150, 9);
    EXPECT_TRUE(input.log.empty());
}

TEST_F(GLViewFixture, FingersGetTheLowestFreeTouchId)
{
    std::vector<Touch*> began;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&began](Touch* touch, Event*) {
        // The pointers are stored without retain, so each is read only while its finger is still
        // down. Returning false declines the touch; this listener needs only the begin calls.
        began.push_back(touch);
        return false;
    };
    dispatcher()->addEventListenerWithFixedPriority(listener, 1);

    const intptr_t first[] = {7001, 7002};
    const float xs[] = {100, 500};
    const float ys[] = {150, 300};
    // Ids and positions are parallel arrays, and the count says how many entries are read. The
    // later calls pass 1 with the same xs and ys, so they use the first entry only.
    view->handleTouchesBegin(2, first, xs, ys);
    ASSERT_EQ(began.size(), 2u);
    EXPECT_EQ(began[0]->getId(), 0);
    EXPECT_EQ(began[1]->getId(), 1);
    EXPECT_EQ(began[1]->getLocation(), Vec2(640, 384));
    EXPECT_EQ(began[1]->getLocationInView(), Vec2(500, 300));
    const int64_t stamp = Touch::getTimeStamp();
    EXPECT_GT(stamp, 0);

    // Lifting 7001 frees id 0, while 7002 keeps 1. The new finger 7003 therefore gets 0 and not 2,
    // and two touches are live.
    const intptr_t lifted[] = {7001};
    view->handleTouchesEnd(1, lifted, xs, ys);
    const intptr_t third[] = {7003};
    view->handleTouchesBegin(1, third, xs, ys);
    ASSERT_EQ(began.size(), 3u);
    EXPECT_EQ(began[2]->getId(), 0);
    EXPECT_EQ(view->getActiveTouchCount(), 2u);
    // Equal stamps are accepted because both presses can fall within one clock tick.
    EXPECT_GE(Touch::getTimeStamp(), stamp);

    // A repeated press of a live finger starts nothing new.
    view->handleTouchesBegin(1, third, xs, ys);
    EXPECT_EQ(began.size(), 3u);
}

// The view updates one Touch object through the whole gesture, so the pointer caught at the
// beginning shows the later positions.
TEST_F(GLViewFixture, TouchKeepsStartAndPreviousLocations)
{
    Touch* seen = nullptr;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&seen](Touch* touch, Event*) {
        seen = touch;
        // Keeps the touch valid for the checks, whatever the view does with its own reference; the
        // release at the end of the test matches it.
        touch->retain();
        return true;
    };
    dispatcher()->addEventListenerWithFixedPriority(listener, 1);
    const intptr_t id[] = {5};
    float x = 100, y = 150;
    view->handleTouchesBegin(1, id, &x, &y);
    x = 500, y = 300;
    view->handleTouchesMove(1, id, &x, &y);
    x = 200, y = 450;
    view->handleTouchesMove(1, id, &x, &y);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->getStartLocation(), Vec2(128, 576));
    EXPECT_EQ(seen->getPreviousLocation(), Vec2(640, 384));
    EXPECT_EQ(seen->getLocation(), Vec2(256, 192));
    // The delta is current minus previous: 256 - 640 = -384 and 192 - 384 = -192. It covers the
    // last move only, not the way from the start.
    EXPECT_EQ(seen->getDelta(), Vec2(-384, -192));
    // Ends the gesture, so that no touch is still live when the fixture is torn down.
    view->handleTouchesCancel(1, id, &x, &y);
    seen->release();
}

struct KeyCase
{
    int sdlKey;
    EventKeyboard::KeyCode code;
};

class KeyTest : public GLViewFixture, public ::testing::WithParamInterface<KeyCase>
{
};

// Comparing the whole list also proves that one press and one release give exactly one event each.
TEST_P(KeyTest, PressAndReleaseCarryTheEngineKeyCode)
{
    std::vector<std::string> keys;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [&keys](EventKeyboard::KeyCode code, Event*) {
        keys.push_back("down " + std::to_string(static_cast<int>(code)));
    };
    listener->onKeyReleased = [&keys](EventKeyboard::KeyCode code, Event*) {
        keys.push_back("up " + std::to_string(static_cast<int>(code)));
    };
    dispatcher()->addEventListenerWithFixedPriority(listener, 1);
    view->handleKeyDown(GetParam().sdlKey);
    view->handleKeyUp(GetParam().sdlKey);
    const std::string code = std::to_string(static_cast<int>(GetParam().code));
    EXPECT_EQ(keys, (std::vector<std::string>{"down " + code, "up " + code}));
}

// Both Ctrl keys give the same code, so a listener cannot tell left from right by it.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTest,
                         ::testing::Values(KeyCase{SDLK_LCTRL, EventKeyboard::KeyCode::KEY_CTRL},
                                           KeyCase{SDLK_RCTRL, EventKeyboard::KeyCode::KEY_CTRL},
                                           KeyCase{SDLK_ESCAPE, EventKeyboard::KeyCode::KEY_ESCAPE},
                                           KeyCase{SDLK_BACKSPACE, EventKeyboard::KeyCode::KEY_BACKSPACE},
                                           KeyCase{SDLK_RETURN, EventKeyboard::KeyCode::KEY_ENTER},
                                           KeyCase{SDLK_a, EventKeyboard::KeyCode::KEY_A},
                                           KeyCase{SDLK_z, EventKeyboard::KeyCode::KEY_Z},
                                           KeyCase{SDLK_5, EventKeyboard::KeyCode::KEY_5},
                                           KeyCase{SDLK_F3, EventKeyboard::KeyCode::KEY_F3},
                                           KeyCase{SDLK_DOWN, EventKeyboard::KeyCode::KEY_DOWN_ARROW}));

// Pins the number itself, so renumbering the enum fails here even where code using the names still
// compiles. The volume key has no engine code, and its press must not reach a listener at all.
TEST_F(GLViewFixture, ControlIsFourteenAndUnknownKeysAreDropped)
{
    EXPECT_EQ(static_cast<int>(GLView::keyCodeFromSdl(SDLK_LCTRL)), 14);
    int calls = 0;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [&calls](EventKeyboard::KeyCode, Event*) { ++calls; };
    dispatcher()->addEventListenerWithFixedPriority(listener, 1);
    view->handleKeyDown(SDLK_VOLUMEUP);
    EXPECT_EQ(calls, 0);
}

// The open flag and the hook must both follow each change. The list shows that the hook ran once
// per call and in order.
TEST_F(GLViewFixture, KeyboardStateReachesThePlatformHook)
{
    std::vector<bool> states;
    view->setIMEKeyboardHook([&states](bool open) { states.push_back(open); });
    view->setIMEKeyboardState(true);
    EXPECT_TRUE(view->isIMEKeyboardOpen());
    view->setIMEKeyboardState(false);
    EXPECT_FALSE(view->isIMEKeyboardOpen());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

} // namespace
