/*
 * Makes the table view creatable and adds access to rows by data object or by index. Changes go
 * through the table's own row operations, and cells come from the visible ones first, then from
 * the delegate.
 */
#include "NSListView.h"

#include "NSTableViewDelegate.h"

#include <algorithm>

namespace NSUI {

NSListView::~NSListView()
{
    // The owner that was the delegate may be half destroyed by now.
    delegate = nullptr;
    // Runs after the delegate is cleared, so the teardown cannot call back into it.
    NSTableView::cleanup();
}

NSListView* NSListView::create()
{
    auto* list = new NSListView();
    if (!list->init()) {
        list->release();
        return nullptr;
    }
    list->autorelease();
    return list;
}

bool NSListView::init()
{
    if (!UIScrollViewBase::init()) {
        return false;
    }
    initWithViewSize(cocos2d::Size::ZERO);
    setDirection(kDirectionVertical);
    return true;
}

void NSListView::cleanup()
{
    NSTableView::cleanup();
}

void NSListView::removeItem(cocos2d::Ref* data)
{
    auto found = std::find(rowData.begin(), rowData.end(), data);
    if (found != rowData.end()) {
        removeRow(static_cast<int>(found - rowData.begin()));
    }
}

NSTableViewCell* NSListView::getItemCell(int index)
{
    // An empty list has _rowCount - 1 = -1, so index 0 is rejected too.
    if (index < 0 || index > _rowCount - 1) {
        return nullptr;
    }
    if (NSTableViewCell* cell = cellAtIndex(index)) {
        return cell;
    }
    if (delegate == nullptr) {
        return nullptr;
    }
    return delegate->tableCellAtIndex(this, index, cellSizeForRow(index));
}

} // namespace NSUI
