#include "NSTableViewMenu.h"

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
    setTouchEnabled(true);
    return true;
}

} // namespace NSUI
