/*
 * Shows a chain of menu objects as rows of a list and posts the chosen one's notification.
 * setItems walks the chain twice, first to measure it and then to fill a new list, whose delegate
 * is the menu itself. The list then asks the menu for row sizes and cells and reports touches back
 * to it. The icon width found while measuring also places the titles, so it has to be known before
 * any cell is built.
 */
#include "NSMenu.h"

#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSTableViewCell.h"

#include "2d/Label.h"
#include "2d/Sprite.h"
#include "renderer/Texture2D.h"

#include <algorithm>

namespace NSUI {

namespace {

constexpr float kTitleGap = 10.0f;
constexpr float kWidthPadding = 30.0f;
constexpr float kIconX = 5.0f;
// Negative, so the background is drawn behind the icon and title, which use z-order 0.
constexpr int kBackgroundZOrder = -105;
constexpr uint8_t kBackgroundOpacity = 240;
const cocos2d::Color4B kTitleColor(220, 220, 220, 255);

} // namespace

NSMenu::NSMenu()
{
    highlightColor = cocos2d::Color4B(255, 255, 0, 55);
}

NSMenu::~NSMenu()
{
    Layer::cleanup();
}

NSMenu* NSMenu::create()
{
    auto* menu = new NSMenu();
    if (!menu->init()) {
        menu->release();
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool NSMenu::init()
{
    if (!Layer::init()) {
        return false;
    }
    setControlRoot(this);
    iconWidth = 0;
    itemHeight = 40.0f;
    fontSize = 20.0f;
    return true;
}

void NSMenu::setItems(menuObject* first)
{
    iconWidth = 0;
    bool iconSeen = false;
    size_t longest = 0;
    int count = 0;
    for (menuObject* item = first; item != nullptr; item = item->next) {
        // The first item that names an icon sets the width for the whole menu. If that file cannot
        // be loaded the width stays 0, and later icons are not tried.
        if (!iconSeen && !item->iconFile.empty()) {
            iconSeen = true;
            // A missing first icon counts as no icon.
            if (cocos2d::Sprite* icon = cocos2d::Sprite::create(item->iconFile)) {
                if (icon->getTexture() != nullptr) {
                    iconWidth = icon->getTexture()->getPixelsWide();
                }
            }
        }
        // Counts bytes, not characters, so a title with multi-byte characters makes the menu
        // wider.
        longest = std::max(longest, item->title.size());
        ++count;
    }
    // An empty chain leaves the previous list in place.
    if (count == 0) {
        return;
    }
    if (list != nullptr) {
        // Cleared first, so the old list cannot call the menu while it is being taken down.
        list->delegate = nullptr;
        list->removeFromParentAndCleanup(true);
        list = nullptr;
    }
    // Each byte is taken as half the font size wide. A longest title of 10 bytes at size 20 with a
    // 32 pixel icon gives 100 + 32 + 30 = 162; three items of height 40 give 120.
    const cocos2d::Size size(static_cast<float>(longest) * fontSize * 0.5f + static_cast<float>(iconWidth) + kWidthPadding,
                             static_cast<float>(count) * itemHeight);
    list = NSListView::create();
    addChild(list, kListZOrder);
    list->setContentSize(size);
    list->setAnchorPoint(cocos2d::Vec2::ZERO);
    list->delegate = this;
    highlightEnabled = true;
    list->reloadData();
    for (menuObject* item = first; item != nullptr; item = item->next) {
        // Inserting at the current row count appends, which keeps the chain's order.
        list->insertRow(list->getRowCount(), item);
    }
}

cocos2d::Size NSMenu::tableCellSizeForIndex(NSTableView*, int, cocos2d::Ref*)
{
    return cocos2d::Size(getContentSize().width, itemHeight);
}

NSTableViewCell* NSMenu::tableCellAtIndex(NSTableView* table, int index, const cocos2d::Size& size)
{
    // A bad index or an object of another type gives null, and the row is then shown blank.
    menuObject* item = index >= 0 && index < static_cast<int>(table->rowData.size())
                           ? dynamic_cast<menuObject*>(table->rowData[index])
                           : nullptr;
    // A cell already on display is refilled, then a recycled one is tried, and a new one is built
    // last. Sizes and positions are set just when building; text and icon are set each time,
    // because a recycled cell still carries another row's content.
    NSTableViewCell* cell = table->cellAtIndex(index);
    if (cell == nullptr) {
        cell = table->dequeueCell();
    }
    if (cell == nullptr) {
        cell = NSTableViewCell::create();
        // Without the background image the cell is simply bare.
        if (cocos2d::Sprite* background = cocos2d::Sprite::create(kCellBackgroundImage)) {
            const cocos2d::Size image = background->getContentSize();
            background->setAnchorPoint(cocos2d::Vec2::ZERO);
            background->setPosition(cocos2d::Vec2::ZERO);
            // An image without size would make the scale divide by zero.
            if (image.width > 0.0f && image.height > 0.0f) {
                background->setScale(size.width / image.width, size.height / image.height);
            }
            background->setOpacity(kBackgroundOpacity);
            cell->addChild(background, kBackgroundZOrder);
        }
        auto* icon = cocos2d::Sprite::create();
        icon->setAnchorPoint(cocos2d::Vec2(0.0f, 0.5f));
        icon->setPosition(cocos2d::Vec2(kIconX, size.height * 0.5f));
        cell->addChild(icon, 0, kIconTag);
        auto* title = cocos2d::Label::createWithSystemFont("", "", fontSize);
        title->setAnchorPoint(cocos2d::Vec2(0.0f, 0.5f));
        // With an icon 32 wide starting at 5 and ending at 37, the title starts at 42.
        title->setPosition(cocos2d::Vec2(static_cast<float>(iconWidth) + kTitleGap, size.height * 0.5f));
        title->setTextColor(kTitleColor);
        cell->addChild(title, 0, kTitleTag);
    }
    if (auto* icon = dynamic_cast<cocos2d::Sprite*>(cell->getChildByTag(kIconTag))) {
        const bool hasIcon = item != nullptr && !item->iconFile.empty();
        if (hasIcon) {
            icon->setTexture(item->iconFile);
        }
        // A missing icon file leaves the sprite without a texture: hidden.
        icon->setVisible(hasIcon && icon->getTexture() != nullptr);
    }
    if (auto* title = dynamic_cast<cocos2d::Label*>(cell->getChildByTag(kTitleTag))) {
        title->setString(item != nullptr ? item->title : std::string());
    }
    return cell;
}

void NSMenu::tableCellTouched(NSTableView* table, NSTableViewCell* cell, const cocos2d::Vec2&)
{
    // The menu closes first, so it also disappears when the touched row turns out to have no
    // usable item.
    setVisible(false);
    const int64_t index = cell->getIndex();
    // Negative values are rejected before the cast to size_t, which would turn them into huge
    // positions.
    if (index < 0 || index >= static_cast<int64_t>(table->rowData.size())) {
        return;
    }
    auto* item = dynamic_cast<menuObject*>(table->rowData[static_cast<size_t>(index)]);
    if (item == nullptr) {
        return;
    }
    NSNotificationCenter::getInstance()->postStringNotification(this, item->notificationId, item->text, item->scope,
                                                                NSUI::kBatchQueue);
}

} // namespace NSUI
