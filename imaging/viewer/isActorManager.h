// isActorManager: the one holder of a render window's actors. The window
// makes it at init (through the maker that installMaker puts in place) and
// hands itself over; the manager then makes the cross-line, corner-
// information and volume actors on first use, keeps the image actor the
// pane gives it, and releases them all when the window gets new data.
//
//   no window set                 -> every maker returns null, releaseActors
//                                    and releaseOverlayActor do nothing
//   getCrossLineActor / getOverlayActor / getVRActor / getROIActor
//                                 -> the held actor, made and attached first
//                                    when there is none
//   releaseActors                 -> VR, image, overlay (its items cleared
//                                    first), cross-line and ROI actor
//                                    released, in that order; made again on
//                                    next use
//   cleanup (also at destruction) -> releaseActors, then the window released
//
// Ownership: the manager retains each actor it holds and the window it is
// given; the window retains the manager (isRenderWindowActors.h) until its
// own cleanup. Main loop only.
#pragma once

#include "isObject.h"
#include "isRenderWindowActors.h"

namespace isImageSDK {

class isActorCrossLine;
class isActorImage;
class isActorOverlay;
class isActorROI;
class isActorVR;

class isActorManager : public isObject, public isRenderWindowActors
{
public:
    // Autoreleased; null when init fails.
    static isActorManager* create();
    // Installs the maker through which every render window made from now on
    // gets a manager. Called once at start-up, before the first window (the
    // application's launch does; so do test fixtures).
    static void installMaker();

    // releaseActors, then the window released.
    void cleanup() override;
    // Id -1, empty name, no window and no actors; true.
    bool init() override;

    // isRenderWindowActors
    void releaseActors() override;
    // The measurement layer (isActorROI), made on first use.
    isRenderWindowROILayer* getROIActor() override;
    isActorROI* getROILayer();
    void setTextVisible(bool visible) override;
    // Retained; the window is given once, right after the manager is made.
    void setWindow(isRenderWindow* window) override;
    isRenderWindow* getWindow() const override { return _window; }
    cocos2d::Ref* getRef() override { return this; }

    // The pane's image actor (retained; the previous one released). Ignored
    // while no window is set.
    void setImageActor(isActorImage* actor);
    isActorImage* getImageActor() const { return _imageActor; }

    isActorCrossLine* getCrossLineActor();
    void setCrossLineFrameVisible(bool visible);
    void showCrossLineCornerMark();
    void showCrossLineLine();

    isActorOverlay* getOverlayActor();
    // Detaches and forgets the overlay actor's items, then releases it.
    void releaseOverlayActor();

    isActorVR* getVRActor();

protected:
    isActorManager() = default;
    ~isActorManager() override;

private:
    // Clears the overlay actor's items and releases it; the field becomes null.
    void dropOverlayActor();

    // Fields in this order; each retained while set.
    isActorImage* _imageActor = nullptr;
    isRenderWindow* _window = nullptr;
    isActorOverlay* _overlayActor = nullptr;
    isActorCrossLine* _crossLineActor = nullptr;
    isActorROI* _roiActor = nullptr;
    isActorVR* _vrActor = nullptr;
};

} // namespace isImageSDK
