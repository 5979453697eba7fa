// ScreenCapture: reads the window's pixels back after a frame has been drawn,
// before it is shown (the back buffer still holds it), for screen captures to
// file and for tests that look at pixels.
//
// Rectangles are window pixels with the origin bottom-left; a zero rectangle
// is the whole window. Images come out with their top row first, as files
// store them.
//
// Owned by the Director, which calls onFrameDrawn() after each frame it draws
// with a GL context. Main thread only.
#pragma once

#include "math/Rect.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cocos2d {

class Image;

class ScreenCapture
{
public:
    // The image, or null when nothing could be read (no GL context, a
    // rectangle outside the window).
    using ImageCallback = std::function<void(std::unique_ptr<Image> image)>;

    ScreenCapture() = default;
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // The callback runs inside the next drawn frame, before the swap.
    void requestImage(const Rect& rect, ImageCallback callback);
    size_t getPendingCount() const { return _pending.size(); }
    // Serves every request queued before this frame.
    void onFrameDrawn();
    // Answers every pending request with null (the window is going).
    void failAll();

    // The current framebuffer's pixels now; null (logged) without a context
    // or for an empty rectangle.
    static std::unique_ptr<Image> readPixels(const Rect& rect);

private:
    struct Request
    {
        Rect rect;
        ImageCallback callback;
    };
    std::vector<Request> _pending;
};

namespace utils {

// Saves the window rectangle of the next drawn frame as PNG or JPEG (by the
// file's extension). afterCaptured runs once on the main loop, later, with
// true and the path when the file was written, and with false and the path
// in every other case (no GL context, an empty rectangle, a folder that cannot
// be written, a failed encode), so no caller records a file that does not
// exist.
void captureScreen(const std::function<void(bool succeed, const std::string& outputFile)>& afterCaptured,
                   const std::string& filename, const Rect& rect = Rect::ZERO);

} // namespace utils

} // namespace cocos2d
