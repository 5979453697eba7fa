// NSInteractorImage: turns the touches of a sprite view into gestures on its
// picture: a one-finger drag moves it (or zooms, dragMode 1), two fingers
// move it together and pinch to zoom (0.1 to 10). Owned by its view.
//
// Only one picture view at a time owns a touch sequence: the first finger
// inside a view while no other interactor owns one makes this interactor
// the owner (process-wide) until the last finger is up; the others ignore
// the sequence. A second finger switches to two-finger mode until all are up.
//
// Double tap, flick and tap follow GestureRules, with times from
// cocos2d::Clock in whole milliseconds.
//
// Main loop only.
#pragma once

#include "NSInteractorBase.h"

#include "base/Vector.h"

#include <cstdint>
#include <vector>

namespace cocos2d {
class Event;
class Touch;
} // namespace cocos2d

namespace NSUI {

class NSInteractorImage : public NSInteractorBase
{
public:
    static constexpr float kMinZoom = 0.1f;
    static constexpr float kMaxZoom = 10.0f;
    static constexpr float kZoomIn = 1.05f;
    static constexpr float kZoomOut = 0.95f;

    static NSInteractorImage* create();
    bool init() override;

    void touchesBegan(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);
    void touchesMoved(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);
    void touchesEnded(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);
    void touchesCancelled(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);

    void twoTouchBegan(const std::vector<cocos2d::Touch*>& touches) override;
    void twoTouchMoved(const std::vector<cocos2d::Touch*>& touches) override;
    void twoTouchEnded(const std::vector<cocos2d::Touch*>& touches) override;
    void twoTouchCancelled(const std::vector<cocos2d::Touch*>& touches) override;
    void setSpriteView(NSSpriteView* view) override;
    void cleanup() override;
    void singleTouchMoved(cocos2d::Touch* touch) override;
    void singleTouchEnded(cocos2d::Touch* touch) override;
    void twoFingerPan(const cocos2d::Vec2& delta) override;
    void pinch(float factor) override;
    void singleDrag(const cocos2d::Vec2& delta) override;

    // Whether this interactor holds the process-wide ownership now.
    bool isTouchOwner() const;
    // Gives the ownership up (a view going away while it holds it).
    void releaseTouchOwnership();
    static bool isAnySequenceOwned() { return s_touchOwnerFlag; }
    bool isSingleMode() const { return _singleMode; }
    ssize_t getTouchCopyCount() const { return _touches.size(); }
    float getPinchScale() const { return _pinchScale; }

    bool pinchEnabled = true;
    bool panEnabled = true;
    // 0: a one-finger drag moves the picture; 1: it zooms.
    int dragMode = 0;

protected:
    NSInteractorImage() = default;
    ~NSInteractorImage() override;

    static int64_t nowMicros();
    static int64_t elapsedMs(int64_t fromMicros, int64_t toMicros);
    void copyTouches(const std::vector<cocos2d::Touch*>& touches);
    cocos2d::Touch* copyWithId(int id) const;
    void resetTwoFingerBase();
    void removeEndedCopies(const std::vector<cocos2d::Touch*>& touches);
    void endSequence(const std::vector<cocos2d::Touch*>& touches, bool cancelled);

    NSSpriteView* _spriteView = nullptr; // retained
    int64_t _beganTimeMicros = 0;
    int64_t _lastMoveTimeMicros = 0;
    cocos2d::Vec2 _startLocation;
    bool _singleMode = true;
    cocos2d::Vector<cocos2d::Touch*> _touches; // this interactor's copies
    bool _ownsSequence = false;
    float _pinchScale = 1.0f;
    float _pinchStartDistance = 0.0f;
    cocos2d::Vec2 _panTotal;
    bool _tapCandidate = false;

    // Which interactor holds the current touch sequence; shared by every
    // picture view. Main loop only.
    static bool s_touchOwnerFlag;
    static NSInteractorImage* s_touchOwner; // not owned
};

} // namespace NSUI
