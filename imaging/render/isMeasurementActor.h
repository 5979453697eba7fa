// isMeasurementActor: what the image interactor edits of a measurement (line,
// point, angle, circle, polygon) while the user draws it. The measurement
// kinds of the viewer layer derive from it and give the shapes their rules.
//
// Handles: the selected handle is the control point the finger moves; -1
// when none is selected. "dirty" asks the measurement to redraw.
//
// Owner: the pane's ROI layer (isRenderWindowActors.h); the interactor holds
// one more reference while the measurement is current. Main loop only.
#pragma once

#include "base/Director.h"

#include "isActorObject.h"

#include "math/Vec3.h"

#include <cstdint>

namespace isImageSDK {

class isMeasurementActor : public isActorObject
{
public:
    enum Kind : int32_t
    {
        kLine = 1,
        kPoint = 2,
        kAngle = 3,
        kCircle = 4,
        kPolygon = 5,
    };

    // The shape can be kept (a line's ends apart, a polygon of three points...).
    virtual bool isValid() const = 0;
    // Every point is placed (angles and polygons are drawn point by point).
    virtual bool isComplete() const = 0;
    // The selected handle moves to the world point.
    virtual void moveActiveHandle(const cocos2d::Vec3& point) = 0;
    // Angle: the next handle becomes the active one.
    virtual void advanceHandle() = 0;
    // Polygon: the active point is fixed and a new one follows the finger.
    virtual void commitPoint() = 0;
    // Polygon, at a double tap: drops the rubber-band point and the point the
    // double tap's first tap added (if it added one) and answers true, when at
    // least three placed points remain; otherwise changes nothing, false.
    virtual bool finishPolygon() = 0;

    // No handle selected, redraw.
    void deselect()
    {
        _selectedHandle = -1;
        setDirty(true);
    }

    int32_t getKind() const { return _kind; }
    int32_t getSelectedHandle() const { return _selectedHandle; }
    void setSelectedHandle(int32_t handle) { _selectedHandle = handle; }
    bool isDirty() const { return _dirty; }
    // A dirty actor rebuilds its nodes after the next visit: a frame is
    // asked for, or a still screen would never show the change.
    void setDirty(bool dirty)
    {
        _dirty = dirty;
        if (dirty) {
            cocos2d::Director::requestRedraw();
        }
    }
    bool isClosed() const { return _closed; }
    void setClosed(bool closed) { _closed = closed; }
    int32_t getPointCount() const { return _pointCount; }

protected:
    explicit isMeasurementActor(Kind kind) : _kind(kind) {}
    ~isMeasurementActor() override = default;

    int32_t _kind;
    int32_t _selectedHandle = -1;
    bool _dirty = false;
    bool _closed = false;
    int32_t _pointCount = 0;
};

} // namespace isImageSDK
