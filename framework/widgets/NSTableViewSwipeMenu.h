// NSTableViewSwipeMenu: the swipe-menu state machine of a vertical
// NSTableView. A row held and dragged from the left part of the table asks
// the delegate for a left menu (tableCellLeftMenu), from the right part for
// a right one; the cell then follows the finger with the menu riding on it.
//   drag, no menu out      -> track: the delegate fills a new menu; kept when
//                             it leaves it visible
//   drag, a menu out       -> track: the cell follows, at most the menu width
//   finger up              -> release: past menuOpenThreshold of the width the
//                             menu slides fully open, else slides closed
//   touch elsewhere, cancel-> slideClosed: slides back (tableCellUnhighlight
//                             unless keepSelection or multiSelect)
//   closeCellMenu(true)    -> closeNow: back at once, menus removed
// Owned by its table (a member); the table back-pointer is not owning.
// Main loop only.
#pragma once

#include "math/Vec2.h"

namespace cocos2d {
class Node;
}

namespace NSUI {

class NSTableView;
class NSTableViewCell;

class NSTableViewSwipeMenu
{
public:
    explicit NSTableViewSwipeMenu(NSTableView& table) : _table(table) {}

    // A drag of held from start to point (inner container space) on the
    // left or right side.
    void track(bool left, NSTableViewCell* held, const cocos2d::Vec2& start, const cocos2d::Vec2& point);
    // The finger is up with a menu out: it opens fully or slides closed.
    void release();
    void slideClosed();
    void closeNow();
    // Drops the state without touching the cell (the cell is going away).
    void forget();

    bool isOpen() const { return _cell != nullptr && (_leftOpen || _rightOpen); }
    NSTableViewCell* getCell() const { return _cell; }
    bool isLeftOpen() const { return _leftOpen; }
    bool isRightOpen() const { return _rightOpen; }

    // Removes the left and right menus of a cell, quietly when it has none.
    static void removeMenus(NSTableViewCell* cell);
    // Quietly: most cells carry no menu, and the engine logs a missing name.
    static void removeChildNamed(cocos2d::Node* parent, const char* name);

private:
    cocos2d::Node* openMenu() const;
    void finishOpening();

    NSTableView& _table;
    NSTableViewCell* _cell = nullptr; // the table's, in its used cells while set
    bool _leftOpen = false;
    bool _rightOpen = false;
};

} // namespace NSUI
