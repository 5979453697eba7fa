/*
 * Checks a picture view that can be dragged, pinched and zoomed, and the interactor that turns
 * touches into gestures. Input enters in two ways: the view tests mostly send fingers or mouse
 * events through the headless input, so event dispatch takes part, while the gesture tests call a
 * recording interactor directly and advance the clock by hand. A touch sequence has one owner,
 * kept across interactors from the first finger down to the last finger up. A test that leaves a
 * finger down could therefore block the next sequence.
 */
#include "NSSpriteView.h"

#include "NSInteractorImage.h"

#include "2d/Scene.h"
#include "base/Clock.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerMouse.h"
#include "base/Touch.h"
#include "platform/GLView.h"
#include "ui/ImageView.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::NSInteractorImage;
using NSUI::NSSpriteView;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;

namespace {

// Two views side by side: (100, 100)-(300, 300) and (400, 100)-(600, 300).
class NSSpriteViewTest : public ::testing::Test
{
public:
    NSSpriteViewTest()
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        first = makeView(Vec2(100, 100));
        second = makeView(Vec2(400, 100));
        // Lets the scene become the running one, so the views can receive input as soon as a test
        // starts.
        frames.step();
    }
    // The path leads nowhere, so the view falls back to its placeholder at scale 1, centred at
    // (100, 100) in a view of 200 by 200. The drag tests count from that point.
    NSSpriteView* makeView(const Vec2& at)
    {
        NSSpriteView* view = NSSpriteView::create();
        view->setContentSize(Size(200, 200));
        view->setPosition(at);
        view->setImageFile("/nonexistent/picture.png");
        scene->addChild(view);
        return view;
    }
    // Fingers by id; locations in scene coordinates.
    void fingers(void (GLView::*handler)(int, const intptr_t[], const float[], const float[]),
                 const std::vector<std::pair<intptr_t, Vec2>>& points)
    {
        // The handlers take parallel arrays with one slot per finger, so several fingers can go
        // down, move or rise in a single call.
        std::vector<intptr_t> ids;
        std::vector<float> xs;
        std::vector<float> ys;
        for (const auto& point : points) {
            ids.push_back(point.first);
            xs.push_back(point.second.x);
            // The handlers expect y to run down from the top of a screen 768 high, so a scene y of
            // 150 goes in as 618.
            ys.push_back(768.0f - point.second.y);
        }
        (input.view()->*handler)(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    void down(const std::vector<std::pair<intptr_t, Vec2>>& points) { fingers(&GLView::handleTouchesBegin, points); }
    void move(const std::vector<std::pair<intptr_t, Vec2>>& points) { fingers(&GLView::handleTouchesMove, points); }
    void up(const std::vector<std::pair<intptr_t, Vec2>>& points) { fingers(&GLView::handleTouchesEnd, points); }
    // The position is relative to the view, so both views start from the same value wherever they
    // stand.
    Vec2 picture(NSSpriteView* view) const { return view->getImageView()->getPosition(); }

    HeadlessDirector frames;
    HeadlessInput input;
    Scene* scene = nullptr;
    NSSpriteView* first = nullptr;
    NSSpriteView* second = nullptr;
};

TEST_F(NSSpriteViewTest, AMissingFileShowsThePlaceholderAtScaleOne)
{
    EXPECT_EQ(first->getImageFile(), NSSpriteView::kPlaceholderImage);
    EXPECT_EQ(first->getImageView()->getScale(), 1.0f);
    EXPECT_EQ(picture(first), Vec2(100, 100));
    EXPECT_TRUE(first->isClippingEnabled());
}

// A picture view whose tap closes it, as a viewer's "tap to close" would.
class ClosingInteractor : public NSInteractorImage
{
public:
    static ClosingInteractor* create()
    {
        auto* interactor = new ClosingInteractor();
        interactor->init();
        interactor->autorelease();
        return interactor;
    }
    void tap(const Vec2&) override
    {
        ++s_taps;
        if (_spriteView != nullptr) {
            // Takes the view out of the scene while the touch that caused the tap is still being
            // handled.
            _spriteView->removeFromParent();
        }
    }
    // Static, so the count can be read without a pointer to the interactor. It carries over
    // between views, and a test has to reset it first.
    static int s_taps;
};

int ClosingInteractor::s_taps = 0;

class ClosingView : public NSSpriteView
{
public:
    static ClosingView* create()
    {
        auto* view = new ClosingView();
        if (!view->init()) {
            view->release();
            return nullptr;
        }
        view->autorelease();
        return view;
    }
    bool init() override
    {
        if (!NSSpriteView::init()) {
            return false;
        }
        // The base init has already made an interactor, which is swapped here. The old one loses
        // its pointer to the view before the release, in case something else still holds it. The
        // new one comes autoreleased, so the retain gives the view a reference of its own in place
        // of the one given up.
        _interactor->setSpriteView(nullptr);
        _interactor->release();
        _interactor = ClosingInteractor::create();
        _interactor->retain();
        _interactor->setSpriteView(this);
        return true;
    }
};

TEST_F(NSSpriteViewTest, AGestureThatClosesTheViewEndsCleanly)
{
    // With the clock standing still, down and up come 0 ms apart at one point, which makes a tap.
    Clock::useManualTime(5000.0);
    ClosingView* view = ClosingView::create();
    view->setContentSize(Size(200, 200));
    view->setPosition(Vec2(100, 400));
    scene->addChild(view);
    // The tap ends the scene's hold on the view. This reference keeps it alive for the checks that
    // follow and is given back after them.
    view->retain();
    ClosingInteractor::s_taps = 0;
    frames.step();

    down({{1, Vec2(200, 500)}});
    up({{1, Vec2(200, 500)}});
    EXPECT_EQ(ClosingInteractor::s_taps, 1);
    EXPECT_EQ(view->getParent(), nullptr);
    // The sequence must be free again although its owner left in the middle of it; otherwise the
    // drag on the first view below could not begin.
    EXPECT_FALSE(NSInteractorImage::isAnySequenceOwned());
    view->release();

    // The other views still take their touches.
    down({{2, Vec2(200, 200)}});
    move({{2, Vec2(230, 200)}});
    up({{2, Vec2(230, 200)}});
    EXPECT_EQ(picture(first).x, 130.0f);
    // The clock is shared by the whole process, so manual time must not carry over into later
    // tests.
    Clock::useSteadyTime();
}

struct ZoomCase
{
    float scale;
    float factor;
    float expected;
};

class NSSpriteViewZoomTest : public NSSpriteViewTest, public ::testing::WithParamInterface<ZoomCase>
{
};

TEST_P(NSSpriteViewZoomTest, ZoomStepsKeepTheLimits)
{
    const ZoomCase& c = GetParam();
    first->getImageView()->setScale(c.scale);
    first->zoomBy(c.factor);
    EXPECT_FLOAT_EQ(first->getImageView()->getScale(), c.expected);
}

// The limits are held against the scale before the step, not the result. Below 0.1 a picture may
// grow but not shrink, and above 10 it may shrink but not grow. From 0.1 a step down to 0.095 is
// still allowed, and from 10 a step up to 10.5, so a scale can end just outside the range and then
// goes no further that way.
INSTANTIATE_TEST_SUITE_P(Limits, NSSpriteViewZoomTest,
                         ::testing::Values(ZoomCase{0.09f, 0.95f, 0.09f}, ZoomCase{0.09f, 1.05f, 0.09f * 1.05f},
                                           ZoomCase{0.1f, 0.95f, 0.1f * 0.95f}, ZoomCase{10.5f, 1.05f, 10.5f},
                                           ZoomCase{10.5f, 0.95f, 10.5f * 0.95f},
                                           ZoomCase{10.0f, 1.05f, 10.0f * 1.05f}, ZoomCase{1.0f, 1.05f, 1.05f}));

TEST_F(NSSpriteViewTest, MouseWorksOnlyWithTouchEnabled)
{
    int behind = 0;
    auto* listener = EventListenerMouse::create();
    listener->onMouseMove = [&behind](EventMouse*) { ++behind; };
    listener->onMouseScroll = [&behind](EventMouse*) { ++behind; };
    // Listeners with a fixed priority above 0 run after those of the scene's nodes, so behind
    // counts the events that the view has let through.
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 200);

    EXPECT_FALSE(first->onMouseScroll(50, 50, -1));
    EXPECT_EQ(first->getImageView()->getScale(), 1.0f);
    // The wheel call takes no position, so the pointer is first brought over the first view. With
    // touch off, the move and the wheel both get past it, which makes 2.
    input.mouseMove(Vec2(150, 150));
    input.wheel(1);
    EXPECT_EQ(behind, 2);

    first->setTouchEnabled(true);
    input.wheel(1); // scrollY -1: zoom in
    EXPECT_FLOAT_EQ(first->getImageView()->getScale(), 1.1f);
    // A mostly horizontal right drag zooms nothing but stops the event.
    input.mouseDown(Vec2(150, 150), HeadlessInput::kSdlButtonRight);
    // Drags are measured from one move to the next. This one is (20, 2), mostly sideways; the next
    // is (1, 10), mostly upright, and zooms by 1.05. Measured from the press, that second one
    // would be (21, 12) and still count as sideways.
    input.mouseMove(Vec2(170, 152));
    EXPECT_FLOAT_EQ(first->getImageView()->getScale(), 1.1f);
    EXPECT_EQ(behind, 2);
    input.mouseMove(Vec2(171, 162));
    EXPECT_FLOAT_EQ(first->getImageView()->getScale(), 1.1f * 1.05f);
    input.mouseUp(Vec2(171, 162), HeadlessInput::kSdlButtonRight);
    // The left button drags the picture.
    input.mouseDown(Vec2(150, 150), HeadlessInput::kSdlButtonLeft);
    input.mouseMove(Vec2(160, 145));
    // The drag of (10, -5) is added unchanged, although the picture is scaled to 1.155 by now.
    EXPECT_EQ(picture(first), Vec2(110, 95));
    input.mouseUp(Vec2(160, 145), HeadlessInput::kSdlButtonLeft);
}

TEST_F(NSSpriteViewTest, OneFingerDragMovesThePicture)
{
    down({{1, Vec2(150, 150)}});
    move({{1, Vec2(170, 140)}});
    move({{1, Vec2(180, 160)}});
    up({{1, Vec2(180, 160)}});
    // The two moves, (20, -10) and (10, 20), add up to (30, 10) on top of the starting point.
    EXPECT_EQ(picture(first), Vec2(130, 110));
    EXPECT_EQ(picture(second), Vec2(100, 100));
    EXPECT_FALSE(NSInteractorImage::isAnySequenceOwned());
}

TEST_F(NSSpriteViewTest, AHiddenViewTakesNoSequence)
{
    first->setVisible(false);
    down({{1, Vec2(150, 150)}});
    // The finger is within the bounds of the first view, which would own the sequence if it were
    // visible.
    EXPECT_FALSE(NSInteractorImage::isAnySequenceOwned());
    move({{1, Vec2(170, 140)}});
    up({{1, Vec2(170, 140)}});
    EXPECT_EQ(picture(first), Vec2(100, 100));

    // Nor does it hold the touches back from a view that can be seen.
    down({{3, Vec2(450, 150)}});
    move({{3, Vec2(470, 150)}});
    up({{3, Vec2(470, 150)}});
    EXPECT_EQ(picture(second), Vec2(120, 100));
}

TEST_F(NSSpriteViewTest, ASequenceBelongsToTheViewItBeganInUntilAllFingersAreUp)
{
    down({{1, Vec2(150, 150)}});
    ASSERT_TRUE(first->getInteractor()->isTouchOwner());
    down({{2, Vec2(450, 150)}}); // a second finger lands on the other view
    EXPECT_FALSE(second->getInteractor()->isTouchOwner());
    // The first finger decides the owner. The second one lies over the other view, yet it switches
    // the owner to two-finger mode.
    EXPECT_FALSE(first->getInteractor()->isSingleMode());
    up({{1, Vec2(150, 150)}});
    // One of two fingers up: still two-finger mode, still owned.
    EXPECT_FALSE(first->getInteractor()->isSingleMode());
    EXPECT_TRUE(first->getInteractor()->isTouchOwner());
    move({{2, Vec2(470, 150)}});
    // The remaining finger moves 20 over the second view, but that picture stays put because the
    // sequence is not its own.
    EXPECT_EQ(picture(second), Vec2(100, 100));
    up({{2, Vec2(470, 150)}});
    EXPECT_TRUE(first->getInteractor()->isSingleMode());
    EXPECT_FALSE(NSInteractorImage::isAnySequenceOwned());

    // The last finger up has cleared the owner, so a new finger can now start a sequence in the
    // second view.
    down({{3, Vec2(450, 150)}});
    move({{3, Vec2(460, 150)}});
    up({{3, Vec2(460, 150)}});
    EXPECT_EQ(picture(second), Vec2(110, 100));
}

TEST_F(NSSpriteViewTest, ADestroyedOwnerLeavesNoSequenceBehind)
{
    down({{1, Vec2(150, 150)}});
    ASSERT_TRUE(NSInteractorImage::isAnySequenceOwned());
    first->removeFromParent();
    frames.step();
    // The removed view must not be used from here on. The owner has to be cleared before finger 1
    // rises, since that event no longer has a view to go to.
    EXPECT_FALSE(NSInteractorImage::isAnySequenceOwned());
    up({{1, Vec2(150, 150)}});

    down({{2, Vec2(450, 150)}});
    move({{2, Vec2(460, 150)}});
    up({{2, Vec2(460, 150)}});
    EXPECT_EQ(picture(second), Vec2(110, 100));
}

TEST_F(NSSpriteViewTest, PinchZoomsAndCoincidentFingersStayFinite)
{
    down({{1, Vec2(180, 200)}, {2, Vec2(220, 200)}});
    move({{1, Vec2(160, 200)}, {2, Vec2(240, 200)}});
    // The fingers go from 40 to 80 apart, and 80 / 40 doubles the scale.
    EXPECT_FLOAT_EQ(first->getImageView()->getScale(), 2.0f);
    up({{1, Vec2(160, 200)}, {2, Vec2(240, 200)}});

    first->getImageView()->setScale(1.0f);
    // The distances run 0, 0, 20, 40, 0, 20. A plain ratio of new to old would divide by 0 between
    // 0 and 20, and would shrink the picture to nothing between 40 and 0. The checks ask for a
    // finite scale above 0, not for a certain value.
    down({{1, Vec2(200, 200)}, {2, Vec2(200, 200)}});
    move({{1, Vec2(200, 200)}, {2, Vec2(200, 200)}});
    move({{1, Vec2(190, 200)}, {2, Vec2(210, 200)}});
    move({{1, Vec2(180, 200)}, {2, Vec2(220, 200)}});
    move({{1, Vec2(200, 200)}, {2, Vec2(200, 200)}});
    move({{1, Vec2(190, 200)}, {2, Vec2(210, 200)}});
    const float scale = first->getImageView()->getScale();
    EXPECT_TRUE(std::isfinite(scale));
    EXPECT_GT(scale, 0.0f);
    up({{1, Vec2(190, 200)}, {2, Vec2(210, 200)}});
}

// Records the gestures; fed directly, with manual time.
class RecordingInteractor : public NSInteractorImage
{
public:
    static RecordingInteractor* create()
    {
        auto* interactor = new RecordingInteractor();
        interactor->init();
        interactor->autorelease();
        return interactor;
    }
    void doubleTap(const Vec2&) override { log.push_back("doubleTap"); }
    void flick(const Vec2&, const Vec2&) override { log.push_back("flick"); }
    void tap(const Vec2&) override { log.push_back("tap"); }
    // Filled in the order the gestures fire, so a test can check their sequence as well as their
    // number.
    std::vector<std::string> log;
};

class NSInteractorGestureTest : public NSSpriteViewTest
{
public:
    NSInteractorGestureTest()
    {
        recorder = RecordingInteractor::create();
        recorder->retain();
        // The recorder is pointed at the first view, but that view's own interactor stays in
        // place. Touches reach the recorder through stroke.
        recorder->setSpriteView(first);
    }
    ~NSInteractorGestureTest() override
    {
        // Runs before the base fixture is torn down, so the recorder lets go of the view while the
        // scene still exists.
        recorder->setSpriteView(nullptr);
        recorder->release();
    }
    // One finger down at from, then up at to after ms milliseconds.
    void stroke(const Vec2& from, const Vec2& to, double ms)
    {
        // One Touch object with one id serves both ends, as for a real finger, so the interactor
        // can compare the end with the beginning.
        Touch touch;
        touch.setTouchInfo(9, from.x, from.y);
        recorder->touchesBegan({&touch}, nullptr);
        Clock::advance(ms / 1000.0);
        touch.setTouchInfo(9, to.x, to.y);
        recorder->touchesEnded({&touch}, nullptr);
    }
    RecordingInteractor* recorder = nullptr;
};

TEST_F(NSInteractorGestureTest, FirstTouchAfterInitIsNoDoubleTap)
{
    // Wall-clock seconds of today: in microseconds far beyond 32 bits, so a
    // narrow subtraction from the initial 0 wraps.
    Clock::useManualTime(1765500000.0);
    stroke(Vec2(150, 150), Vec2(150, 150), 10);
    // No movement within 10 ms is a tap. A doubleTap before it would mean that the initial 0 had
    // passed for a recent touch.
    EXPECT_EQ(recorder->log, std::vector<std::string>({"tap"}));
}

struct GestureCase
{
    const char* name;
    double durationMs;
    float distance;
    const char* expected; // "" for none
};

class NSInteractorGestureTableTest : public NSInteractorGestureTest,
                                     public ::testing::WithParamInterface<GestureCase>
{
};

TEST_P(NSInteractorGestureTableTest, EndOfAStroke)
{
    const GestureCase& c = GetParam();
    // Moves the clock well beyond 180 ms, so the stroke is not taken for the second half of a
    // double tap.
    Clock::advance(1.0);
    stroke(Vec2(110, 150), Vec2(110 + c.distance, 150), c.durationMs);
    const std::vector<std::string> expected =
        std::string(c.expected).empty() ? std::vector<std::string>() : std::vector<std::string>({c.expected});
    EXPECT_EQ(recorder->log, expected);
}

// The cases stand in pairs on either side of a bound. 160 units make a flick in 26.2 to 129.2 ms
// but not in 25.2 or 130.2, and 150 units are too short. A tap passes with 49 units in 99.2 ms and
// fails at 50 units or at 100.2 ms. A stroke that is neither logs nothing. The added 0.2 keeps
// durations off whole milliseconds, where rounding in the clock could tip the result. The longest
// stroke ends at x = 270, inside the view.
INSTANTIATE_TEST_SUITE_P(Boundaries, NSInteractorGestureTableTest,
                         ::testing::Values(GestureCase{"Flick26ms", 26.2, 160, "flick"},
                                           GestureCase{"NoFlick25ms", 25.2, 160, ""},
                                           GestureCase{"Flick129ms", 129.2, 160, "flick"},
                                           GestureCase{"NoFlick130ms", 130.2, 160, ""},
                                           GestureCase{"NoFlickAt150Units", 50.2, 150, ""},
                                           GestureCase{"FlickAt151Units", 50.2, 151, "flick"},
                                           GestureCase{"Tap99ms", 99.2, 49, "tap"},
                                           GestureCase{"NoTap100ms", 100.2, 10, ""},
                                           GestureCase{"NoTapAt50Units", 50.2, 50, ""}),
                         [](const ::testing::TestParamInfo<GestureCase>& info) { return std::string(info.param.name); });

TEST_F(NSInteractorGestureTest, DoubleTapWithin180Ms)
{
    Clock::advance(1.0);
    stroke(Vec2(150, 150), Vec2(150, 150), 20);
    // The 20 ms stroke and the 160.2 ms pause make 180.2 ms from one beginning to the next. The
    // second stroke then logs twice, doubleTap first and its own tap after it.
    Clock::advance(0.1602); // the second begins 180.2 ms after the first
    stroke(Vec2(150, 150), Vec2(150, 150), 20);
    EXPECT_EQ(recorder->log, std::vector<std::string>({"tap", "doubleTap", "tap"}));

    recorder->log.clear();
    // A full second keeps the pair above from serving as the first half of a double tap with the
    // next stroke.
    Clock::advance(1.0);
    stroke(Vec2(150, 150), Vec2(150, 150), 20);
    Clock::advance(0.1612); // 181.2 ms
    stroke(Vec2(150, 150), Vec2(150, 150), 20);
    EXPECT_EQ(recorder->log, std::vector<std::string>({"tap", "tap"}));
}

} // namespace
