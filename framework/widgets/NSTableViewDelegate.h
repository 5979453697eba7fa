// NSTableViewDelegate: what a table view asks of its owner: each row's size,
// the cell of a row, and the reports of touches, highlights, recycling,
// scrolling and swipe menus. Owners implement at least the size and the cell.
//
// The points given to tableCellTouched and tableCellHighlight are in the
// cell's own space (origin at its bottom-left corner).
//
// The default highlight puts a LayerColor of highlightColor (tag 10000,
// z -100) under the cell's content; it and the default unhighlight do nothing
// while highlightEnabled is false. The default menus hide the menu, so no
// swipe menu opens.
//
// Main loop only.
#pragma once

#include "base/Ref.h"
#include "math/Color.h"
#include "math/Size.h"
#include "math/Vec2.h"

namespace NSUI {

class NSTableView;
class NSTableViewCell;
class NSTableViewMenu;

class NSTableViewDelegate
{
public:
    static constexpr int kHighlightTag = 10000;
    static constexpr int kHighlightZOrder = -100;

    virtual ~NSTableViewDelegate() = default;

    virtual void tableCellTouched(NSTableView* table, NSTableViewCell* cell, const cocos2d::Vec2& point) {}
    // After the second of two quick touches on one row (a double click).
    virtual void tableCellDoubleTouched(NSTableView* table, NSTableViewCell* cell, const cocos2d::Vec2& point) {}
    virtual void tableCellHighlight(NSTableView* table, NSTableViewCell* cell, const cocos2d::Vec2& point,
                                    const cocos2d::Size& size);
    virtual void tableCellUnhighlight(NSTableView* table, NSTableViewCell* cell, const cocos2d::Vec2& point,
                                      const cocos2d::Size& size);
    virtual void tableCellWillRecycle(NSTableView* table, NSTableViewCell* cell) {}
    virtual void tableVisibleRangeChanged(int first, int last) {}
    virtual void tableCellHidden(int index) {}
    virtual void tableViewDidScroll(NSTableView* table) {}
    virtual void tableCellLeftMenu(NSTableView* table, NSTableViewMenu* menu);
    virtual void tableCellRightMenu(NSTableView* table, NSTableViewMenu* menu);
    virtual cocos2d::Size tableCellSizeForIndex(NSTableView* table, int index, cocos2d::Ref* data) = 0;
    virtual NSTableViewCell* tableCellAtIndex(NSTableView* table, int index, const cocos2d::Size& size) = 0;

    cocos2d::Color4B highlightColor;
    bool highlightEnabled = false;
};

} // namespace NSUI
