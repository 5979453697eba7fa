/*
 * Feeds touches into render windows and compares the gestures that come out, in order, with an
 * expected log. A window passes its touch events to its interactor, whose base class turns them
 * into taps, flicks, drags, pans and pinches; RecordingInteractor overrides those callbacks to
 * write them down. The touch owner is one static value shared by the interactors, so the fixture
 * clears it before and after each test. Time comes from a clock the tests advance by hand, and a
 * gap of 500 ms before a touch keeps it from pairing with the previous one as a double tap.
 */
#include "isInteractorBase.h"

#include "isNodeOverlaySprite.h"
#include "isRenderWindow.h"

#include "RenderWindowScene.h"

#include "HeadlessInput.h"

#include "NotificationIds.h"

#include "base/Clock.h"
#include "base/Touch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using isImageSDK::isInteractorBase;
using isImageSDK::isRenderWindow;
using namespace windowscene;
using cocos2d::Size;
using cocos2d::Touch;
using cocos2d::Vec2;

namespace {

std::string point(const Vec2& p)
{
    char text[64];
    // Whole numbers keep the log free of rounding noise, so expected entries can be plain text
    // such as (59,50).
    std::snprintf(text, sizeof(text), "(%.0f,%.0f)", p.x, p.y);
    return text;
}

// Writes down every gesture, with window points.
class RecordingInteractor : public isInteractorBase
{
public:
    static RecordingInteractor* create()
    {
        auto* interactor = new RecordingInteractor();
        interactor->init();
        return interactor;
    }
    void singleTouchBegan(Touch* touch) override { log.push_back("began"); }
    void singleTouchEnded(Touch* touch) override
    {
        // Logged before the base call, because that call goes on to report the tap or flick; the
        // log therefore reads ended, then tap.
        log.push_back("ended");
        isInteractorBase::singleTouchEnded(touch);
    }
    void twoTouchBegan(const std::vector<Touch*>& touches) override
    {
        log.push_back("two began");
        isInteractorBase::twoTouchBegan(touches);
    }
    void doubleTap(const Vec2& at) override { log.push_back("double tap " + point(at)); }
    void tap(const Vec2& at) override { log.push_back("tap " + point(at)); }
    void flick(const Vec2& at, const Vec2& movement) override { log.push_back("flick " + point(movement)); }
    void singleDrag(const Vec2& delta) override { log.push_back("drag " + point(delta)); }
    void twoFingerPan(const Vec2& delta) override { log.push_back("pan " + point(delta)); }
    // Factors are kept out of the log so they can be compared as numbers and leave the last pan
    // entry at its end.
    void pinch(float factor) override { factors.push_back(factor); }

    std::vector<std::string> log;
    std::vector<float> factors;

protected:
    ~RecordingInteractor() override = default;
};

class isInteractorBaseTest : public WindowSceneTest
{
protected:
    isInteractorBaseTest() : WindowSceneTest(Size(800, 600)) {}
    void SetUp() override
    {
        WindowSceneTest::SetUp();
        // An owner left by an earlier test would keep this window from taking any touch.
        isInteractorBase::resetTouchOwner();
        window = placeWindow<isRenderWindow>(scene, Vec2(100, 100), Size(300, 200));
        interactor = attach(window);
    }
    void TearDown() override
    {
        isInteractorBase::resetTouchOwner();
        WindowSceneTest::TearDown();
    }
    RecordingInteractor* attach(isRenderWindow* pane)
    {
        RecordingInteractor* made = RecordingInteractor::create();
        made->setRenderWindow(pane);
        pane->setInteractor(made);
        // The window holds its own reference after setInteractor; dropping this one makes the
        // window the sole owner, so setInteractor(nullptr) destroys the interactor.
        made->release();
        return made;
    }
    // Screen touches of finger id at (x, y) of the window's space.
    static void at(Touch& touch, int id, float x, float y) { touch.setTouchInfo(id, 100 + x, 100 + y); }
    void down(isRenderWindow* pane, int id, float x, float y)
    {
        at(fingers[id], id, x, y);
        pane->onTouchesBegan({&fingers[id]}, nullptr);
    }
    void move(isRenderWindow* pane, int id, float x, float y)
    {
        at(fingers[id], id, x, y);
        pane->onTouchesMoved({&fingers[id]}, nullptr);
    }
    void up(isRenderWindow* pane, int id)
    {
        pane->onTouchesEnded({&fingers[id]}, nullptr);
    }
    static void wait(int ms) { cocos2d::Clock::advance(ms / 1000.0); }

    isRenderWindow* window = nullptr;
    RecordingInteractor* interactor = nullptr;
    // Indexed by finger id, so ids run from 0 to 3. The objects live across events because a drag
    // is measured against the finger's earlier position.
    Touch fingers[4];
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(isInteractorBaseTest, TapsFlicksAndDoubleTapsByTimeAndDistance)
{
    const struct
    {
        const char* what;
        int holdMs;
        // Distance is added to x 10, so the tap row ends at 59. Of the rows moving 150 units or
        // more, those at 2000 units per second and faster flick, while 200 / 0.13 s = 1538 and 150
        // / 0.1 s = 1500 do not.
        float distance;
        Log expected;
    } rows[] = {
        {"99 ms within 49 units: a tap", 99, 49, {"began", "drag (49,0)", "ended", "tap (59,50)"}},
        {"100 ms: nothing", 100, 10, {"began", "drag (10,0)", "ended"}},
        {"200 units in 100 ms: a flick", 100, 200, {"began", "drag (200,0)", "ended", "flick (200,0)"}},
        {"200 units in 130 ms: nothing", 130, 200, {"began", "drag (200,0)", "ended"}},
        {"200 units in 26 ms: a flick", 26, 200, {"began", "drag (200,0)", "ended", "flick (200,0)"}},
        {"150 units in 100 ms: nothing", 100, 150, {"began", "drag (150,0)", "ended"}},
    };
    for (const auto& row : rows) {
        interactor->log.clear();
        wait(500);
        down(window, 1, 10, 50);
        wait(row.holdMs);
        move(window, 1, 10 + row.distance, 50);
        up(window, 1);
        EXPECT_EQ(interactor->log, row.expected) << row.what;
        EXPECT_EQ(isInteractorBase::getTouchOwner(), nullptr) << row.what;
    }
}

TEST_F(isInteractorBaseTest, ASecondDownWithin180MsIsADoubleTap)
{
    wait(500);
    down(window, 1, 10, 10);
    up(window, 1);
    // 180 ms still counts as a double tap and 181 ms, tried below, does not. The second touch
    // reports the double tap in place of began.
    wait(180);
    down(window, 1, 20, 30);
    up(window, 1);
    // The short second touch also ends as a tap.
    EXPECT_EQ(interactor->log,
              (Log{"began", "ended", "tap (10,10)", "double tap (20,30)", "ended", "tap (20,30)"}));

    interactor->log.clear();
    wait(500);
    down(window, 1, 10, 10);
    up(window, 1);
    wait(181);
    down(window, 1, 10, 10);
    EXPECT_EQ(interactor->log, (Log{"began", "ended", "tap (10,10)", "began"}));
}

TEST_F(isInteractorBaseTest, TheFirstWindowHitOwnsTheSequenceAndAnnouncesTheTouch)
{
    auto* second = placeWindow<isRenderWindow>(scene, Vec2(420, 100), Size(300, 200));
    RecordingInteractor* other = attach(second);
    recorder->listen(NSUI::CMD_WINDOW_TOUCHED, window);
    wait(500);
    down(window, 1, 10, 10);
    EXPECT_EQ(isInteractorBase::getTouchOwner(), interactor);
    at(fingers[2], 2, 330, 10); // inside the second window
    // The second window is offered a whole touch while the first owns the sequence; it must
    // neither log anything nor clear the owner when its finger ends.
    second->onTouchesBegan({&fingers[2]}, nullptr);
    second->onTouchesMoved({&fingers[2]}, nullptr);
    second->onTouchesEnded({&fingers[2]}, nullptr);
    EXPECT_TRUE(other->log.empty());
    EXPECT_EQ(isInteractorBase::getTouchOwner(), interactor) << "not stolen";
    up(window, 1);
    deliver(frames);
    EXPECT_EQ(recorder->count(NSUI::CMD_WINDOW_TOUCHED), 1);
    EXPECT_EQ(recorder->heard[0].sender, interactor);

    wait(500);
    second->onTouchesBegan({&fingers[2]}, nullptr);
    EXPECT_EQ(other->log, (Log{"began"})) << "free again after the lift";
}

// A finger resting outside the panes while another touches pane B: when both
// end, however they end, pane A keeps no copy of them, so its next one-finger
// drag drags and no pane keeps the sequence.
TEST_F(isInteractorBaseTest, FingersEndedElsewhereLeaveNoCopiesBehind)
{
    auto* second = placeWindow<isRenderWindow>(scene, Vec2(420, 100), Size(300, 200));
    RecordingInteractor* other = attach(second);
    const std::vector<isRenderWindow*> panes = {window, second}; // the dispatcher's order
    // Hands the same touches to both panes in turn, hit or not, so each pane also sees fingers
    // that belong to the other.
    const auto toAll = [&](void (isRenderWindow::*handler)(const std::vector<Touch*>&, cocos2d::Event*),
                           const std::vector<Touch*>& touches) {
        for (isRenderWindow* pane : panes) {
            (pane->*handler)(touches, nullptr);
        }
    };
    struct Case
    {
        const char* name;
        bool cancelled;
        bool together;
    };
    const Case cases[] = {
        {"lifted together", false, true},
        {"lifted one by one", false, false},
        {"cancelled together", true, true},
        {"cancelled one by one", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto end = c.cancelled ? &isRenderWindow::onTouchesCancelled : &isRenderWindow::onTouchesEnded;
        wait(500);
        at(fingers[1], 1, -60, -60); // outside both panes
        // This finger hits neither pane, so nobody owns the sequence until finger 2 lands in the
        // second pane.
        toAll(&isRenderWindow::onTouchesBegan, {&fingers[1]});
        at(fingers[2], 2, 330, 50); // inside the second pane
        toAll(&isRenderWindow::onTouchesBegan, {&fingers[2]});
        EXPECT_EQ(isInteractorBase::getTouchOwner(), other);
        if (c.together) {
            toAll(end, {&fingers[1], &fingers[2]});
        } else {
            toAll(end, {&fingers[2]});
            toAll(end, {&fingers[1]});
        }
        EXPECT_EQ(isInteractorBase::getTouchOwner(), nullptr);
        EXPECT_TRUE(interactor->getTouches().empty());
        EXPECT_TRUE(other->getTouches().empty());

        interactor->log.clear();
        wait(500);
        at(fingers[3], 3, 10, 10);
        toAll(&isRenderWindow::onTouchesBegan, {&fingers[3]});
        // A leftover copy would count as a second finger here, and the move would not come out as
        // a plain drag of (2, 3).
        at(fingers[3], 3, 12, 13);
        toAll(&isRenderWindow::onTouchesMoved, {&fingers[3]});
        EXPECT_EQ(interactor->log, (Log{"began", "drag (2,3)"}));
        toAll(&isRenderWindow::onTouchesEnded, {&fingers[3]});
        EXPECT_EQ(isInteractorBase::getTouchOwner(), nullptr) << "the sequence is given up";
    }
}

TEST_F(isInteractorBaseTest, TouchesOnTheEdgeStartNoSequenceAndOtherFingersDoNotDrag)
{
    // The left and right borders themselves count as outside: x 0 and x 300 on a window 300 wide.
    for (float x : {0.0f, 300.0f}) {
        down(window, 1, x, 50);
        EXPECT_EQ(isInteractorBase::getTouchOwner(), nullptr) << x;
        up(window, 1);
    }
    EXPECT_TRUE(interactor->log.empty());

    wait(500);
    down(window, 1, 10, 10);
    move(window, 2, 50, 50);
    EXPECT_EQ(interactor->log, (Log{"began"})) << "a finger that did not begin the gesture";
    move(window, 1, 12, 13);
    EXPECT_EQ(interactor->log.back(), "drag (2,3)");
}

TEST_F(isInteractorBaseTest, ASecondFingerEndsTheSingleGestureThenPinchesAndPans)
{
    wait(500);
    down(window, 1, 100, 100);
    // Holding past the 100 ms tap limit makes the forced end of the single gesture silent, with no
    // tap between ended and two began.
    wait(300);
    at(fingers[1], 1, 100, 100);
    at(fingers[2], 2, 200, 100);
    // Finger 2 alone is in the event; finger 1 must be remembered from before for the pair to
    // form.
    window->onTouchesBegan({&fingers[2]}, nullptr);
    EXPECT_EQ(interactor->log, (Log{"began", "ended", "two began"}));
    EXPECT_FALSE(interactor->isSingleMode());

    // Apart to 150, then to 200: factors 1.5 and 4/3, product 2.
    at(fingers[1], 1, 75, 100);
    at(fingers[2], 2, 225, 100);
    window->onTouchesMoved({&fingers[1], &fingers[2]}, nullptr);
    at(fingers[1], 1, 50, 110);
    at(fingers[2], 2, 250, 110);
    window->onTouchesMoved({&fingers[1], &fingers[2]}, nullptr);
    ASSERT_EQ(interactor->factors.size(), 2u);
    EXPECT_FLOAT_EQ(interactor->factors[0], 1.5f);
    EXPECT_FLOAT_EQ(interactor->factors[0] * interactor->factors[1], 2.0f);
    // The midpoint goes from (150, 100) to (150, 110) in the second move, so the pan is (0, 10)
    // while the distance grows from 150 to 200.
    EXPECT_EQ(interactor->log.back(), "pan (0,10)");

    window->onTouchesEnded({&fingers[2]}, nullptr);
    EXPECT_EQ(isInteractorBase::getTouchOwner(), interactor) << "one finger still down";
    window->onTouchesEnded({&fingers[1]}, nullptr);
    EXPECT_EQ(isInteractorBase::getTouchOwner(), nullptr);
    EXPECT_TRUE(interactor->isSingleMode());
}

TEST_F(isInteractorBaseTest, TwoFingersOnOnePointGiveNoInfinitePinch)
{
    wait(500);
    at(fingers[1], 1, 150, 100);
    at(fingers[2], 2, 150, 100);
    window->onTouchesBegan({&fingers[1], &fingers[2]}, nullptr);
    at(fingers[1], 1, 140, 100);
    at(fingers[2], 2, 160, 100);
    // The starting distance is 0, so a factor of 20 / 0 must not be reported. This move just sets
    // the distance to 20, and the next one gives 40 / 20 = 2.
    window->onTouchesMoved({&fingers[1], &fingers[2]}, nullptr);
    EXPECT_TRUE(interactor->factors.empty());
    at(fingers[1], 1, 130, 100);
    at(fingers[2], 2, 170, 100);
    window->onTouchesMoved({&fingers[1], &fingers[2]}, nullptr);
    ASSERT_EQ(interactor->factors.size(), 1u);
    EXPECT_FLOAT_EQ(interactor->factors[0], 2.0f);
}

TEST_F(isInteractorBaseTest, AnInteractorDestroyedWhileOwningGivesTheSequenceUp)
{
    wait(500);
    down(window, 1, 10, 10);
    EXPECT_EQ(isInteractorBase::getTouchOwner(), interactor);
    // The window held the last reference, so this destroys the interactor; the shared owner
    // pointer would otherwise dangle and block later touches.
    window->setInteractor(nullptr);
    EXPECT_EQ(isInteractorBase::getTouchOwner(), nullptr);
    RecordingInteractor* fresh = attach(window);
    fresh->log.clear();
    wait(500);
    down(window, 3, 20, 20);
    EXPECT_EQ(fresh->log, (Log{"began"}));
}

TEST_F(isInteractorBaseTest, APressOnACineButtonStartsNoPaneGesture)
{
    testing_support::HeadlessInput input{Size(800, 600)};
    auto* button = isImageSDK::isNodeOverlaySprite::create();
    button->setCommand(isImageSDK::isNodeOverlaySprite::kPlayImage, "", NSUI::CMD_CINE_STATE, "");
    button->setPosition(Vec2(380, 250)); // bottom-right anchor: covers (316..380, 250..314)
    scene->addChild(button, 10);
    frames.step();
    wait(500);
    // (350, 280) lies in the button's area and in the window's 100..400 by 100..300, so an empty
    // log shows that the button took the touch.
    input.tap(Vec2(350, 280)); // inside the window too
    EXPECT_TRUE(interactor->log.empty());
    EXPECT_EQ(isInteractorBase::getTouchOwner(), nullptr);
    wait(500);
    input.tap(Vec2(150, 150));
    EXPECT_EQ(interactor->log, (Log{"began", "ended", "tap (50,50)"}));
}

TEST_F(isInteractorBaseTest, CleanupAndDestructionReleaseTheWindowOnce)
{
    const unsigned int before = window->getReferenceCount();
    RecordingInteractor* made = RecordingInteractor::create();
    made->setRenderWindow(window);
    EXPECT_EQ(window->getReferenceCount(), before + 1);
    // cleanup gives the window reference back and must forget it, so that destruction in the
    // release below does not drop it a second time.
    made->cleanup();
    EXPECT_EQ(window->getReferenceCount(), before);
    made->release();
    EXPECT_EQ(window->getReferenceCount(), before);
}
