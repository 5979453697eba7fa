/*
 * Shows a long list of rows with few cells: a scroll pass turns the inner container's position
 * into a first and last row, recycles cells that fell outside that range and asks the delegate for
 * the missing ones. _rowPositions holds the running sums of row lengths that hit tests, placing
 * and container size are worked out from. Inserting, removing or resizing a row patches those
 * sums, re-indexes the cells in sight, resizes the container and then moves it so the view does
 * not jump. _usedCells must be sorted by index and agree with _visibleIndices before these steps.
 * Touch handlers share _selectedCell, _selection and _touchActive to drive highlights, taps and
 * swipe menus.
 */
#include "NSTableView.h"

#include "NSTableViewCell.h"
#include "NSTableViewDelegate.h"
#include "GestureRules.h"
#include "NodeVisibility.h"

#include "2d/LayerColor.h"
#include "base/Clock.h"
#include "base/Touch.h"
#include "math/BoundingBox.h"

#include <algorithm>
#include <cmath>

namespace NSUI {

namespace {

// These decide which row owns a shared edge. With row 1 starting at 40, a vertical distance of 40
// is below 40.0001 and falls to row 0, while a horizontal distance of 40 is above 39.9999 and
// moves on to row 1.
constexpr float kVerticalUpperEpsilon = 0.0001f;
constexpr float kHorizontalLowerEpsilon = -0.0001f;
constexpr float kBackgroundScale = 1.2f;
constexpr int kBackgroundZOrder = -100;

bool byIndex(const NSTableViewCell* a, const NSTableViewCell* b)
{
    return a->getIndex() < b->getIndex();
}

} // namespace

// Releases the table's own holds on cells, row objects and selection. A selected row object is
// retained twice, once by rowData and once by _selection, so both lists must be released.
// _selectedCell carries no hold and gets no release.
NSTableView::~NSTableView()
{
    // A menu's buttons may hold their cell (the screens give them the cell as
    // user object): the menu goes first, or the two keep each other alive.
    for (NSTableViewCell* cell : _usedCells) {
        removeMenus(cell);
        cell->release();
    }
    for (NSTableViewCell* cell : _freeCells) {
        removeMenus(cell);
        cell->release();
    }
    for (cocos2d::Ref* data : rowData) {
        CC_SAFE_RELEASE(data);
    }
    releaseSelection();
}

bool NSTableView::initWithViewSize(const cocos2d::Size& size)
{
    // The base setter is called directly, so the override's row layout and repositioning do not
    // run during setup.
    UIScrollViewBase::setContentSize(size);
    _visibleIndices.clear();
    setDirection(kDirectionVertical);
    auto* background = cocos2d::LayerColor::create(cocos2d::Color4B(0, 0, 0, 0));
    background->setAnchorPoint(cocos2d::Vec2::ZERO);
    background->setIgnoreAnchorPointForPosition(false);
    background->setContentSize(size);
    background->setScale(kBackgroundScale);
    background->setPosition(cocos2d::Vec2::ZERO);
    _innerContainer->addChild(background, kBackgroundZOrder, kBackgroundName);
    return true;
}

// ---- Geometry --------------------------------------------------------------------

cocos2d::Size NSTableView::cellSizeForRow(int index) const
{
    // Needs 0 <= index < _rowCount, because it reads the entry after index; _rowPositions has one
    // more entry than there are rows. The other dimension comes from the view, whatever the
    // delegate returned for it.
    const float length = _rowPositions[index + 1] - _rowPositions[index];
    const cocos2d::Size view = getContentSize();
    return isHorizontal() ? cocos2d::Size(length, view.height) : cocos2d::Size(view.width, length);
}

cocos2d::Vec2 NSTableView::rowStart(int index) const
{
    const float height = _innerContainer->getContentSize().height;
    if (isHorizontal()) {
        return cocos2d::Vec2(_rowPositions[index], height - (_rowPositions[index + 1] - _rowPositions[index]));
    }
    // The result is the cell's lower left corner, as cells are anchored at zero. With a container
    // height of 300 and positions 0, 40, 100, row 1 starts at y = 200 and reaches up to 260.
    return cocos2d::Vec2(0.0f, height - _rowPositions[index + 1]);
}

// Rebuilds the sums from the delegate's sizes: lengths 40 and 60 give 0, 40, 100. Without a
// delegate all entries stay 0. Needs _rowCount to match rowData, as it reads rowData[i] for each
// row.
void NSTableView::computeRowPositions()
{
    _rowPositions.assign(static_cast<size_t>(_rowCount) + 1, 0.0f);
    float running = 0.0f;
    for (int i = 0; i < _rowCount; ++i) {
        _rowPositions[i] = running;
        if (delegate == nullptr) {
            continue;
        }
        const cocos2d::Size size = delegate->tableCellSizeForIndex(this, i, rowData[i]);
        if (NSTableViewCell* cell = cellAtIndex(i)) {
            cell->setSize(size);
        }
        running += rowLength(size);
    }
    _rowPositions[_rowCount] = running;
}

void NSTableView::updateContentSize()
{
    const float total = _rowPositions.empty() ? 0.0f : _rowPositions.back();
    const cocos2d::Size view = getContentSize();
    // The container is never smaller than the view, so a short vertical list hangs from the top:
    // 100 units of rows in a 300 view give a height of 300, and row 0 ends at y = 300.
    const cocos2d::Size content = isHorizontal() ? cocos2d::Size(std::max(total, view.width), view.height)
                                                 : cocos2d::Size(view.width, std::max(total, view.height));
    _innerContainer->setContentSize(content);
    // The scroll position is set to the start only when the direction differs from the last one
    // laid out, so inserts and removals can keep their place. For a vertical view of 300 and
    // content of 1000 at scale 1, y is -700, which puts the content's top at the view's top.
    if (_lastDirection != _direction) {
        setInnerContainerPosition(isHorizontal()
                                      ? cocos2d::Vec2::ZERO
                                      : cocos2d::Vec2(0.0f, view.height - content.height * _innerContainer->getScaleY()));
        _lastDirection = _direction;
    }
}

int NSTableView::indexFromOffset(const cocos2d::Vec2& offset) const
{
    const bool horizontal = isHorizontal();
    // Vertical rows are measured from the top while y grows upwards, so y is flipped first. With
    // positions 0, 40, 100, 150 and height 150, y = 110 gives distance 40: row 1 is tried first
    // and rejected by the epsilon, then row 0 matches.
    const float distance = horizontal ? offset.x : _innerContainer->getContentSize().height - offset.y;
    const float lowerEpsilon = horizontal ? 0.0f : kVerticalUpperEpsilon;
    const float upperEpsilon = horizontal ? kHorizontalLowerEpsilon : 0.0f;
    int low = 0;
    int high = _rowCount - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        if (distance < _rowPositions[mid] + lowerEpsilon) {
            high = mid - 1;
        } else if (distance > _rowPositions[mid + 1] + upperEpsilon) {
            low = mid + 1;
        } else {
            return mid;
        }
    }
    // A point before the first row counts as row 0, and one past the last row gives kInvalidRow.
    // An empty table also yields 0, so the result alone does not prove that the row exists.
    return low <= 0 ? 0 : kInvalidRow;
}

// ---- Cells -----------------------------------------------------------------------

NSTableViewCell* NSTableView::cellAtIndex(int index) const
{
    // The set spares a walk over the cells for rows out of sight. Code that changes a used cell's
    // index must update _visibleIndices too, or the cell can no longer be found here.
    if (_visibleIndices.count(index) == 0) {
        return nullptr;
    }
    for (NSTableViewCell* cell : _usedCells) {
        if (cell->getIndex() == index) {
            return cell;
        }
    }
    return nullptr;
}

NSTableViewCell* NSTableView::dequeueCell()
{
    if (_freeCells.empty()) {
        return nullptr;
    }
    NSTableViewCell* cell = _freeCells.front();
    _freeCells.erase(_freeCells.begin());
    // The free list's hold passes to the autorelease pool. The cell lives on only if someone
    // retains it before the pool drains, as updateCellAtIndex does with the cell the delegate
    // returns.
    cell->autorelease();
    return cell;
}

void NSTableView::sortUsedCells()
{
    // The scroll pass takes cells off the two ends and placeOfRow compares against the ends, so
    // both rely on this ascending order.
    std::sort(_usedCells.begin(), _usedCells.end(), byIndex);
    _usedCellsDirty = false;
}

void NSTableView::placeCell(NSTableViewCell* cell) const
{
    cell->setPosition(rowStart(static_cast<int>(cell->getIndex())));
}

void NSTableView::placeVisibleCells() const
{
    for (NSTableViewCell* cell : _usedCells) {
        placeCell(cell);
    }
}

void NSTableView::removeMenus(NSTableViewCell* cell)
{
    NSTableViewSwipeMenu::removeChildNamed(cell, kLegacyMenuName);
    NSTableViewSwipeMenu::removeMenus(cell);
}

void NSTableView::updateCellAtIndex(int index)
{
    // Rows outside the visible range are refused, so the caller must set _firstVisibleRow and
    // _lastVisibleRow before asking for cells.
    if (delegate == nullptr || index < _firstVisibleRow || index > _lastVisibleRow || index < 0 ||
        index >= _rowCount) {
        return;
    }
    const cocos2d::Size size = cellSizeForRow(index);
    if (NSTableViewCell* cell = cellAtIndex(index)) {
        // The row already has a cell, so the call serves only to refresh its contents; the
        // returned pointer is ignored and the known cell is resized and placed.
        delegate->tableCellAtIndex(this, index, size);
        cell->setSize(size);
        placeCell(cell);
        return;
    }
    NSTableViewCell* cell = delegate->tableCellAtIndex(this, index, size);
    // A null cell leaves the row blank. Its index is not entered in _visibleIndices, so the next
    // scroll pass asks for it again.
    if (cell == nullptr) {
        return;
    }
    cell->setSize(size);
    cell->setAnchorPoint(cocos2d::Vec2::ZERO);
    cell->setIndex(index);
    placeCell(cell);
    if (cell->getParent() != _innerContainer) {
        _innerContainer->addChild(cell);
    }
    // This hold belongs to _usedCells and is given back in recycleCell. It comes on top of the one
    // the container has on its child.
    cell->retain();
    _usedCells.push_back(cell);
    _visibleIndices.insert(index);
    _usedCellsDirty = true;
}

void NSTableView::recycleCell(NSTableViewCell* cell)
{
    // The delegate hears first, while the cell still has its index, its parent and its menu.
    if (delegate != nullptr) {
        delegate->tableCellWillRecycle(this, cell);
    }
    // Stopping the actions also stops a closing slide before it takes the
    // menu away; a menu left on a free cell would hold it through its
    // buttons' user objects, and would ride into the cell's next row.
    cell->stopAllActions();
    removeMenus(cell);
    // The free list takes its hold before the used list drops its own, so the count cannot reach
    // zero in between.
    cell->retain();
    _freeCells.push_back(cell);
    auto used = std::find(_usedCells.begin(), _usedCells.end(), cell);
    if (used != _usedCells.end()) {
        _usedCells.erase(used);
        cell->release();
    }
    _usedCellsDirty = true;
    if (_swipeMenu.getCell() == cell) {
        _swipeMenu.forget();
    }
    // The old index must leave the set before the cell's index is overwritten, or the row would
    // look as if it still had a cell. _selectedCell may still point to this cell, which is why the
    // touch handlers test the index.
    _visibleIndices.erase(static_cast<int>(cell->getIndex()));
    cell->setIndex(NSTableViewCell::kInvalidIndex);
    if (cell->getParent() == _innerContainer) {
        // Removal without cleanup keeps the cell ready for use in another row; cleanup of waiting
        // cells is done in the table's own cleanup.
        cell->removeFromParentAndCleanup(false);
    }
}

NSTableView::RowPlace NSTableView::placeOfRow(int index) const
{
    if (_usedCells.empty()) {
        return RowPlace::After;
    }
    // Compares with the two ends only, so _usedCells must be sorted by the caller first.
    if (index > _usedCells.back()->getIndex()) {
        return RowPlace::After;
    }
    return index < _usedCells.front()->getIndex() ? RowPlace::Before : RowPlace::At;
}

void NSTableView::shiftCellsFrom(int index, int delta)
{
    // Old indices are erased in a first pass, before new ones go in. In a single pass with cells 3
    // and 4 and delta 1, cell 3 would insert 4, then cell 4 would erase that same 4, and row 4
    // would seem to have no cell.
    std::vector<NSTableViewCell*> moved;
    for (NSTableViewCell* cell : _usedCells) {
        if (cell->getIndex() >= index) {
            _visibleIndices.erase(static_cast<int>(cell->getIndex()));
            moved.push_back(cell);
        }
    }
    for (NSTableViewCell* cell : moved) {
        cell->setIndex(cell->getIndex() + delta);
        _visibleIndices.insert(static_cast<int>(cell->getIndex()));
        placeCell(cell);
    }
}

void NSTableView::shiftContainer(float dx, float dy)
{
    cocos2d::Vec2 position = _innerContainer->getPosition() + cocos2d::Vec2(dx, dy);
    // A horizontal table whose rows all fit must not be pushed left: with view and content both
    // 300 wide, a shift of -50 from 0 is held at 0.
    if (isHorizontal() && getContentSize().width >= _innerContainer->getContentSize().width && position.x < 0.0f) {
        position.x = 0.0f;
    }
    setInnerContainerPosition(position);
}

// ---- Scrolling -------------------------------------------------------------------

void NSTableView::scrollViewDidScroll()
{
    UIScrollViewBase::scrollViewDidScroll();
    if (_rowCount == 0) {
        return;
    }
    // Must come before the recycling loops, which look only at the front and back cells.
    if (_usedCellsDirty) {
        sortUsedCells();
    }
    if (delegate != nullptr) {
        delegate->tableViewDidScroll(this);
    }
    // The negated container position is the view's lower left corner in container space; the
    // background moves there to stay behind the view while the rows scroll.
    cocos2d::Vec2 offset = -_innerContainer->getPosition();
    if (cocos2d::Node* background = _innerContainer->getChildByName(kBackgroundName)) {
        background->setPosition(offset);
    }
    const cocos2d::Size view = getContentSize();
    // The upper left corner finds the first row and the lower right corner the last, which suits
    // both directions. At scale 1 with content 1000, view 300, y = -700 and rows of 40, the top
    // gives distance 0 and row 0, the bottom distance 300 and row 7.
    offset.y += view.height / _innerContainer->getScaleY();
    int start = indexFromOffset(offset);
    // A corner past the end of the rows counts as the last row, which happens when the content is
    // shorter than the view.
    if (start == kInvalidRow) {
        start = _rowCount - 1;
    }
    offset.y -= view.height / _innerContainer->getScaleY();
    offset.x += view.width / _innerContainer->getScaleX();
    int end = indexFromOffset(offset);
    if (end == kInvalidRow) {
        end = _rowCount - 1;
    }

    while (!_usedCells.empty() && _usedCells.front()->getIndex() < start) {
        // The index is read before recycling, because recycleCell wipes it and the delegate still
        // needs to know which row was hidden.
        const int index = static_cast<int>(_usedCells.front()->getIndex());
        recycleCell(_usedCells.front());
        if (delegate != nullptr) {
            delegate->tableCellHidden(index);
        }
    }
    while (!_usedCells.empty() && _usedCells.back()->getIndex() <= _rowCount - 1 &&
           _usedCells.back()->getIndex() > end) {
        const int index = static_cast<int>(_usedCells.back()->getIndex());
        recycleCell(_usedCells.back());
        if (delegate != nullptr) {
            delegate->tableCellHidden(index);
        }
    }
    // Set before the loop below, since updateCellAtIndex rejects rows outside this range.
    _firstVisibleRow = start;
    _lastVisibleRow = end;
    for (int row = start; row <= end; ++row) {
        // Rows that already have a cell are passed over, so scrolling does not refresh their
        // contents.
        if (_visibleIndices.count(row) != 0) {
            continue;
        }
        updateCellAtIndex(row);
        // A cell recycled while its menu was out (a reload, a scroll) must not
        // bring the menu into its next row.
        if (NSTableViewCell* cell = cellAtIndex(row)) {
            removeMenus(cell);
        }
    }
    // Reported on every pass that gets this far, even if the range is the same as before.
    if (delegate != nullptr) {
        delegate->tableVisibleRangeChanged(start, end);
    }
}

void NSTableView::setContentSize(const cocos2d::Size& size)
{
    if (size.equals(getContentSize())) {
        return;
    }
    UIScrollViewBase::setContentSize(size);
    // Only the container is recomputed. The row lengths in _rowPositions are kept, so a delegate
    // whose row sizes depend on the view size needs a reloadData.
    updateContentSize();
    // The cells in sight were placed against the old container's height.
    placeVisibleCells();
    // A new size sends the table back to its start instead of keeping the scroll position. The
    // container is moved directly, and the pass at the end then fills the view.
    if (isHorizontal()) {
        _innerContainer->setPosition(cocos2d::Vec2::ZERO);
    } else {
        _innerContainer->setPosition(cocos2d::Vec2(
            0.0f, size.height - _innerContainer->getContentSize().height * _innerContainer->getScaleY()));
    }
    if (cocos2d::Node* background = _innerContainer->getChildByName(kBackgroundName)) {
        background->setContentSize(size);
    }
    if (_rowCount > 0) {
        scrollViewDidScroll();
    }
}

// ---- Rows ------------------------------------------------------------------------

void NSTableView::reloadData()
{
    // Cells go to the free list, so the pass below can reuse them. The delegate gets
    // tableCellWillRecycle for them here, but not tableCellHidden.
    while (!_usedCells.empty()) {
        recycleCell(_usedCells.back());
    }
    _visibleIndices.clear();
    releaseSelection();
    _swipeMenu.forget();
    _lastDirection = 0;
    // Here the count catches up with rowData, which owners may have filled directly. The other row
    // methods use both as indices and need them to agree.
    _rowCount = static_cast<int>(rowData.size());
    _firstVisibleRow = 0;
    _lastVisibleRow = 0;
    computeRowPositions();
    updateContentSize();
    if (_rowCount > 0) {
        scrollViewDidScroll();
    }
}

void NSTableView::removeAllRows()
{
    for (cocos2d::Ref* data : rowData) {
        CC_SAFE_RELEASE(data);
    }
    // The row objects are gone before reloadData recycles the cells, so a delegate must not look
    // up rowData from tableCellWillRecycle.
    rowData.clear();
    _selectedCell = nullptr;
    reloadData();
}

void NSTableView::insertRow(int index, cocos2d::Ref* data)
{
    if (index < 0 || index > _rowCount) {
        index = _rowCount;
    }
    rowData.insert(rowData.begin() + index, data);
    CC_SAFE_RETAIN(data);
    // The delegate is asked when the object is already in rowData but _rowCount is still the old
    // count.
    const cocos2d::Size size =
        delegate != nullptr ? delegate->tableCellSizeForIndex(this, index, data) : cocos2d::Size::ZERO;
    const float d = rowLength(size);

    ++_rowCount;
    _rowPositions.resize(static_cast<size_t>(_rowCount) + 1, 0.0f);
    // Runs downwards so that each step reads an old value. Inserting a length of 20 at index 1
    // into 0, 40, 100, 150 gives 0, 40, 60, 120, 170.
    for (int j = _rowCount; j >= index + 2; --j) {
        _rowPositions[j] = _rowPositions[j - 1] + d;
    }
    _rowPositions[index + 1] = _rowPositions[index] + d;

    sortUsedCells();
    const RowPlace place = placeOfRow(index);
    if (place != RowPlace::After) {
        shiftCellsFrom(index, 1);
    }
    // In a vertical container taller than the view, growth by d raises the y of rows above the new
    // one by d, so the container moves down by d to hold them still. Rows below the new one keep
    // their y, so an insert before the cells in sight needs no shift. Horizontally it is the
    // reverse: only an insert before them moves their x.
    updateContentSize();
    // Keep what the user sees: the rows in sight stay where they are, except
    // that a row inserted among them pushes the rows below (or right) aside.
    const float shift = place == RowPlace::Before ? (isHorizontal() ? d : 0.0f) : (isHorizontal() ? 0.0f : d);
    if (isHorizontal()) {
        shiftContainer(-shift, 0.0f);
    } else {
        shiftContainer(0.0f, -shift);
    }
    placeVisibleCells();
}

void NSTableView::appendRows(const std::vector<cocos2d::Ref*>& data)
{
    if (data.empty()) {
        return;
    }
    float added = 0.0f;
    for (cocos2d::Ref* row : data) {
        rowData.push_back(row);
        CC_SAFE_RETAIN(row);
        const cocos2d::Size size =
            delegate != nullptr ? delegate->tableCellSizeForIndex(this, _rowCount, row) : cocos2d::Size::ZERO;
        const float d = rowLength(size);
        // _rowPositions needs one entry more than the new count, hence the old count plus 2.
        _rowPositions.resize(static_cast<size_t>(_rowCount) + 2, 0.0f);
        _rowPositions[_rowCount + 1] = _rowPositions[_rowCount] + d;
        ++_rowCount;
        added += d;
    }
    sortUsedCells();
    updateContentSize();
    // As insertRow after the rows in sight: they stay where they are.
    if (isHorizontal()) {
        shiftContainer(0.0f, 0.0f);
    } else {
        // Appended rows raise the y of all earlier rows in a container taller than the view: when
        // 120 is added and the height goes from 1000 to 1120, cells rise by 120 and the container
        // drops by 120.
        shiftContainer(0.0f, -added);
    }
    placeVisibleCells();
}

void NSTableView::removeRow(int index)
{
    if (index < 0 || index >= _rowCount) {
        return;
    }
    if (cocos2d::Ref* data = rowData[index]) {
        // The selection's hold goes first and the row's own hold second; a removed row must not
        // stay selected.
        removeFromSelection(data);
        data->release();
    }
    rowData.erase(rowData.begin() + index);

    const float r = _rowPositions[index + 1] - _rowPositions[index];
    // Runs upwards, adding each following row's old length to the new sum. Removing index 1 from
    // 0, 40, 100, 150 sets entry 2 to 40 + 50, and the resize leaves 0, 40, 90.
    for (int j = index + 1; j <= _rowCount - 1; ++j) {
        _rowPositions[j] = _rowPositions[j - 1] + (_rowPositions[j + 1] - _rowPositions[j]);
    }
    --_rowCount;
    _rowPositions.resize(static_cast<size_t>(_rowCount) + 1);

    sortUsedCells();
    const RowPlace place = placeOfRow(index);
    // The cells still have their old indices here while rowData has already closed the gap, so
    // during this recycling the cell's index refers to the row that followed, if there is one.
    if (place == RowPlace::At) {
        if (NSTableViewCell* cell = cellAtIndex(index)) {
            recycleCell(cell);
            if (delegate != nullptr) {
                delegate->tableCellHidden(index);
            }
        }
        shiftCellsFrom(index + 1, -1);
    } else if (place == RowPlace::Before) {
        shiftCellsFrom(0, -1);
    }
    updateContentSize();
    // With a row removed among the cells in sight, the container stays and the rows above come
    // down to close the gap. Vertical cells are placed again because their y depends on the
    // container height, which changed after shiftCellsFrom placed them; horizontal x positions do
    // not depend on it.
    if (isHorizontal()) {
        shiftContainer(place == RowPlace::Before ? r : 0.0f, 0.0f);
    } else {
        shiftContainer(0.0f, place == RowPlace::After ? r : 0.0f);
        placeVisibleCells();
    }
}

void NSTableView::refreshRowSize(int index)
{
    // A row out of sight is skipped, and its stored length stays as it was.
    if (index < _firstVisibleRow || index > _lastVisibleRow || index < 0 || index >= _rowCount ||
        delegate == nullptr) {
        return;
    }
    const cocos2d::Size size = delegate->tableCellSizeForIndex(this, index, rowData[index]);
    NSTableViewCell* cell = cellAtIndex(index);
    if (cell != nullptr) {
        cell->setSize(size);
    }
    // The difference may be negative. A row going from 40 to 70 gives d = 30, which is added to
    // every position after the row's start.
    const float d = rowLength(size) - (_rowPositions[index + 1] - _rowPositions[index]);
    for (int j = _rowCount; j >= index + 1; --j) {
        _rowPositions[j] += d;
    }
    if (cell != nullptr) {
        // The cell is sized a second time from the updated positions, now filling the view's other
        // dimension, and the delegate refreshes its contents for that size.
        const cocos2d::Size cellSize = cellSizeForRow(index);
        delegate->tableCellAtIndex(this, index, cellSize);
        cell->setSize(cellSize);
    }
    updateContentSize();
    if (!isHorizontal()) {
        // The rows above keep their place on screen.
        shiftContainer(0.0f, -d);
    }
    placeVisibleCells();
}

void NSTableView::refreshRowForData(cocos2d::Ref* data)
{
    // If the same object stands in several rows, only the first is refreshed; an object that is in
    // no row is ignored.
    auto found = std::find(rowData.begin(), rowData.end(), data);
    if (found != rowData.end()) {
        refreshRowSize(static_cast<int>(found - rowData.begin()));
    }
}

void NSTableView::onExit()
{
    UIScrollViewBase::onExit();
    _lastTouchedRow = kInvalidRow;
}

void NSTableView::cleanup()
{
    UIScrollViewBase::cleanup();
    // This recycles the cells in sight and so still calls the delegate, which must be alive or set
    // to null by then. The table is empty afterwards.
    removeAllRows();
    for (NSTableViewCell* cell : _freeCells) {
        cell->stopAllActions();
        removeMenus(cell);
        // Free cells are no longer children of the container, so the table has to clean them up
        // itself.
        cell->cleanup();
        cell->release();
    }
    _freeCells.clear();
    _swipeMenu.forget();
}

// ---- Selection -------------------------------------------------------------------

void NSTableView::releaseSelection()
{
    for (cocos2d::Ref* data : _selection) {
        CC_SAFE_RELEASE(data);
    }
    _selection.clear();
}

void NSTableView::removeFromSelection(cocos2d::Ref* data)
{
    auto found = std::find(_selection.begin(), _selection.end(), data);
    if (found != _selection.end()) {
        _selection.erase(found);
        data->release();
    }
}

void NSTableView::selectRow(int index)
{
    // A row out of sight has no cell, so _selectedCell becomes null and nothing is highlighted; in
    // multiSelect its data is still added to the selection.
    _selectedCell = cellAtIndex(index);
    if (_selectedCell != nullptr && delegate != nullptr) {
        delegate->tableCellHighlight(this, _selectedCell, cocos2d::Vec2::ZERO, _selectedCell->getSize());
    }
    if (multiSelect && index >= 0 && index < _rowCount) {
        cocos2d::Ref* data = rowData[index];
        if (std::find(_selection.begin(), _selection.end(), data) == _selection.end()) {
            CC_SAFE_RETAIN(data);
            _selection.push_back(data);
        }
    }
}

NSTableViewCell* NSTableView::getSelectedCell() const
{
    if (_selectedCell != nullptr) {
        return _selectedCell;
    }
    if (_selection.empty()) {
        return nullptr;
    }
    auto found = std::find(rowData.begin(), rowData.end(), _selection.front());
    // With no held cell, the first selected object stands in, but only while its row is in sight.
    return found == rowData.end() ? nullptr : cellAtIndex(static_cast<int>(found - rowData.begin()));
}

// ---- Touches and swipe menus ----------------------------------------------------------

void NSTableView::closeCellMenu(bool immediately)
{
    if (!isMenuOpen() || isHorizontal()) {
        return;
    }
    if (immediately) {
        _swipeMenu.closeNow();
        return;
    }
    _swipeMenu.slideClosed();
}

bool NSTableView::selectForTouchOnRow(int row, NSTableViewCell* cell)
{
    if (_selectedCell == nullptr || delegate == nullptr) {
        return true;
    }
    if (!multiSelect) {
        delegate->tableCellUnhighlight(this, _selectedCell, cocos2d::Vec2::ZERO, _selectedCell->getSize());
    } else if (cell != nullptr && !_controlDown) {
        // Selected rows out of sight have no cell to unhighlight and are simply dropped with the
        // rest.
        for (cocos2d::Ref* data : _selection) {
            auto found = std::find(rowData.begin(), rowData.end(), data);
            NSTableViewCell* selected =
                found == rowData.end() ? nullptr : cellAtIndex(static_cast<int>(found - rowData.begin()));
            if (selected != nullptr) {
                delegate->tableCellUnhighlight(this, selected, cocos2d::Vec2::ZERO, selected->getSize());
            }
        }
        releaseSelection();
    } else if (cell != nullptr && _selection.size() >= 2 &&
               std::find(_selection.begin(), _selection.end(), rowData[row]) != _selection.end()) {
        delegate->tableCellUnhighlight(this, cell, cocos2d::Vec2::ZERO, cell->getSize());
        removeFromSelection(rowData[row]);
        return false;
    }
    return true;
}

bool NSTableView::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event)
{
    if (!NodeVisibility::isShown(*this)) {
        return false;
    }
    // Cleared first, so that if the base refuses the touch, later events of it are ignored.
    _touchActive = false;
    const bool hit = UIScrollViewBase::onTouchBegan(touch, event);
    if (!hit) {
        return false;
    }
    _touchActive = true;
    _touchMoved = false;
    _touchBeganAt = cocos2d::Clock::now();
    const int row = indexFromOffset(_innerContainer->convertToNodeSpace(touch->getLocation()));
    if (row == kInvalidRow) {
        if (isMenuOpen() && !isHorizontal()) {
            _swipeMenu.slideClosed();
        }
        if (!keepSelection) {
            _selectedCell = nullptr;
        }
        return hit;
    }
    if (isMenuOpen() && !isHorizontal()) {
        _swipeMenu.slideClosed();
    }
    NSTableViewCell* cell = cellAtIndex(row);
    if (!selectForTouchOnRow(row, cell)) {
        // Ends the touch at once. onTouchEnded clears _touchActive, so the real end and any moves
        // then return early.
        onTouchEnded(touch, event);
        return hit;
    }
    _selectedCell = cell;
    if (cell != nullptr && delegate != nullptr) {
        delegate->tableCellHighlight(this, cell, cell->convertToNodeSpace(touch->getLocation()), cell->getSize());
        // Reading rowData[row] relies on the cell check above: an empty table reports row 0 but
        // has no cell for it.
        cocos2d::Ref* data = rowData[row];
        if (multiSelect && std::find(_selection.begin(), _selection.end(), data) == _selection.end()) {
            CC_SAFE_RETAIN(data);
            _selection.push_back(data);
        }
    }
    return hit;
}

void NSTableView::onTouchMoved(cocos2d::Touch* touch, cocos2d::Event* event)
{
    if (!_touchActive) {
        return;
    }
    UIScrollViewBase::onTouchMoved(touch, event);
    // A cell whose row went away under the finger (removed, reloaded) has no
    // row to open a menu on.
    if (_selectedCell == nullptr || _selectedCell->getIndex() < 0 || isHorizontal()) {
        return;
    }
    const cocos2d::Vec2 start = _innerContainer->convertToNodeSpace(touch->getStartLocation());
    const cocos2d::Vec2 point = _innerContainer->convertToNodeSpace(touch->getLocation());
    // Measured from the start of the touch, so 5 units still count as a tap and 6 do not. Once
    // set, the flag stays for the whole touch, even if the finger returns.
    if (std::fabs(touch->getLocation().y - touch->getStartLocation().y) > kTapMoveLimit) {
        _touchMoved = true;
    }
    const float width = getContentSize().width;
    // The side depends on where the touch started, not on where it is now. With a width of 320 and
    // a split of 0.25, starts below 80 open the left menu, those above 240 the right, and the
    // middle opens none.
    if (start.x < width * menuSideSplit) {
        _swipeMenu.track(true, _selectedCell, start, point);
    } else if (start.x > width * (1.0f - menuSideSplit)) {
        _swipeMenu.track(false, _selectedCell, start, point);
    }
}

void NSTableView::onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event)
{
    if (!_touchActive) {
        return;
    }
    // Cleared before the delegate is called, so a nested or repeated end does nothing.
    _touchActive = false;
    UIScrollViewBase::onTouchEnded(touch, event);
    if (!isVisible()) {
        return;
    }
    if (isMenuOpen() && !isHorizontal()) {
        _swipeMenu.release();
        return;
    }
    if (_selectedCell == nullptr || delegate == nullptr) {
        return;
    }
    const cocos2d::Rect box = cocos2d::boundingBoxOf(getNodeToWorldTransform(), getContentSize());
    if (!box.containsPoint(touch->getLocation())) {
        return;
    }
    NSTableViewCell* cell = _selectedCell;
    const cocos2d::Vec2 point = cell->convertToNodeSpace(touch->getLocation());
    if (!keepSelection && !multiSelect) {
        delegate->tableCellUnhighlight(this, cell, point, cell->getSize());
    }
    if (!_touchMoved && cell->getIndex() >= 0) {
        const int row = cell->getIndex();
        // The gap runs from begin to begin, in milliseconds: begins at 10.0 and 10.25 seconds give
        // 250.
        const auto sincePrevious = static_cast<int64_t>(std::llround((_touchBeganAt - _lastTouchedAt) * 1000.0));
        const bool second = row == _lastTouchedRow && GestureRules::isDoubleTap(sincePrevious);
        // Stored before the delegate is told, because its reaction may take the table off screen,
        // and onExit then resets _lastTouchedRow; storing it later would undo that. After a pair
        // the row is forgotten, so a third tap does not form another pair with the second.
        _lastTouchedRow = second ? kInvalidRow : row;
        _lastTouchedAt = _touchBeganAt;
        delegate->tableCellTouched(this, cell, point);
        // The first report may have changed the rows (a screen pushed, a row removed).
        if (second && delegate != nullptr && cell->getIndex() == row) {
            delegate->tableCellDoubleTouched(this, cell, point);
        }
    }
}

void NSTableView::onTouchCancelled(cocos2d::Touch* touch, cocos2d::Event* event)
{
    if (!_touchActive) {
        return;
    }
    // A cancelled touch is not reported and leaves _lastTouchedRow and _lastTouchedAt alone.
    _touchActive = false;
    UIScrollViewBase::onTouchCancelled(touch, event);
    if (_selectedCell != nullptr && delegate != nullptr && !keepSelection && !multiSelect) {
        delegate->tableCellUnhighlight(this, _selectedCell, cocos2d::Vec2::ZERO, _selectedCell->getSize());
    }
    if (isMenuOpen() && !isHorizontal()) {
        _swipeMenu.slideClosed();
    }
}

void NSTableView::onKeyPressed(cocos2d::EventKeyboard::KeyCode key, cocos2d::Event*)
{
    // The flag is read when a touch begins, so pressing Control in the middle of a touch has no
    // effect on that touch's selection.
    if (key == cocos2d::EventKeyboard::KeyCode::KEY_CTRL) {
        _controlDown = true;
    }
}

void NSTableView::onKeyReleased(cocos2d::EventKeyboard::KeyCode key, cocos2d::Event*)
{
    if (key == cocos2d::EventKeyboard::KeyCode::KEY_CTRL) {
        _controlDown = false;
    }
}

} // namespace NSUI
