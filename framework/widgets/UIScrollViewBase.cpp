/*
 * Shows content larger than the view by moving one inner container behind a clipped window.
 * Touches on the view, touches on its child widgets, the mouse wheel and the glide after a release
 * all end in moveInnerContainer, which stops at the boundaries, sends events to the callback and
 * refreshes the scroll bar. A press stops the glide and restarts _slideTime, update counts that
 * time while the press lasts, and the release turns travel and time into a speed that update then
 * spends frame by frame. onSizeChanged and setInnerContainerPosition place the container directly
 * and send no events. The container is made in initRenderer, and the forwarding members need it to
 * exist.
 */
#include "UIScrollViewBase.h"

#include "MouseEventFilter.h"

#include "2d/FadeTo.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerMouse.h"
#include "base/EventMouse.h"
#include "base/Touch.h"
#include "renderer/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace NSUI {

namespace {

const cocos2d::Vec2 kUp(0.0f, 1.0f);
const cocos2d::Vec2 kDown(0.0f, -1.0f);
const cocos2d::Vec2 kLeft(-1.0f, 0.0f);
const cocos2d::Vec2 kRight(1.0f, 0.0f);

} // namespace

UIScrollViewBase::~UIScrollViewBase()
{
    CC_SAFE_RELEASE_NULL(_scrollBar);
    // The listener's callback holds a bare pointer to this view, so it must leave the dispatcher
    // before the view is gone. It is null when touch was switched off earlier.
    if (_wheelListener != nullptr) {
        _eventDispatcher->removeEventListener(_wheelListener);
        _wheelListener->release();
        _wheelListener = nullptr;
    }
    _eventCallback = nullptr;
}

UIScrollViewBase* UIScrollViewBase::create()
{
    auto* view = new UIScrollViewBase();
    if (!view->init()) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool UIScrollViewBase::init()
{
    if (!Layout::init()) {
        return false;
    }
    setControlRoot(this);
    setHttpOwner(this);
    setClippingEnabled(true);
    // The container covers the whole view and would otherwise take the touches meant for it.
    // Enabling touch on the view below also creates the wheel listener.
    _innerContainer->setTouchEnabled(false);
    setTouchEnabled(true);
    return true;
}

void UIScrollViewBase::initRenderer()
{
    Layout::initRenderer();
    _innerContainer = cocos2d::ui::Layout::create();
    // With a zero anchor the container's position is its bottom left corner;
    // setInnerContainerPosition and updateScrollBar count on that.
    _innerContainer->setAnchorPoint(cocos2d::Vec2::ZERO);
    // As a protected child the container stays out of the ordinary child list, and that parent
    // link is what keeps it alive, since _innerContainer takes no reference of its own.
    addProtectedChild(_innerContainer, 1, kInnerContainerTag);
}

void UIScrollViewBase::onEnter()
{
    Layout::onEnter();
    // Without the per-frame update _slideTime would stay at zero and no glide would start or
    // advance.
    scheduleUpdate();
}

void UIScrollViewBase::addEventListener(const EventCallback& callback)
{
    if (&callback == &_eventCallback) {
        return;
    }
    _eventCallback = callback;
}

void UIScrollViewBase::sendEvent(int event)
{
    if (!_eventCallback) {
        return;
    }
    // The callback may remove the view from its parent, so a reference is held until the call has
    // returned.
    retain();
    _eventCallback(this, event);
    release();
}

// ---- Children --------------------------------------------------------------------

void UIScrollViewBase::addChild(cocos2d::Node* child)
{
    // A null child (an image that failed to load) is refused, and logged, by the container.
    addChild(child, child != nullptr ? child->getLocalZOrder() : 0,
             child != nullptr ? child->getTag() : cocos2d::Node::INVALID_TAG);
}

void UIScrollViewBase::addChild(cocos2d::Node* child, int localZOrder)
{
    addChild(child, localZOrder, child != nullptr ? child->getTag() : cocos2d::Node::INVALID_TAG);
}

void UIScrollViewBase::addChild(cocos2d::Node* child, int localZOrder, int tag)
{
    // Content must go into the container to move with it. The shorter overloads end here, and the
    // lookups, the child list and the removals below address the container as well, so callers do
    // not meet the container or the scroll bar among the children.
    _innerContainer->addChild(child, localZOrder, tag);
}

void UIScrollViewBase::addChild(cocos2d::Node* child, int localZOrder, const std::string& name)
{
    _innerContainer->addChild(child, localZOrder, name);
}

cocos2d::Node* UIScrollViewBase::getChildByTag(int tag) const
{
    return _innerContainer->getChildByTag(tag);
}

cocos2d::Node* UIScrollViewBase::getChildByName(const std::string& name) const
{
    return _innerContainer->getChildByName(name);
}

cocos2d::Vector<cocos2d::Node*>& UIScrollViewBase::getChildren()
{
    return _innerContainer->getChildren();
}

const cocos2d::Vector<cocos2d::Node*>& UIScrollViewBase::getChildren() const
{
    return _innerContainer->getChildren();
}

ssize_t UIScrollViewBase::getChildrenCount() const
{
    return _innerContainer->getChildrenCount();
}

void UIScrollViewBase::removeChild(cocos2d::Node* child, bool cleanup)
{
    _innerContainer->removeChild(child, cleanup);
}

void UIScrollViewBase::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void UIScrollViewBase::removeAllChildrenWithCleanup(bool cleanup)
{
    // Empties the container only; the container itself and the scroll bar stay in place.
    _innerContainer->removeAllChildrenWithCleanup(cleanup);
}

void UIScrollViewBase::setLayoutType(Type type)
{
    _innerContainer->setLayoutType(type);
}

cocos2d::ui::Layout::Type UIScrollViewBase::getLayoutType() const
{
    return _innerContainer->getLayoutType();
}

void UIScrollViewBase::doLayout()
{
    // The view arranges nothing itself: setLayoutType passes the type to the container, which lays
    // out the content. Only the flag has to be cleared here.
    _doLayoutDirty = false;
}

// ---- Sizes and positions ---------------------------------------------------------

void UIScrollViewBase::setContentSize(const cocos2d::Size& size)
{
    // The engine's handling ends in onSizeChanged, which does the rest.
    Layout::setContentSize(size);
}

void UIScrollViewBase::onSizeChanged()
{
    Layout::onSizeChanged();
    // A size set before initRenderer has made the container ends here.
    if (_innerContainer == nullptr) {
        return;
    }
    const cocos2d::Size view = getContentSize();
    // moveInnerContainer compares the container's edges with these, so they have to follow each
    // change of the view's size.
    _topBoundary = view.height;
    _rightBoundary = view.width;
    const cocos2d::Size inner = _innerContainer->getContentSize();
    _innerContainer->setContentSize(
        cocos2d::Size(std::max(inner.width, view.width), std::max(inner.height, view.height)));
    // Returns to the start of the content, left edge and top edge in view. A view 100 high with a
    // container 300 high puts it at y = -200, so its top is at 100.
    _innerContainer->setPosition(cocos2d::Vec2(0.0f, view.height - _innerContainer->getContentSize().height));
    scrollViewDidScroll();
}

const cocos2d::Size& UIScrollViewBase::getInnerContainerSize() const
{
    return _innerContainer->getContentSize();
}

cocos2d::Vec2 UIScrollViewBase::getInnerContainerPosition() const
{
    return _innerContainer->getPosition();
}

float UIScrollViewBase::containerLeft() const
{
    // Edges are in the view's coordinates and allow for anchor and scale: x = 10, anchor 0.5,
    // width 200 and scale 2 give 10 - 200 = -190 on the left and 210 on the right.
    return _innerContainer->getPositionX() -
           _innerContainer->getAnchorPoint().x * _innerContainer->getContentSize().width * _innerContainer->getScaleX();
}

float UIScrollViewBase::containerRight() const
{
    return containerLeft() + _innerContainer->getContentSize().width * _innerContainer->getScaleX();
}

float UIScrollViewBase::containerBottom() const
{
    return _innerContainer->getPositionY() - _innerContainer->getAnchorPoint().y *
                                                 _innerContainer->getContentSize().height *
                                                 _innerContainer->getScaleY();
}

float UIScrollViewBase::containerTop() const
{
    return containerBottom() + _innerContainer->getContentSize().height * _innerContainer->getScaleY();
}

void UIScrollViewBase::setInnerContainerSize(const cocos2d::Size& size)
{
    const cocos2d::Size view = getContentSize();
    const cocos2d::Size old = _innerContainer->getContentSize();
    // The container is never smaller than the view, so a smaller request is raised to the view's
    // size on that side.
    const cocos2d::Size fitted(std::max(size.width, view.width), std::max(size.height, view.height));
    _innerContainer->setContentSize(fitted);

    // Keep what is seen in place: a vertical view keeps the content's top edge.
    const bool rightEdgeInView = containerRight() <= view.width;
    // The container grows upward from its position, so it is moved down by the growth. In a view
    // 100 high, a container going from 200 to 300 at y = -100 has its top at 200; dy = -100 brings
    // the top back to 100.
    const float dy = old.height - fitted.height;
    // Needed only when shrinking has pulled the right edge into view. In a view 100 wide, going
    // from 400 to 250 at x = -300 leaves that edge at -50; dx = 150 brings it back to 100.
    const float dx = rightEdgeInView ? old.width - fitted.width : 0.0f;
    switch (_direction) {
    case kDirectionVertical: moveInnerContainer(0.0f, dy); break;
    case kDirectionHorizontal:
        if (rightEdgeInView) {
            moveInnerContainer(dx, 0.0f);
        }
        break;
    case kDirectionBoth: moveInnerContainer(dx, dy); break;
    default: break;
    }

    // The move above depends on the direction and does nothing without one, so each side is
    // checked again here and a gap between container and view is closed by setting the position
    // directly.
    const cocos2d::Vec2 anchor = _innerContainer->getAnchorPoint();
    if (containerLeft() > 0.0f) {
        _innerContainer->setPositionX(anchor.x * fitted.width);
        scrollViewDidScroll();
    }
    if (containerRight() < view.width) {
        _innerContainer->setPositionX(view.width - (1.0f - anchor.x) * fitted.width);
        scrollViewDidScroll();
    }
    if (_innerContainer->getPositionY() > 0.0f) {
        _innerContainer->setPositionY(anchor.y * fitted.height);
        scrollViewDidScroll();
    }
    if (containerTop() < view.height) {
        _innerContainer->setPositionY(view.height - (1.0f - anchor.y) * fitted.height);
        scrollViewDidScroll();
    }
}

void UIScrollViewBase::setInnerContainerPosition(const cocos2d::Vec2& position)
{
    cocos2d::Vec2 target = position;
    const cocos2d::Size view = getContentSize();
    const cocos2d::Size inner = _innerContainer->getContentSize();
    // Only a coordinate at or below zero is pulled up to the far edge; a
    // positive one stays as given.
    const float lowestY = view.height - inner.height;
    const float lowestX = view.width - inner.width;
    const bool vertical = _direction == kDirectionVertical || _direction == kDirectionBoth;
    const bool horizontal = _direction == kDirectionHorizontal || _direction == kDirectionBoth;
    // With a view 100 high and a container 400 high, lowestY is -300: a target of -350 becomes
    // -300, while -120 is kept.
    if (vertical && target.y <= 0.0f && target.y < lowestY) {
        target.y = lowestY;
    }
    if (horizontal && target.x <= 0.0f && target.x < lowestX) {
        target.x = lowestX;
    }
    if (_direction != kDirectionNone && !(target == _innerContainer->getPosition())) {
        _innerContainer->setPosition(target);
    }
    // Runs even when the position did not change, so the bar is shown afresh on each call.
    scrollViewDidScroll();
}

bool UIScrollViewBase::moveInnerContainer(float dx, float dy)
{
    // Callbacks run several times below and may drop the last outside reference; this one keeps
    // the members valid until the final release. The result is false when an edge was reached,
    // which inertiaStep takes as the end of the glide.
    retain();
    sendEvent(kEventMove);
    bool result = true;
    float moveX = dx;
    float moveY = dy;
    // Read after kEventMove has been sent, so a container moved by that callback is measured where
    // it now stands.
    const float bottom = containerBottom();
    const float top = containerTop();
    const float left = containerLeft();
    const float right = containerRight();
    switch (_direction) {
    case kDirectionVertical:
        moveX = 0.0f;
        // With a boundary of 0, a bottom edge at -30 and dy = 50, the sum of 20 is past the
        // boundary, so moveY is cut to 30. The sign of dy is not tested here, so a move of 0 at an
        // edge also reports that edge and returns false.
        if (bottom + dy >= _bottomBoundary) {
            moveY = _bottomBoundary - bottom;
            sendEvent(kEventBottom);
            result = false;
        }
        if (top + dy <= _topBoundary) {
            moveY = _topBoundary - top;
            sendEvent(kEventTop);
            result = false;
        }
        break;
    case kDirectionHorizontal:
        moveY = 0.0f;
        // Same scheme as the vertical case: a container exactly as wide as the view touches both
        // boundaries, so both events are sent.
        if (right + dx <= _rightBoundary) {
            moveX = _rightBoundary - right;
            sendEvent(kEventRight);
            result = false;
        }
        if (left + dx >= _leftBoundary) {
            moveX = _leftBoundary - left;
            sendEvent(kEventLeft);
            result = false;
        }
        break;
    case kDirectionBoth:
        // Here the sign of each delta is tested, so an axis that does not move reports nothing and
        // each axis sends at most one edge event. One axis can be cut while the other keeps its
        // full move.
        if (dx > 0.0f && left + dx >= _leftBoundary) {
            moveX = _leftBoundary - left;
            sendEvent(kEventLeft);
            result = false;
        } else if (dx < 0.0f && right + dx <= _rightBoundary) {
            moveX = _rightBoundary - right;
            sendEvent(kEventRight);
            result = false;
        }
        if (dy > 0.0f && bottom + dy >= _bottomBoundary) {
            moveY = _bottomBoundary - bottom;
            sendEvent(kEventBottom);
            result = false;
        } else if (dy < 0.0f && top + dy <= _topBoundary) {
            moveY = _topBoundary - top;
            sendEvent(kEventTop);
            result = false;
        }
        break;
    default:
        // Without a direction nothing moves; only kEventMove has been sent.
        release();
        return true;
    }
    _innerContainer->setPosition(_innerContainer->getPosition() + cocos2d::Vec2(moveX, moveY));
    scrollViewDidScroll();
    release();
    return result;
}

// ---- Touches ---------------------------------------------------------------------

void UIScrollViewBase::setTouchEnabled(bool enabled)
{
    // Enabling twice would create a second wheel listener and lose the pointer to the first, which
    // could then not be removed.
    if (enabled == isTouchEnabled()) {
        return;
    }
    Layout::setTouchEnabled(enabled);
    if (enabled) {
        _wheelListener = cocos2d::EventListenerMouse::create();
        // create returns an autoreleased listener; this reference keeps the pointer usable for the
        // later removal.
        _wheelListener->retain();
        _wheelListener->onMouseScroll = [this](cocos2d::EventMouse* event) {
            // The scroll callback may release the view in the middle of the wheel handling, so it
            // is held until onWheel is done.
            retain();
            onWheel(event);
            release();
        };
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_wheelListener, this);
    } else if (_wheelListener != nullptr) {
        _eventDispatcher->removeEventListener(_wheelListener);
        _wheelListener->release();
        _wheelListener = nullptr;
    }
}

void UIScrollViewBase::onWheel(cocos2d::EventMouse* event)
{
    cocos2d::Vec2 local;
    if (!MouseEventFilter::accepts(*this, *event, local)) {
        return;
    }
    const float amount = event->getScrollY() * kWheelStep;
    switch (_direction) {
    case kDirectionVertical:
    // A view that scrolls both ways uses the wheel for the vertical axis only, while a horizontal
    // view turns the same wheel amount into sideways movement.
    case kDirectionBoth: moveInnerContainer(0.0f, amount); break;
    case kDirectionHorizontal: moveInnerContainer(amount, 0.0f); break;
    default: break;
    }
    // An accepted wheel event ends here even when the content is already at an edge, so listeners
    // after this one do not scroll as well.
    event->stopPropagation();
}

bool UIScrollViewBase::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event)
{
    const bool hit = Layout::onTouchBegan(touch, event);
    // While a child's touch is being followed, interceptTouchEvent has already handled the press,
    // and a second press would restart _slideTime.
    if (hit && !_intercepting) {
        handlePressLogic(touch);
        _axisUndecided = true;
        _xAxisWeight = 1.0f;
        _yAxisWeight = 1.0f;
    }
    return hit;
}

void UIScrollViewBase::onTouchMoved(cocos2d::Touch* touch, cocos2d::Event* event)
{
    if (_direction == kDirectionVertical || _direction == kDirectionHorizontal) {
        const cocos2d::Vec2 location = touch->getLocation();
        // The axis is chosen once per touch, after enough travel to tell. A drag of (12, 5) keeps
        // x and reports y at its starting value, so a vertical view stops following it; on a tie
        // the vertical axis is kept.
        if (_axisUndecided && location.distance(_touchBeganPosition) > kAxisDecisionDistance) {
            const cocos2d::Vec2 delta = location - _touchBeganPosition;
            if (std::fabs(delta.x) > std::fabs(delta.y)) {
                _yAxisWeight = 0.0f;
            } else {
                _xAxisWeight = 0.0f;
            }
            _axisUndecided = false;
        }
        if (!_axisUndecided) {
            // Only the current location is pinned: the previous one was
            // pinned by the last move, so deltas stay on the chosen axis.
            touch->setLocation(_xAxisWeight > _yAxisWeight ? cocos2d::Vec2(location.x, _touchBeganPosition.y)
                                                           : cocos2d::Vec2(_touchBeganPosition.x, location.y));
        }
    }
    // Called after the pinning, so the engine's handler and handleMoveLogic both see the corrected
    // location.
    Layout::onTouchMoved(touch, event);
    if (!_intercepting) {
        handleMoveLogic(touch);
    }
}

void UIScrollViewBase::onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event)
{
    // The engine's handler goes first because it records _touchEndPosition, from which the release
    // works out the glide.
    Layout::onTouchEnded(touch, event);
    if (!_intercepting) {
        handleReleaseLogic(touch);
    }
    // Cleared only after the test above, which needs to know whether interceptTouchEvent already
    // handled this release.
    _intercepting = false;
    _axisUndecided = false;
}

void UIScrollViewBase::onTouchCancelled(cocos2d::Touch* touch, cocos2d::Event* event)
{
    Layout::onTouchCancelled(touch, event);
    if (!_intercepting) {
        handleReleaseLogic(touch);
    }
    _intercepting = false;
    _axisUndecided = false;
}

void UIScrollViewBase::interceptTouchEvent(TouchEventType event, cocos2d::ui::Widget* sender,
                                           cocos2d::Touch* touch)
{
    Layout::interceptTouchEvent(event, sender, touch);
    const cocos2d::Vec2 location = touch->getLocation();
    switch (event) {
    case TouchEventType::BEGAN:
        // From here on the view's own touch handlers leave pressing, moving and releasing to this
        // method. The start position is stored here because the touch began on the child.
        _intercepting = true;
        _touchBeganPosition = location;
        handlePressLogic(touch);
        break;
    case TouchEventType::MOVED:
        _touchMovePosition = location;
        // Small movements still belong to the child. Beyond the offset it loses its highlight and
        // the drag scrolls the view.
        if (sender->getTouchBeganPosition().distance(location) > childFocusCancelOffset) {
            sender->setHighlighted(false);
            handleMoveLogic(touch);
        }
        break;
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
        _touchEndPosition = location;
        handleReleaseLogic(touch);
        // A child that does not swallow touches lets the same touch reach this view too. The flag
        // then stays set so that onTouchEnded or onTouchCancelled skips the second release and
        // clears it.
        if (sender->isSwallowTouches()) {
            _intercepting = false;
        }
        break;
    }
}

void UIScrollViewBase::handlePressLogic(cocos2d::Touch*)
{
    // Touching the view halts a running glide, and the time is counted afresh so that the release
    // speed covers this press alone.
    stopInertia();
    _slideTime = 0.0f;
    _pressed = true;
}

void UIScrollViewBase::handleMoveLogic(cocos2d::Touch* touch)
{
    const cocos2d::Vec2 delta = touch->getLocation() - touch->getPreviousLocation();
    switch (_direction) {
    case kDirectionVertical: moveInnerContainer(0.0f, delta.y); break;
    case kDirectionHorizontal: moveInnerContainer(delta.x, 0.0f); break;
    case kDirectionBoth: moveInnerContainer(delta.x, delta.y); break;
    default: break;
    }
}

void UIScrollViewBase::handleReleaseLogic(cocos2d::Touch*)
{
    // Uses the _slideTime gathered while _pressed was set; update stops adding to it once the flag
    // is cleared.
    startInertiaScroll();
    _pressed = false;
}

// ---- Inertia ---------------------------------------------------------------------

void UIScrollViewBase::stopInertia()
{
    _autoScrolling = false;
    _autoScrollElapsed = 0.0f;
    _autoScrollInitialSpeed = 0.0f;
}

void UIScrollViewBase::startInertiaScroll()
{
    // A press this short leaves the content where it is.
    if (_slideTime <= kMinInertiaSlideTime) {
        return;
    }
    const cocos2d::Vec2 travel = _touchEndPosition - _touchBeganPosition;
    float distance = 0.0f;
    cocos2d::Vec2 direction;
    switch (_direction) {
    case kDirectionVertical:
        distance = travel.y;
        direction = distance < 0.0f ? kDown : kUp;
        break;
    case kDirectionHorizontal:
        distance = travel.x;
        direction = distance < 0.0f ? kLeft : kRight;
        break;
    case kDirectionBoth:
        distance = travel.length();
        direction = travel.getNormalized();
        break;
    default: break;
    }
    _autoScrollElapsed = 0.0f;
    _autoScrollDirection = direction;
    // The speed is the average over the whole press, not that of the last movement: 300 units in
    // 0.5 s give 600 per second, capped at maxAutoScrollSpeed. It carries no sign, because the
    // direction vector holds that.
    _autoScrollInitialSpeed = std::min(std::fabs(distance) / _slideTime, maxAutoScrollSpeed);
    _autoScrollAcceleration = kInertiaAcceleration;
    _autoScrolling = true;
    _slideTime = 0.0f;
}

void UIScrollViewBase::update(float dt)
{
    // A press clears _autoScrolling, so gliding and counting press time do not normally fall in
    // the same frame.
    if (_autoScrolling) {
        inertiaStep(dt);
        // The glide goes on at the next frame even where this step moved
        // less than a pixel.
        cocos2d::Director::requestUpdate();
    }
    if (_pressed) {
        _slideTime += dt;
    }
}

void UIScrollViewBase::inertiaStep(float dt)
{
    const float before = _autoScrollElapsed;
    _autoScrollElapsed += dt;
    const float speed = _autoScrollInitialSpeed + _autoScrollAcceleration * _autoScrollElapsed;
    // Once the speed would fall to zero within this step the glide ends at once, without a last
    // partial move; going on would make the content run backwards.
    if (speed <= 0.0f) {
        stopInertia();
        return;
    }
    // The distance covered in this step at uniform deceleration.
    const float offset = (_autoScrollInitialSpeed + _autoScrollAcceleration * (2.0f * before + dt) * 0.5f) * dt;
    // With a starting speed of 600, an acceleration of -1000, 0.1 s elapsed and dt = 0.1, the mean
    // speed is 600 - 1000 * 0.15 = 450 and the offset 45. Reaching an edge on one axis ends the
    // glide on both.
    if (!moveInnerContainer(offset * _autoScrollDirection.x, offset * _autoScrollDirection.y)) {
        stopInertia();
    }
}

// ---- Scroll bar ------------------------------------------------------------------

void UIScrollViewBase::scrollViewDidScroll()
{
    updateScrollBar();
}

void UIScrollViewBase::updateScrollBar()
{
    if (_scrollBarMissing) {
        return;
    }
    if (_scrollBar == nullptr) {
        // Without the bar image the view shows no bar; the image is looked
        // for once, not on every move.
        _scrollBar = cocos2d::Sprite::create(kScrollBarImage);
        if (_scrollBar == nullptr || _scrollBar->getTexture() == nullptr) {
            _scrollBar = nullptr;
            _scrollBarMissing = true;
            return;
        }
        // The bar is held by the view as well as by its parent, and the destructor gives this
        // reference back.
        _scrollBar->retain();
        _scrollBar->setAnchorPoint(cocos2d::Vec2(1.0f, 0.0f));
        _scrollBar->setScaleX(kScrollBarWidth / _scrollBar->getTexture()->getContentSize().width);
        // Calls the base class on purpose: this class's addChild would put the bar into the
        // container, and it would scroll away with the content.
        Layout::addChild(_scrollBar);
    }
    const cocos2d::Size view = getContentSize();
    const float innerHeight = _innerContainer->getContentSize().height;
    const float gap = view.height - innerHeight;
    // Content no taller than the view needs no bar. Past this test innerHeight is above
    // view.height and gap is negative, so neither division below meets a zero.
    if (gap >= 0.0f) {
        _scrollBar->setVisible(false);
        return;
    }
    // A fade left from the previous scroll would go on darkening the bar while the new one runs.
    _scrollBar->stopAllActions();
    // The bar takes the share of the view that the view takes of the content. View 100 and content
    // 400 give a length of 25 and a gap of -300; at y = -300 the ratio is 1 and the bar sits at
    // 75, touching the top, and at y = 0 it sits at 0.
    const float length = view.height * view.height / innerHeight;
    const float ratio = std::min(1.0f, std::max(0.0f, _innerContainer->getPositionY() / gap));
    _scrollBar->setPosition(cocos2d::Vec2(view.width, (view.height - length) * ratio));
    _scrollBar->setScaleY(length / _scrollBar->getTexture()->getContentSize().height);
    _scrollBar->setLocalZOrder(getLocalZOrder() + 100);
    _scrollBar->setVisible(true);
    // Off stage an action would wait paused in the action manager, which
    // holds the bar and is held by it: a view dropped unshown would never go.
    if (!isRunning()) {
        _scrollBar->setOpacity(0);
        return;
    }
    // Each scroll restores full opacity and starts the fade again, so the bar stays seen while the
    // content moves and fades once it rests.
    _scrollBar->setOpacity(255);
    _scrollBar->runAction(cocos2d::FadeTo::create(kScrollBarFadeSeconds, 0));
}

// ---- Cloning ---------------------------------------------------------------------

void UIScrollViewBase::copySpecialProperties(cocos2d::ui::Widget* model)
{
    auto* scrollView = dynamic_cast<UIScrollViewBase*>(model);
    // A model of another type, or a null one, leaves this view untouched.
    if (scrollView == nullptr) {
        return;
    }
    Layout::copySpecialProperties(model);
    setInnerContainerSize(scrollView->getInnerContainerSize());
    setDirection(scrollView->getDirection());
    // Copied last, so moves and edge events caused by setting the size above do not reach the
    // model's callback. The scroll position is not taken over.
    addEventListener(scrollView->_eventCallback);
}

} // namespace NSUI
