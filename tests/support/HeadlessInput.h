// HeadlessInput: a headless GL view installed on the test's Director, and
// input injected through its raw-input entry points, so events take the same
// road as a real window's. Locations are given in scene (GL) coordinates,
// origin bottom-left; the view's design resolution equals its frame, so one
// scene unit is one window pixel.
//
// One per test, after the HeadlessDirector; main thread.
#pragma once

#include "math/Size.h"
#include "math/Vec2.h"

namespace cocos2d {
class GLView;
}

namespace testing_support {

class HeadlessInput
{
public:
    // SDL's key code of the left Control key (tests may not include SDL).
    static constexpr int kSdlLeftCtrl = 0x400000E0;
    static constexpr int kSdlButtonLeft = 1;
    static constexpr int kSdlButtonMiddle = 2;
    static constexpr int kSdlButtonRight = 3;

    explicit HeadlessInput(const cocos2d::Size& frameSize = cocos2d::Size(1024, 768));
    // Drives a view that already exists (an OffscreenDirector's), so one test
    // both injects input and reads the drawn pixels. The view stays its owner's.
    explicit HeadlessInput(cocos2d::GLView* view);

    cocos2d::GLView* view() const { return _view; }

    // One finger (platform id 1).
    void touchDown(const cocos2d::Vec2& at);
    void touchMove(const cocos2d::Vec2& to);
    void touchUp(const cocos2d::Vec2& at);
    void touchCancel(const cocos2d::Vec2& at);
    // Down and up at one place.
    void tap(const cocos2d::Vec2& at);

    // The mouse: the left button also makes the touch of a real window.
    void mouseDown(const cocos2d::Vec2& at, int sdlButton = kSdlButtonLeft);
    void mouseUp(const cocos2d::Vec2& at, int sdlButton = kSdlButtonLeft);
    void mouseMove(const cocos2d::Vec2& to);
    void wheel(float sdlWheelY);

    void keyDown(int sdlKeycode);
    void keyUp(int sdlKeycode);

private:
    // Scene coordinates to the window's (origin top-left).
    float viewY(float y) const;

    cocos2d::GLView* _view = nullptr; // held by the Director
    cocos2d::Size _frameSize;
};

} // namespace testing_support
