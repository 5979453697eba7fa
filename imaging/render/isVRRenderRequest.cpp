#include "isVRRenderRequest.h"

#include "isCamera.h"
#include "vrRayCaster.h"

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
    if (_marked) {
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
