/*
 * Builds the swipe menu widget and fills it from a layout, wiring the named buttons to one click
 * callback that can read the row's cell from the button's user object.
 */
#include "NSTableViewMenu.h"

#include "NSLanguage.h"
#include "NSTableView.h"
#include "NSTableViewCell.h"

#include "studio/CSLoader.h"
#include "ui/Button.h"

namespace NSUI {

NSTableViewMenu* NSTableViewMenu::create()
{
    auto* menu = new NSTableViewMenu();
    if (!menu->init()) {
        menu->release();
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool NSTableViewMenu::init()
{
    if (!Widget::init()) {
        return false;
    }
    // Touch is on so that the menu itself takes touches, not only its buttons.
    setTouchEnabled(true);
    return true;
}

void NSTableViewMenu::fillFromLayout(const std::string& file, const std::vector<std::string>& buttons,
                                     const ccWidgetClickCallback& onClick, const NSLanguage* language)
{
    cocos2d::Node* layout = cocos2d::CSLoader::createNode(file);
    if (layout == nullptr) {
        // NSTableViewSwipeMenu::track() discards a hidden menu, so a missing layout leaves the row
        // without one.
        setVisible(false);
        return;
    }
    if (language != nullptr) {
        language->translateNode(layout, "");
    }
    addChild(layout);
    setContentSize(cocos2d::Size(layout->getContentSize().width, getContentSize().height));
    for (const std::string& name : buttons) {
        // A child of that name that is no Button fails the cast and is skipped too.
        auto* button = dynamic_cast<cocos2d::ui::Button*>(layout->getChildByName(name));
        if (button == nullptr) {
            continue;
        }
        button->setUserObject(cell);
        button->addClickEventListener(onClick);
        if (table != nullptr) {
            button->setLocalZOrder(table->getLocalZOrder() + 1);
        }
    }
}

} // namespace NSUI
