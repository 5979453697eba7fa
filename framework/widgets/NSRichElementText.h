// NSRichElementText: a text element of a rich text: UTF-8 text (one
// character once inside a rich text) in a TrueType file or a system font.
//
// Main loop only.
#pragma once

#include "NSRichElement.h"

#include <string>

namespace NSUI {

class NSRichElementText : public NSRichElement
{
public:
    static NSRichElementText* create(int tag, const std::string& text, const std::string& fontName, float fontSize,
                                     const cocos2d::Color3B& color, uint8_t opacity);

    std::string text;
    std::string fontName;
    float fontSize = 0.0f;

protected:
    NSRichElementText() = default;
};

} // namespace NSUI
