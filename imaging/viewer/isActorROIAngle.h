// isActorROIAngle: an angle measurement in a pane: the two arms from the
// vertex, handles while one is selected, and "NN.Ndeg" above the leftmost
// point once the angle is valid.
//
//   made (all three points at the touch)   -> handle 1 (first arm end) follows
//   lift, arm 1 longer than 0.05 mm       -> handle 2 (second arm end) follows
//   lift with handle 2                    -> finished (closed)
// An angle given to the actor already drawn is finished when it is valid.
//
// Owner: the pane's measurement layer (isActorROI). Main loop only.
#pragma once

#include "isActorROIBase.h"

namespace isImageSDK {

class isActorROIAngle : public isActorROIBase
{
public:
    // Autoreleased; null when init fails.
    static isActorROIAngle* create();
    bool init() override;
    void cleanup() override;

    // The base; finished exactly when the data is valid.
    void setROIData(ROIData* data) override;
    bool isComplete() const override { return _closed; }
    void advanceHandle() override;

    isDrawNode* getDrawNode() const { return _drawNode; }

protected:
    isActorROIAngle() : isActorROIBase(kAngle) {}
    ~isActorROIAngle() override = default;

    ROIData::Kind dataKind() const override;
    void drawShape() override;

private:
    isDrawNode* _drawNode = nullptr; // a scene node of this actor
};

} // namespace isImageSDK
