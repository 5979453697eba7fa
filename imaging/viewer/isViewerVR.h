// isViewerVR: the volume pane. A render window whose volume actor (made by
// the window's actor manager) shows the bound volume by ray casting, in one
// of two modes: 5 volume rendering (the renderers' compositing, or maximum
// intensity for a float PET volume) and 6 maximum intensity projection. Both
// use the track-ball interactor. It adds the volume commands: window and
// level, colour tables, tools, an automatic rotation ("play") with stepping,
// six standard views, maximising and the current-pane highlight.
//
//   id           what happens
//   9008         not playing: orbit by floatValue radians about the target
//   9022         the data's default window on both renderers
//   9029         "ww", "wl" on both renderers
//   9030         colour table by name
//   9035-9038    track-ball interactor mode 4, 6, 5, 1
//   9053         rotation playback started or stopped (9056 to the linked window)
//   9054, 9055   playing: slower / faster; paused: a frame back (+5 degrees) / on (-5)
//   9057         standard view intValue (below)
//   9061, 9062   pan by "x", "y"; zoom by floatValue
//   9064         window dragged by "ww", "wl"
//   9096         from anyone but the linked window (which must be set):
//                highlighted, 9096 passed up (batch), 9097 announces the pane;
//                else the highlight goes
//   9100         maximise or park (uintValue = the viewer to maximise)
//   9102         nothing
// Every other id goes to the render window's handler. Whatever changes what
// the renderers draw marks the view for redraw (the scene camera's changed
// flag: the volume actor renders only on a changed camera).
//
// Standard views (setOrientation): 1 from superior, 2 inferior, 3 anterior,
// 4 posterior, 5 right, 6 left. Anterior is at the top of 1 and 2, superior
// at the top of 3-6; the patient's left is on the viewer's right for 2 and
// 3 (the radiological front and foot views), for head-first and feet-first
// alike. The screen's right is the view direction crossed with the up
// vector.
//
// Scope: the pane's notifications go to its isRenderWindow* address.
//
// Owner: the multi-pane viewer's slot (create autoreleases); a viewer must
// be cleaned up to end (it and its actor manager hold each other). Main loop
// only; the volume actor's render threads are its own.
//
// Notification ids written by number above and below: 9008 `CMD_ROTATE_PLANE`, 9022 `CMD_WL_DEFAULT`,
// 9029 `CMD_WL_PRESET`, 9030 `CMD_SET_CLUT`, 9035 `CMD_TOOL_WL`, 9036 `CMD_TOOL_ZOOM`, 9037 `CMD_TOOL_MOVE`,
// 9038 `CMD_TOOL_ROTATE`, 9053 `CMD_PLAY`, 9054 `CMD_PLAY_PRIOR`, 9055 `CMD_PLAY_NEXT`,
// 9056 `CMD_PLAY_STATE`, 9057 `CMD_ORIENTATION`, 9061 `CMD_PAN_BY`, 9062 `CMD_ZOOM_BY`,
// 9064 `CMD_WL_BY_DRAG`, 9096 `CMD_WINDOW_TOUCHED`, 9097 `CMD_VIEWER_ACTIVATED`, 9099 `CMD_VIEWER_CLOSED`,
// 9100 `CMD_MAXIMIZE_VIEWER`, 9102 `CMD_FAVORITE_VIEWER`.
#pragma once

#include "isPaneParking.h"
#include "isPlaybackClock.h"
#include "isRenderWindow.h"
#include "isViewer.h"

#include "math/Vec3.h"

#include <string>

namespace isImageSDK {

class isActorManager;
class isActorVR;
struct isCameraState;

class isViewerVR : public isRenderWindow, public isViewer
{
public:
    static constexpr int kFrameCount = 36;
    // Five degrees.
    static constexpr float kFrameAngle = 0.0872664600610733f;
    static constexpr float kHalfTurn = 3.1415925f;
    static constexpr float kMinFitDistance = 10.0f;
    // The renderers' modes: compositing and maximum intensity.
    static constexpr int kCompositeMode = 0;
    static constexpr int kMipMode = 3;
    static constexpr int kColorTableBytes = 768;

    // Autoreleased; null when init fails.
    static isViewerVR* create();
    bool init() override;
    void registerCommandIds() override;
    // Playback stopped, the volume actor released, 9099 posted.
    void cleanup() override;

    // isViewer (its setVisible is the interface's empty one; the node's
    // setVisible stays the render window's).
    void setViewerType(int type) override {}
    void retain() override { cocos2d::Ref::retain(); }
    void release() override { cocos2d::Ref::release(); }
    void setImageData(isImageData* data) override;
    isImageData* getImageData() override { return _imageData; }
    using isRenderWindow::setVisible;

    void onCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender) override;
    // The point under the window point at the depth of the camera's target.
    bool windowToFocalPlane(const cocos2d::Vec2& screenPoint, cocos2d::Vec3& worldPoint) override;
    bool isVolumeView() override { return true; }

    void setWindowLevel(float width, float level);
    // Viewer type 5: compositing, or maximum intensity for a float (PET) volume.
    void setMode5();
    // Viewer type 6: maximum intensity.
    void setMode6();
    void setColorTableByName(const std::string& name);
    void setOrientation(int code);
    // Target on the centre, zoom and distance fitted to the quad.
    void fitCamera(const cocos2d::Vec3 quad[4], const cocos2d::Vec3& centre);
    // Shows or hides the cross-line actor's frame. Overrides the engine's
    // ui::Widget::setHighlighted, which the window inherits through
    // NSUI::NSLayout; widget touch handling, its only caller there, is off
    // in NSLayout.
    void setHighlighted(bool on) override;
    // The first slice record's file; "" without data.
    void getCurrentImagePath(std::string& path);

    isActorVR* getVRActor() const { return _vrActor; }
    isActorManager* getManager() const;
    // Parked for another pane or maximised itself.
    bool isMaximised() const { return _parking.isAway(); }
    bool isPlaying() const { return _clock.isRunning(); }
    int getFrameIndex() const { return _frameIndex; }
    int getDivisor() const { return _clock.getDivisor(); }
    std::string getPlaybackKey() const;

protected:
    isViewerVR() = default;
    ~isViewerVR() override;

private:
    void markRedraw();
    // The renderers' mode for the viewer type: maximum intensity in mode 6,
    // else what the actor chose for the data.
    void applyRenderMode();
    int dataRenderMode();
    void setTrackBall(int mode);
    void setMode(int type);
    void togglePlayback();
    void playStep(bool forward);
    void tick(float dt);
    void maximise(NSUI::NSNotificationData* data);
    void restoreCamera(const isCameraState& state);
    void relayoutOverlay();

    isActorVR* _vrActor = nullptr; // retained
    isPlaybackClock _clock;
    isPaneParking _parking;
    int _frameCount = kFrameCount;
    int _frameIndex = 0;
};

} // namespace isImageSDK
