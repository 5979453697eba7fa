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
//   window drawn, slices arrived since the last -> a real-time frame of the same
//   look, real-time thread idle                    view (no best frame until the
//                                                  volume is complete)
// Each request carries a snapshot of its camera, applied on its render thread
// at frame start: no renderer reads a camera the main loop is moving.
//
// One volume, one grid: the best renderer borrows the real-time renderer's
// space-leaping grid, so it is built once per volume (and its memory held
// once); the two render threads take turns through a render lock, a camera
// change cancelling the best frame first. A volume still loading starts with
// an empty grid; each slice joins it once, when its pixels are complete.
//
// A volume whose slices are stored one buffer each (together over the
// per-buffer limit) is rendered from a reduced copy that fits, and the pane's
// corner says so; a volume that cannot be rendered at all is explained in
// words in the pane instead of leaving it empty.
// Float PET volumes render as maximum intensity projections.
//
// Images reach the screen through an isVRSprite: one texture upload per
// drawn frame at most. Handing it an image asks the engine for a frame (the
// sprite's rectangle and scale setters do).
//
// Owner: the pane's actor manager. Main loop only; the two render threads
// touch only their own renderer and stand-in camera, and hand results back
// through their completion callbacks.
#pragma once

#include "isActorObject.h"
#include "vrRayCaster.h"
#include "vrReducedVolume.h"
#include "vrVolumeInfo.h"

#include "NSThreadSafeDestroy.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace cocos2d {
class Label;
class Sprite;
} // namespace cocos2d

namespace NSUI {
class NSNotificationData;
class NSThreadRequest;
} // namespace NSUI

namespace isImageSDK {

class isCamera;
class isImageData;
class isVRRenderRequest;
class isVRSprite;
class isVRThreadBest;
class isVRThreadRT;

class isActorVR : public isActorObject, public NSUI::NSThreadSafeDestroy
{
public:
    static constexpr float kRealtimeResolution = 0.1f;
    static constexpr float kBestFrameMs = 5000.0f;
    static constexpr float kMinWindowWidth = 2.0f;
    static constexpr const char* kPlaceholder = "imageSDK/spriteExample.png";
    static constexpr float kNoteFontSize = 14.0f;
    static constexpr float kNoteMargin = 6.0f;
    // How often a volume still loading is looked at for new slices between
    // drawn frames.
    static constexpr float kSliceWatchSeconds = 1.0f / 30.0f;
    static constexpr const char* kSliceWatchKey = "isActorVR.sliceWatch";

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
    cocos2d::Sprite* getSprite() const;
    isVRSprite* getImageSprite() const { return _sprite; }
    // The text in the pane's corner (a reduced volume) or across it (no
    // volume can be shown); "" when there is none.
    const std::string& getNote() const { return _noteText; }
    cocos2d::Label* getNoteLabel() const { return _note; }
    bool isReduced() const { return _reduced.getVoxels() != nullptr; }
    const vrReducedVolume& getReducedVolume() const { return _reduced; }
    // Slices of the bound data whose pixels have not been seen complete yet.
    int32_t getSlicesAwaited() const { return _slicesAwaited; }

    // Tests: called on the main loop with each image put on the sprite.
    using ShownHook = std::function<void(const isVRRenderRequest& frame, bool best)>;
    void setShownHook(const ShownHook& hook) { _shownHook = hook; }

protected:
    isActorVR() = default;
    ~isActorVR() override;

private:
    void onRealtimeDone(NSUI::NSThreadRequest* request);
    void onBestDone(NSUI::NSThreadRequest* request);
    void show(isVRRenderRequest& frame, bool best);
    void queueRealtime(isCamera& camera);
    // Binds data that is a volume; the note says why not otherwise.
    bool bind(isImageData* data);
    // The slices whose pixels became complete since the last look join the
    // renderers' grid (through the reduced copy when there is one); whether
    // any did.
    bool takeArrivedSlices();
    // Slices of _data that _sliceSeen covers.
    int32_t watchedSliceCount() const;
    // Slice z's pixels are complete and not taken yet.
    bool hasArrived(int32_t z) const;
    // Slices arrive from loader threads with no frame asked for; while some
    // are awaited a timer looks for them and asks for the frame that takes
    // them in.
    void watchForSlices(bool on);
    void onSliceWatch(float dt);
    void setNote(const std::string& text, bool corner);
    void placeNote();
    // Cancels both renderers and returns once neither thread renders.
    void quiesce();
    void stopThreads();

    isImageData* _data = nullptr;        // retained
    isVRSprite* _sprite = nullptr;       // retained
    cocos2d::Label* _note = nullptr;     // retained
    std::string _noteText;
    bool _noteInCorner = true;
    vrVolumeInfo _volumeInfo;
    vrReducedVolume _reduced;            // the voxels rendered when the data's do not fit one buffer
    std::vector<uint8_t> _sliceSeen;     // per slice of _data: its pixels were seen complete
    int32_t _slicesAwaited = 0;
    bool _renderWhenIdle = false;        // slices arrived: a frame once the real-time thread is idle
    std::mutex _textureMutex; // guards the sprite's image swap (both callbacks run on the main loop)
    // Held by a render thread for a whole frame: the two renderers share one
    // space-leaping grid. Taken after no other lock.
    std::mutex _renderMutex;
    vrRayCaster _realtime;
    vrRayCaster _best;
    isCamera* _realtimeStandIn = nullptr; // retained; read by the real-time thread only while it renders
    isCamera* _bestStandIn = nullptr;     // retained; read by the best thread only while it renders
    isVRThreadBest* _bestThread = nullptr;     // stopped and forgotten in cleanup
    isVRThreadRT* _realtimeThread = nullptr;   // stopped and forgotten in cleanup
    ShownHook _shownHook;
};

} // namespace isImageSDK
