/*
 * Fills a text element in one call and returns it autoreleased, so a holder must retain it before
 * the pool drains; no label is made here.
 */
#include "NSRichElementText.h"

namespace NSUI {

NSRichElementText* NSRichElementText::create(int tag, const std::string& text, const std::string& fontName,
                                             float fontSize, const cocos2d::Color3B& color, uint8_t opacity)
{
    auto* element = new NSRichElementText();
    element->type = kTypeText;
    element->tag = tag;
    element->text = text;
    element->fontName = fontName;
    element->fontSize = fontSize;
    element->color = color;
    element->opacity = opacity;
    element->autorelease();
    return element;
}

} // namespace NSUI
