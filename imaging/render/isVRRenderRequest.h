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

    // The render thread's work. keepCancelled: build the image even when the
    // renderer was cancelled during the frame (the real-time thread does).
    virtual void render(bool keepCancelled);

    bool hasResult() const { return _hasResult; }
    int32_t getWidth() const { return _width; }
    int32_t getHeight() const { return _height; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    const std::vector<unsigned char>& getImage() const { return _image; }
    const isVRCameraSnapshot& getView() const { return _view; }

private:
    vrRayCaster* _renderer;  // not owned
    isCamera* _standIn;      // not owned
    isVRCameraSnapshot _view;
    bool _throughModel;
    bool _fullResolution = false;
    bool _marked = false;

    bool _hasResult = false;
    int32_t _width = 0;
    int32_t _height = 0;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    std::vector<unsigned char> _image; // width x height RGB, row 0 the top
};

} // namespace isImageSDK
