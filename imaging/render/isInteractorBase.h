// isInteractorBase: turns the touches a render window receives into gestures,
// and decides which window owns a touch sequence: the first window a sequence
// hits keeps it until its fingers are lifted; every other window ignores
// touches meanwhile. The gesture operations are empty here; the image and
// track-ball interactors fill them in.
//
//   touch sequence                                   -> what fires
//   finger down inside the window, no owner          -> 9096 in the window's scope,
//                                                       singleTouchBegan
//   finger down on the window's edge or outside      -> nothing; no owner
//   finger down while another window owns            -> nothing
//   down <= 180 ms after the previous single down    -> doubleTap instead of singleTouchBegan
//   move (single)                                    -> singleDrag(step since last move)
//   up after 26..129 ms, 150 < distance < 400        -> flick
//   up before 100 ms within 50 units                 -> tap
//   second finger down                               -> singleTouchEnded(first finger),
//                                                       then two-finger mode
//   two fingers move                                 -> pinch(factor since last move),
//                                                       twoFingerPan(mean step)
//   last finger up                                   -> owner released
// The double-tap, flick and tap rows are NSUI::GestureRules. Times are read
// from cocos2d::Clock::now() and counted in whole milliseconds (truncated). Pinch steps from a finger distance near zero are
// skipped (they would be infinite factors).
//
// Screen points are the engine's touch locations (origin bottom-left); window
// points are those converted into the render window's node space.
//
// Owner: the render window (retained there; the interactor retains the window
// back until its cleanup). Main loop only, as is the process-wide owner.
//
// Notification ids written by number above and below: 9096 `CMD_WINDOW_TOUCHED`.
#pragma once

#include "isObject.h"

#include "math/Vec2.h"

#include <cstdint>
#include <vector>

namespace cocos2d {
class Event;
class Touch;
} // namespace cocos2d

namespace isImageSDK {

class isRenderWindow;

class isInteractorBase : public isObject
{
public:
    static constexpr float kMinPinchDistance = 1e-3f;

    // Seconds and microseconds, as the gesture clock keeps them.
    struct TimeValue
    {
        int32_t seconds = 0;
        int32_t microseconds = 0;
    };

    // Releases the render window.
    void cleanup() override;
    bool init() override;

    virtual void twoTouchBegan(const std::vector<cocos2d::Touch*>& touches);
    virtual void twoTouchMoved(const std::vector<cocos2d::Touch*>& touches);
    virtual void twoTouchEnded(const std::vector<cocos2d::Touch*>& touches);
    virtual void twoTouchCancelled(const std::vector<cocos2d::Touch*>& touches);
    // Retained; the old one released.
    virtual void setRenderWindow(isRenderWindow* window);
    virtual void singleTouchBegan(cocos2d::Touch* touch) {}
    virtual void singleTouchMoved(cocos2d::Touch* touch);
    virtual void singleTouchEnded(cocos2d::Touch* touch);
    virtual void singleTouchCancelled(cocos2d::Touch* touch) {}
    virtual void doubleTap(const cocos2d::Vec2& windowPoint) {}
    virtual void twoFingerPan(const cocos2d::Vec2& delta) {}
    virtual void pinch(float factor) {}
    virtual void flick(const cocos2d::Vec2& windowPoint, const cocos2d::Vec2& movement) {}
    virtual void tap(const cocos2d::Vec2& windowPoint) {}
    virtual void singleDrag(const cocos2d::Vec2& delta) {}

    void touchesBegan(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);
    void touchesEnded(const std::vector<cocos2d::Touch*>& touches);
    void touchesCancelled(const std::vector<cocos2d::Touch*>& touches);
    void beginSingleTouch(cocos2d::Touch* touch);
    void resetTwoTouchBase();

    // The process-wide owner of the touch sequence; null when none holds it.
    static isInteractorBase* getTouchOwner();
    // Tests: no owner.
    static void resetTouchOwner();
    // The gesture clock now, and whole milliseconds from then to now.
    static TimeValue now();
    static int64_t elapsedMs(const TimeValue& then, const TimeValue& now);

    isRenderWindow* getRenderWindow() const { return _renderWindow; }
    bool isSingleMode() const { return _singleMode; }
    bool ownsSequence() const { return _ownsSequence; }
    bool isTapCandidate() const { return _tapCandidate; }
    const std::vector<cocos2d::Touch*>& getTouches() const { return _touches; }
    // 0 the plain base, 1 the image interactor, 2 the track-ball one.
    int getKind() const { return _kind; }
    void setPinchEnabled(bool enabled) { _pinchEnabled = enabled; }
    void setPanEnabled(bool enabled) { _panEnabled = enabled; }

protected:
    isInteractorBase() = default;
    // Gives up the sequence when it holds it.
    ~isInteractorBase() override;

    cocos2d::Vec2 toWindow(const cocos2d::Vec2& screenPoint) const;

    isRenderWindow* _renderWindow = nullptr; // retained
    TimeValue _beganTime;
    cocos2d::Vec2 _startLocation;
    bool _singleMode = true;
    std::vector<cocos2d::Touch*> _touches; // each retained
    bool _ownsSequence = false;
    bool _pinchEnabled = true;
    bool _panEnabled = true;
    float _pinchScale = 1.0f;
    float _pinchStartDistance = 0.0f;
    cocos2d::Vec2 _panTotal;
    bool _tapCandidate = false;
    int _kind = 0;

private:
    void copyTouches(const std::vector<cocos2d::Touch*>& touches);
    void clearTouches();
    // Drops the copies of these touches, by id.
    void removeCopies(const std::vector<cocos2d::Touch*>& touches);
    cocos2d::Touch* copyWithId(int id) const;
    bool hitsWindow(const std::vector<cocos2d::Touch*>& touches) const;
    void gestureStep(const std::vector<cocos2d::Touch*>& touches);
    // touchesEnded and touchesCancelled.
    void endTouches(const std::vector<cocos2d::Touch*>& touches, bool cancelled);
};

} // namespace isImageSDK
