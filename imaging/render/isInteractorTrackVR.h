// isInteractorTrackVR: the image interactor of the volume pane, starting in
// track-ball mode.
//
// Owner: the render window (retained there). Main loop only.
#pragma once

#include "isInteractorImage.h"

namespace isImageSDK {

class isInteractorTrackVR : public isInteractorImage
{
public:
    // Autoreleased.
    static isInteractorTrackVR* create();
    bool init() override;

protected:
    isInteractorTrackVR() = default;
    ~isInteractorTrackVR() override = default;
};

} // namespace isImageSDK
