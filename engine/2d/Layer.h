// Layer: a full-window node that can take touches and keys for itself.
//
// Screens, menus and modal backdrops derive from it and override the touch
// and key handlers. Its content size is the window size, and it is placed by
// its bottom-left corner (the anchor is ignored for position) unless
// setIgnoreAnchorPointForPosition(false). Main thread only.
//
// Touch: setTouchEnabled(true) registers a listener with scene-graph
// priority, so a layer in front takes touches first. In ONE_BY_ONE mode
// onTouchBegan decides per touch (true claims it) and, with swallowing on
// (the default), a claimed touch reaches nothing behind the layer. In
// ALL_AT_ONCE mode (the default mode) the onTouches* handlers get the touches
// nobody swallowed. Changing the mode or swallowing while enabled registers a
// new listener.
// Keys: setKeyboardEnabled(true) sends presses and releases to onKeyPressed
// and onKeyReleased (scene-graph priority too).
#pragma once

#include "2d/Node.h"
#include "base/EventKeyboard.h"
#include "base/Touch.h"

#include <vector>

namespace cocos2d {

class Event;
class EventListener;

class Layer : public Node
{
public:
    static Layer* create();
    bool init() override;

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    virtual void setTouchMode(Touch::DispatchMode mode);
    Touch::DispatchMode getTouchMode() const { return _touchMode; }
    virtual void setSwallowsTouches(bool swallowsTouches);
    bool isSwallowsTouches() const { return _swallowsTouches; }

    virtual void setKeyboardEnabled(bool enabled);
    bool isKeyboardEnabled() const { return _keyboardEnabled; }

    // ONE_BY_ONE mode. The default claims every touch.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    // ALL_AT_ONCE mode.
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event);
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);

protected:
    Layer() = default;
    ~Layer() override;

private:
    void registerTouchListener();
    void unregisterTouchListener();

    bool _touchEnabled = false;
    bool _keyboardEnabled = false;
    Touch::DispatchMode _touchMode = Touch::DispatchMode::ALL_AT_ONCE;
    bool _swallowsTouches = true;
    EventListener* _touchListener = nullptr;    // retained while touch is enabled
    EventListener* _keyboardListener = nullptr; // retained while keys are enabled
};

} // namespace cocos2d
