/*
 * Queues requests for window pixels and answers them from a frame that has just been drawn.
 * requestImage() stores a rectangle with its callback and asks for a redraw; onFrameDrawn() takes
 * the whole queue, runs readPixels() for each entry and hands the image over. failAll() answers
 * the same queue with null. captureScreen() builds on this path: its request callback saves the
 * image, then posts the outcome through the scheduler.
 */
#include "renderer/ScreenCapture.h"

#include "base/Console.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "platform/GLView.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace cocos2d {

namespace {

// The window in pixels: the view's frame, else the headless size.
Size windowSize()
{
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    return view != nullptr ? view->getFrameSize() : director->getWinSize();
}

} // namespace

// Requests still waiting are answered with null here, so a caller is told that its image will not
// come.
ScreenCapture::~ScreenCapture()
{
    failAll();
}

// The rectangle is not checked here. readPixels() clips it when it is served, against the window
// size of that moment.
void ScreenCapture::requestImage(const Rect& rect, ImageCallback callback)
{
    _pending.push_back(Request{rect, std::move(callback)});
    // A still screen draws nothing: the request needs a frame of its own.
    Director::requestRedraw();
}

void ScreenCapture::onFrameDrawn()
{
    // Callbacks may queue new requests; they wait for the next frame.
    std::vector<Request> serving;
    // Swapping empties _pending before a callback runs. A callback that calls requestImage() would
    // otherwise grow the vector being iterated, and one that always asks again would keep this
    // loop from ending.
    serving.swap(_pending);
    for (Request& request : serving) {
        std::unique_ptr<Image> image = readPixels(request.rect);
        if (request.callback) {
            request.callback(std::move(image));
        }
    }
}

void ScreenCapture::failAll()
{
    std::vector<Request> failing;
    failing.swap(_pending);
    for (Request& request : failing) {
        if (request.callback) {
            request.callback(nullptr);
        }
    }
}

// Rounds the rectangle's edges to whole pixels, clips them to the window, reads RGBA and repacks
// it as top-first RGB. In an 800x600 window, (790, 0, 50, 20) gives x0 = 790 and x1 = min(800,
// 840) = 800, so the image is 10x20.
std::unique_ptr<Image> ScreenCapture::readPixels(const Rect& rect)
{
    if (!GL::isContextReady()) {
        log("ScreenCapture: cannot read the screen: no OpenGL window is open (null renderer)");
        return nullptr;
    }
    const Size window = windowSize();
    // All four values must be zero to mean the whole window. A rectangle of no size at (5, 5) is
    // not whole: x0 and x1 both become 5 and it is refused below.
    const bool whole = rect.size.width == 0.0f && rect.size.height == 0.0f && rect.origin.x == 0.0f &&
                       rect.origin.y == 0.0f;
    const Rect wanted = whole ? Rect(0, 0, window.width, window.height) : rect;
    const int x0 = std::max(0, static_cast<int>(std::lround(wanted.getMinX())));
    const int y0 = std::max(0, static_cast<int>(std::lround(wanted.getMinY())));
    const int x1 = std::min(static_cast<int>(window.width), static_cast<int>(std::lround(wanted.getMaxX())));
    const int y1 = std::min(static_cast<int>(window.height), static_cast<int>(std::lround(wanted.getMaxY())));
    if (x1 <= x0 || y1 <= y0) {
        log("ScreenCapture: cannot read the rectangle (%g, %g, %g x %g): it holds no pixel of the %gx%g window",
            rect.origin.x, rect.origin.y, rect.size.width, rect.size.height, window.width, window.height);
        return nullptr;
    }
    const int width = x1 - x0;
    const int height = y1 - y0;
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // The buffer has no padding between rows. A pack alignment of 8 would pad a 3-pixel row from
    // 12 to 16 bytes and write past its end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, y0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("ScreenCapture: reading %dx%d pixels at (%d, %d) failed: GL error 0x%04x", width, height, x0, y0, error);
        return nullptr;
    }
    // GL's first row is the bottom one; files start at the top. Alpha goes:
    // the screen is opaque.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int row = 0; row < height; ++row) {
        // With height 3, output row 0 is taken from GL row 2 and output row 2 from GL row 0.
        const unsigned char* in = &rgba[static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width) * 4];
        unsigned char* out = &rgb[static_cast<size_t>(row) * static_cast<size_t>(width) * 3];
        for (int x = 0; x < width; ++x) {
            out[x * 3 + 0] = in[x * 4 + 0];
            out[x * 3 + 1] = in[x * 4 + 1];
            out[x * 3 + 2] = in[x * 4 + 2];
        }
    }
    auto image = std::make_unique<Image>();
    if (!image->initWithRawData(rgb.data(), rgb.size(), width, height, false)) {
        return nullptr;
    }
    return image;
}

namespace utils {

void captureScreen(const std::function<void(bool succeed, const std::string& outputFile)>& afterCaptured,
                   const std::string& filename, const Rect& rect)
{
    Director* director = Director::getInstance();
    Scheduler* scheduler = director->getScheduler();
    // Each path below ends in finish(). It holds copies because the request outlives this call,
    // and it goes through the scheduler so that afterCaptured runs neither inside captureScreen()
    // nor in the middle of a frame.
    auto finish = [scheduler, afterCaptured, filename](bool written) {
        if (afterCaptured) {
            scheduler->performFunctionInCocosThread([afterCaptured, filename, written] {
                afterCaptured(written, filename);
            });
        }
    };
    if (filename.empty()) {
        log("captureScreen: no file name given; nothing is captured");
        finish(false);
        return;
    }
    // Checked before queueing: onFrameDrawn() is called for frames drawn with a context, so
    // without one the request would sit unanswered.
    if (!GL::isContextReady()) {
        log("captureScreen: cannot capture \"%s\": no OpenGL window is open (null renderer)", filename.c_str());
        finish(false);
        return;
    }
    director->getScreenCapture()->requestImage(rect, [finish, filename](std::unique_ptr<Image> image) {
        const bool written = image != nullptr && image->saveToFile(filename, true);
        // readPixels() logs a missing context, an empty rectangle or a GL error itself, so only a
        // failed save is logged here.
        if (image != nullptr && !written) {
            log("captureScreen: the capture was not saved to \"%s\"", filename.c_str());
        }
        finish(written);
    });
}

} // namespace utils

} // namespace cocos2d
