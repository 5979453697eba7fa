// isActorROILine: a distance measurement in a pane: the segment between the
// two ends, handles while one is selected, and the length "NN.Nmm" above the
// upper-left end (the serial, once the label is dragged, at the left end).
//
// Owner: the pane's measurement layer (isActorROI). Main loop only.
#pragma once

#include "isActorROIBase.h"

namespace isImageSDK {

class isActorROILine : public isActorROIBase
{
public:
    // Autoreleased; null when init fails.
    static isActorROILine* create();
    // The base, plus its draw node.
    bool init() override;
    void cleanup() override;

    isDrawNode* getDrawNode() const { return _drawNode; }

protected:
    isActorROILine() : isActorROIBase(kLine) {}
    ~isActorROILine() override = default;

    ROIData::Kind dataKind() const override;
    void drawShape() override;

private:
    isDrawNode* _drawNode = nullptr; // a scene node of this actor
};

} // namespace isImageSDK
