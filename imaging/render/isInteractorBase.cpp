/*
 * Sorts touches into one-finger and two-finger gestures for one render window, under a
 * process-wide record of who owns the current sequence. touchesBegan() claims that ownership on a
 * hit and starts the gesture, the move handlers report steps, and endTouches() finishes the
 * gesture and gives ownership up. _touches holds private copies of the fingers that are down;
 * moves do not update them, so they serve as the reference positions for two-finger pan and pinch.
 */
#include "isInteractorBase.h"

#include "isRenderWindow.h"

#include "GestureRules.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "base/Clock.h"
#include "base/Director.h"
#include "base/Touch.h"

#include <cmath>

namespace isImageSDK {

using cocos2d::Touch;
using cocos2d::Vec2;

namespace {

// Who holds the current touch sequence, for all interactors (main loop only).
struct TouchOwnership
{
    // The flag alone says whether a sequence is held. The end of a sequence clears only the flag
    // and leaves the pointer behind, so owner must not be used without checking it.
    bool flag = false;
    isInteractorBase* owner = nullptr;
};

TouchOwnership& ownership()
{
    static TouchOwnership state;
    return state;
}

} // namespace

isInteractorBase* isInteractorBase::getTouchOwner()
{
    return ownership().flag ? ownership().owner : nullptr;
}

void isInteractorBase::resetTouchOwner()
{
    ownership() = TouchOwnership();
}

isInteractorBase::TimeValue isInteractorBase::now()
{
    const double seconds = cocos2d::Clock::now();
    TimeValue value;
    value.seconds = static_cast<int32_t>(std::floor(seconds));
    // Rounds to the nearest microsecond, which can reach a full second: 5.9999997 gives 5 s and
    // 1000000 us, carried below to 6 s and 0 us.
    value.microseconds = static_cast<int32_t>((seconds - std::floor(seconds)) * 1e6 + 0.5);
    if (value.microseconds >= 1000000) {
        ++value.seconds;
        value.microseconds -= 1000000;
    }
    return value;
}

int64_t isInteractorBase::elapsedMs(const TimeValue& then, const TimeValue& now)
{
    // Widened to 64 bits first, as the product would overflow 32 bits beyond 2147 seconds. A
    // negative microsecond part is fine: from 3 s 900000 us to 4 s 100000 us is 1000000 - 800000 =
    // 200000 us, or 200 ms.
    const int64_t us = (static_cast<int64_t>(now.seconds) - then.seconds) * 1000000 +
                       (static_cast<int64_t>(now.microseconds) - then.microseconds);
    return us / 1000;
}

isInteractorBase::~isInteractorBase()
{
    // Else every window would ignore touches until another interactor's init.
    if (ownership().owner == this) {
        resetTouchOwner();
    }
    clearTouches();
    if (_renderWindow != nullptr) {
        _renderWindow->release();
        _renderWindow = nullptr;
    }
}

bool isInteractorBase::init()
{
    if (!isObject::init()) {
        return false;
    }
    _singleMode = true;
    setRenderWindow(nullptr);
    _beganTime = TimeValue();
    // Drops the current ownership, whichever interactor holds it.
    ownership().flag = false;
    _ownsSequence = false;
    _pinchEnabled = true;
    _panEnabled = true;
    return true;
}

void isInteractorBase::cleanup()
{
    // Window and interactor retain each other; letting go here breaks the cycle, which would
    // otherwise keep both alive.
    if (_renderWindow != nullptr) {
        _renderWindow->release();
        _renderWindow = nullptr;
    }
}

void isInteractorBase::setRenderWindow(isRenderWindow* window)
{
    // The new window is retained before the old one is released, so setting the same window again
    // cannot destroy it in between.
    if (window != nullptr) {
        window->retain();
    }
    if (_renderWindow != nullptr) {
        _renderWindow->release();
    }
    _renderWindow = window;
}

Vec2 isInteractorBase::toWindow(const Vec2& screenPoint) const
{
    return _renderWindow != nullptr ? _renderWindow->convertToNodeSpace(screenPoint) : screenPoint;
}

Touch* isInteractorBase::copyWithId(int id) const
{
    for (Touch* copy : _touches) {
        if (copy->getId() == id) {
            return copy;
        }
    }
    return nullptr;
}

// A known id has its copy refreshed, so _touches never holds two entries for one finger. A new
// copy starts with the one reference that clearTouches() or removeCopies() later releases.
void isInteractorBase::copyTouches(const std::vector<Touch*>& touches)
{
    for (Touch* touch : touches) {
        const Vec2 location = touch->getLocation();
        if (Touch* copy = copyWithId(touch->getId())) {
            copy->setTouchInfo(touch->getId(), location.x, location.y);
            continue;
        }
        auto* copy = new Touch();
        copy->setTouchInfo(touch->getId(), location.x, location.y);
        _touches.push_back(copy);
    }
}

void isInteractorBase::clearTouches()
{
    for (Touch* copy : _touches) {
        copy->release();
    }
    _touches.clear();
}

bool isInteractorBase::hitsWindow(const std::vector<Touch*>& touches) const
{
    if (_renderWindow == nullptr) {
        return false;
    }
    const cocos2d::Size size = _renderWindow->getContentSize();
    for (Touch* touch : touches) {
        const Vec2 local = _renderWindow->convertToNodeSpace(touch->getLocation());
        // Strict comparisons leave out the border: in a window 400 wide, x = 0 and x = 400 both
        // miss. One touch inside is enough for the whole set.
        if (local.x > 0.0f && local.x < size.width && local.y > 0.0f && local.y < size.height) {
            return true;
        }
    }
    return false;
}

void isInteractorBase::touchesBegan(const std::vector<Touch*>& touches, cocos2d::Event* event)
{
    TouchOwnership& state = ownership();
    if (state.flag && !_ownsSequence) {
        return;
    }
    if (_renderWindow != nullptr &&
        _renderWindow->getScene() != cocos2d::Director::getInstance()->getRunningScene()) {
        return;
    }
    if (state.flag) {
        // _ownsSequence can still be true from an earlier sequence, because ending one does not
        // reset it. The owner pointer settles the matter and the stale value is corrected here.
        if (state.owner != this) {
            _ownsSequence = false;
            return;
        }
        copyTouches(touches);
        gestureStep(touches);
        return;
    }
    const bool hit = hitsWindow(touches);
    // Touches that miss are copied too. If a finger rests outside and a second one then lands
    // inside, there are two copies and the gesture starts in two-finger mode.
    copyTouches(touches);
    if (!hit) {
        _ownsSequence = false;
        return;
    }
    // Ownership is recorded before the notification and the gesture callbacks, so code they run
    // already finds this interactor through getTouchOwner().
    state.flag = true;
    state.owner = this;
    _ownsSequence = true;
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_WINDOW_TOUCHED, nullptr,
                                                                _renderWindow, NSUI::kBatchQueue);
    gestureStep(touches);
}

void isInteractorBase::gestureStep(const std::vector<Touch*>& touches)
{
    if (_singleMode && _touches.size() > 1) {
        _singleMode = false;
        // Closes the one-finger gesture before the two-finger one opens. The copy passed here
        // still has its down position, not the place the finger has since moved to.
        singleTouchEnded(_touches.front());
    }
    _tapCandidate = true;
    if (!_singleMode) {
        twoTouchBegan(touches);
    } else {
        beginSingleTouch(_touches.front());
    }
}

void isInteractorBase::beginSingleTouch(Touch* touch)
{
    _panTotal = Vec2::ZERO;
    _startLocation = touch->getLocation();
    const TimeValue previous = _beganTime;
    // The time moves on before the double-tap test, so each press is compared with the one just
    // before it: presses at 0, 150 and 300 ms give a double tap at both 150 and 300.
    _beganTime = now();
    if (NSUI::GestureRules::isDoubleTap(elapsedMs(previous, _beganTime))) {
        doubleTap(toWindow(touch->getLocation()));
    } else {
        singleTouchBegan(touch);
    }
}

void isInteractorBase::singleTouchMoved(Touch* touch)
{
    if (_panEnabled) {
        // Steps are taken from the total since the press, so they always add up to the real
        // displacement. From x = 100 to 110 and then 125, the totals are 10 and 25 and the steps
        // 10 and 15.
        const Vec2 total = touch->getLocation() - _startLocation;
        const Vec2 delta = total - _panTotal;
        _panTotal += delta;
        singleDrag(delta);
    }
    if (!NSUI::GestureRules::staysTapCandidate(touch->getLocation().distance(touch->getStartLocation()))) {
        _tapCandidate = false;
    }
}

void isInteractorBase::singleTouchEnded(Touch* touch)
{
    const int64_t duration = elapsedMs(_beganTime, now());
    // Straight-line displacement from press to release, not the length of the path: a finger that
    // returns to its start has moved 0.
    const Vec2 movement = touch->getLocation() - _startLocation;
    const float length = movement.length();
    const Vec2 windowPoint = toWindow(touch->getLocation());
    switch (NSUI::GestureRules::classifyRelease(duration, length)) {
    case NSUI::GestureRules::Release::Flick:
        flick(windowPoint, movement);
        break;
    case NSUI::GestureRules::Release::Tap:
        tap(windowPoint);
        break;
    case NSUI::GestureRules::Release::None:
        break;
    }
}

void isInteractorBase::resetTwoTouchBase()
{
    // With any other number of fingers the old base is kept; twoTouchMoved() ignores moves until
    // exactly two copies are present.
    if (_touches.size() != 2) {
        return;
    }
    if (_panEnabled) {
        _panTotal = Vec2::ZERO;
    }
    if (_pinchEnabled) {
        _pinchStartDistance = _touches[0]->getLocation().distance(_touches[1]->getLocation());
        _pinchScale = 1.0f;
    }
}

void isInteractorBase::twoTouchBegan(const std::vector<Touch*>& touches)
{
    resetTwoTouchBase();
}

void isInteractorBase::twoTouchMoved(const std::vector<Touch*>& touches)
{
    if (touches.size() != 2 || _touches.size() != 2) {
        return;
    }
    Touch* t0 = touches[0];
    Touch* t1 = touches[1];
    if (_pinchEnabled) {
        const float distance = t0->getLocation().distance(t1->getLocation());
        if (_pinchStartDistance < kMinPinchDistance) {
            // Two fingers on one point: measure from here on.
            _pinchStartDistance = distance;
            _pinchScale = 1.0f;
        } else {
            // The last distance is rebuilt from base and scale, so the factor covers just this
            // step. From a base of 100, moves to 120 and 150 report 1.2 and 1.25, whose product is
            // the total of 1.5.
            const float previous = _pinchStartDistance * _pinchScale;
            _pinchScale = distance / _pinchStartDistance;
            if (previous >= kMinPinchDistance) {
                pinch(distance / previous);
            }
        }
    }
    if (_panEnabled) {
        Touch* c0 = copyWithId(t0->getId());
        Touch* c1 = copyWithId(t1->getId());
        if (c0 == nullptr || c1 == nullptr) {
            return;
        }
        // Averages how far both fingers are from their down positions: 10 and 20 to the right give
        // 15, while equal and opposite moves cancel, so a symmetric pinch does not pan.
        const Vec2 mean = ((t0->getLocation() - c0->getLocation()) + (t1->getLocation() - c1->getLocation())) * 0.5f;
        const Vec2 delta = mean - _panTotal;
        _panTotal += delta;
        twoFingerPan(delta);
    }
}

void isInteractorBase::twoTouchEnded(const std::vector<Touch*>& touches)
{
    // Copies go first, so that the base is measured again only if two fingers remain.
    removeCopies(touches);
    resetTwoTouchBase();
}

void isInteractorBase::twoTouchCancelled(const std::vector<Touch*>& touches)
{
    twoTouchEnded(touches);
}

void isInteractorBase::touchesEnded(const std::vector<Touch*>& touches)
{
    endTouches(touches, false);
}

void isInteractorBase::touchesCancelled(const std::vector<Touch*>& touches)
{
    endTouches(touches, true);
}

void isInteractorBase::removeCopies(const std::vector<Touch*>& touches)
{
    for (Touch* touch : touches) {
        for (auto it = _touches.begin(); it != _touches.end(); ++it) {
            if ((*it)->getId() == touch->getId()) {
                (*it)->release();
                // Erasing invalidates the iterator, so the loop must stop at once; ids are unique,
                // so nothing further could match.
                _touches.erase(it);
                break;
            }
        }
    }
}

void isInteractorBase::endTouches(const std::vector<Touch*>& touches, bool cancelled)
{
    TouchOwnership& state = ownership();
    if (!(state.flag && state.owner == this)) {
        // A finger lifted while another window owned the sequence must not
        // stay here: a stale copy would turn this window's next one-finger
        // drag into a two-finger gesture that never ends.
        if (!state.flag) {
            clearTouches();
        } else {
            removeCopies(touches);
        }
        return;
    }
    if (!_singleMode) {
        if (cancelled) {
            twoTouchCancelled(touches);
        } else {
            twoTouchEnded(touches);
        }
        // Two-finger mode lasts until every finger is up. A finger left behind keeps ownership but
        // does not fall back to a one-finger gesture.
        if (_touches.empty()) {
            state.flag = false;
            _singleMode = true;
        }
        return;
    }
    if (!_touches.empty()) {
        const int firstId = _touches.front()->getId();
        for (Touch* touch : touches) {
            if (touch->getId() == firstId) {
                if (cancelled) {
                    singleTouchCancelled(touch);
                } else {
                    // Passes the incoming touch rather than the stored copy, because only the
                    // former knows where the finger was lifted.
                    singleTouchEnded(touch);
                }
                break;
            }
        }
    }
    clearTouches();
    // Cleared after the callbacks, so gesture handlers still see this interactor as the owner.
    state.flag = false;
    _singleMode = true;
}

} // namespace isImageSDK
