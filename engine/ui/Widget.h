// Widget: the base of the ui controls (buttons, texts, images, layouts). A
// widget draws through protected children of its own (its renderers), takes
// touches through one listener of its own, and can be placed by a percentage
// of its parent's size, by a layout parameter of its parent layout, or by a
// layout component that ui::Helper::doLayout applies.
//
// Touch model. A touch-enabled widget registers a one-by-one listener with
// scene-graph priority (front-most first) and swallows by default.
//   event sequence                      -> what fires
//   began on it (hit)                   -> highlighted; parents' interceptTouchEvent(BEGAN);
//                                          touch listener BEGAN; the touch is claimed
//   began elsewhere (no hit)            -> nothing; the touch goes on to listeners behind
//   moved                               -> highlighted = hitTest(point); parents' intercept(MOVED);
//                                          touch listener MOVED
//   ended while highlighted             -> parents' intercept(ENDED); touch listener ENDED; click listener
//   ended while not highlighted         -> parents' intercept(ENDED); touch listener CANCELED; no click
//   cancelled                           -> parents' intercept(CANCELED); touch listener CANCELED
// A hit needs the widget and all its ancestors visible, the widget enabled,
// the point inside its content rectangle scaled by the touch scale about its
// centre, and the point inside every clipping ancestor layout. A parent that
// un-highlights the sender in its interception (a list turning a drag into a
// scroll) thereby takes the click away.
//
// Keys: setKeyboardEnabled(true) sends presses and releases to onKeyPressed
// and onKeyReleased (scene-graph priority).
//
// Anchor (0.5, 0.5); a Layout's is (0, 0). Opacity and colour cascade into
// the renderers. Main thread only.
#pragma once

#include "2d/ProtectedNode.h"
#include "base/EventKeyboard.h"
#include "ui/LayoutComponent.h"

#include <functional>
#include <string>

namespace cocos2d {

class Event;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Touch;

namespace ui {

class LayoutParameter;

class Widget : public ProtectedNode
{
public:
    enum class TouchEventType : int
    {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELED = 3,
    };

    enum class PositionType : int
    {
        ABSOLUTE = 0,
        PERCENT = 1,
    };

    // Where a texture comes from: LOCAL is a file found through FileUtils.
    enum class TextureResType : int
    {
        LOCAL = 0,
        PLIST = 1,
    };

    using ccWidgetTouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
    using ccWidgetClickCallback = std::function<void(Ref* sender)>;

    static Widget* create();
    bool init() override;

    // A disabled widget is not hit and shows its disabled look.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return _swallowTouches; }
    // The touch rectangle is the content rectangle scaled by this factor
    // about its centre (2.0 doubles each side).
    void setTouchScaled(float scale) { _touchScale = scale; }
    float getTouchScaled() const { return _touchScale; }

    virtual void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // A child widget reports its touch; the default hands it on to this
    // widget's own parent widget.
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    // Whether the world point lies in the touch rectangle.
    virtual bool hitTest(const Vec2& worldPoint) const;
    // Whether every clipping ancestor layout contains the world point.
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;

    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    void addTouchEventListener(const ccWidgetTouchCallback& callback) { _touchEventCallback = callback; }
    void addClickEventListener(const ccWidgetClickCallback& callback) { _clickEventCallback = callback; }

    // PERCENT keeps the position at a fraction of the parent's size, also
    // when the parent is resized.
    void setPositionType(PositionType type);
    PositionType getPositionType() const { return _positionType; }
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent() const { return _positionPercent; }
    using Node::setPosition;
    void setPosition(const Vec2& position) override;

    // True (the default of the renderer widgets): the content size follows
    // the renderer's own size. False: the size set is kept and the renderer
    // is fitted to it.
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    // The renderer's natural size (the texture's, the text's).
    virtual Size getVirtualRendererSize() const;
    virtual Node* getVirtualRenderer() { return this; }
    void setContentSize(const Size& size) override;

    // Read by the parent Layout's doLayout; retained.
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter() const { return _layoutParameter; }
    // Applied by ui::Helper::doLayout against the parent's size.
    void setLayoutComponent(const LayoutComponent& component);
    bool hasLayoutComponent() const { return _hasLayoutComponent; }
    const LayoutComponent& getLayoutComponent() const { return _layoutComponent; }

    virtual void setFlippedX(bool flipped);
    virtual void setFlippedY(bool flipped);
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    virtual std::string getDescription() const { return "Widget"; }

    // Clone hooks for subclasses; the engine itself does not clone widgets.
    virtual Widget* createCloneInstance() { return Widget::create(); }
    virtual void copySpecialProperties(Widget* model) {}
    virtual void copyClonedWidgetChildren(Widget* model) {}

    void setKeyboardEnabled(bool enabled);
    bool isKeyboardEnabled() const { return _keyboardListener != nullptr; }
    virtual void onKeyPressed(EventKeyboard::KeyCode key, Event* event) {}
    virtual void onKeyReleased(EventKeyboard::KeyCode key, Event* event) {}

    // The nearest ancestor that is a widget; null when the parent is none.
    Widget* getWidgetParent() const;

    void onEnter() override;
    void onExit() override;

protected:
    Widget();
    ~Widget() override;

    // Makes the renderers; called by init.
    virtual void initRenderer() {}
    // The content size changed: renderers follow, percent children move.
    virtual void onSizeChanged();
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    // The renderer's size changed; with ignoreSize the content size follows.
    void updateContentSizeWithTextureSize(const Size& size);
    virtual void onFlipChanged() {}

    // The touch listener's BEGAN, MOVED, ENDED (then the click listener) and
    // CANCELED; controls with events of their own extend them.
    virtual void pushDownEvent();
    virtual void moveEvent();
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();
    void propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    // Applies the percent position against the parent's current size.
    void updatePositionFromPercent();

    bool _enabled = true;
    bool _touchEnabled = false;
    bool _swallowTouches = true;
    bool _highlighted = false;
    bool _ignoreSize = false;
    bool _flippedX = false;
    bool _flippedY = false;
    float _touchScale = 1.0f;
    Size _customSize;

    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;

    PositionType _positionType = PositionType::ABSOLUTE;
    Vec2 _positionPercent;

    LayoutParameter* _layoutParameter = nullptr; // retained
    LayoutComponent _layoutComponent;
    bool _hasLayoutComponent = false;

    EventListenerTouchOneByOne* _touchListener = nullptr; // retained while touch is enabled
    EventListenerKeyboard* _keyboardListener = nullptr;   // retained while keys are enabled
    ccWidgetTouchCallback _touchEventCallback;
    ccWidgetClickCallback _clickEventCallback;
};

} // namespace ui
} // namespace cocos2d
