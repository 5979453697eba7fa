// NSHoverTip: a short text shown beside a control while the mouse pointer
// rests on it with no button held, for icons that carry no words. The tip
// sits under the control (above it when there is no room below), kept inside
// the window, over everything of the layer that holds it.
//
// Event sequence -> what fires
//   pointer moves onto the shown target, no button   -> tip shown
//   pointer moves off it, or a button goes down      -> tip hidden
//   target hidden (or an ancestor)                   -> tip hidden at the next move
//
// Owner: the layer it is added to (attach adds it); the target is not owned
// and must live as long as that layer (a control of the same screen). Its
// mouse listener goes with it. Main loop only.
#pragma once

#include "2d/Node.h"

#include <string>

namespace cocos2d {
class EventMouse;
class Label;
class LayerColor;
} // namespace cocos2d

namespace NSUI {

class NSHoverTip : public cocos2d::Node
{
public:
    static constexpr float kFontSize = 18.0f;
    static constexpr float kPadding = 6.0f;
    static constexpr float kGap = 4.0f;
    static constexpr int kZOrder = 10000;

    // A tip for target, added to layer at kZOrder; null without a target or layer.
    static NSHoverTip* attach(cocos2d::Node* target, const std::string& text, cocos2d::Node* layer);

    const std::string& getText() const { return _text; }
    bool isShowing() const { return isVisible(); }
    cocos2d::Node* getTarget() const { return _target; }

    void onMouseMove(cocos2d::EventMouse* event);

protected:
    NSHoverTip() = default;
    ~NSHoverTip() override = default;

    bool initWithTarget(cocos2d::Node* target, const std::string& text);
    void place();

private:
    cocos2d::Node* _target = nullptr; // not owned
    std::string _text;
};

} // namespace NSUI
