// NSRichElement: one piece of a rich text (in practice one character) with
// its own colour and opacity. The rich text makes its renderer and owns that
// node through its container; the element only points at it.
//
// Main loop only.
#pragma once

#include "2d/Node.h"
#include "base/Ref.h"
#include "math/Color.h"

#include <cstdint>

namespace NSUI {

class NSRichElement : public cocos2d::Ref
{
public:
    enum Type : int32_t
    {
        kTypeText = 0,
    };

    // Null until the element is placed in a rich text; not owned.
    cocos2d::Node* renderer = nullptr;
    int32_t type = kTypeText;
    int32_t tag = 0;
    cocos2d::Color3B color;
    uint8_t opacity = 255;

protected:
    NSRichElement() = default;
};

} // namespace NSUI
