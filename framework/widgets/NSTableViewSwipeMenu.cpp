/*
 * Drives a row's swipe menu from the first drag to the last slide. track() first makes a menu and
 * parents it to the cell, and later calls move the cell; release() then hands over to
 * finishOpening() or slideClosed(). The held cell and the two open flags are the shared state, set
 * in track() and cleared together in forget(). release() and closeNow() work on the held cell
 * directly, so they need one to be set.
 */
#include "NSTableViewSwipeMenu.h"

#include "NSTableView.h"
#include "NSTableViewCell.h"
#include "NSTableViewDelegate.h"
#include "NSTableViewMenu.h"

#include "2d/CallFunc.h"
#include "2d/MoveTo.h"
#include "2d/Sequence.h"

#include <cmath>

namespace NSUI {

void NSTableViewSwipeMenu::removeChildNamed(cocos2d::Node* parent, const char* name)
{
    if (cocos2d::Node* child = parent->getChildByName(name)) {
        parent->removeChild(child, true);
    }
}

void NSTableViewSwipeMenu::removeMenus(NSTableViewCell* cell)
{
    removeChildNamed(cell, NSTableView::kLeftMenuName);
    removeChildNamed(cell, NSTableView::kRightMenuName);
}

void NSTableViewSwipeMenu::forget()
{
    _cell = nullptr;
    _leftOpen = false;
    _rightOpen = false;
}

cocos2d::Node* NSTableViewSwipeMenu::openMenu() const
{
    if (_cell == nullptr) {
        return nullptr;
    }
    return _cell->getChildByName(_leftOpen ? NSTableView::kLeftMenuName : NSTableView::kRightMenuName);
}

// The state is dropped at once while the slide still runs, so the closing callback works on the
// captured cell and not on _cell.
void NSTableViewSwipeMenu::slideClosed()
{
    NSTableViewCell* cell = _cell;
    if (cell != nullptr && cell->getIndex() >= 0) {
        cell->stopAllActions();
        const cocos2d::Node* menu = openMenu();
        // The time shrinks with the distance left: 75 out of a 150 wide menu takes half of
        // menuSlideTime. Without a measurable menu the full time is used.
        const float fraction = menu != nullptr && menu->getContentSize().width > 0.0f
                                   ? std::fabs(cell->getPositionX()) / menu->getContentSize().width
                                   : 1.0f;
        cell->runAction(cocos2d::Sequence::create(
            cocos2d::MoveTo::create(fraction * _table.menuSlideTime, cocos2d::Vec2(0.0f, cell->getPositionY())),
            cocos2d::CallFunc::create([cell]() { removeMenus(cell); })));
        if (!_table.keepSelection && !_table.multiSelect && _table.delegate != nullptr) {
            _table.delegate->tableCellUnhighlight(&_table, cell, cocos2d::Vec2::ZERO, cell->getSize());
        }
    }
    forget();
}

void NSTableViewSwipeMenu::finishOpening()
{
    NSTableViewCell* cell = _cell;
    const cocos2d::Node* menu = openMenu();
    if (cell == nullptr || cell->getIndex() < 0 || menu == nullptr) {
        return;
    }
    cell->stopAllActions();
    const float width = menu->getContentSize().width;
    // Only the rest of the way is timed: at 120 of 150 the slide takes 0.2 of menuSlideTime.
    const float time = (width - std::fabs(cell->getPositionX())) / width * _table.menuSlideTime;
    const float x = _leftOpen ? width : -width;
    cell->runAction(cocos2d::MoveTo::create(time, cocos2d::Vec2(x, cell->getPositionY())));
}

void NSTableViewSwipeMenu::closeNow()
{
    _cell->stopAllActions();
    _cell->setPositionX(0.0f);
    // No slide will end to take the menus away; a later swipe must not find
    // these by name.
    removeMenus(_cell);
    forget();
}

void NSTableViewSwipeMenu::release()
{
    const cocos2d::Node* menu = openMenu();
    const float width = menu != nullptr ? menu->getContentSize().width : 0.0f;
    // The sign is turned for the right side so that slid grows as either menu appears. With a
    // threshold of 0.5 and a width of 150, 80 opens and 70 closes.
    const float slid = _leftOpen ? _cell->getPositionX() : -_cell->getPositionX();
    if (menu != nullptr && slid > _table.menuOpenThreshold * width) {
        finishOpening();
    } else {
        slideClosed();
    }
}

void NSTableViewSwipeMenu::track(bool left, NSTableViewCell* held, const cocos2d::Vec2& start,
                                 const cocos2d::Vec2& point)
{
    bool& open = left ? _leftOpen : _rightOpen;
    const char* name = left ? NSTableView::kLeftMenuName : NSTableView::kRightMenuName;
    if (!open) {
        NSTableViewDelegate* delegate = _table.delegate;
        if (delegate == nullptr) {
            return;
        }
        NSTableViewMenu* menu = NSTableViewMenu::create();
        menu->setAnchorPoint(cocos2d::Vec2::ZERO);
        menu->setPosition(cocos2d::Vec2(start.x - held->getPositionX(), 0.0f));
        menu->setContentSize(cocos2d::Size(NSTableView::kMenuWidth, held->getSize().height));
        menu->cell = held;
        menu->table = &_table;
        // The delegate may add buttons that keep the menu alive, or hide it.
        menu->retain();
        if (left) {
            delegate->tableCellLeftMenu(&_table, menu);
        } else {
            delegate->tableCellRightMenu(&_table, menu);
        }
        // The delegate may have changed the selection (or the rows) meanwhile.
        held = _table._selectedCell;
        if (menu->isVisible() && held != nullptr) {
            menu->setName(name);
            menu->rowIndex = held->getIndex();
            held->addChild(menu);
            open = true;
            _cell = held;
            // The width is read after the delegate ran, since filling may change it. In the cell's
            // space a 150 wide left menu sits at -150, so it covers 0 to 150 of the table once the
            // cell is at 150; the right one waits just past the table's width.
            menu->setPosition(
                cocos2d::Vec2(left ? -menu->getContentSize().width : _table.getContentSize().width, 0.0f));
        }
        menu->release();
        return;
    }
    if (_cell == nullptr) {
        return;
    }
    const cocos2d::Node* menu = _cell->getChildByName(name);
    if (menu == nullptr) {
        return;
    }
    const float menuWidth = menu->getContentSize().width;
    if (left) {
        const float dx = point.x - start.x;
        _cell->setPositionX(dx > menuWidth ? menuWidth : dx);
    } else {
        // With a width of 150, a drag from 400 to 300 puts the cell at -100, and one to 200 stops
        // at -150.
        _cell->setPositionX(start.x - point.x > menuWidth ? -menuWidth : point.x - start.x);
    }
}

} // namespace NSUI
