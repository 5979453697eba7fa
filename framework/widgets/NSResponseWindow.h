// NSResponseWindow: a full-window layer that claims and swallows the touches
// that fall strictly inside it, the backdrop of pop-up forms so the screen
// underneath stays inert. A touch on its very edge is left to the layers
// below. Added by the form's owner, at local z-order 10000.
//
// Main loop only.
#pragma once

#include "2d/Layer.h"

namespace NSUI {

class NSResponseWindow : public cocos2d::Layer
{
public:
    static constexpr int kZOrder = 10000;

    static NSResponseWindow* create();
    bool init() override;
    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;

protected:
    NSResponseWindow() = default;
    ~NSResponseWindow() override;
};

} // namespace NSUI
