// isActorROIPolygon: a polygonal region in a pane, drawn vertex by vertex:
//
//   made (two vertices at the touch)           -> vertex 1 follows the finger
//   lift, last vertex more than 0.05 mm from
//   the one before                             -> a copy of it is appended and follows
//   lift within 0.05 mm of the one before      -> nothing appended (a tap on the
//                                                 last placed vertex)
//   double tap, 3 placed vertices or more      -> the rubber band dropped, and the
//   left once both are dropped                    vertex the double tap's first
//                                                 tap appended, if it appended
//                                                 one; the interactor then
//                                                 finishes it
// The closing edge (last vertex to first) is stippled on the second draw
// node until the polygon is finished, then solid on the first; the
// statistics text is asked for and shown once finished. A polygon given to
// the actor already drawn is finished when it is valid.
//
// Owner: the pane's measurement layer (isActorROI). Main loop only.
#pragma once

#include "isActorROIBase.h"

namespace isImageSDK {

class ROIPolygon;

class isActorROIPolygon : public isActorROIBase
{
public:
    static constexpr int32_t kMinVerticesToFinish = 3;

    // Autoreleased; null when init fails.
    static isActorROIPolygon* create();
    // The base, plus two draw nodes (the second stippled); the label keeps
    // its size when touched.
    bool init() override;
    void cleanup() override;

    // The base; finished exactly when the data is valid.
    void setROIData(ROIData* data) override;
    bool isComplete() const override { return _closed; }
    void commitPoint() override;
    bool finishPolygon() override;
    // Finished, redraw.
    void setFinished();

    isDrawNode* getDrawNode() const { return _drawNode; }
    isDrawNode* getStippleNode() const { return _stippleNode; }

protected:
    isActorROIPolygon() : isActorROIBase(kPolygon) {}
    ~isActorROIPolygon() override = default;

    ROIData::Kind dataKind() const override;
    void drawShape() override;
    bool asksStatistics() const override { return true; }
    bool wantsStatistics() const override { return _closed; }

private:
    ROIPolygon* polygon() const;

    isDrawNode* _drawNode = nullptr;    // a scene node of this actor
    isDrawNode* _stippleNode = nullptr; // a scene node of this actor
    // The last lift appended a vertex (the tap's point became a vertex).
    bool _lastLiftAppended = false;
};

} // namespace isImageSDK
