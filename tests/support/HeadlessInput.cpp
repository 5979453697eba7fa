/*
 * Feeds touches, mouse and key events into a GLView's handlers. One constructor makes a view and
 * installs it on the Director, the other drives a view given to it; after that an event with a
 * location has its y turned over by viewY() and goes to the view at once, with no frame stepped in
 * between.
 */
#include "HeadlessInput.h"

#include "base/Director.h"
#include "platform/GLView.h"

#include <cstdint>

namespace testing_support {

namespace {
constexpr intptr_t kFingerId = 1;
} // namespace

HeadlessInput::HeadlessInput(const cocos2d::Size& frameSize) : _frameSize(frameSize)
{
    _view = cocos2d::GLView::create(frameSize);
    // Set before the view is installed, so that the Director gets it with its design size in
    // place.
    _view->setDesignResolutionSize(frameSize.width, frameSize.height, cocos2d::ResolutionPolicy::EXACT_FIT);
    cocos2d::Director::getInstance()->setOpenGLView(_view);
}

// The view must not be null. Its height is read once here, so after a later resize viewY() would
// still use the old one.
HeadlessInput::HeadlessInput(cocos2d::GLView* view) : _view(view), _frameSize(view->getFrameSize()) {}

float HeadlessInput::viewY(float y) const
{
    // With a frame 768 high, a scene y of 100 becomes 668.
    return _frameSize.height - y;
}

void HeadlessInput::touchDown(const cocos2d::Vec2& at)
{
    const float y = viewY(at.y);
    // The handler takes arrays, so one finger is passed by address with a count of 1.
    _view->handleTouchesBegin(1, &kFingerId, &at.x, &y);
}

void HeadlessInput::touchMove(const cocos2d::Vec2& to)
{
    const float y = viewY(to.y);
    _view->handleTouchesMove(1, &kFingerId, &to.x, &y);
}

void HeadlessInput::touchUp(const cocos2d::Vec2& at)
{
    const float y = viewY(at.y);
    _view->handleTouchesEnd(1, &kFingerId, &at.x, &y);
}

void HeadlessInput::touchCancel(const cocos2d::Vec2& at)
{
    const float y = viewY(at.y);
    _view->handleTouchesCancel(1, &kFingerId, &at.x, &y);
}

void HeadlessInput::tap(const cocos2d::Vec2& at)
{
    touchDown(at);
    touchUp(at);
}

void HeadlessInput::mouseDown(const cocos2d::Vec2& at, int sdlButton)
{
    _view->handleMouseDown(at.x, viewY(at.y), sdlButton);
}

void HeadlessInput::mouseUp(const cocos2d::Vec2& at, int sdlButton)
{
    _view->handleMouseUp(at.x, viewY(at.y), sdlButton);
}

void HeadlessInput::mouseMove(const cocos2d::Vec2& to)
{
    _view->handleMouseMove(to.x, viewY(to.y));
}

void HeadlessInput::wheel(float sdlWheelY)
{
    _view->handleMouseWheel(sdlWheelY);
}

void HeadlessInput::keyDown(int sdlKeycode)
{
    _view->handleKeyDown(sdlKeycode);
}

void HeadlessInput::keyUp(int sdlKeycode)
{
    _view->handleKeyUp(sdlKeycode);
}

} // namespace testing_support
