/*
 * Supplies the default highlight and the default refusal of swipe menus. The highlight lives only
 * as a tagged child of the cell, so no state is kept here.
 */
#include "NSTableViewDelegate.h"

#include "NSTableViewCell.h"
#include "NSTableViewMenu.h"

#include "2d/LayerColor.h"

namespace NSUI {

void NSTableViewDelegate::tableCellHighlight(NSTableView*, NSTableViewCell* cell, const cocos2d::Vec2&,
                                             const cocos2d::Size& size)
{
    // The tag lookup keeps a second highlight from stacking another layer on the same cell.
    if (!highlightEnabled || cell == nullptr || cell->getChildByTag(kHighlightTag) != nullptr) {
        return;
    }
    auto* layer = cocos2d::LayerColor::create(highlightColor);
    layer->setContentSize(size);
    layer->setAnchorPoint(cocos2d::Vec2::ZERO);
    layer->setPosition(cocos2d::Vec2::ZERO);
    cell->addChild(layer, kHighlightZOrder, kHighlightTag);
}

void NSTableViewDelegate::tableCellUnhighlight(NSTableView*, NSTableViewCell* cell, const cocos2d::Vec2&,
                                               const cocos2d::Size&)
{
    if (!highlightEnabled || cell == nullptr) {
        return;
    }
    // A cell that was not highlighted has no such child and is left as it is.
    if (cocos2d::Node* highlight = cell->getChildByTag(kHighlightTag)) {
        cell->removeChild(highlight, true);
    }
}

void NSTableViewDelegate::tableCellLeftMenu(NSTableView*, NSTableViewMenu* menu)
{
    // NSTableViewSwipeMenu::track() drops a menu that is hidden when this returns.
    menu->setVisible(false);
}

void NSTableViewDelegate::tableCellRightMenu(NSTableView*, NSTableViewMenu* menu)
{
    menu->setVisible(false);
}

} // namespace NSUI
