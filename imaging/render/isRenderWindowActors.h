// isRenderWindowActors: what a render window asks of its pane's actor
// manager, whose class lives in the viewer layer above this one. The viewer
// layer installs one maker at start-up (setMaker); every render window's init
// calls it for its manager. Without a maker a window has no manager: it then
// has no ROI layer, and new image data or a visibility change touch no actors.
//
// Ownership: the window retains (through getRef) its manager and the manager retains the
// window it is given (setWindow), until the window's cleanup releases the
// manager and the manager's destruction releases the window. A window must
// therefore be cleaned up (removed from its parent with cleanup) to end.
//
// Main loop only (setMaker too: before the first window is made).
#pragma once

#include "isMeasurementActor.h"

#include "base/Ref.h"
#include "math/Vec3.h"

#include <functional>
#include <string>

namespace isImageSDK {

class isRenderWindow;

// The measurement layer of one pane (the ROI actor). Measurements it returns
// stay its own (the caller retains what it keeps).
class isRenderWindowROILayer
{
public:
    virtual ~isRenderWindowROILayer() = default;

    // The key of the image data shown; the layer files its measurements under it.
    virtual void setDataName(const std::string& name) = 0;
    // The measurement hit by the ray (world space, unit direction), or null.
    virtual isMeasurementActor* pickROI(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction) = 0;
    // New measurements at a world point, handle 1 selected; null when none
    // can be made.
    virtual isMeasurementActor* addPointROI(const cocos2d::Vec3& point) = 0;
    virtual isMeasurementActor* addAngleROI(const cocos2d::Vec3& point) = 0;
    virtual isMeasurementActor* addPolygonROI(const cocos2d::Vec3& first, const cocos2d::Vec3& second) = 0;
    // A line (kind kLine) or circle (kCircle) with both control points at
    // point, in the layer's current group, numbered, added to the layer's
    // list and to the measurement store.
    virtual isMeasurementActor* addLineOrCircleROI(isMeasurementActor::Kind kind, const cocos2d::Vec3& point) = 0;
    virtual void removeROI(isMeasurementActor* measurement) = 0;
};

class isRenderWindowActors
{
public:
    virtual ~isRenderWindowActors() = default;

    // Returns a new manager with one reference for the caller (not
    // autoreleased), or null.
    using Maker = std::function<isRenderWindowActors*()>;

    static void setMaker(const Maker& maker);
    static isRenderWindowActors* make();

    // Releases every actor of the pane (made again on next use).
    virtual void releaseActors() = 0;
    // The pane's ROI layer, made on first use; null while no window is set.
    virtual isRenderWindowROILayer* getROIActor() = 0;
    // The overlay actor, made on demand, shows or hides its corner texts.
    virtual void setTextVisible(bool visible) = 0;
    // Retains the window; the manager releases it when it is destroyed.
    virtual void setWindow(isRenderWindow* window) = 0;
    virtual isRenderWindow* getWindow() const = 0;
    // The manager's own reference count (the implementation is a Ref).
    virtual cocos2d::Ref* getRef() = 0;
};

} // namespace isImageSDK
