/*
 * Gives a stepped main loop a GL view and reads its pixels back. The constructor makes the view
 * and hands it to the director; startScene puts a scene on stage, drawAndRead requests a capture
 * and steps the frame that should fulfil it, and pixelAt and writePng work on the image it
 * returns.
 */
#include "OffscreenDirector.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "renderer/ScreenCapture.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

OffscreenDirector::OffscreenDirector(const cocos2d::Size& windowSize, float frameDt)
    : HeadlessDirector(windowSize, frameDt)
{
    // Must come before the view is created, as SDL reads the variable when its video starts; the 0
    // keeps a value already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    _view = cocos2d::GLViewImpl::createWithRect("glenarch test", cocos2d::Rect(0, 0, windowSize.width,
                                                                                windowSize.height));
    if (_view != nullptr) {
        director()->setOpenGLView(_view);
    }
}

cocos2d::Scene* OffscreenDirector::startScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    director()->runWithScene(scene);
    // runWithScene only queues the first scene; the step makes it the running one.
    step();
    return scene;
}

std::unique_ptr<cocos2d::Image> OffscreenDirector::drawAndRead(const cocos2d::Rect& rect)
{
    std::unique_ptr<cocos2d::Image> result;
    bool served = false;
    // The callback writes to locals by reference, so it must not stay pending after the return. A
    // null image still counts as served.
    director()->getScreenCapture()->requestImage(rect, [&result, &served](std::unique_ptr<cocos2d::Image> image) {
        result = std::move(image);
        served = true;
    });
    step();
    if (!served) {
        // No frame was drawn: the request must not outlive this call.
        director()->getScreenCapture()->failAll();
    }
    return result;
}

cocos2d::Color4B OffscreenDirector::pixelAt(const cocos2d::Image& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight()) {
        throw std::out_of_range("OffscreenDirector::pixelAt: (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is outside the " + std::to_string(image.getWidth()) + "x" +
                                std::to_string(image.getHeight()) + " image");
    }
    // Rows are stored top first, so y is flipped: in a 240-high image y 0 reads row 239 and y 239
    // reads row 0.
    const int row = image.getHeight() - 1 - y;
    const int channels = image.getBytesPerPixel();
    const unsigned char* p = image.getData() + (static_cast<size_t>(row) * image.getWidth() + x) * channels;
    return cocos2d::Color4B(p[0], p[1], p[2], channels == 4 ? p[3] : 255);
}

std::string OffscreenDirector::writePng(const cocos2d::Image& image, const std::string& name)
{
    const char* writable = std::getenv("GLENARCH_WRITABLE_PATH");
    const std::filesystem::path folder =
        writable != nullptr && writable[0] != '\0' ? std::filesystem::path(writable) : std::filesystem::temp_directory_path();
    // A folder that could not be made shows up as a failed save below.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / name).string();
    if (!image.saveToFile(path)) {
        throw std::runtime_error("OffscreenDirector: cannot write " + path);
    }
    return path;
}

} // namespace testing_support
