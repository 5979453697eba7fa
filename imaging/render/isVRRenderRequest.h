// isVRRenderRequest: one frame for a volume render thread: which renderer,
// the view to render (a camera snapshot applied on the render thread at frame
// start), and afterwards the image it made.
//
// Made on the main loop; filled by the render thread's run(); read back on
// the main loop in the thread's completion callback. NSThread orders the
// hand-overs (queue and finished locks), so the fields need no lock of their own.
#pragma once

#include "isVRCameraSnapshot.h"

#include "NSThreadRequest.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace isImageSDK {

class isCamera;
class vrRayCaster;

class isVRRenderRequest : public NSUI::NSThreadRequest
{
public:
    // renderer and standIn are not owned; standIn is the camera the render
    // thread applies the snapshot to before handing it to the renderer.
    isVRRenderRequest(vrRayCaster* renderer, isCamera* standIn, const isVRCameraSnapshot& view, bool throughModel);

    // Best quality: the renderer starts at full resolution.
    void setFullResolution(bool full) { _fullResolution = full; }
    void setMarked(bool marked) { _marked = marked; }
    // Held for the whole frame when set: renderers that share a space-
    // leaping grid must not render at the same time. Not owned.
    void setRenderLock(std::mutex* lock) { _renderLock = lock; }

    // The render thread's work. keepCancelled: build the image even when the
    // renderer was cancelled during the frame (the real-time thread does).
    virtual void render(bool keepCancelled);

    bool hasResult() const { return _hasResult; }
    int32_t getWidth() const { return _width; }
    int32_t getHeight() const { return _height; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    const std::vector<unsigned char>& getImage() const { return _image; }
    // Moves the image out (the request keeps an empty one).
    std::vector<unsigned char> takeImage() { return std::move(_image); }
    const isVRCameraSnapshot& getView() const { return _view; }
    // Milliseconds in renderFrame, and waiting for the render lock before it.
    double getRenderMs() const { return _renderMs; }
    double getLockWaitMs() const { return _lockWaitMs; }

private:
    vrRayCaster* _renderer;  // not owned
    isCamera* _standIn;      // not owned
    isVRCameraSnapshot _view;
    bool _throughModel;
    bool _fullResolution = false;
    bool _marked = false;
    std::mutex* _renderLock = nullptr;
    double _renderMs = 0.0;
    double _lockWaitMs = 0.0;

    bool _hasResult = false;
    int32_t _width = 0;
    int32_t _height = 0;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    std::vector<unsigned char> _image; // width x height RGB, row 0 the top
};

} // namespace isImageSDK
