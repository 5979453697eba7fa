/*
 * Creates an autoreleased text widget and makes it its own control root once the engine's init has
 * succeeded.
 */
#include "NSText.h"

namespace NSUI {

NSText* NSText::create()
{
    auto* text = new NSText();
    if (!text->init()) {
        delete text;
        return nullptr;
    }
    text->autorelease();
    return text;
}

bool NSText::init()
{
    if (!cocos2d::ui::Text::init()) {
        return false;
    }
    setControlRoot(this);
    return true;
}

} // namespace NSUI
