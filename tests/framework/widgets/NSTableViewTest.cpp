/*
 * Drives a list view through direct calls and simulated touches and compares rows, cells, menus
 * and selection with numbers worked out by hand. The table asks a recording delegate for sizes and
 * cells and reports events to it, and the tests read back its log, its touch points and its count
 * of cells made. The base fixture puts an empty list into a running scene; fill then adds rows,
 * reloads and clears the log, so that a test sees what its own steps caused. Direction and size
 * are set before the rows are placed. Frames are stepped where a slide has to finish.
 */
#include "NSListView.h"
#include "NSTableView.h"
#include "NSTableViewCell.h"
#include "NSTableViewDelegate.h"
#include "NSTableViewMenu.h"

#include "2d/Scene.h"
#include "base/Clock.h"
#include "base/Director.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::NSListView;
using NSUI::NSTableView;
using NSUI::NSTableViewCell;
using NSUI::NSTableViewDelegate;
using NSUI::NSTableViewMenu;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;

namespace {

using Log = std::vector<std::string>;

// One row's data: its length along the scroll axis.
class Row : public Ref
{
public:
    explicit Row(float length) : length(length) {}
    // Can be changed in place, but the table works with the sizes it was last given, so
    // refreshRowForData or reloadData has to follow.
    float length;
};

// Records every call; rows are as long as their data says; menus are kept
// (visible) only when menus is set.
class RecordingDelegate : public NSTableViewDelegate
{
public:
    // The touch tests look for the highlight child as a sign of pressed and selected rows, so
    // highlighting has to be on.
    RecordingDelegate() { highlightEnabled = true; }

    Size tableCellSizeForIndex(NSTableView* table, int index, Ref* data) override
    {
        // The cast is unchecked: a table using this delegate must hold Row objects and nothing
        // else. The 100 across the scroll axis is not what the cell ends up with: the refresh test
        // finds Size(200, 70) for a returned Size(100, 70), the list being 200 wide.
        const float length = static_cast<Row*>(data)->length;
        return table->getDirection() == NSTableView::kDirectionHorizontal ? Size(length, 100) : Size(100, length);
    }
    NSTableViewCell* tableCellAtIndex(NSTableView* table, int index, const Size& size) override
    {
        if (NSTableViewCell* cell = table->cellAtIndex(index)) {
            return cell;
        }
        // Recycled cells come first, so created counts just the times when none was free. The
        // reuse and scrolling tests depend on that.
        NSTableViewCell* cell = table->dequeueCell();
        if (cell == nullptr) {
            cell = NSTableViewCell::create();
            ++created;
        }
        return cell;
    }
    void tableCellTouched(NSTableView*, NSTableViewCell* cell, const Vec2& point) override
    {
        log.push_back("touched " + std::to_string(cell->getIndex()));
        touchPoints.push_back(point);
    }
    void tableCellWillRecycle(NSTableView*, NSTableViewCell* cell) override
    {
        // The cell must still carry its row's index at this point; the removal test expects
        // "recycle 1" for row 1.
        log.push_back("recycle " + std::to_string(cell->getIndex()));
    }
    void tableCellHidden(int index) override { log.push_back("hidden " + std::to_string(index)); }
    void tableCellLeftMenu(NSTableView* table, NSTableViewMenu* menu) override
    {
        // Logged whether or not the menu is kept. With menus false the base class handles the
        // call, and its default leaves the swipe without a menu.
        log.push_back("left menu");
        if (!menus) NSTableViewDelegate::tableCellLeftMenu(table, menu);
    }
    void tableCellRightMenu(NSTableView* table, NSTableViewMenu* menu) override
    {
        log.push_back("right menu");
        if (!menus) NSTableViewDelegate::tableCellRightMenu(table, menu);
    }

    Log log;
    std::vector<Vec2> touchPoints;
    int created = 0;
    bool menus = false;
};

// A cell that counts its own end.
class CountedCell : public NSTableViewCell
{
public:
    static CountedCell* create(int* freed)
    {
        // The counter is set before anything else can happen to the cell. autorelease gives up the
        // creating reference, so the cell lives on by the references the table and its menu
        // buttons take.
        auto* cell = new CountedCell();
        cell->_freed = freed;
        cell->init();
        cell->autorelease();
        return cell;
    }
    // Writes through the pointer without a check, so the counter has to outlive every cell made
    // with it.
    ~CountedCell() override { ++*_freed; }

private:
    int* _freed = nullptr;
};

// As the screens do: counted cells, and a menu button that carries its row's
// cell as user object.
class ButtonMenuDelegate : public RecordingDelegate
{
public:
    NSTableViewCell* tableCellAtIndex(NSTableView* table, int index, const Size&) override
    {
        if (NSTableViewCell* cell = table->cellAtIndex(index)) {
            return cell;
        }
        NSTableViewCell* cell = table->dequeueCell();
        return cell != nullptr ? cell : CountedCell::create(&freed);
    }
    void tableCellLeftMenu(NSTableView*, NSTableViewMenu* menu) override
    {
        cocos2d::Node* button = cocos2d::Node::create();
        // setUserObject retains the cell. With the cell holding the menu and the menu holding the
        // button, that closes a circle of references, which keeps the cell alive until the menu is
        // taken off it.
        button->setUserObject(menu->cell);
        menu->addChild(button);
    }
    int freed = 0;
};

// A list at (100, 100) in the window, 200 wide and 100 high by default.
class NSTableViewTest : public ::testing::Test
{
public:
    NSTableViewTest()
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        table = NSListView::create();
        table->setPosition(Vec2(100, 100));
        table->setContentSize(Size(200, 100));
        table->delegate = &delegate;
        scene->addChild(table);
        frames.step();
    }
    // A test that lets its table go sets the pointer to null first. Otherwise the delegate is
    // unhooked here, because it dies with the fixture while the scene may still hold the table.
    ~NSTableViewTest() override
    {
        if (table != nullptr) table->delegate = nullptr;
    }

    void fill(int rows, float length)
    {
        for (int i = 0; i < rows; ++i) {
            auto* row = new Row(length);
            table->rowData.push_back(row);
        }
        table->reloadData();
        // Drops whatever the reload logged, so that indexes such as log[0] in a test refer to the
        // test's own actions.
        delegate.log.clear();
    }
    // Each visible row's cell, by the row's data.
    std::map<Ref*, Vec2> screenPositions() const
    {
        std::map<Ref*, Vec2> positions;
        for (int i = table->getFirstVisibleRow(); i <= table->getLastVisibleRow(); ++i) {
            if (NSTableViewCell* cell = table->cellAtIndex(i)) {
                positions[table->rowData[i]] = cell->convertToWorldSpace(Vec2::ZERO);
            }
        }
        return positions;
    }
    int rowOf(Ref* data) const
    {
        for (size_t i = 0; i < table->rowData.size(); ++i) {
            if (table->rowData[i] == data) return static_cast<int>(i);
        }
        return -1;
    }

    // Declared ahead of input and delegate, so it is built before them and destroyed after them.
    HeadlessDirector frames;
    HeadlessInput input;
    RecordingDelegate delegate;
    Scene* scene = nullptr;
    NSListView* table = nullptr;
};

TEST_F(NSTableViewTest, ThreeRowsOf40InAView100High)
{
    fill(3, 40);
    EXPECT_EQ(table->getFirstVisibleRow(), 0);
    EXPECT_EQ(table->getLastVisibleRow(), 2);
    ASSERT_NE(table->cellAtIndex(2), nullptr);
    const float height = table->getInnerContainerSize().height;
    EXPECT_EQ(height, 120);
    // Offsets count up from the container's bottom, so row 0 covers y 80 to 120. The edge at 80
    // still belongs to row 0, while 79.5 falls in row 1.
    EXPECT_EQ(table->indexFromOffset(Vec2(0, height - 40)), 0);
    EXPECT_EQ(table->indexFromOffset(Vec2(0, height - 40.5f)), 1);
    EXPECT_EQ(table->indexFromOffset(Vec2(0, height + 5)), 0);   // above the first row
    // The two ends differ: a point above the rows counts as the first row, a point below them as
    // no row.
    EXPECT_EQ(table->indexFromOffset(Vec2(0, -5)), NSTableView::kInvalidRow);
    // Row 0 at the top of the view.
    EXPECT_EQ(table->cellAtIndex(0)->convertToWorldSpace(Vec2::ZERO), Vec2(100, 160));
}

TEST_F(NSTableViewTest, HorizontalBoundaryBelongsToTheRightHandRow)
{
    // Comes before fill, because the delegate reads the direction when reloadData asks it for
    // sizes.
    table->setDirection(NSTableView::kDirectionHorizontal);
    fill(5, 40);
    // x 40 is where row 0 ends and row 1 starts, and it goes to row 1. In a vertical list the same
    // distance from the start still belongs to the earlier row.
    EXPECT_EQ(table->indexFromOffset(Vec2(40, 50)), 1);
    EXPECT_EQ(table->indexFromOffset(Vec2(39.5f, 50)), 0);
}

TEST_F(NSTableViewTest, NoRowsMeansNoDelegateCall)
{
    table->reloadData();
    // Scrolling an empty table must not ask for a cell or report a row either.
    table->scrollViewDidScroll();
    table->moveInnerContainer(0, 10);
    EXPECT_TRUE(delegate.log.empty());
    EXPECT_EQ(delegate.created, 0);
}

TEST_F(NSTableViewTest, InsertingOutsideTheRowsAppends)
{
    fill(3, 40);
    Row* low = new Row(40);
    Row* high = new Row(40);
    // A negative index is not taken as the front: the row lands behind the three present ones, at
    // index 3. The second call passes 4 + 3 = 7 and lands at index 4.
    table->insertRow(-5, low);
    table->insertRow(table->getRowCount() + 3, high);
    low->release();
    high->release();
    ASSERT_EQ(table->getRowCount(), 5);
    EXPECT_EQ(table->rowData[3], low);
    EXPECT_EQ(table->rowData[4], high);
    // The positions end with the total length: five rows of 40 start at 0 to 160, and the closing
    // entry is 200.
    EXPECT_EQ(table->getRowPositions().back(), 200);
}

TEST_F(NSTableViewTest, AppendingRowsAtOnceLeavesTheTableAsInsertingEachAtTheEnd)
{
    struct Case
    {
        int direction;
        int rowsBefore;
        float scrolledBy;
    };
    const Case cases[] = {
        {NSTableView::kDirectionVertical, 0, 0.0f},
        {NSTableView::kDirectionVertical, 5, 30.0f},
        {NSTableView::kDirectionHorizontal, 0, 0.0f},
        {NSTableView::kDirectionHorizontal, 5, -30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("direction " + std::to_string(c.direction) + ", " + std::to_string(c.rowsBefore) + " rows");
        NSListView* tables[2] = {NSListView::create(), NSListView::create()};
        // A delegate for each table keeps their calls apart. Both live just for this round of the
        // loop.
        RecordingDelegate delegates[2];
        std::vector<Ref*> added;
        for (int i = 0; i < 7; ++i) {
            // Lengths run from 30 to 60 in steps of 5, so two rows swapped or a position summed
            // wrongly would show in the row positions.
            added.push_back(new Row(30.0f + 5.0f * i)); // rows of differing lengths
        }
        for (int t = 0; t < 2; ++t) {
            tables[t]->setDirection(c.direction);
            tables[t]->setContentSize(Size(200, 100));
            tables[t]->delegate = &delegates[t];
            scene->addChild(tables[t]);
            for (int i = 0; i < c.rowsBefore; ++i) {
                tables[t]->rowData.push_back(new Row(40));
            }
            tables[t]->reloadData();
            if (c.rowsBefore > 0) {
                // The sign follows the axis: a vertical list moves on towards later rows with a
                // positive y, a horizontal one with a negative x.
                c.direction == NSTableView::kDirectionVertical ? tables[t]->moveInnerContainer(0, c.scrolledBy)
                                                                : tables[t]->moveInnerContainer(c.scrolledBy, 0);
            }
        }
        // The first table takes the rows one at a time and serves as the model. The second takes
        // them in one call and must end with the same data, positions, scroll place and cells.
        for (Ref* row : added) {
            tables[0]->insertRow(tables[0]->getRowCount(), row);
        }
        tables[1]->appendRows(added);
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(std::vector<Ref*>(tables[t]->rowData.begin() + c.rowsBefore, tables[t]->rowData.end()), added);
        }
        for (Ref* row : added) {
            // Gives up the creating reference once both tables have the rows. From here on they
            // live by what the tables hold.
            row->release();
        }
        EXPECT_EQ(tables[1]->getRowPositions(), tables[0]->getRowPositions());
        EXPECT_EQ(tables[1]->getInnerContainerSize(), tables[0]->getInnerContainerSize());
        EXPECT_EQ(tables[1]->getInnerContainer()->getPosition(), tables[0]->getInnerContainer()->getPosition());
        EXPECT_EQ(tables[1]->getFirstVisibleRow(), tables[0]->getFirstVisibleRow());
        EXPECT_EQ(tables[1]->getLastVisibleRow(), tables[0]->getLastVisibleRow());
        for (int i = tables[0]->getFirstVisibleRow(); i <= tables[0]->getLastVisibleRow(); ++i) {
            NSTableViewCell* one = tables[0]->cellAtIndex(i);
            NSTableViewCell* all = tables[1]->cellAtIndex(i);
            // Expected and not asserted: an assertion would leave the test at once and skip the
            // clean-up below, with the tables still pointing at delegates that are about to die.
            EXPECT_TRUE(one != nullptr && all != nullptr) << "row " << i << " in sight has its cell";
            if (one != nullptr && all != nullptr) {
                EXPECT_EQ(all->getPosition(), one->getPosition()) << i;
            }
        }
        // Has to run before the round ends, since the delegates are local to it and the scene
        // holds the tables.
        for (NSListView* table : tables) {
            table->delegate = nullptr;
            table->removeFromParent();
        }
    }
}

TEST_F(NSTableViewTest, RemovingAVisibleRowRecyclesThenHidesIt)
{
    fill(5, 40);
    table->removeRow(1);
    ASSERT_GE(delegate.log.size(), 2u);
    // The cell is reported first, while it still knows its index, and then the row as hidden. Both
    // carry the index the row had before the removal.
    EXPECT_EQ(delegate.log[0], "recycle 1");
    EXPECT_EQ(delegate.log[1], "hidden 1");
    EXPECT_EQ(table->getRowCount(), 4);
    // Four rows are left, 0 to 3, so index 4 is one past the end.
    table->removeRow(4); // invalid: nothing
    table->removeRow(-1);
    EXPECT_EQ(table->getRowCount(), 4);
}

TEST_F(NSTableViewTest, ReloadRecyclesAndTheCellsAreReused)
{
    fill(3, 40);
    const int created = delegate.created;
    table->reloadData();
    // The reload hands the three cells back and takes the same three again, so nothing new is made
    // and none is left over in the free list.
    EXPECT_EQ(delegate.created, created);
    EXPECT_EQ(table->getUsedCellCount(), 3u);
    EXPECT_EQ(table->getFreeCellCount(), 0u);
}

TEST_F(NSTableViewTest, TenThousandRowsScrolledEndToEndMakeFewCells)
{
    fill(10000, 40);
    const size_t visible = table->getUsedCellCount();
    // moveInnerContainer returns false once it can go no further, which ends the loop. Steps of 13
    // and 17 do not divide the row length of 40, so the stops fall at many different places within
    // a row.
    while (table->moveInnerContainer(0, 13)) {
    }
    EXPECT_EQ(table->getLastVisibleRow(), 9999);
    while (table->moveInnerContainer(0, -17)) {
    }
    EXPECT_EQ(table->getFirstVisibleRow(), 0);
    // A view 100 high can touch four rows of 40 at once, for instance 10 + 40 + 40 + 10, one more
    // than the three seen at the start. The bound leaves room for that and one spare cell.
    EXPECT_LE(static_cast<size_t>(delegate.created), visible + 2);
}

TEST_F(NSTableViewTest, RefreshRowSizeKeepsTheRowsAbove)
{
    fill(10, 40);
    // The container is 400 high, so at y -250 the view shows its y 250 to 350, which is 50 to 150
    // from the top of the rows.
    table->setInnerContainerPosition(Vec2(0, -250)); // rows 1..3 in sight
    const auto before = screenPositions();
    static_cast<Row*>(table->rowData[2])->length = 70;
    table->refreshRowForData(table->rowData[2]);
    // Row 3 now starts at 40 + 40 + 70 = 150, and the total grows from 400 to 430.
    EXPECT_EQ(table->getRowPositions()[3], 150);
    EXPECT_EQ(table->getRowPositions().back(), 430);
    const auto after = screenPositions();
    EXPECT_EQ(after.at(table->rowData[1]), before.at(table->rowData[1]));
    // Row 2 keeps its upper edge and grows downwards, so its lower left corner sinks by the 30 it
    // gained.
    EXPECT_EQ(after.at(table->rowData[2]), before.at(table->rowData[2]) - Vec2(0, 30));
    EXPECT_EQ(table->cellAtIndex(2)->getSize(), Size(200, 70));
}

TEST_F(NSTableViewTest, SetContentSizeScrollsBackToTheStart)
{
    fill(10, 40);
    table->setInnerContainerPosition(Vec2(0, -150));
    table->setContentSize(Size(200, 120));
    // The start of a vertical list is the view's height less the container's, here 120 - 400 =
    // -280. The earlier place of -150 must not survive the new size.
    EXPECT_EQ(table->getInnerContainerPosition(), Vec2(0, 120 - 400));
    EXPECT_EQ(table->getFirstVisibleRow(), 0);
}

// A table made smaller than its rows' first placing puts them against its new
// top: the cells in sight do not keep the old container's places.
TEST_F(NSTableViewTest, ShrinkingATableOfFewRowsKeepsTheFirstRowAtItsTop)
{
    table->setContentSize(Size(200, 120));
    fill(2, 40);
    // The two rows need 80. At 80 they fill the table exactly, and at 120 there are 40 to spare,
    // which must stay below them.
    for (float height : {80.0f, 120.0f}) {
        table->setContentSize(Size(200, height));
        NSTableViewCell* first = table->cellAtIndex(0);
        ASSERT_NE(first, nullptr) << height;
        // The list's lower edge is at window y 100, so its top is at 100 + height: 180 for the
        // smaller size, 220 for the larger.
        EXPECT_EQ(first->convertToWorldSpace(Vec2(0, 40)).y, 100 + height) << "first row's top, table " << height;
        EXPECT_EQ(table->cellAtIndex(1)->convertToWorldSpace(Vec2::ZERO).y, 100 + height - 80) << height;
    }
}

// ---- Row shifts --------------------------------------------------------------------

enum class Where { Before, At, After };
// FromRowOn takes in the given row and those after it, AboveRow those before it. Rows are named by
// the index they had before the change.
enum class Moves { None, FromRowOn, AboveRow };

struct ShiftCase
{
    // Becomes the end of the test's name, so it must be unique and made of characters GoogleTest
    // accepts there.
    const char* name;
    bool horizontal;
    bool insert;
    int row;     // 2 before the visible rows 9..12, 10 among them, 25 after
    Moves moves; // which of the rows in sight move
    Vec2 delta;  // by how much, on screen
};

class NSTableViewShiftTest : public NSTableViewTest, public ::testing::WithParamInterface<ShiftCase>
{
};

// 30 rows of 40; the view shows rows 9 to 12 (390 to 490 from the start).
// An inserted row is 30 long.
TEST_P(NSTableViewShiftTest, RowsInSightMoveOnlyAsTheTableSays)
{
    const ShiftCase& c = GetParam();
    if (c.horizontal) {
        table->setDirection(NSTableView::kDirectionHorizontal);
        table->setContentSize(Size(100, 100));
    }
    fill(30, 40);
    // 30 rows of 40 make 1200. For the vertical list this sets y to -710, and both directions
    // start 390 from the first row: 390 / 40 falls in row 9 and 490 / 40 in row 12.
    table->setInnerContainerPosition(c.horizontal ? Vec2(-390, 0) : Vec2(0, 100 - (1200 - 390)));
    ASSERT_EQ(table->getFirstVisibleRow(), 9);
    ASSERT_EQ(table->getLastVisibleRow(), 12);
    const auto before = screenPositions();
    std::map<Ref*, int> oldRow;
    // Noted before the change, because afterwards rowOf would give the new indexes while the cases
    // speak of the old ones.
    for (const auto& entry : before) oldRow[entry.first] = rowOf(entry.first);

    Ref* removed = nullptr;
    if (c.insert) {
        Row* row = new Row(30);
        table->insertRow(c.row, row);
        row->release();
    } else {
        removed = table->rowData[c.row];
        // Kept alive past the removal, so that the pointer can still be compared with the map's
        // keys below. The matching release is at the end.
        removed->retain();
        table->removeRow(c.row);
    }
    const auto after = screenPositions();
    int compared = 0;
    for (const auto& entry : before) {
        // The removed row has no place to compare, and a row that was pushed out of sight has no
        // cell to ask.
        if (entry.first == removed || after.count(entry.first) == 0) continue;
        const int row = oldRow[entry.first];
        // On an insert the row that stood at c.row is itself pushed along, hence the >=. On a
        // removal that row has already been skipped.
        const bool moves = (c.moves == Moves::FromRowOn && row >= c.row) || (c.moves == Moves::AboveRow && row < c.row);
        EXPECT_EQ(after.at(entry.first), entry.second + (moves ? c.delta : Vec2::ZERO)) << "old row " << row;
        ++compared;
    }
    // Guards against a pass that compared nothing because too few rows stayed in sight.
    EXPECT_GE(compared, 2);
    // Every cell sits at its row's start.
    for (int i = table->getFirstVisibleRow(); i <= table->getLastVisibleRow(); ++i) {
        NSTableViewCell* cell = table->cellAtIndex(i);
        ASSERT_NE(cell, nullptr) << "row " << i;
        EXPECT_EQ(cell->getIndex(), i);
    }
    if (removed != nullptr) removed->release();
}

// Changes before the visible rows expect no movement on screen, although the rows' own positions
// shift: the scroll place has to shift with them. Removing a visible row differs by axis:
// vertically the rows above come down by 40, horizontally the later rows come left by 40.
INSTANTIATE_TEST_SUITE_P(
    Shifts, NSTableViewShiftTest,
    ::testing::Values(ShiftCase{"VerticalInsertBefore", false, true, 2, Moves::None, Vec2::ZERO},
                      ShiftCase{"VerticalInsertAt", false, true, 10, Moves::FromRowOn, Vec2(0, -30)},
                      ShiftCase{"VerticalInsertAfter", false, true, 25, Moves::None, Vec2::ZERO},
                      ShiftCase{"VerticalRemoveBefore", false, false, 2, Moves::None, Vec2::ZERO},
                      ShiftCase{"VerticalRemoveAt", false, false, 10, Moves::AboveRow, Vec2(0, -40)},
                      ShiftCase{"VerticalRemoveAfter", false, false, 25, Moves::None, Vec2::ZERO},
                      ShiftCase{"HorizontalInsertBefore", true, true, 2, Moves::None, Vec2::ZERO},
                      ShiftCase{"HorizontalInsertAt", true, true, 10, Moves::FromRowOn, Vec2(30, 0)},
                      ShiftCase{"HorizontalInsertAfter", true, true, 25, Moves::None, Vec2::ZERO},
                      ShiftCase{"HorizontalRemoveBefore", true, false, 2, Moves::None, Vec2::ZERO},
                      ShiftCase{"HorizontalRemoveAt", true, false, 10, Moves::FromRowOn, Vec2(-40, 0)},
                      ShiftCase{"HorizontalRemoveAfter", true, false, 25, Moves::None, Vec2::ZERO}),
    [](const ::testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

// ---- Touches, selection and menus ------------------------------------------------------

// Three rows of 40 in a view 120 high at (100, 100): row 0 spans y 180-220
// on screen, row 1 140-180, row 2 100-140. The middle of the view is x 200.
class NSTableViewTouchTest : public NSTableViewTest
{
public:
    NSTableViewTouchTest()
    {
        // As high as the three rows together, so there is nothing to scroll and the row centres
        // below stay valid.
        table->setContentSize(Size(200, 120));
        fill(3, 40);
    }
    static constexpr float kRow0 = 200;
    static constexpr float kRow1 = 160;
    static constexpr float kRow2 = 120;

    bool hasMenu(const NSTableViewCell* cell) const
    {
        return cell->getChildByName(NSTableView::kLeftMenuName) != nullptr ||
               cell->getChildByName(NSTableView::kRightMenuName) != nullptr;
    }
    // A left-side drag on a row slid by the given distance, then released.
    void swipeLeftSide(float y, float slide)
    {
        input.touchDown(Vec2(150, y));
        input.touchMove(Vec2(152, y));
        input.touchMove(Vec2(150 + slide, y));
        input.touchUp(Vec2(150 + slide, y));
    }
    int touchedCount() const
    {
        int count = 0;
        // rfind with position 0 matches at the start of the entry alone, which makes it a prefix
        // test. Recycle, hidden and menu entries are not counted.
        for (const std::string& entry : delegate.log) count += entry.rfind("touched", 0) == 0 ? 1 : 0;
        return count;
    }
};

TEST_F(NSTableViewTouchTest, TapReportsTheRowWithAPointInTheCell)
{
    input.tap(Vec2(130, kRow1 + 5));
    EXPECT_EQ(delegate.log, Log({"touched 1"}));
    // Row 1's cell has its lower left corner at (100, 140), so the tap at (130, 165) is (30, 25)
    // inside it.
    EXPECT_EQ(delegate.touchPoints.back(), Vec2(30, 25));
    // The default highlight came and went.
    EXPECT_EQ(table->cellAtIndex(1)->getChildByTag(NSTableViewDelegate::kHighlightTag), nullptr);
}

TEST_F(NSTableViewTouchTest, TapMovedFourUnitsReportsSixDoesNot)
{
    input.touchDown(Vec2(200, kRow1));
    input.touchMove(Vec2(200, kRow1 + 4));
    input.touchUp(Vec2(200, kRow1 + 4));
    EXPECT_EQ(touchedCount(), 1);
    input.touchDown(Vec2(200, kRow1));
    input.touchMove(Vec2(200, kRow1 + 6));
    input.touchUp(Vec2(200, kRow1 + 6));
    // Still 1 from the first touch: the move of 6 added no report.
    EXPECT_EQ(touchedCount(), 1);
}

TEST_F(NSTableViewTouchTest, DragFromTheMiddleOpensNoMenu)
{
    // Menus are allowed here, so it is the start in the middle, and not the delegate, that keeps
    // the menu away.
    delegate.menus = true;
    input.touchDown(Vec2(200, kRow0));
    input.touchMove(Vec2(260, kRow0));
    input.touchUp(Vec2(260, kRow0));
    EXPECT_FALSE(table->isLeftMenuOpen());
    EXPECT_FALSE(table->isRightMenuOpen());
    EXPECT_FALSE(hasMenu(table->cellAtIndex(0)));
}

TEST_F(NSTableViewTouchTest, DefaultDelegateOpensNoMenu)
{
    // A slide of 100 would be enough to keep a menu open, so the closed result comes from the
    // delegate's default.
    swipeLeftSide(kRow0, 100);
    EXPECT_EQ(table->getMenuCell(), nullptr);
    EXPECT_FALSE(hasMenu(table->cellAtIndex(0)));
    EXPECT_EQ(table->cellAtIndex(0)->getPositionX(), 0);
}

TEST_F(NSTableViewTouchTest, SlidOver76StaysOpen75SlidesBack)
{
    delegate.menus = true;
    // The menu is 150 wide, and a slide has to pass half of it: 76 is beyond 75, while exactly 75
    // goes back. After the release the cell travels on to the full 150 by itself.
    swipeLeftSide(kRow0, 76);
    NSTableViewCell* cell = table->cellAtIndex(0);
    EXPECT_TRUE(table->isLeftMenuOpen());
    frames.step(60);
    EXPECT_EQ(cell->getPositionX(), 150);
    EXPECT_TRUE(hasMenu(cell));
    EXPECT_EQ(touchedCount(), 0);

    // With true the cell is back at 0 and the menu gone at once, without a frame in between.
    table->closeCellMenu(true);
    EXPECT_EQ(cell->getPositionX(), 0);
    EXPECT_FALSE(hasMenu(cell));

    swipeLeftSide(kRow0, 75);
    EXPECT_FALSE(table->isLeftMenuOpen());
    frames.step(60);
    EXPECT_EQ(cell->getPositionX(), 0);
    EXPECT_FALSE(hasMenu(cell));
}

TEST_F(NSTableViewTouchTest, RightSideDragOpensTheRightMenu)
{
    delegate.menus = true;
    input.touchDown(Vec2(250, kRow1));
    input.touchMove(Vec2(248, kRow1));
    input.touchMove(Vec2(150, kRow1));
    EXPECT_TRUE(table->isRightMenuOpen());
    EXPECT_EQ(table->cellAtIndex(1)->getPositionX(), -100);
    input.touchMove(Vec2(20, kRow1));
    // The finger has moved 20 - 250 = -230, but the cell stops at the menu's width of 150. Before
    // that it followed the finger one to one.
    EXPECT_EQ(table->cellAtIndex(1)->getPositionX(), -150);
    input.touchUp(Vec2(20, kRow1));
    EXPECT_TRUE(table->isRightMenuOpen());
}

TEST_F(NSTableViewTouchTest, ANewTouchClosesAnOpenMenu)
{
    delegate.menus = true;
    swipeLeftSide(kRow0, 120);
    frames.step(60);
    NSTableViewCell* cell = table->cellAtIndex(0);
    ASSERT_TRUE(table->isLeftMenuOpen());
    // Touching down is enough, even on another row. The table's state is closed at once, while the
    // cell needs the following frames to slide back and drop its menu.
    input.touchDown(Vec2(200, kRow2));
    EXPECT_FALSE(table->isLeftMenuOpen());
    EXPECT_EQ(table->getMenuCell(), nullptr);
    input.touchUp(Vec2(200, kRow2));
    frames.step(60);
    EXPECT_EQ(cell->getPositionX(), 0);
    EXPECT_FALSE(hasMenu(cell));
}

TEST_F(NSTableViewTouchTest, ARecycledMenuCellCarriesNoMenu)
{
    delegate.menus = true;
    // Open, then reloaded: the menu's slide never runs to its end.
    swipeLeftSide(kRow0, 120);
    table->reloadData();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(hasMenu(table->cellAtIndex(i))) << "row " << i;
    }
    // Closing, then reloaded before the slide ends.
    swipeLeftSide(kRow1, 40);
    table->reloadData();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(hasMenu(table->cellAtIndex(i))) << "row " << i;
    }
    // The next swipe slides the new menu, not a stale one.
    swipeLeftSide(kRow0, 100);
    EXPECT_TRUE(table->isLeftMenuOpen());
    frames.step(60);
    EXPECT_EQ(table->cellAtIndex(0)->getPositionX(), 150);
}

// The screens' delete and send buttons hold their cell: a row removed, or a
// table let go, with its menu out must still free its cells.
TEST_F(NSTableViewTouchTest, CellsWhoseMenuButtonsHoldThemAreFreed)
{
    // A table of its own, so that every cell is a counted one.
    table->removeFromParent();
    // Lives in the test body and its counter is written by dying cells, so the table has to be let
    // go before the test returns.
    ButtonMenuDelegate holding;
    table = NSListView::create();
    table->setPosition(Vec2(100, 100));
    table->setContentSize(Size(200, 120));
    table->delegate = &holding;
    scene->addChild(table);
    for (int i = 0; i < 3; ++i) {
        table->rowData.push_back(new Row(40));
    }
    table->reloadData();
    frames.step();
    // Taken before the removal, because the cell of the removed row has to be among those freed at
    // the end.
    const int cells = static_cast<int>(table->getUsedCellCount());
    ASSERT_EQ(cells, 3);
    swipeLeftSide(kRow0, 120);
    ASSERT_TRUE(table->isLeftMenuOpen());
    table->removeRow(0);
    frames.step(60);
    // Row 0 is now the former second row, which moved up to the same place on screen.
    swipeLeftSide(kRow0, 120);
    ASSERT_TRUE(table->isLeftMenuOpen()) << "a second menu stays out while the table goes";
    table->removeFromParent();
    // Nothing may use the table from here on, and the fixture's destructor checks for null before
    // it touches the delegate.
    table = nullptr;
    frames.step(2);
    EXPECT_EQ(holding.freed, cells) << "every cell the table made is freed";
}

TEST_F(NSTableViewTouchTest, ControlClickOnTheOnlySelectedRowKeepsIt)
{
    table->multiSelect = true;
    // The table has to listen to the keyboard to know that Control is held.
    table->setKeyboardEnabled(true);
    input.tap(Vec2(200, kRow0));
    input.keyDown(HeadlessInput::kSdlLeftCtrl);
    EXPECT_TRUE(table->isControlDown());
    // The second tap would normally take the row out of the selection. As the last one left it
    // stays, and keeps its highlight.
    input.tap(Vec2(200, kRow0));
    input.keyUp(HeadlessInput::kSdlLeftCtrl);
    ASSERT_EQ(table->getSelection().size(), 1u);
    EXPECT_EQ(table->getSelection()[0], table->rowData[0]);
    EXPECT_NE(table->cellAtIndex(0)->getChildByTag(NSTableViewDelegate::kHighlightTag), nullptr);
}

TEST_F(NSTableViewTouchTest, ControlClickOnOneOfTwoDeselectsItAndReportsAtMostOnce)
{
    table->multiSelect = true;
    table->setKeyboardEnabled(true);
    input.tap(Vec2(200, kRow0));
    input.keyDown(HeadlessInput::kSdlLeftCtrl);
    input.tap(Vec2(200, kRow1));
    ASSERT_EQ(table->getSelection().size(), 2u);
    // Cleared so that the count further down covers the Control click alone and not the two taps
    // that built the selection.
    delegate.log.clear();

    input.touchDown(Vec2(200, kRow1));
    // The small move between press and release must not undo or repeat the deselection the click
    // makes.
    input.touchMove(Vec2(200, kRow1 + 1));
    input.touchUp(Vec2(200, kRow1 + 1));
    ASSERT_EQ(table->getSelection().size(), 1u);
    EXPECT_EQ(table->getSelection()[0], table->rowData[0]);
    EXPECT_EQ(table->cellAtIndex(1)->getChildByTag(NSTableViewDelegate::kHighlightTag), nullptr);
    // Leaves open whether a deselecting click is reported at all, and rules out a second report
    // for the same touch.
    EXPECT_LE(touchedCount(), 1);
    EXPECT_FALSE(table->isPressed());

    // Without Control a tap selects only the row tapped.
    input.keyUp(HeadlessInput::kSdlLeftCtrl);
    input.tap(Vec2(200, kRow2));
    ASSERT_EQ(table->getSelection().size(), 1u);
    EXPECT_EQ(table->getSelection()[0], table->rowData[2]);
    EXPECT_EQ(table->cellAtIndex(0)->getChildByTag(NSTableViewDelegate::kHighlightTag), nullptr);
}

TEST_F(NSTableViewTouchTest, TouchBelowTheRowsForgetsTheSelectionUnlessKept)
{
    // The list now reaches from y 100 to 300 and the rows take 180 to 300. A tap at 280 hits row
    // 0, one at 110 the empty space below.
    table->setContentSize(Size(200, 200)); // rows 0-2 at the top, nothing below 120 from the top
    input.tap(Vec2(200, 280));
    ASSERT_NE(table->getSelectedCell(), nullptr);
    table->keepSelection = true;
    input.tap(Vec2(200, 110));
    EXPECT_NE(table->getSelectedCell(), nullptr);
    table->keepSelection = false;
    input.tap(Vec2(200, 110));
    EXPECT_EQ(table->getSelectedCell(), nullptr);
}

TEST_F(NSTableViewTouchTest, CancelUnhighlightsAndReportsNothing)
{
    // The highlight appears on the press itself, before it is known whether a tap will come of it,
    // so a cancel has to take it away again.
    input.touchDown(Vec2(200, kRow1));
    EXPECT_NE(table->cellAtIndex(1)->getChildByTag(NSTableViewDelegate::kHighlightTag), nullptr);
    input.touchCancel(Vec2(200, kRow1));
    EXPECT_EQ(table->cellAtIndex(1)->getChildByTag(NSTableViewDelegate::kHighlightTag), nullptr);
    EXPECT_EQ(touchedCount(), 0);
}

TEST_F(NSTableViewTouchTest, ARowRemovedUnderTheFingerIsNotReported)
{
    // The row goes away (a background refresh) while the finger is on it.
    input.touchDown(Vec2(200, kRow1));
    // The finger is still down on a cell whose row no longer exists. The release must not report
    // that row, nor the one that may have taken its place.
    table->removeRow(1);
    input.touchUp(Vec2(200, kRow1));
    EXPECT_EQ(touchedCount(), 0);

    // Nor does a swipe open a menu on the cell that lost its row.
    delegate.menus = true;
    input.touchDown(Vec2(150, kRow0));
    // Removed between the press and the first move, so the drag begins on a cell that belongs to
    // no row. Menus are allowed, so the delegate is not what stops it.
    table->removeRow(0);
    input.touchMove(Vec2(152, kRow0));
    input.touchMove(Vec2(260, kRow0));
    input.touchUp(Vec2(260, kRow0));
    EXPECT_FALSE(table->isLeftMenuOpen());
    EXPECT_EQ(touchedCount(), 0);
}

// Double touches: two reported touches on one row, the second begun within
// the gesture rules' double-tap time of the first.
class DoubleTouchDelegate : public RecordingDelegate
{
public:
    // Kept out of the base delegate, whose exact log comparisons would otherwise see an extra
    // entry after two quick taps.
    void tableCellDoubleTouched(NSTableView*, NSTableViewCell* cell, const Vec2&) override
    {
        log.push_back("double " + std::to_string(cell->getIndex()));
    }
};

TEST_F(NSTableViewTouchTest, TwoQuickTouchesOnOneRowAreADoubleTouch)
{
    DoubleTouchDelegate doubles;
    table->delegate = &doubles;
    struct Step
    {
        // The wait of 1 before each case's first touch parts it from the last touch of the case
        // before, which could otherwise count as the first of a pair.
        float waitSeconds; // before the touch
        float y;
        bool moved;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        Log log;
    } cases[] = {
        {"two quick touches", {{1, kRow1, false}, {0.1f, kRow1, false}}, {"touched 1", "touched 1", "double 1"}},
        {"at the limit", {{1, kRow1, false}, {0.18f, kRow1, false}}, {"touched 1", "touched 1", "double 1"}},
        {"too slow", {{1, kRow1, false}, {0.2f, kRow1, false}}, {"touched 1", "touched 1"}},
        {"on two rows", {{1, kRow1, false}, {0.1f, kRow0, false}}, {"touched 1", "touched 0"}},
        {"a third starts a new pair",
         {{1, kRow1, false}, {0.05f, kRow1, false}, {0.05f, kRow1, false}},
         {"touched 1", "touched 1", "double 1", "touched 1"}},
        {"the second moved", {{1, kRow1, false}, {0.1f, kRow1, true}}, {"touched 1"}},
    };
    // Time passes through Clock::advance and not by waiting. By these cases 0.18 still makes a
    // pair and 0.2 no longer does. A finished pair is used up, so a third quick touch is a plain
    // one, and a second touch that moved 6 is not reported and so completes nothing.
    for (const Case& c : cases) {
        doubles.log.clear();
        for (const Step& step : c.steps) {
            Clock::advance(step.waitSeconds);
            input.touchDown(Vec2(200, step.y));
            if (step.moved) {
                input.touchMove(Vec2(200, step.y + 6));
            }
            input.touchUp(Vec2(200, step.y + (step.moved ? 6 : 0)));
        }
        EXPECT_EQ(doubles.log, c.log) << c.name;
    }
    // The local delegate dies when the test returns, before the fixture's destructor runs, so the
    // table is given back the fixture's own.
    table->delegate = &delegate;
}

} // namespace
