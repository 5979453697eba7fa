/*
 * Starts the image interactor in track-ball mode, which is set after the base init because that
 * resets the mode to pan.
 */
#include "isInteractorTrackVR.h"

namespace isImageSDK {

isInteractorTrackVR* isInteractorTrackVR::create()
{
    isInteractorTrackVR* interactor = createOwned(new isInteractorTrackVR());
    if (interactor != nullptr) {
        interactor->autorelease();
    }
    return interactor;
}

bool isInteractorTrackVR::init()
{
    if (!isInteractorImage::init()) {
        return false;
    }
    _kind = 2;
    setInteractionMode(kTrackBall);
    return true;
}

} // namespace isImageSDK
