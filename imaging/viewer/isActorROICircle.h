// isActorROICircle: a circular region in a pane: its outline in the view
// plane (the camera's right and up axes) through the rim, and the statistics
// text the image actor answers, at the circle's upper-left.
//
//   no handle selected   -> outline in the measurement's colour
//   centre selected      -> centre point red, outline yellow
//   rim selected         -> centre point yellow, outline red
//
// Owner: the pane's measurement layer (isActorROI). Main loop only.
#pragma once

#include "isActorROIBase.h"

namespace isImageSDK {

class isActorROICircle : public isActorROIBase
{
public:
    // Autoreleased; null when init fails.
    static isActorROICircle* create();
    bool init() override;
    void cleanup() override;

    isDrawNode* getDrawNode() const { return _drawNode; }

protected:
    isActorROICircle() : isActorROIBase(kCircle) {}
    ~isActorROICircle() override = default;

    ROIData::Kind dataKind() const override;
    void drawShape() override;
    bool asksStatistics() const override { return true; }
    bool wantsStatistics() const override { return isValid(); }

private:
    isDrawNode* _drawNode = nullptr; // a scene node of this actor
};

} // namespace isImageSDK
