/*
 * Checks a list view that keeps one object per row and gets its cells from a delegate. The
 * fixture's list is 100 high and its rows are 50, so two rows are in sight at a time. The delegate
 * makes a cell when the table has none for a row and logs the index of each cell that is recycled.
 * The tests insert and remove objects, then read the rows, the cell counts and that log.
 */
#include "NSListView.h"
#include "NSTableViewCell.h"
#include "NSTableViewDelegate.h"

#include "2d/Scene.h"
#include "base/Director.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::NSListView;
using NSUI::NSTableView;
using NSUI::NSTableViewCell;
using NSUI::NSTableViewDelegate;
using testing_support::HeadlessDirector;

namespace {

// The caller owns one reference and must release it, so the object outlives the autorelease pool
// whether or not a list holds it.
Ref* retainedNode()
{
    Node* node = Node::create();
    node->retain();
    return node;
}

// Rows of 50; counts the cells it builds and logs the recycling.
class CountingDelegate : public NSTableViewDelegate
{
public:
    Size tableCellSizeForIndex(NSTableView*, int, Ref*) override { return Size(100, 50); }
    NSTableViewCell* tableCellAtIndex(NSTableView* table, int index, const Size&) override
    {
        // A row that already has a cell gets the same one back; a new one is made only on null.
        NSTableViewCell* cell = table->cellAtIndex(index);
        if (cell == nullptr) {
            cell = NSTableViewCell::create();
            ++built;
        }
        return cell;
    }
    void tableCellWillRecycle(NSTableView*, NSTableViewCell* cell) override
    {
        recycled.push_back(static_cast<int>(cell->getIndex()));
    }

    int built = 0;
    std::vector<int> recycled;
};

class NSListViewTest : public ::testing::Test
{
public:
    NSListViewTest()
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        list = NSListView::create();
        list->setContentSize(Size(100, 100));
        list->delegate = &delegate;
        scene->addChild(list);
        a = retainedNode();
        b = retainedNode();
    }
    ~NSListViewTest() override
    {
        // The delegate is a member and is destroyed before the director, which may still hold the
        // list, so the pointer is cleared first. The list must be alive here: a test that removes
        // it must not step a frame afterwards unless it holds a reference.
        list->delegate = nullptr;
        a->release();
        b->release();
    }

    HeadlessDirector frames;
    CountingDelegate delegate;
    Scene* scene = nullptr;
    NSListView* list = nullptr;
    Ref* a = nullptr;
    Ref* b = nullptr;
};

TEST_F(NSListViewTest, StartsAsAnEmptyVerticalClippingTouchList)
{
    NSListView* fresh = NSListView::create();
    EXPECT_EQ(fresh->getDirection(), NSTableView::kDirectionVertical);
    EXPECT_TRUE(fresh->isClippingEnabled());
    EXPECT_TRUE(fresh->isTouchEnabled());
    EXPECT_FALSE(fresh->getInnerContainer()->isTouchEnabled());
    EXPECT_EQ(fresh->getRowCount(), 0);
    EXPECT_NE(fresh->getChildByName(NSTableView::kBackgroundName), nullptr);
}

TEST_F(NSListViewTest, RemoveItemTakesOnlyTheFirstRowHoldingTheObject)
{
    // An index of -1 appends, so the rows are a, b, a. Removing a leaves b, a.
    list->insertItem(-1, a);
    list->insertItem(-1, b);
    list->insertItem(-1, a);
    list->removeItem(a);
    ASSERT_EQ(list->getRowCount(), 2);
    EXPECT_EQ(list->rowData[0], b);
    EXPECT_EQ(list->rowData[1], a);
    Ref* absent = retainedNode();
    // Removing an object that no row holds must change nothing.
    list->removeItem(absent);
    absent->release();
    EXPECT_EQ(list->getRowCount(), 2);
}

TEST_F(NSListViewTest, ItemCellOfARowOutOfSightIsANewCellNotPlaced)
{
    for (int i = 0; i < 6; ++i) {
        list->insertItem(-1, i % 2 == 0 ? a : b);
    }
    // Rows 0 and 1 fill the height of 100, so row 4 below is well out of sight.
    ASSERT_EQ(list->getLastVisibleRow(), 1);
    const size_t used = list->getUsedCellCount();
    NSTableViewCell* cell = list->getItemCell(4);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->getParent(), nullptr);
    EXPECT_EQ(list->getUsedCellCount(), used);
    // For a row in sight the cell already in use comes back, not a new one.
    EXPECT_EQ(list->getItemCell(0), list->cellAtIndex(0));
    // With six rows the last valid index is 5, so 6 is just past the end.
    EXPECT_EQ(list->getItemCell(list->getRowCount()), nullptr);
    EXPECT_EQ(list->getItemCell(-1), nullptr);
}

TEST_F(NSListViewTest, DestroyingTheListCallsNoDelegate)
{
    NSListView* loose = NSListView::create();
    loose->retain();
    loose->setContentSize(Size(100, 100));
    loose->delegate = &delegate;
    loose->insertItem(-1, a);
    loose->insertItem(-1, b);
    // Two cells must be in use, or there would be nothing to recycle and the empty log would prove
    // nothing.
    ASSERT_EQ(loose->getUsedCellCount(), 2u);
    delegate.recycled.clear();
    // This gives up the test's own reference; the pool still holds one until the step.
    loose->release();
    frames.step(); // drains the pool: the list is destroyed
    EXPECT_TRUE(delegate.recycled.empty());
}

TEST_F(NSListViewTest, CleanupEmptiesTheListAndTheReuseQueue)
{
    list->insertItem(-1, a);
    list->insertItem(-1, b);
    list->removeFromParent(); // runs cleanup
    EXPECT_EQ(list->getRowCount(), 0);
    EXPECT_TRUE(list->rowData.empty());
    EXPECT_EQ(list->getFreeCellCount(), 0u);
    // The rows are recycled from the last to the first, and the free count of 0 shows that those
    // cells are not kept for reuse.
    EXPECT_EQ(delegate.recycled, std::vector<int>({1, 0}));
}

} // namespace
