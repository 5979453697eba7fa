// NSTableView: a scroll view of rows of varying size that makes cells only
// for the rows in sight and reuses those that leave it. Each row is one
// retained data object; the delegate gives each row's size and builds or
// refreshes its cell. Rows run top-down in a vertical table (row 0 at the top
// of the content) and left to right in a horizontal one. Owned by the screen
// that adds it; the delegate is not owned.
//
// Row geometry: rowPositions[i] is the start of row i measured from the start
// of the content (the top in a vertical table), the last entry the total. In
// the inner container's space a vertical row i spans y from
// H - rowPositions[i+1] to H - rowPositions[i] (H the container height); a
// point exactly on a boundary belongs to the upper row in a vertical table
// and to the right-hand row in a horizontal one.
//
// Touch sequence -> what fires (the delegate's operations)
//   began on a row                     -> open menu slid closed; the previous
//                                         selection unhighlighted (kept with Control
//                                         in multiSelect); tableCellHighlight
//   began with Control on one of two   -> tableCellUnhighlight, the row leaves the
//   or more selected rows (multiSelect)   selection, the touch ends there (at most one
//                                         tableCellTouched); later moves and the end
//                                         of that touch do nothing
//   began outside the rows             -> open menu closed; selection forgotten
//                                         unless keepSelection
//   moved (vertical table, a row held) -> over 5 units vertically: no tap report;
//                                         from the left part of the view
//                                         (x < width x menuSideSplit)
//                                         tableCellLeftMenu, from the right part
//                                         tableCellRightMenu; a visible menu rides on
//                                         the cell, which follows the finger
//   ended with a menu out              -> slid over menuOpenThreshold of its width:
//                                         stays open; else slides closed. No report
//   ended inside the table             -> tableCellUnhighlight (unless keepSelection
//                                         or multiSelect); tableCellTouched unless moved
//   a second such touch on the same    -> tableCellTouched, then tableCellDoubleTouched
//   row, begun within GestureRules'       (a third touch starts a new pair; a table
//   double-tap time of the first          that left the screen between them, as
//                                         when the first opened a scene, starts over)
//   cancelled                          -> tableCellUnhighlight (same rule); menu closed
// The menu rows are NSTableViewSwipeMenu's.
// Control (key code 14, either key) is followed while the owner enables
// keyboard input on the table.
//
// Main loop only.
#pragma once

#include "NSTableViewSwipeMenu.h"
#include "UIScrollViewBase.h"

#include <set>
#include <string>
#include <vector>

namespace NSUI {

class NSTableViewCell;
class NSTableViewDelegate;
class NSTableViewMenu;

class NSTableView : public UIScrollViewBase
{
    friend class NSTableViewSwipeMenu; // reads the held cell, _selectedCell

public:
    static constexpr const char* kBackgroundName = "_NSTableView_bk_";
    static constexpr const char* kLeftMenuName = "leftMenu";
    static constexpr const char* kRightMenuName = "rightMenu";
    static constexpr const char* kLegacyMenuName = "tableMenu";
    static constexpr float kMenuWidth = 150.0f;
    static constexpr float kTapMoveLimit = 5.0f;
    static constexpr int kInvalidRow = -1;

    bool initWithViewSize(const cocos2d::Size& size);

    void reloadData();
    void removeAllRows();
    // An index below 0 or above the row count appends.
    void insertRow(int index, cocos2d::Ref* data);
    // As insertRow at the end for each, in order, with one placing of the
    // cells in sight: thousands of rows cost their sizes, not a scroll each.
    void appendRows(const std::vector<cocos2d::Ref*>& data);
    void removeRow(int index);
    void refreshRowSize(int index);
    void refreshRowForData(cocos2d::Ref* data);
    NSTableViewCell* cellAtIndex(int index) const;
    // A recycled cell (autoreleased), or null when none waits.
    NSTableViewCell* dequeueCell();

    void selectRow(int index);
    NSTableViewCell* getSelectedCell() const;
    void closeCellMenu(bool immediately);

    int getRowCount() const { return _rowCount; }
    int getFirstVisibleRow() const { return _firstVisibleRow; }
    int getLastVisibleRow() const { return _lastVisibleRow; }
    const std::vector<float>& getRowPositions() const { return _rowPositions; }
    const std::vector<cocos2d::Ref*>& getSelection() const { return _selection; }
    size_t getUsedCellCount() const { return _usedCells.size(); }
    size_t getFreeCellCount() const { return _freeCells.size(); }
    NSTableViewCell* getMenuCell() const { return _swipeMenu.getCell(); }
    bool isLeftMenuOpen() const { return _swipeMenu.isLeftOpen(); }
    bool isRightMenuOpen() const { return _swipeMenu.isRightOpen(); }
    bool isControlDown() const { return _controlDown; }
    // The row under a point of the inner container's space, or kInvalidRow.
    int indexFromOffset(const cocos2d::Vec2& offset) const;

    void scrollViewDidScroll() override;
    void setContentSize(const cocos2d::Size& size) override;
    void cleanup() override;
    void onExit() override;
    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchMoved(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchCancelled(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onKeyPressed(cocos2d::EventKeyboard::KeyCode key, cocos2d::Event* event) override;
    void onKeyReleased(cocos2d::EventKeyboard::KeyCode key, cocos2d::Event* event) override;

    // Set directly by the owner; not owned.
    NSTableViewDelegate* delegate = nullptr;
    // One retained object per row; owners may fill it and then reloadData.
    std::vector<cocos2d::Ref*> rowData;
    bool keepSelection = false;
    bool multiSelect = false;
    float menuSideSplit = 0.5f;
    float menuOpenThreshold = 0.5f;
    float menuSlideTime = 0.5f;

protected:
    NSTableView() = default;
    ~NSTableView() override;

    bool isHorizontal() const { return _direction == kDirectionHorizontal; }
    float rowLength(const cocos2d::Size& size) const { return isHorizontal() ? size.width : size.height; }
    cocos2d::Size cellSizeForRow(int index) const;
    cocos2d::Vec2 rowStart(int index) const;
    void computeRowPositions();
    void updateContentSize();
    void sortUsedCells();
    void updateCellAtIndex(int index);
    void placeCell(NSTableViewCell* cell) const;
    void placeVisibleCells() const;
    void recycleCell(NSTableViewCell* cell);
    // Where a row lies against the cells in sight (sorted); After also when
    // no cell is in sight.
    enum class RowPlace { Before, At, After };
    RowPlace placeOfRow(int index) const;
    // Re-indexes the visible cells from index on by delta and places them.
    void shiftCellsFrom(int index, int delta);
    void shiftContainer(float dx, float dy);
    void releaseSelection();
    void removeFromSelection(cocos2d::Ref* data);
    // The selection rules of a touch that began on row (cell its cell, or
    // null): the previous selection unhighlighted or, with Control in
    // multiSelect, the row taken out of it. False when that Control-click
    // ends the touch.
    bool selectForTouchOnRow(int row, NSTableViewCell* cell);
    bool isMenuOpen() const { return _swipeMenu.isOpen(); }
    static void removeMenus(NSTableViewCell* cell);

    NSTableViewCell* _selectedCell = nullptr; // not retained
    int _lastDirection = 0;
    bool _usedCellsDirty = false;
    int _firstVisibleRow = 0;
    int _lastVisibleRow = 0;
    std::set<int> _visibleIndices;
    std::vector<float> _rowPositions;
    std::vector<NSTableViewCell*> _usedCells; // retained
    std::vector<NSTableViewCell*> _freeCells; // retained
    int _rowCount = 0;
    bool _touchMoved = false;
    NSTableViewSwipeMenu _swipeMenu{*this};
    std::vector<cocos2d::Ref*> _selection; // retained
    bool _controlDown = false;
    // A touch the table took and has not ended yet; a Control-click that
    // deselects ends its touch early, and the real end must not run again.
    bool _touchActive = false;
    // When the touch under way began (Clock seconds), and the begin and row
    // of the last touch reported: two on one row make a double touch.
    double _touchBeganAt = 0.0;
    double _lastTouchedAt = 0.0;
    int _lastTouchedRow = kInvalidRow;
};

} // namespace NSUI
