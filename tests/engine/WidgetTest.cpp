/*
 * Drives widgets through simulated touches and keys and checks which callbacks fire, in what
 * order. In the touch tests, the list, the cell and a listener behind them append to one log, so a
 * single comparison covers hit testing, event order, highlighting and swallowing. Table cases
 * prepare the fixture, play a script of touches and compare the whole log, while separate tests
 * change the widget in mid-touch or inside its click handler. The remaining tests cover keyboard
 * delivery, percent positions and widget defaults.
 */
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/Touch.h"
#include "ui/Layout.h"
#include "ui/Widget.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;

namespace {

using Log = std::vector<std::string>;

// Gives the event part of the log entries, which the expected logs spell out literally. A value
// outside the four cases falls through to "?".
const char* typeName(ui::Widget::TouchEventType type)
{
    switch (type) {
    case ui::Widget::TouchEventType::BEGAN: return "BEGAN";
    case ui::Widget::TouchEventType::MOVED: return "MOVED";
    case ui::Widget::TouchEventType::ENDED: return "ENDED";
    case ui::Widget::TouchEventType::CANCELED: return "CANCELED";
    }
    return "?";
}

// A list-like parent: logs what its children report and, when stealing
// drags, turns a drag of more than 5 units into its own (no click below).
class DragParent : public ui::Layout
{
public:
    // The returned layout is autoreleased, so the caller must add it to a parent to keep it. log
    // is stored as a bare pointer and must outlive the layout's use of it.
    static DragParent* create(Log* log)
    {
        auto* layout = new DragParent();
        layout->_log = log;
        layout->init();
        layout->autorelease();
        return layout;
    }
    void interceptTouchEvent(TouchEventType event, ui::Widget* sender, Touch* touch) override
    {
        _log->push_back(std::string("list:") + typeName(event));
        // Distance is measured from where the touch began, not from the last move, so slow drags
        // add up. With a start at x 200, a move to 203 is 3 units and stays a press, while 210 is
        // 10 units and is taken.
        if (stealDrags && event == TouchEventType::MOVED &&
            touch->getLocation().distance(sender->getTouchBeganPosition()) > 5.0f) {
            // Clearing the highlight is all it takes to deny the click: the release that follows
            // is then reported to the cell as CANCELED instead of ENDED.
            sender->setHighlighted(false);
        }
        // Runs for stolen and ordinary events alike, so the layout's own handling is kept.
        ui::Layout::interceptTouchEvent(event, sender, touch);
    }
    bool stealDrags = false;

private:
    Log* _log = nullptr;
};

// Records the keys it receives, in order of arrival, so a test can check both their number and
// their codes.
class KeyWidget : public ui::Widget
{
public:
    static KeyWidget* create()
    {
        auto* widget = new KeyWidget();
        widget->init();
        widget->autorelease();
        return widget;
    }
    void onKeyPressed(EventKeyboard::KeyCode key, Event*) override { pressed.push_back(key); }
    void onKeyReleased(EventKeyboard::KeyCode key, Event*) override { released.push_back(key); }
    std::vector<EventKeyboard::KeyCode> pressed;
    std::vector<EventKeyboard::KeyCode> released;
};

// Scene: a clipping list at (100, 100), 200 x 200; a 100 x 40 cell centred
// at (200, 200) in the world: its rectangle is [150, 250] x [180, 220].
// Behind everything a one-by-one listener logs what reaches it.
class WidgetTouchTest : public ::testing::Test
{
protected:
    // Members are initialized before this body runs, so frames and input already exist when the
    // director is first used here.
    WidgetTouchTest()
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // Steps one frame so that the director takes up the scene before any touch is sent.
        frames.step();
        list = DragParent::create(&log);
        list->setContentSize(Size(200, 200));
        // A layout is anchored at its lower left corner, so the list covers [100, 300] on both
        // axes.
        list->setPosition(Vec2(100, 100));
        list->setClippingEnabled(true);
        scene->addChild(list);
        cell = ui::Widget::create();
        cell->setContentSize(Size(100, 40));
        // Relative to the list, and the cell is anchored at its centre: 100 + 100 puts that centre
        // at 200 in the world.
        cell->setPosition(Vec2(100, 100));
        cell->setTouchEnabled(true);
        // Events and clicks have separate callbacks. The expected logs show the click as an extra
        // entry after ENDED.
        cell->addTouchEventListener(
            [this](Ref*, ui::Widget::TouchEventType type) { log.push_back(std::string("cell:") + typeName(type)); });
        cell->addClickEventListener([this](Ref*) { log.push_back("cell:click"); });
        list->addChild(cell);

        auto* behind = EventListenerTouchOneByOne::create();
        behind->onTouchBegan = [this](Touch*, Event*) {
            log.push_back("behind:BEGAN");
            // Declines the touch, so this listener logs the start of a touch but gets none of its
            // later events.
            return false;
        };
        // In cocos2d a positive fixed priority runs after the scene graph listeners, so the cell
        // gets the first chance to swallow the touch.
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(behind, 100);
    }

public:
    // Public because the setup and change lambdas reach into the fixture from outside it.
    HeadlessDirector frames;
    HeadlessInput input;
    Scene* scene = nullptr;
    DragParent* list = nullptr;
    ui::Widget* cell = nullptr;
    Log log;
};

// One action of a script, with its position in world coordinates.
struct Step
{
    enum Kind { DOWN, MOVE, UP, CANCEL } kind;
    Vec2 at;
};

// setup may be null when the standard scene will do. name becomes part of the test's name, so it
// must be unique within the table and hold only characters that GoogleTest accepts there.
struct TouchCase
{
    const char* name;
    std::function<void(WidgetTouchTest&)> setup;
    std::vector<Step> script;
    Log expected;
};

class WidgetTouchTableTest : public WidgetTouchTest, public ::testing::WithParamInterface<TouchCase>
{
};

TEST_P(WidgetTouchTableTest, EventScript)
{
    const TouchCase& c = GetParam();
    // Runs after the fixture's constructor, so a case can adjust the finished scene before its
    // first touch.
    if (c.setup) {
        c.setup(*this);
    }
    for (const Step& step : c.script) {
        switch (step.kind) {
        case Step::DOWN: input.touchDown(step.at); break;
        case Step::MOVE: input.touchMove(step.at); break;
        case Step::UP: input.touchUp(step.at); break;
        case Step::CANCEL: input.touchCancel(step.at); break;
        }
        // Samples the highlight after each move and puts it in the same log, which ties the state
        // to its place among the events.
        if (step.kind == Step::MOVE) {
            log.push_back(cell->isHighlighted() ? "highlighted" : "not highlighted");
        }
    }
    EXPECT_EQ(log, c.expected);
    // Whatever the script, a finished touch must not leave the cell looking pressed.
    EXPECT_FALSE(cell->isHighlighted());
}

// Positions follow from the cell's rectangle. x 290 lies past its right edge at 250, so a finger
// there loses the highlight. A touch scale of 2 widens the rectangle about its centre to [100,
// 300], which takes in 290, while 0.5 narrows it to [175, 225], which leaves out 160. In the
// clipping case x 320 is inside the moved cell but beyond the list's edge at 300. (120, 120) is
// within the list but off the cell, and as the list itself has no touch enabled, the touch goes
// behind.
INSTANTIATE_TEST_SUITE_P(
    TouchModel, WidgetTouchTableTest,
    ::testing::Values(
        TouchCase{"ClickInside", nullptr, {{Step::DOWN, {200, 200}}, {Step::UP, {200, 200}}},
                  {"list:BEGAN", "cell:BEGAN", "list:ENDED", "cell:ENDED", "cell:click"}},
        TouchCase{"HighlightFollowsTheFinger",
                  nullptr,
                  {{Step::DOWN, {200, 200}}, {Step::MOVE, {290, 200}}, {Step::MOVE, {210, 200}}, {Step::UP, {210, 200}}},
                  {"list:BEGAN", "cell:BEGAN", "list:MOVED", "cell:MOVED", "not highlighted", "list:MOVED",
                   "cell:MOVED", "highlighted", "list:ENDED", "cell:ENDED", "cell:click"}},
        TouchCase{"ReleaseOutsideGivesNoClick",
                  nullptr,
                  {{Step::DOWN, {200, 200}}, {Step::MOVE, {290, 200}}, {Step::UP, {290, 200}}},
                  {"list:BEGAN", "cell:BEGAN", "list:MOVED", "cell:MOVED", "not highlighted", "list:ENDED",
                   "cell:CANCELED"}},
        TouchCase{"ParentTurnsADragIntoItsOwn",
                  [](WidgetTouchTest& t) { t.list->stealDrags = true; },
                  {{Step::DOWN, {200, 200}}, {Step::MOVE, {203, 200}}, {Step::MOVE, {210, 200}}, {Step::UP, {210, 200}}},
                  {"list:BEGAN", "cell:BEGAN", "list:MOVED", "cell:MOVED", "highlighted", "list:MOVED", "cell:MOVED",
                   "not highlighted", "list:ENDED", "cell:CANCELED"}},
        TouchCase{"CancelledTouch", nullptr, {{Step::DOWN, {200, 200}}, {Step::CANCEL, {200, 200}}},
                  {"list:BEGAN", "cell:BEGAN", "list:CANCELED", "cell:CANCELED"}},
        TouchCase{"MissGoesBehind", nullptr, {{Step::DOWN, {120, 120}}, {Step::UP, {120, 120}}}, {"behind:BEGAN"}},
        TouchCase{"SwallowedByDefault", nullptr, {{Step::DOWN, {200, 200}}, {Step::UP, {200, 200}}},
                  {"list:BEGAN", "cell:BEGAN", "list:ENDED", "cell:ENDED", "cell:click"}},
        TouchCase{"NotSwallowingLetsItThrough",
                  [](WidgetTouchTest& t) { t.cell->setSwallowTouches(false); },
                  {{Step::DOWN, {200, 200}}, {Step::UP, {200, 200}}},
                  {"list:BEGAN", "cell:BEGAN", "behind:BEGAN", "list:ENDED", "cell:ENDED", "cell:click"}},
        TouchCase{"TouchScaleWidensTheRectangle",
                  [](WidgetTouchTest& t) { t.cell->setTouchScaled(2.0f); },
                  {{Step::DOWN, {290, 200}}, {Step::UP, {290, 200}}},
                  {"list:BEGAN", "cell:BEGAN", "list:ENDED", "cell:ENDED", "cell:click"}},
        TouchCase{"TouchScaleNarrowsTheRectangle",
                  [](WidgetTouchTest& t) { t.cell->setTouchScaled(0.5f); },
                  {{Step::DOWN, {160, 200}}, {Step::UP, {160, 200}}}, {"behind:BEGAN"}},
        TouchCase{"OutsideTheClippingParentIsNoHit",
                  [](WidgetTouchTest& t) { t.cell->setPosition(Vec2(190, 100)); }, // cell spans x 240..340
                  {{Step::DOWN, {320, 200}}, {Step::UP, {320, 200}}}, {"behind:BEGAN"}},
        TouchCase{"HiddenAncestorIsNoHit", [](WidgetTouchTest& t) { t.list->setVisible(false); },
                  {{Step::DOWN, {200, 200}}, {Step::UP, {200, 200}}}, {"behind:BEGAN"}},
        TouchCase{"DisabledWidgetIsNoHit", [](WidgetTouchTest& t) { t.cell->setEnabled(false); },
                  {{Step::DOWN, {200, 200}}, {Step::UP, {200, 200}}}, {"behind:BEGAN"}}),
    [](const ::testing::TestParamInfo<TouchCase>& info) { return std::string(info.param.name); });

TEST_F(WidgetTouchTest, ClickHandlerMayRemoveTheWidget)
{
    // The handler goes on after removing the cell that is calling it, so the widget and the
    // callback must stay alive until it returns.
    cell->addClickEventListener([this](Ref*) {
        list->removeAllChildren();
        log.push_back("removed");
    });
    input.tap(Vec2(200, 200));
    EXPECT_EQ(log.back(), "removed");
    EXPECT_EQ(list->getChildrenCount(), 0);
    input.tap(Vec2(200, 200)); // the dead cell hears nothing
    // With the cell gone nothing swallows the second tap, so it reaches the listener behind.
    EXPECT_EQ(log.back(), "behind:BEGAN");
}

// What changes while the finger is down decides the release: a widget that
// can no longer be used gives no click.
TEST_F(WidgetTouchTest, ReleaseCancelsWhenTheWidgetCanNoLongerBeUsed)
{
    struct Case
    {
        const char* name;
        std::function<void(WidgetTouchTest&)> change;
    };
    // Each change is made between touch down and touch up. The last one retains the cell before
    // removing it, since the list may hold the only reference and the checks after the release
    // still read the cell.
    const std::vector<Case> cases = {
        {"the widget disabled", [](WidgetTouchTest& t) { t.cell->setEnabled(false); }},
        {"its parent disabled", [](WidgetTouchTest& t) { t.list->setEnabled(false); }},
        {"the widget hidden", [](WidgetTouchTest& t) { t.cell->setVisible(false); }},
        {"its parent hidden", [](WidgetTouchTest& t) { t.list->setVisible(false); }},
        {"the widget taken off the stage", [](WidgetTouchTest& t) { t.cell->retain(); t.list->removeChild(t.cell, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        input.touchDown(Vec2(200, 200));
        c.change(*this);
        input.touchUp(Vec2(200, 200));
        // Neither the click nor ENDED may appear. The log itself is printed on failure, as a count
        // alone would not show what came instead.
        EXPECT_EQ(std::count(log.begin(), log.end(), "cell:click"), 0) << testing::PrintToString(log);
        EXPECT_EQ(std::count(log.begin(), log.end(), "cell:ENDED"), 0) << testing::PrintToString(log);
        EXPECT_FALSE(cell->isHighlighted());
        // Put back for the next case.
        if (cell->getParent() == nullptr) {
            // Added back before the extra reference is dropped, so that the list holds the cell by
            // the time of the release.
            list->addChild(cell);
            cell->release();
        }
        // Resets all four flags whichever one the case changed, so every case starts from the same
        // usable widget.
        cell->setEnabled(true);
        list->setEnabled(true);
        cell->setVisible(true);
        list->setVisible(true);
    }
    log.clear();
    // Guards against a false pass: had a case left the cell unusable, the later ones would have
    // seen no click for the wrong reason.
    input.tap(Vec2(200, 200));
    EXPECT_EQ(log.back(), "cell:click") << "the restored widget clicks again";
}

// Uses a different point for each phase, so a getter that returned another phase's position would
// fail. All three points lie within the cell.
TEST_F(WidgetTouchTest, TouchPositionsAreRecorded)
{
    input.touchDown(Vec2(200, 200));
    input.touchMove(Vec2(210, 205));
    input.touchUp(Vec2(220, 190));
    EXPECT_EQ(cell->getTouchBeganPosition(), Vec2(200, 200));
    EXPECT_EQ(cell->getTouchMovePosition(), Vec2(210, 205));
    EXPECT_EQ(cell->getTouchEndPosition(), Vec2(220, 190));
}

TEST(WidgetKeysTest, CtrlReachesAKeyboardEnabledWidget)
{
    HeadlessDirector frames;
    HeadlessInput input;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    frames.step();
    KeyWidget* widget = KeyWidget::create();
    scene->addChild(widget);

    // Sent before the widget has enabled its keyboard, to show that being in the scene is not
    // enough.
    input.keyDown(HeadlessInput::kSdlLeftCtrl);
    EXPECT_TRUE(widget->pressed.empty()) << "keys reach only a widget that asked for them";

    widget->setKeyboardEnabled(true);
    input.keyDown(HeadlessInput::kSdlLeftCtrl);
    input.keyUp(HeadlessInput::kSdlLeftCtrl);
    ASSERT_EQ(widget->pressed.size(), 1u);
    EXPECT_EQ(widget->pressed[0], EventKeyboard::KeyCode::KEY_CTRL);
    // Fixes the number as well as the name, so adding or moving an enumerator ahead of it is
    // noticed.
    EXPECT_EQ(static_cast<int>(widget->pressed[0]), 14);
    ASSERT_EQ(widget->released.size(), 1u);

    // Switching off must take effect too: the count stays at the 1 reached above.
    widget->setKeyboardEnabled(false);
    input.keyDown(HeadlessInput::kSdlLeftCtrl);
    EXPECT_EQ(widget->pressed.size(), 1u);
}

TEST(WidgetPercentTest, PercentPositionFollowsTheParentSize)
{
    HeadlessDirector frames;
    ui::Layout* box = ui::Layout::create();
    ui::Widget* child = ui::Widget::create();
    child->setPositionType(ui::Widget::PositionType::PERCENT);
    child->setPositionPercent(Vec2(0.5f, 0.25f));
    box->addChild(child);
    // The test sets no position itself, so resizing the parent has to place the child: 0.5 * 400 =
    // 200 and 0.25 * 80 = 20. The second resize shows that the percentages are kept and applied
    // again, giving (50, 10).
    box->setContentSize(Size(400, 80));
    EXPECT_EQ(child->getPosition(), Vec2(200, 20));
    box->setContentSize(Size(100, 40));
    EXPECT_EQ(child->getPosition(), Vec2(50, 10));
}

TEST(WidgetDefaultsTest, AnchorsAndCascade)
{
    HeadlessDirector frames;
    // The touch fixture's geometry relies on both defaults: a widget is placed by its centre, a
    // layout by its lower left corner.
    EXPECT_EQ(ui::Widget::create()->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(ui::Layout::create()->getAnchorPoint(), Vec2::ZERO);
    ui::Widget* widget = ui::Widget::create();
    EXPECT_TRUE(widget->isCascadeOpacityEnabled());
    EXPECT_TRUE(widget->isCascadeColorEnabled());
    // Swallowing is on from the start but touch is off, so a widget must have touch enabled before
    // it can take part at all.
    EXPECT_TRUE(widget->isSwallowTouches());
    EXPECT_FALSE(widget->isTouchEnabled());
}

} // namespace
