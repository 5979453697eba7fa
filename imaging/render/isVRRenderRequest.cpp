#include "isVRRenderRequest.h"

#include "isCamera.h"
#include "vrRayCaster.h"

#include <chrono>

namespace isImageSDK {

isVRRenderRequest::isVRRenderRequest(vrRayCaster* renderer, isCamera* standIn, const isVRCameraSnapshot& view,
                                     bool throughModel)
    : _renderer(renderer), _standIn(standIn), _view(view), _throughModel(throughModel)
{
}

void isVRRenderRequest::render(bool keepCancelled)
{
    if (_renderer == nullptr || _standIn == nullptr) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point asked = Clock::now();
    std::unique_lock<std::mutex> guard;
    if (_renderLock != nullptr) {
        // The guard lives until render returns, so the image copy is covered too.
        guard = std::unique_lock<std::mutex>(*_renderLock);
    }
    const Clock::time_point start = Clock::now();
    _lockWaitMs = std::chrono::duration<double, std::milli>(start - asked).count();
    if (_marked) {
        // Cleared only once the lock is held, so that a cancel aimed at an earlier frame does not
        // end this one.
        _renderer->setCancelRequested(false);
    }
    if (_fullResolution) {
        // A frame under a millisecond (every ray missing) would otherwise
        // have left the factor at its floor for the best image.
        _renderer->setResolutionFactor(1.0f);
    }
    if (_view.isValid()) {
        _view.applyTo(*_standIn);
        _renderer->setCamera(_standIn, _throughModel);
    }
    _renderer->renderFrame();
    _renderMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // keepCancelled excuses only the renderer's flag; a request that was itself cancelled is
    // dropped either way.
    if ((!keepCancelled && _renderer->isCancelRequested()) || isCancelled()) {
        return;
    }
    _width = _renderer->getWidth();
    _height = _renderer->getHeight();
    if (_width < 1 || _height < 1) {
        return;
    }
    _scaleX = _renderer->getViewportScaleX();
    _scaleY = _renderer->getViewportScaleY();
    const unsigned char* image = _renderer->getImage();
    _image.assign(image, image + static_cast<size_t>(_width) * _height * 3);
    _hasResult = true;
}

} // namespace isImageSDK
