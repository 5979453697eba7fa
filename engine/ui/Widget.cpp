/*
 * Gives ui controls their touch, key, size and placement behaviour. A touch runs from the listener
 * to the onTouch handlers, which update _highlighted, report to the parent widgets and then call
 * the user's callbacks; _highlighted at release decides between click and cancel. Size changes go
 * through ProtectedNode::setContentSize and end in onSizeChanged, where percent-placed children
 * move. _ignoreSize chooses between the renderer's size and the stored _customSize.
 */
#include "ui/Widget.h"

#include "base/EventDispatcher.h"
#include "base/EventListenerKeyboard.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/Touch.h"
#include "ui/Layout.h"
#include "ui/LayoutParameter.h"

namespace cocos2d {
namespace ui {

namespace {

// Whether the widget could take a touch now: it and every widget above it
// enabled, all of them visible, and still on the stage.
bool canTakeTouches(const Widget* widget)
{
    if (!widget->isRunning() || !widget->isVisibleInTree()) {
        return false;
    }
    // Starts at the widget itself, so its own flag counts too; plain nodes on the way up have no
    // enabled flag and are passed over.
    for (const Node* node = widget; node != nullptr; node = node->getParent()) {
        const auto* ancestor = dynamic_cast<const Widget*>(node);
        if (ancestor != nullptr && !ancestor->isEnabled()) {
            return false;
        }
    }
    return true;
}

// Keeps a widget alive through user callbacks that may remove it.
class KeepAlive
{
public:
    explicit KeepAlive(Ref* ref) : _ref(ref) { _ref->retain(); }
    ~KeepAlive() { _ref->release(); }
    // A copy would release a second time for a single retain.
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    Ref* _ref;
};

} // namespace

Widget::Widget() = default;

Widget::~Widget()
{
    // The listeners' handlers hold a bare this, so they must leave the dispatcher before the
    // widget is gone.
    setTouchEnabled(false);
    setKeyboardEnabled(false);
    CC_SAFE_RELEASE(_layoutParameter);
}

Widget* Widget::create()
{
    auto* widget = new Widget();
    if (!widget->init()) {
        widget->release();
        return nullptr;
    }
    widget->autorelease();
    return widget;
}

bool Widget::init()
{
    if (!ProtectedNode::init()) {
        return false;
    }
    // Must run before ignoreContentAdaptWithSize, which asks getVirtualRendererSize; subclasses
    // answer that from the renderer made here.
    initRenderer();
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    ignoreContentAdaptWithSize(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

// ---- State -------------------------------------------------------------------

void Widget::setEnabled(bool enabled)
{
    if (_enabled == enabled) {
        return;
    }
    _enabled = enabled;
    // _highlighted is left alone by disabling, so a widget enabled again while still highlighted
    // goes back to its pressed look.
    if (!enabled) {
        onPressStateChangedToDisabled();
    } else if (_highlighted) {
        onPressStateChangedToPressed();
    } else {
        onPressStateChangedToNormal();
    }
}

void Widget::setHighlighted(bool highlighted)
{
    if (_highlighted == highlighted) {
        return;
    }
    _highlighted = highlighted;
    // The new flag is recorded, but a disabled widget keeps its disabled look.
    if (!_enabled) {
        onPressStateChangedToDisabled();
    } else if (highlighted) {
        onPressStateChangedToPressed();
    } else {
        onPressStateChangedToNormal();
    }
}

// ---- Touches -----------------------------------------------------------------

void Widget::setTouchEnabled(bool enabled)
{
    if (enabled == _touchEnabled) {
        return;
    }
    _touchEnabled = enabled;
    if (enabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        // The widget's own reference, so that setSwallowTouches and the disabling branch can use
        // the pointer later; released when touch is turned off.
        _touchListener->retain();
        // Carries over a setSwallowTouches call made while there was no listener.
        _touchListener->setSwallowTouches(_swallowTouches);
        // Each handler keeps the widget alive: a callback may remove it.
        _touchListener->onTouchBegan = [this](Touch* touch, Event* event) {
            KeepAlive alive(this);
            return onTouchBegan(touch, event);
        };
        _touchListener->onTouchMoved = [this](Touch* touch, Event* event) {
            KeepAlive alive(this);
            onTouchMoved(touch, event);
        };
        _touchListener->onTouchEnded = [this](Touch* touch, Event* event) {
            KeepAlive alive(this);
            onTouchEnded(touch, event);
        };
        _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) {
            KeepAlive alive(this);
            onTouchCancelled(touch, event);
        };
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else if (_touchListener != nullptr) {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
}

void Widget::setSwallowTouches(bool swallow)
{
    _swallowTouches = swallow;
    if (_touchListener != nullptr) {
        _touchListener->setSwallowTouches(swallow);
    }
}

bool Widget::hitTest(const Vec2& worldPoint) const
{
    const Vec2 local = convertToNodeSpace(worldPoint);
    const Size size = getContentSize();
    const float w = size.width * _touchScale;
    const float h = size.height * _touchScale;
    // Centres the scaled rectangle on the content. A 100 by 40 widget at scale 2 gives w = 200, h
    // = 80 and origin (-50, -20), so local x from -50 to 150 hits.
    const Rect touchRect((size.width - w) * 0.5f, (size.height - h) * 0.5f, w, h);
    return touchRect.containsPoint(local);
}

bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const
{
    // Starts at the parent, so a layout's own clipping does not limit touches on itself. Clipping
    // layouts can be nested, so the walk goes on to the root unless one excludes the point.
    for (Node* node = getParent(); node != nullptr; node = node->getParent()) {
        auto* layout = dynamic_cast<Layout*>(node);
        if (layout != nullptr && layout->isClippingEnabled() &&
            !layout->getClippingWorldRect().containsPoint(worldPoint)) {
            return false;
        }
    }
    return true;
}

bool Widget::onTouchBegan(Touch* touch, Event* event)
{
    // Stored before the test, so getTouchBeganPosition also changes on a miss.
    _touchBeganPosition = touch->getLocation();
    const bool hit = _enabled && isVisibleInTree() && hitTest(_touchBeganPosition) &&
                     isClippingParentContainsPoint(_touchBeganPosition);
    if (!hit) {
        return false;
    }
    setHighlighted(true);
    propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    pushDownEvent();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* event)
{
    _touchMovePosition = touch->getLocation();
    // Sliding off drops the highlight and sliding back restores it. This comes before the parents'
    // interception, so a parent can clear it for this move, but the next move inside the rectangle
    // sets it again.
    setHighlighted(hitTest(_touchMovePosition));
    propagateTouchEvent(TouchEventType::MOVED, this, touch);
    moveEvent();
}

void Widget::onTouchEnded(Touch* touch, Event* event)
{
    _touchEndPosition = touch->getLocation();
    // Parents are told before _highlighted is read, so one that clears it here still turns the
    // click into a cancel.
    propagateTouchEvent(TouchEventType::ENDED, this, touch);
    // A widget disabled, hidden or removed while pressed no longer offers
    // its action: the release cancels.
    const bool highlighted = _highlighted && canTakeTouches(this);
    // The outcome is already held in the local, so the callbacks below run with the highlight
    // cleared.
    setHighlighted(false);
    if (highlighted) {
        releaseUpEvent();
    } else {
        cancelUpEvent();
    }
}

void Widget::onTouchCancelled(Touch* touch, Event* event)
{
    setHighlighted(false);
    propagateTouchEvent(TouchEventType::CANCELED, this, touch);
    cancelUpEvent();
}

void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    // Passes the original sender on, so a report climbs from widget to widget until an override
    // stops it or a parent is not a widget.
    propagateTouchEvent(event, sender, touch);
}

void Widget::propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    if (Widget* parent = getWidgetParent()) {
        parent->interceptTouchEvent(event, sender, touch);
    }
}

Widget* Widget::getWidgetParent() const
{
    // Looks at the direct parent only: a plain node between two widgets gives null and ends the
    // chain of reports.
    return dynamic_cast<Widget*>(getParent());
}

void Widget::pushDownEvent()
{
    KeepAlive alive(this);
    if (_touchEventCallback) {
        _touchEventCallback(this, TouchEventType::BEGAN);
    }
}

void Widget::moveEvent()
{
    KeepAlive alive(this);
    if (_touchEventCallback) {
        _touchEventCallback(this, TouchEventType::MOVED);
    }
}

void Widget::releaseUpEvent()
{
    // Spans both callbacks: the first may remove the widget, and _clickEventCallback is a member
    // read after it.
    KeepAlive alive(this);
    if (_touchEventCallback) {
        _touchEventCallback(this, TouchEventType::ENDED);
    }
    if (_clickEventCallback) {
        _clickEventCallback(this);
    }
}

void Widget::cancelUpEvent()
{
    KeepAlive alive(this);
    if (_touchEventCallback) {
        _touchEventCallback(this, TouchEventType::CANCELED);
    }
}

// ---- Keys ----------------------------------------------------------------------

void Widget::setKeyboardEnabled(bool enabled)
{
    // The listener pointer doubles as the enabled flag, so asking for the current state does
    // nothing.
    if (enabled == (_keyboardListener != nullptr)) {
        return;
    }
    if (!enabled) {
        _eventDispatcher->removeEventListener(_keyboardListener);
        _keyboardListener->release();
        _keyboardListener = nullptr;
        return;
    }
    _keyboardListener = EventListenerKeyboard::create();
    _keyboardListener->retain();
    _keyboardListener->onKeyPressed = [this](EventKeyboard::KeyCode key, Event* event) {
        KeepAlive alive(this);
        onKeyPressed(key, event);
    };
    _keyboardListener->onKeyReleased = [this](EventKeyboard::KeyCode key, Event* event) {
        KeepAlive alive(this);
        onKeyReleased(key, event);
    };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_keyboardListener, this);
}

// ---- Geometry --------------------------------------------------------------------

void Widget::setPositionType(PositionType type)
{
    _positionType = type;
    // Moves the widget at once to the stored percentage. Switching to ABSOLUTE leaves it where it
    // is.
    if (type == PositionType::PERCENT) {
        updatePositionFromPercent();
    }
}

void Widget::setPositionPercent(const Vec2& percent)
{
    _positionPercent = percent;
    if (_positionType == PositionType::PERCENT) {
        updatePositionFromPercent();
    }
}

void Widget::setPosition(const Vec2& position)
{
    // Keep the percentage in step, so a later parent resize keeps the place.
    if (_parent != nullptr) {
        const Size parentSize = _parent->getContentSize();
        // Avoids dividing by zero; with an empty parent the old percentage stays. In a 400 by 200
        // parent, (100, 50) is stored as (0.25, 0.25), and in PERCENT mode widening the parent to
        // 800 moves the widget to (200, 50).
        if (parentSize.width > 0.0f && parentSize.height > 0.0f) {
            _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
        }
    }
    ProtectedNode::setPosition(position);
}

void Widget::updatePositionFromPercent()
{
    if (_positionType != PositionType::PERCENT || _parent == nullptr) {
        return;
    }
    const Size parentSize = _parent->getContentSize();
    // Bypasses Widget::setPosition, which would recompute the percentage from the result.
    ProtectedNode::setPosition(Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y));
}

void Widget::ignoreContentAdaptWithSize(bool ignore)
{
    _ignoreSize = ignore;
    // Calls the base setter because Widget::setContentSize would overwrite _customSize. With a
    // stored 200 by 50 and an 80 by 20 renderer, true gives 80 by 20 and false brings back 200 by
    // 50.
    ProtectedNode::setContentSize(ignore ? getVirtualRendererSize() : _customSize);
    onSizeChanged();
}

Size Widget::getVirtualRendererSize() const
{
    // With no renderer to measure, the current size stands, so following it changes nothing.
    return _contentSize;
}

void Widget::setContentSize(const Size& size)
{
    // Kept even while the size follows the renderer, for a later
    // ignoreContentAdaptWithSize(false).
    _customSize = size;
    // Needed before the _ignoreSize branch: the base getVirtualRendererSize returns _contentSize,
    // so a plain widget keeps the size set here, while a subclass can answer with its renderer's.
    ProtectedNode::setContentSize(size);
    if (_ignoreSize) {
        ProtectedNode::setContentSize(getVirtualRendererSize());
    }
    onSizeChanged();
}

void Widget::updateContentSizeWithTextureSize(const Size& size)
{
    ProtectedNode::setContentSize(_ignoreSize ? size : _customSize);
    onSizeChanged();
}

void Widget::onSizeChanged()
{
    for (Node* child : _children) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            // Returns at once for children not placed by percent. Overrides of onSizeChanged need
            // to call this version, or such children stay put.
            widget->updatePositionFromPercent();
        }
    }
}

void Widget::setLayoutParameter(LayoutParameter* parameter)
{
    // Retain before release: setting the same parameter again could otherwise free it in between.
    // Null clears it.
    CC_SAFE_RETAIN(parameter);
    CC_SAFE_RELEASE(_layoutParameter);
    _layoutParameter = parameter;
    if (auto* layout = dynamic_cast<Layout*>(_parent)) {
        layout->requestDoLayout();
    }
}

void Widget::setLayoutComponent(const LayoutComponent& component)
{
    // Only stored here; the widget does not move until the component is applied.
    _layoutComponent = component;
    _hasLayoutComponent = true;
}

void Widget::setFlippedX(bool flipped)
{
    _flippedX = flipped;
    onFlipChanged();
}

void Widget::setFlippedY(bool flipped)
{
    _flippedY = flipped;
    onFlipChanged();
}

// ---- Lifecycle -------------------------------------------------------------------

void Widget::onEnter()
{
    // A percentage set while there was no parent could not be applied then, so it takes effect
    // here.
    updatePositionFromPercent();
    ProtectedNode::onEnter();
}

void Widget::onExit()
{
    // Off the stage it hears no release: a press held now would show for
    // ever once it is back.
    setHighlighted(false);
    ProtectedNode::onExit();
}

} // namespace ui
} // namespace cocos2d
