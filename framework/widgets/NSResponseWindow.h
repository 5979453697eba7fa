// NSResponseWindow: a full-window layer that claims and swallows the touches
// that fall strictly inside it, the backdrop of pop-up forms so the screen
// underneath stays inert. A touch on its very edge is left to the layers
// below. Added by the form's owner, at local z-order 10000.
//
// A pop-up is one openForm and one closeForm:
//   openForm(form, panel, taker)  -> the window holding the form, its panel
//                                    anchored middle-top at the window's top
//                                    centre; null when form or panel is
//                                    missing (no empty window may swallow
//                                    every touch)
//   Escape, taker WINDOW          -> the window closes as by closeForm
//   Escape, taker FORM            -> the form's own onResponseReturn
//   closeForm(form), in a window  -> the window leaves its parent at once
//   closeForm(form), alone        -> the form leaves its parent at once
// Whatever leaves stays alive until the frame ends: the click or key that
// closes a form returns through the form's own handler. A second close in
// the same frame changes nothing.
//
// Main loop only.
#pragma once

#include "2d/Layer.h"

namespace NSUI {

class NSResponseWindow : public cocos2d::Layer
{
public:
    static constexpr int kZOrder = 10000;

    // Which node answers Escape (the back key) while the pop-up is open.
    enum class EscapeTaker
    {
        WINDOW,
        FORM,
    };

    static NSResponseWindow* create();
    // The form (created, autoreleased and built) in a new window; the caller
    // adds the window to its screen. Null when the form or its panel is missing.
    static NSResponseWindow* openForm(cocos2d::Node* form, cocos2d::Node* panel, EscapeTaker escape);
    // Takes the form's window off the screen, or the form itself when it has
    // no window; both are freed once the frame ends.
    static void closeForm(cocos2d::Node* form);

    bool init() override;
    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    // Escape when the window takes it: the window closes as by closeForm.
    bool onResponseReturn() override;

protected:
    NSResponseWindow() = default;
    ~NSResponseWindow() override;
};

} // namespace NSUI
