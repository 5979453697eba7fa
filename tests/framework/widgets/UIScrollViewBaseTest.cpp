/*
 * Checks UIScrollViewBase: how far its inner container may move, which events it reports, and how
 * drags, flicks, the wheel and the scroll bar act on it. Along an axis the container's position
 * runs from the view's size minus the content's size up to 0, so for 400 high content in the 100
 * high view y goes from -300, top shown, to 0, bottom shown. A table of cases covers the clamping,
 * and the other tests send touches and wheel turns through the headless input and step the frames.
 * The fixture records the view's events, and its helper clears them after setting up content.
 */
#include "UIScrollViewBase.h"

#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerMouse.h"
#include "platform/FileUtils.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "TestImageFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::UIScrollViewBase;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;
using testing_support::TestImageFiles;

namespace {

// The view spans (100, 100)-(300, 200) in the window: 200 wide, 100 high.
class UIScrollViewBaseTest : public ::testing::Test
{
public:
    // The listener is set before the view joins the scene. It writes to the fixture's list, so a
    // test has to clear what its own preparation caused before it compares events.
    UIScrollViewBaseTest()
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        view = UIScrollViewBase::create();
        view->setContentSize(Size(200, 100));
        view->setPosition(Vec2(100, 100));
        view->addEventListener([this](Ref*, int event) { events.push_back(event); });
        scene->addChild(view);
        frames.step();
    }

    // Content of the given size with its top shown.
    void content(const Size& size)
    {
        view->setInnerContainerSize(size);
        // Puts the container's top edge on the view's: for height 400, y is 100 - 400 = -300.
        view->setInnerContainerPosition(Vec2(0, 100 - size.height));
        events.clear();
    }

    float containerY() const { return view->getInnerContainerPosition().y; }

    HeadlessDirector frames;
    HeadlessInput input;
    Scene* scene = nullptr;
    UIScrollViewBase* view = nullptr;
    std::vector<int> events;
};

// One row of the table: the state before a move, the move, and what must come of it. The result is
// true when no edge cut the move short.
struct MoveCase
{
    const char* name;
    int direction;
    Size content;
    Vec2 start; // container position before the move
    Vec2 move;
    Vec2 end;
    std::vector<int> events;
    bool result;
};

class UIScrollViewBaseMoveTest : public UIScrollViewBaseTest, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(UIScrollViewBaseMoveTest, ClampsAtTheEdgesAndReports)
{
    const MoveCase& c = GetParam();
    view->setDirection(c.direction);
    view->setInnerContainerSize(c.content);
    // Set on the container node itself, so the start is taken as it stands and does not pass
    // through the view's own position setter.
    view->getInnerContainer()->setPosition(c.start);
    events.clear();
    // A clamped move reports 4 and then the edge it met: 0 for the top, 1 for the bottom, 2 for
    // the left, 3 for the right. From y -30 a move of 50 would reach 20, so it is held at 0,
    // reports 4 and 1, and returns false.
    EXPECT_EQ(view->moveInnerContainer(c.move.x, c.move.y), c.result);
    EXPECT_EQ(view->getInnerContainerPosition(), c.end);
    EXPECT_EQ(events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, UIScrollViewBaseMoveTest,
    ::testing::Values(
        // Content shorter than the view is stretched to it: nothing moves.
        MoveCase{"ShortContentUp", 1, Size(200, 60), Vec2(0, 0), Vec2(0, 10), Vec2(0, 0), {4, 1}, false},
        MoveCase{"ShortContentDown", 1, Size(200, 60), Vec2(0, 0), Vec2(0, -10), Vec2(0, 0), {4, 0}, false},
        MoveCase{"TallContentFreeMove", 1, Size(200, 400), Vec2(0, -300), Vec2(0, 50), Vec2(0, -250), {4}, true},
        MoveCase{"TallContentClampedAtTheBottom", 1, Size(200, 400), Vec2(0, -30), Vec2(0, 50), Vec2(0, 0), {4, 1},
                 false},
        MoveCase{"TallContentClampedAtTheTop", 1, Size(200, 400), Vec2(0, -280), Vec2(0, -50), Vec2(0, -300),
                 {4, 0}, false},
        MoveCase{"HorizontalClampedAtTheLeft", 2, Size(500, 100), Vec2(-20, 0), Vec2(50, 0), Vec2(0, 0), {4, 2},
                 false},
        MoveCase{"HorizontalClampedAtTheRight", 2, Size(500, 100), Vec2(-280, 0), Vec2(-50, 0), Vec2(-300, 0),
                 {4, 3}, false},
        // Both axes: only the edges the move heads for are tested, so a move
        // away from an edge the content already touches is free.
        MoveCase{"BothRightAndUpFromTheCorner", 3, Size(500, 400), Vec2(-300, -300), Vec2(40, 40),
                 Vec2(-260, -260), {4}, true},
        MoveCase{"BothHeadsForTheLeftEdge", 3, Size(500, 400), Vec2(-10, -100), Vec2(40, 0), Vec2(0, -100), {4, 2},
                 false},
        MoveCase{"BothHeadsForTheTopEdge", 3, Size(500, 400), Vec2(-100, -290), Vec2(0, -40), Vec2(-100, -300),
                 {4, 0}, false},
        MoveCase{"NoDirectionMovesNothing", 0, Size(200, 400), Vec2(0, -300), Vec2(0, 50), Vec2(0, -300), {4},
                 true}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(UIScrollViewBaseTest, ChildrenGoIntoTheInnerContainer)
{
    Node* child = Node::create();
    child->setName("child");
    view->addChild(child, 3, 77);
    // The child hangs under the container, yet the lookups, the count and the removal below are
    // asked of the view, which has to pass them on.
    EXPECT_EQ(child->getParent(), view->getInnerContainer());
    EXPECT_EQ(view->getChildByTag(77), child);
    EXPECT_EQ(view->getChildByName("child"), child);
    EXPECT_EQ(view->getChildrenCount(), 1);
    view->removeAllChildren();
    EXPECT_EQ(view->getInnerContainer()->getChildrenCount(), 0);
}

TEST_F(UIScrollViewBaseTest, PositiveCoordinateStaysAndLowOnesAreRaised)
{
    content(Size(200, 400));
    // 50 lies beyond the edge at 0 and is kept as given, unlike in moveInnerContainer. Just the
    // lower limit, 100 - 400 = -300, is enforced here.
    view->setInnerContainerPosition(Vec2(0, 50));
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 50));
    view->setInnerContainerPosition(Vec2(0, -1000));
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -300));
}

TEST_F(UIScrollViewBaseTest, ShrinkingKeepsTheTopEdge)
{
    content(Size(200, 400));
    view->getInnerContainer()->setPosition(Vec2(0, -150)); // top edge at 250
    view->setInnerContainerSize(Size(200, 300));
    // The top edge was at -150 + 400 = 250. With a height of 300 the container has to go to y -50
    // to keep it there.
    EXPECT_EQ(view->getInnerContainerPosition().y + 300, 250);
}

// Drags: press at (200, 150), the middle of the view.
TEST_F(UIScrollViewBaseTest, AxisIsChosenOnlyPastOneAndAHalfUnitsTiesGoingVertical)
{
    view->setDirection(UIScrollViewBase::kDirectionHorizontal);
    content(Size(600, 100));
    view->getInnerContainer()->setPosition(Vec2(-200, 0));

    // 1.4 units: undecided, so a later horizontal move wins the axis.
    input.touchDown(Vec2(200, 150));
    // One unit each way is a distance of about 1.41, short of the 1.5 at which the axis is fixed.
    input.touchMove(Vec2(201, 151));
    input.touchMove(Vec2(231, 151));
    // The whole way from the press counts, 231 - 200 = 31, including the unit made while the axis
    // was still open.
    EXPECT_EQ(view->getInnerContainerPosition().x, -200 + 31);
    input.touchUp(Vec2(231, 151));

    // 1.6 units with |dx| = |dy|: the vertical axis wins and a horizontal
    // view then stays still.
    view->getInnerContainer()->setPosition(Vec2(-200, 0));
    input.touchDown(Vec2(200, 150));
    // 1.14 each way is a distance of about 1.61, so the axis is fixed here, and the long
    // horizontal move that follows cannot change it.
    input.touchMove(Vec2(201.14f, 151.14f));
    input.touchMove(Vec2(240, 151.14f));
    EXPECT_EQ(view->getInnerContainerPosition().x, -200);
    input.touchUp(Vec2(240, 151.14f));
}

TEST_F(UIScrollViewBaseTest, NoInertiaAfterADragOfExactlyOneFrameOf16Ms)
{
    // With the container at -900 there is ample room, so a missing flick cannot be put down to an
    // edge.
    content(Size(200, 1000));
    input.touchDown(Vec2(200, 120));
    frames.stepWithDt(0.016f);
    input.touchMove(Vec2(200, 180));
    input.touchUp(Vec2(200, 180));
    EXPECT_FALSE(view->isAutoScrolling());
}

TEST_F(UIScrollViewBaseTest, FlickSpeedIsCappedAndTheFlickEndsWithinASecondAnd500Units)
{
    content(Size(200, 5000));
    input.touchDown(Vec2(200, 110));
    frames.step(6); // 0.1 s
    input.touchMove(Vec2(200, 210));
    input.touchMove(Vec2(200, 310));
    input.touchUp(Vec2(200, 310));
    ASSERT_TRUE(view->isAutoScrolling());
    // 200 units in 0.1 s would be 2000 units a second; the default cap halves that. The drag ends
    // above the view, at y 310, and still counts.
    EXPECT_FLOAT_EQ(view->getAutoScrollInitialSpeed(), 1000.0f);

    const float released = containerY();
    int frame = 0;
    // The bound of 120 frames, two seconds, keeps the loop from hanging if the scrolling did not
    // end.
    while (view->isAutoScrolling() && frame < 120) {
        frames.step();
        ++frame;
    }
    // A second is 60 frames, with one more for rounding. Slowing evenly from 1000 to 0 in that
    // time covers 1000 / 2 = 500 units, which is the upper limit below.
    EXPECT_LE(frame, 61);
    EXPECT_GT(containerY() - released, 450.0f);
    EXPECT_LE(containerY() - released, 500.0f + 0.01f);
}

TEST_F(UIScrollViewBaseTest, MaxAutoScrollSpeedRaisesTheCap)
{
    // The same 200 units in 0.1 s as in the capped flick, now under a cap of 4000, so the measured
    // 2000 comes through.
    view->maxAutoScrollSpeed = 4000.0f;
    content(Size(200, 5000));
    input.touchDown(Vec2(200, 110));
    frames.step(6);
    input.touchMove(Vec2(200, 310));
    input.touchUp(Vec2(200, 310));
    EXPECT_NEAR(view->getAutoScrollInitialSpeed(), 2000.0f, 1.0f);
}

TEST_F(UIScrollViewBaseTest, AnEdgeStopsTheInertia)
{
    content(Size(200, 300));
    input.touchDown(Vec2(200, 110));
    frames.step(6);
    // The drag takes the container from -200 to -120 at 800 units a second, below the cap. The
    // remaining 120 units are used up before the flick dies down, so it has to stop at 0.
    input.touchMove(Vec2(200, 190));
    input.touchUp(Vec2(200, 190));
    ASSERT_TRUE(view->isAutoScrolling());
    frames.step(60);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(containerY(), 0);
}

TEST_F(UIScrollViewBaseTest, WheelMovesTwentyUnitsAndStopsTheEventEvenAtAnEdge)
{
    int behind = 0;
    auto* listener = EventListenerMouse::create();
    listener->onMouseScroll = [&behind](EventMouse*) { ++behind; };
    // Listeners with a positive fixed priority come after those of the scene's nodes, so this one
    // counts the wheel events that the view let through.
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 100);

    content(Size(200, 400));
    input.mouseMove(Vec2(200, 150));
    input.wheel(-1); // scrollY +1
    EXPECT_EQ(containerY(), -280);
    view->getInnerContainer()->setPosition(Vec2(0, 0)); // at the bottom edge
    input.wheel(-1);
    EXPECT_EQ(containerY(), 0);
    // Still 0 after both turns: the view keeps the event at the edge too, although nothing moved
    // there.
    EXPECT_EQ(behind, 0);

    input.mouseMove(Vec2(50, 50)); // outside
    input.wheel(-1);
    EXPECT_EQ(behind, 1);

    // With touch disabled the view ignores the wheel as well, and the event passes on although the
    // pointer is over it.
    view->setTouchEnabled(false);
    input.mouseMove(Vec2(200, 150));
    input.wheel(-1);
    EXPECT_EQ(behind, 2);
}

TEST_F(UIScrollViewBaseTest, DragStartingOnAChildWidgetScrollsAfterFiveUnitsAndClicksNothing)
{
    content(Size(200, 400));
    auto* button = ui::Widget::create();
    button->setContentSize(Size(200, 60));
    button->setPosition(Vec2(100, 330)); // spans 300-360 of the content: (100..300, 120..180) on screen
    button->setTouchEnabled(true);
    int clicks = 0;
    button->addClickEventListener([&clicks](Ref*) { ++clicks; });
    view->addChild(button);

    input.touchDown(Vec2(200, 150));
    // The touch began on the button, and the view has to learn of it all the same to be able to
    // take over the drag.
    EXPECT_TRUE(view->isPressed());
    input.touchMove(Vec2(200, 154));
    EXPECT_EQ(containerY(), -300);
    EXPECT_TRUE(button->isHighlighted());
    input.touchMove(Vec2(200, 160));
    // Only the step from 154 to 160 moves the container, -300 + 6 = -294. The 4 units made before
    // the drag was taken over are not made up.
    EXPECT_EQ(containerY(), -294);
    EXPECT_FALSE(button->isHighlighted());
    input.touchUp(Vec2(200, 160));
    EXPECT_EQ(clicks, 0);

    // A tap without movement still clicks, so taking over the drag has not left the button dead.
    input.tap(Vec2(200, 150));
    EXPECT_EQ(clicks, 1);
}

// Gives the view a 4 x 8 bar image of known size. The base fixture has made its view before the
// image can be found, so that view is replaced by a new one. The new view has no event listener,
// so the events list stays empty in these tests.
class UIScrollViewBaseBarTest : public UIScrollViewBaseTest
{
public:
    UIScrollViewBaseBarTest()
    {
        std::filesystem::create_directories(images.folder() + "/UIRes");
        images.writePng("UIRes/white.png", 4, 8);
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        // Put in front of the other paths, so this image is found before any of the same name
        // elsewhere.
        FileUtils::getInstance()->addSearchPath(images.folder(), true);
        // A view made now finds the bar image.
        view->removeFromParent();
        view = UIScrollViewBase::create();
        view->setContentSize(Size(200, 100));
        view->setPosition(Vec2(100, 100));
        scene->addChild(view);
        frames.step();
    }
    // The search paths belong to a shared FileUtils, so they are put back before the image folder
    // goes, which as a member outlives this body.
    ~UIScrollViewBaseBarTest() override { FileUtils::getInstance()->setSearchPaths(savedPaths); }

    TestImageFiles images;
    std::vector<std::string> savedPaths;
};

TEST_F(UIScrollViewBaseBarTest, BarLengthAndPositionFollowTheContent)
{
    content(Size(200, 400));
    Sprite* bar = view->getScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getParent(), view);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FLOAT_EQ(bar->getScaleX(), 5.0f / 4.0f);
    // A 25 unit bar from an 8 unit high image needs the scale 25 / 8. The width is likewise
    // brought from 4 to 5.
    EXPECT_FLOAT_EQ(bar->getScaleY(), 25.0f / 8.0f); // 100 x 100 / 400
    EXPECT_EQ(bar->getPosition(), Vec2(200, 75));   // top shown: the bar at the top

    view->moveInnerContainer(0, 150); // half way
    // The bar has 100 - 25 = 75 units to travel. At y -150 of a range of 300 it is half way, at
    // 37.5.
    EXPECT_EQ(bar->getPosition(), Vec2(200, 37.5f));
    EXPECT_EQ(bar->getOpacity(), 255);
    // 150 frames are 2.5 s, past the end of the fade.
    frames.step(150); // the 2 s fade
    EXPECT_EQ(bar->getOpacity(), 0);

    // Content shorter than the view leaves nothing to scroll, and the bar goes away altogether
    // instead of filling the height.
    view->setInnerContainerSize(Size(200, 50));
    EXPECT_FALSE(bar->isVisible());
}

// The shipped resources hold the bar image: this view looks where there is
// none, from before it is made until after it has gone.
class EmptyResourceRoot
{
public:
    // The old root and paths are read in the initialiser list, before the body replaces them; the
    // destructor puts both back.
    EmptyResourceRoot()
        : _savedRoot(FileUtils::getInstance()->getDefaultResourceRootPath()),
          _savedPaths(FileUtils::getInstance()->getSearchPaths())
    {
        FileUtils::getInstance()->setSearchPaths({});
        FileUtils::getInstance()->setDefaultResourceRootPath(_empty.folder());
    }
    ~EmptyResourceRoot()
    {
        FileUtils::getInstance()->setDefaultResourceRootPath(_savedRoot);
        FileUtils::getInstance()->setSearchPaths(_savedPaths);
    }

private:
    TestImageFiles _empty;
    std::string _savedRoot;
    std::vector<std::string> _savedPaths;
};

// The order of the base classes matters: the empty root is built before the other base makes its
// view, and is undone after that base has been destroyed.
class UIScrollViewBaseWithoutBarTest : private EmptyResourceRoot, public UIScrollViewBaseTest
{
};

TEST_F(UIScrollViewBaseWithoutBarTest, WithoutTheBarImageTheViewScrollsWithoutABar)
{
    content(Size(200, 400));
    EXPECT_EQ(view->getScrollBar(), nullptr);
    // From the top at -300 a move of 30 is free, so the result is true and the missing bar does
    // not get in the way.
    EXPECT_TRUE(view->moveInnerContainer(0, 30));
}

} // namespace
