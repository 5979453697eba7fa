// isActorVR: a volume shown in a render window by ray casting on the
// processor. A real-time renderer answers every camera change quickly at an
// adaptive resolution; once it is idle, a best-quality renderer renders the
// view just shown at full resolution, and the next camera change cancels it.
// One sprite in the window shows the latest finished image.
//
//   window drawn, camera changed, actor visible -> best cancelled; a real-time
//                                                  frame of the camera's view queued
//   real-time image done                        -> shown; when the real-time thread
//                                                  is idle, a best frame of that view
//   best image done, not cancelled              -> shown
//   new image data                              -> both renderers cancelled and
//                                                  waited for; the volume swapped
// Each request carries a snapshot of its camera, applied on its render thread
// at frame start: no renderer reads a camera the main loop is moving.
// Float PET volumes render as maximum intensity projections; RGB volumes are
// refused (nothing is shown).
//
// Owner: the pane's actor manager. Main loop only; the two render threads
// touch only their own renderer and stand-in camera, and hand results back
// through their completion callbacks.
#pragma once

#include "isActorObject.h"
#include "vrRayCaster.h"
#include "vrVolumeInfo.h"

#include "NSThreadSafeDestroy.h"

#include <functional>
#include <mutex>

namespace cocos2d {
class Sprite;
}

namespace NSUI {
class NSNotificationData;
class NSThreadRequest;
} // namespace NSUI

namespace isImageSDK {

class isCamera;
class isImageData;
class isVRRenderRequest;
class isVRThreadBest;
class isVRThreadRT;

class isActorVR : public isActorObject, public NSUI::NSThreadSafeDestroy
{
public:
    static constexpr float kRealtimeResolution = 0.1f;
    static constexpr float kBestFrameMs = 5000.0f;
    static constexpr float kMinWindowWidth = 2.0f;
    static constexpr const char* kPlaceholder = "imageSDK/spriteExample.png";

    // Not autoreleased: one reference for the caller.
    static isActorVR* create();

    bool init() override;
    void cleanup() override;
    void attachToWindow(isRenderWindow* window) override;

    void setImageData(isImageData* data);
    isImageData* getImageData() const { return _data; }
    void setColorTable(const unsigned char rgb[768]);
    void adjustWindow(float deltaWidth, float deltaCenter);
    // An absolute window on both renderers (each marks its window changed);
    // it reads back from getRealtime().getPendingWidth() / getPendingCenter().
    void setWindow(float width, float centre);
    void onWindowVisited(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

    vrRayCaster& getRealtime() { return _realtime; }
    vrRayCaster& getBest() { return _best; }
    cocos2d::Sprite* getSprite() const { return _sprite; }

    // Tests: called on the main loop with each image put on the sprite.
    using ShownHook = std::function<void(const isVRRenderRequest& frame, bool best)>;
    void setShownHook(const ShownHook& hook) { _shownHook = hook; }

protected:
    isActorVR() = default;
    ~isActorVR() override;

private:
    void onRealtimeDone(NSUI::NSThreadRequest* request);
    void onBestDone(NSUI::NSThreadRequest* request);
    void show(const isVRRenderRequest& frame, bool best);
    // Cancels both renderers and returns once neither thread renders.
    void quiesce();
    void stopThreads();

    isImageData* _data = nullptr;        // retained
    cocos2d::Sprite* _sprite = nullptr;  // retained
    vrVolumeInfo _volumeInfo;
    std::mutex _textureMutex; // guards the sprite's texture swap (both callbacks run on the main loop)
    vrRayCaster _realtime;
    vrRayCaster _best;
    isCamera* _realtimeStandIn = nullptr; // retained; read by the real-time thread only while it renders
    isCamera* _bestStandIn = nullptr;     // retained; read by the best thread only while it renders
    isVRThreadBest* _bestThread = nullptr;     // stopped and forgotten in cleanup
    isVRThreadRT* _realtimeThread = nullptr;   // stopped and forgotten in cleanup
    ShownHook _shownHook;
};

} // namespace isImageSDK
