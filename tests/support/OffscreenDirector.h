// OffscreenDirector: a test's main loop with a real OpenGL window drawn
// offscreen (SDL's offscreen driver on Mesa's llvmpipe), for tests that look
// at pixels. The same stepping as HeadlessDirector, plus reading a drawn
// frame back and writing it as a PNG a person can open.
//
// The window is made at construction (SDL_VIDEODRIVER is set to "offscreen"
// unless the environment already names a driver) and ends with the director
// at destruction. One per test, on the test's main thread.
#pragma once

#include "HeadlessDirector.h"
#include "math/Color.h"
#include "math/Rect.h"

#include <memory>
#include <string>

namespace cocos2d {
class GLViewImpl;
class Image;
class Scene;
} // namespace cocos2d

namespace testing_support {

class OffscreenDirector : public HeadlessDirector
{
public:
    explicit OffscreenDirector(const cocos2d::Size& windowSize = cocos2d::Size(320, 240),
                               float frameDt = kDefaultFrameDt);

    // False when no window or GL context could be made (the log says why).
    bool isReady() const { return _view != nullptr; }
    cocos2d::GLViewImpl* view() const { return _view; }

    // A new empty scene, run and stepped onto the stage.
    cocos2d::Scene* startScene();

    // Steps one frame and returns what it drew: the window rectangle (window
    // pixels, origin bottom-left; zero for the whole window), top row first.
    // Null when nothing could be read.
    std::unique_ptr<cocos2d::Image> drawAndRead(const cocos2d::Rect& rect = cocos2d::Rect::ZERO);

    // The pixel of an image read by drawAndRead at window pixel (x, y), y
    // counted from the bottom as GL does; alpha 255.
    static cocos2d::Color4B pixelAt(const cocos2d::Image& image, int x, int y);
    // Writes the image as a PNG into the test's writable folder; the path.
    static std::string writePng(const cocos2d::Image& image, const std::string& name);

private:
    cocos2d::GLViewImpl* _view = nullptr; // retained by the director
};

} // namespace testing_support
