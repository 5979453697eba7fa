/*
 * Turns raw touch events into drags, pinches, taps and flicks, and applies drags and pinches to
 * the sprite view. A static flag and owner pointer, shared by all interactors, decide who may
 * react: touchesBegan claims them and endSequence gives them back. Between those calls the
 * interactor keeps its own copies of the touches, whose number selects one-finger or two-finger
 * handling. Moves are measured as totals from a base, and just the part not yet applied is passed
 * on. Without a sprite view, new touches are ignored and the drag and zoom operations do nothing.
 */
#include "NSInteractorImage.h"

#include "GestureRules.h"
#include "NSSpriteView.h"
#include "NodeVisibility.h"

#include "2d/Scene.h"
#include "base/Clock.h"
#include "base/Director.h"
#include "base/Touch.h"

#include <cmath>

namespace NSUI {

namespace {

// Below this a finger distance or a pinch scale cannot be divided by.
constexpr float kPinchEpsilon = 1e-3f;

} // namespace

bool NSInteractorImage::s_touchOwnerFlag = false;
NSInteractorImage* NSInteractorImage::s_touchOwner = nullptr;

NSInteractorImage::~NSInteractorImage()
{
    // releaseTouchOwnership clears the flag but leaves the pointer, so the pointer is reset here
    // as well; otherwise it would refer to a destroyed interactor.
    if (s_touchOwner == this) {
        releaseTouchOwnership();
        s_touchOwner = nullptr;
    }
    CC_SAFE_RELEASE_NULL(_spriteView);
}

NSInteractorImage* NSInteractorImage::create()
{
    auto* interactor = new NSInteractorImage();
    interactor->init();
    interactor->autorelease();
    return interactor;
}

bool NSInteractorImage::init()
{
    _singleMode = true;
    _ownsSequence = false;
    pinchEnabled = true;
    panEnabled = true;
    CC_SAFE_RELEASE_NULL(_spriteView);
    _beganTimeMicros = 0;
    s_touchOwnerFlag = false;
    dragMode = 0;
    return true;
}

int64_t NSInteractorImage::nowMicros()
{
    // The clock counts in seconds; whole microseconds keep the later subtraction exact.
    return static_cast<int64_t>(std::llround(cocos2d::Clock::now() * 1e6));
}

int64_t NSInteractorImage::elapsedMs(int64_t fromMicros, int64_t toMicros)
{
    // Integer division drops the rest: 180500 microseconds count as 180 ms.
    return (toMicros - fromMicros) / 1000;
}

bool NSInteractorImage::isTouchOwner() const
{
    return s_touchOwnerFlag && s_touchOwner == this;
}

void NSInteractorImage::releaseTouchOwnership()
{
    if (s_touchOwner == this) {
        s_touchOwnerFlag = false;
    }
    _ownsSequence = false;
    // Mode and copies are reset along with the ownership, so the next finger starts a fresh
    // one-finger sequence.
    _singleMode = true;
    _touches.clear();
}

void NSInteractorImage::setSpriteView(NSSpriteView* view)
{
    // Retained before the old view is released, so setting the same view again cannot destroy it
    // in between.
    CC_SAFE_RETAIN(view);
    CC_SAFE_RELEASE(_spriteView);
    _spriteView = view;
}

void NSInteractorImage::cleanup()
{
    // The view owns this interactor and the interactor retains the view, so this release is what
    // breaks the cycle. Gestures that arrive later find a null view.
    CC_SAFE_RELEASE_NULL(_spriteView);
}

// ---- Touch copies ----------------------------------------------------------------

cocos2d::Touch* NSInteractorImage::copyWithId(int id) const
{
    for (cocos2d::Touch* copy : _touches) {
        if (copy->getId() == id) {
            return copy;
        }
    }
    return nullptr;
}

void NSInteractorImage::copyTouches(const std::vector<cocos2d::Touch*>& touches)
{
    for (cocos2d::Touch* touch : touches) {
        const cocos2d::Vec2 location = touch->getLocation();
        if (cocos2d::Touch* copy = copyWithId(touch->getId())) {
            // A known id updates its copy instead of adding one, so the number of copies stays the
            // number of distinct fingers.
            copy->setTouchInfo(touch->getId(), location.x, location.y);
            continue;
        }
        auto* copy = new cocos2d::Touch();
        copy->setTouchInfo(touch->getId(), location.x, location.y);
        _touches.pushBack(copy);
        // The vector holds its own reference; this gives back the one from new.
        copy->release();
    }
}

void NSInteractorImage::removeEndedCopies(const std::vector<cocos2d::Touch*>& touches)
{
    for (cocos2d::Touch* touch : touches) {
        if (cocos2d::Touch* copy = copyWithId(touch->getId())) {
            _touches.eraseObject(copy);
        }
    }
}

// ---- Sequences -------------------------------------------------------------------

void NSInteractorImage::touchesBegan(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event*)
{
    // Another interactor holds the sequence, so the touch is not even copied.
    if (s_touchOwnerFlag && !_ownsSequence) {
        return;
    }
    // A hidden view (a panel put away) neither moves its picture nor holds
    // the sequence back from the views that can be seen.
    if (_spriteView == nullptr || _spriteView->getScene() != cocos2d::Director::getInstance()->getRunningScene() ||
        !NodeVisibility::isShown(*_spriteView)) {
        return;
    }
    if (s_touchOwnerFlag) {
        // _ownsSequence can still be true from an earlier sequence, because endSequence leaves it
        // set. The owner pointer settles whether the present sequence belongs to this interactor.
        if (s_touchOwner != this) {
            _ownsSequence = false;
            return;
        }
        copyTouches(touches);
    } else {
        bool inside = false;
        const cocos2d::Size size = _spriteView->getContentSize();
        for (cocos2d::Touch* touch : touches) {
            const cocos2d::Vec2 local = _spriteView->convertToNodeSpace(touch->getLocation());
            // One finger inside is enough to claim the sequence. Points exactly on the edge count
            // as outside.
            inside = inside || (local.x > 0.0f && local.x < size.width && local.y > 0.0f && local.y < size.height);
        }
        // Copied before the inside test, so a finger resting outside the view is counted too: when
        // a second one lands inside, there are two copies and two-finger mode starts.
        copyTouches(touches);
        if (!inside) {
            _ownsSequence = false;
            return;
        }
        s_touchOwnerFlag = true;
        s_touchOwner = this;
        _ownsSequence = true;
    }

    // Runs once per sequence, when the second finger arrives: the one-finger gesture is closed
    // before the two-finger one begins. Later fingers find _singleMode already false.
    if (_singleMode && _touches.size() > 1) {
        _singleMode = false;
        singleTouchEnded(_touches.at(0));
    }
    _tapCandidate = true;
    if (!_singleMode) {
        twoTouchBegan(touches);
        return;
    }
    cocos2d::Touch* first = _touches.at(0);
    _panTotal = cocos2d::Vec2::ZERO;
    _startLocation = first->getLocation();
    // _lastMoveTimeMicros briefly holds the previous start time, so the difference below is the
    // time between two touch starts, not between a release and a touch. Starts at 2000000 and
    // 2180500 microseconds are 180 ms apart.
    _lastMoveTimeMicros = _beganTimeMicros;
    _beganTimeMicros = nowMicros();
    if (GestureRules::isDoubleTap(elapsedMs(_lastMoveTimeMicros, _beganTimeMicros))) {
        doubleTap(_spriteView->convertToNodeSpace(first->getLocation()));
    } else {
        singleTouchBegan(first);
    }
}

void NSInteractorImage::touchesMoved(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event*)
{
    // The copies are emptied when a sequence ends, so late moves stop here even though
    // _ownsSequence may still be true.
    if (!_ownsSequence || !s_touchOwnerFlag || _touches.empty()) {
        return;
    }
    if (!_singleMode) {
        twoTouchMoved(touches);
        return;
    }
    // In one-finger mode just the finger copied first drives the drag; moves of other ids are
    // ignored.
    const int firstId = _touches.at(0)->getId();
    for (cocos2d::Touch* touch : touches) {
        if (touch->getId() == firstId) {
            singleTouchMoved(touch);
            return;
        }
    }
}

void NSInteractorImage::endSequence(const std::vector<cocos2d::Touch*>& touches, bool cancelled)
{
    // When nobody owns a sequence, copies of fingers that landed outside the view are dropped
    // here, so they are not counted in the next one.
    if (!_ownsSequence) {
        if (!s_touchOwnerFlag) {
            _touches.clear();
        }
        return;
    }
    if (!_singleMode) {
        if (cancelled) {
            twoTouchCancelled(touches);
        } else {
            twoTouchEnded(touches);
        }
        // twoTouchEnded has removed the lifted fingers. While one is still down, the ownership and
        // two-finger mode stay, so the remaining finger does not start dragging the picture.
        if (_touches.empty()) {
            s_touchOwnerFlag = false;
            _singleMode = true;
        }
        return;
    }
    if (!_touches.empty()) {
        const int firstId = _touches.at(0)->getId();
        for (cocos2d::Touch* touch : touches) {
            if (touch->getId() != firstId) {
                continue;
            }
            if (cancelled) {
                // The inherited version does nothing, so a cancelled touch yields neither tap nor
                // flick.
                singleTouchCancelled(touch);
            } else {
                singleTouchEnded(touch);
            }
            break;
        }
    }
    // Done after the gesture callbacks, which therefore still run while this interactor is the
    // owner.
    _touches.clear();
    s_touchOwnerFlag = false;
    _singleMode = true;
}

void NSInteractorImage::touchesEnded(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event*)
{
    endSequence(touches, false);
}

void NSInteractorImage::touchesCancelled(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event*)
{
    endSequence(touches, true);
}

// ---- One finger ------------------------------------------------------------------

void NSInteractorImage::singleTouchMoved(cocos2d::Touch* touch)
{
    if (panEnabled) {
        _lastMoveTimeMicros = nowMicros();
        // _panTotal is the movement already applied. From a start at x = 100, moves to 110 and
        // then 125 give steps of 10 and 25 - 10 = 15, so the steps add up to the finger's full
        // path.
        const cocos2d::Vec2 delta = (touch->getLocation() - _startLocation) - _panTotal;
        _panTotal += delta;
        singleDrag(delta);
    }
    if (!GestureRules::staysTapCandidate(touch->getLocation().distance(touch->getStartLocation()))) {
        _tapCandidate = false;
    }
}

void NSInteractorImage::singleTouchEnded(cocos2d::Touch* touch)
{
    // Duration and movement both count from the touch start recorded in touchesBegan; GestureRules
    // picks flick, tap or nothing from the two.
    const int64_t duration = elapsedMs(_beganTimeMicros, nowMicros());
    const cocos2d::Vec2 movement = touch->getLocation() - _startLocation;
    const float distance = movement.length();
    const cocos2d::Vec2 point =
        _spriteView != nullptr ? _spriteView->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
    switch (GestureRules::classifyRelease(duration, distance)) {
    case GestureRules::Release::Flick:
        flick(point, movement);
        break;
    case GestureRules::Release::Tap:
        tap(point);
        break;
    case GestureRules::Release::None:
        break;
    }
}

void NSInteractorImage::singleDrag(const cocos2d::Vec2& delta)
{
    if (_spriteView == nullptr) {
        return;
    }
    if (dragMode == 0) {
        _spriteView->moveImageBy(delta);
    } else if (std::fabs(delta.y) > std::fabs(delta.x)) {
        // Zooming takes one fixed step per move event, whatever the length of the movement. A
        // delta of (2, -5) is mainly vertical and downwards, so it zooms by 0.95; mainly
        // horizontal or exactly diagonal moves do nothing.
        _spriteView->zoomBy(delta.y > 0.0f ? kZoomIn : kZoomOut);
    }
}

// ---- Two fingers -----------------------------------------------------------------

void NSInteractorImage::resetTwoFingerBase()
{
    // The bases describe a pair of fingers, so with one, three or more copies the old values are
    // left alone.
    if (_touches.size() != 2) {
        return;
    }
    if (panEnabled) {
        _panTotal = cocos2d::Vec2::ZERO;
    }
    if (pinchEnabled) {
        _pinchStartDistance = _touches.at(0)->getLocation().distance(_touches.at(1)->getLocation());
        _pinchScale = 1.0f;
    }
}

void NSInteractorImage::twoTouchBegan(const std::vector<cocos2d::Touch*>&)
{
    resetTwoFingerBase();
}

void NSInteractorImage::twoTouchMoved(const std::vector<cocos2d::Touch*>& touches)
{
    // Both the event and the copies must hold exactly two touches; an event reporting a single
    // moved finger changes nothing.
    if (touches.size() != 2 || _touches.size() != 2) {
        return;
    }
    cocos2d::Touch* t0 = touches[0];
    cocos2d::Touch* t1 = touches[1];
    if (pinchEnabled) {
        const float distance = t0->getLocation().distance(t1->getLocation());
        if (_pinchStartDistance < kPinchEpsilon) {
            // Fingers that began at one point: the first spread is the base.
            if (distance >= kPinchEpsilon) {
                _pinchStartDistance = distance;
                _pinchScale = 1.0f;
            }
        } else if (distance >= kPinchEpsilon && _pinchScale >= kPinchEpsilon) {
            // Fingers meeting at one point would zoom by 0, and the next
            // step would divide by that: such steps are skipped.
            const float previous = _pinchScale;
            // The scale is kept relative to the base distance, while pinch receives the change
            // since the last step. From a base of 100, distances 150 and 180 give factors 1.5 and
            // 180 / (100 * 1.5) = 1.2, together 1.8.
            _pinchScale = distance / _pinchStartDistance;
            pinch(distance / (_pinchStartDistance * previous));
        }
    }
    if (panEnabled) {
        // Paired by id, since the event's order of touches need not match that of the copies.
        cocos2d::Touch* c0 = copyWithId(t0->getId());
        cocos2d::Touch* c1 = copyWithId(t1->getId());
        if (c0 == nullptr || c1 == nullptr) {
            return;
        }
        // The copies are not updated by moves, so this is the mean movement since they were taken.
        // Fingers moving apart equally average to zero and just pinch; one moving 20 beside a
        // still one pans by 10.
        const cocos2d::Vec2 average =
            ((t0->getLocation() - c0->getLocation()) + (t1->getLocation() - c1->getLocation())) * 0.5f;
        const cocos2d::Vec2 delta = average - _panTotal;
        _panTotal += delta;
        twoFingerPan(delta);
    }
}

void NSInteractorImage::twoTouchEnded(const std::vector<cocos2d::Touch*>& touches)
{
    removeEndedCopies(touches);
    resetTwoFingerBase();
}

void NSInteractorImage::twoTouchCancelled(const std::vector<cocos2d::Touch*>& touches)
{
    twoTouchEnded(touches);
}

void NSInteractorImage::twoFingerPan(const cocos2d::Vec2& delta)
{
    if (_spriteView != nullptr) {
        _spriteView->moveImageBy(delta);
    }
}

void NSInteractorImage::pinch(float factor)
{
    if (_spriteView != nullptr) {
        _spriteView->zoomBy(factor);
    }
}

} // namespace NSUI
