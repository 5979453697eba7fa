// isActorROIPoint: a pixel-value probe in a pane: a cross of four strokes
// around the point (gap 5, reach 15 window units, red while selected), and
// the value text the image actor answers, above and left of the point.
//
// Owner: the pane's measurement layer (isActorROI). Main loop only.
#pragma once

#include "isActorROIBase.h"

namespace isImageSDK {

class isActorROIPoint : public isActorROIBase
{
public:
    // The cross's strokes run from kCrossGap to kCrossReach window units.
    static constexpr float kCrossGap = 5.0f;
    static constexpr float kCrossReach = 15.0f;
    // The label's offset from the point, in window units.
    static constexpr float kLabelOffset = 15.0f;

    // Autoreleased; null when init fails.
    static isActorROIPoint* create();
    bool init() override;
    void cleanup() override;

    isDrawNode* getDrawNode() const { return _drawNode; }

protected:
    isActorROIPoint() : isActorROIBase(kPoint) {}
    ~isActorROIPoint() override = default;

    ROIData::Kind dataKind() const override;
    void drawShape() override;
    bool asksStatistics() const override { return true; }
    bool wantsStatistics() const override { return true; }

private:
    isDrawNode* _drawNode = nullptr; // a scene node of this actor
};

} // namespace isImageSDK
