// isRenderWindow: a render window as an interactive pane. It turns the mouse
// into viewer commands, runs the one command handler through which viewer
// commands reach a pane (its own and those of its linked pane), holds the
// image data shown and the pane's actor manager, and posts the orientation
// letters of its edges after each camera change.
//
// Mouse (coordinates in the window's space):
//   wheel down (scrollY < 0) / up (> 0)  -> 9001 next / 9002 previous slice; 0: nothing
//   left drag                            -> a touch; the interactor's mode decides (isInteractorImage.h;
//                                           window/level after 9035 `CMD_TOOL_WL`)
//   right drag, mostly vertical          -> 9062 zoom by 1.05 (up) or 0.95 (down);
//                                           refused past ratio 10 (in) or 0.1 (out)
//   right drag, mostly horizontal        -> nothing
//   middle drag                          -> 9061 pan by JSON x = -dx, y = dy ("%.4f")
//   right release after a zoom           -> 9066 with the drag's total factor
//   middle release after a move          -> 9065 with the drag's total JSON
// Linking (each of two linked panes names the other):
//   9065/9066 from the linked pane       -> applied here
//   9065/9066 from anyone else           -> forwarded to the linked pane's scope
//   9096 with a link                     -> forwarded to the linked pane's scope
//   9065/9066/9096 without a link        -> nothing
//   9017 with a link, not from it        -> forwarded; otherwise 9089 to this pane's observers
// Commands without data that need it (9061 `CMD_PAN_BY`-9066 `CMD_ZOOM_TO`) are ignored.
//
// Touches arrive through an all-at-once listener at fixed priority 100 and go
// through the four touch slots to the interactor (isInteractorBase.h).
//
// Owner: the scene graph (the viewers' create autoreleases); the window and
// its actor manager hold each other until cleanup (isRenderWindowActors.h).
// Main loop only.
//
// Notification ids written by number above and below: 9001 `CMD_SLICE_NEXT`,
// 9002 `CMD_SLICE_PRIOR`, 9017 `CMD_VIEW_9017`, 9061 `CMD_PAN_BY`, 9062 `CMD_ZOOM_BY`,
// 9065 `CMD_PAN_TO`, 9066 `CMD_ZOOM_TO`, 9089 `CMD_CAMERA_CHANGED`, 9096 `CMD_WINDOW_TOUCHED`.
#pragma once

#include "isRenderWindowBase.h"

#include "math/Size.h"

#include <cstdint>
#include <vector>

namespace cocos2d {
class Event;
class EventListenerTouchAllAtOnce;
class Touch;
} // namespace cocos2d

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class isImageData;
class isInteractorBase;
class isRenderWindowActors;
class isRenderWindowROILayer;

class isRenderWindow : public isRenderWindowBase
{
public:
    static constexpr int kTouchPriority = 100;
    static constexpr float kZoomStepIn = 1.05f;
    static constexpr float kZoomStepOut = 0.95f;
    static constexpr float kZoomRatioMin = 0.1f;
    static constexpr float kZoomRatioMax = 10.0f;

    static isRenderWindow* create();
    bool init() override;
    void cleanup() override;
    void setContentSize(const cocos2d::Size& size) override;
    void setVisible(bool visible) override;

    virtual void onCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender);
    // Not retained. Another pane, or the viewer that groups this pane (a
    // browser is a layer, the multi-pane viewer a layout): only compared with
    // senders and used as a notification scope, never called.
    virtual void setLinkedWindow(cocos2d::Node* window) { _linkedWindow = window; }
    cocos2d::Node* getLinkedWindow() const { return _linkedWindow; }
    // 9089 `CMD_CAMERA_CHANGED` to the window's observers; nothing cancelled first.
    virtual void postCameraChanged();
    virtual void updateOverlayItems(int) {}
    // The viewers append the ids they observe in their own scope.
    virtual void registerCommandIds() {}
    virtual void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    virtual bool isVolumeView() { return false; }
    // To the interactor; without one, touches are ignored.
    virtual void onTouchesBegan(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);
    // Only while the interactor holds the sequence: two-finger moves, or the
    // move of the finger that began the single-finger gesture.
    virtual void onTouchesMoved(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);
    virtual void onTouchesEnded(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);
    virtual void onTouchesCancelled(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);

    // Retained until cleanup; the viewers set it.
    void setInteractor(isInteractorBase* interactor);
    isInteractorBase* getInteractor() const { return _interactor; }

    // JSON "t", "r", "b", "l" as 9070 `CMD_OVERLAY_EDGES` in the window's scope:
    // each edge's dominant letter, or both letters of its two dominant axes
    // ("LS") while namesObliqueEdges says so.
    void postOrientationLabels() override;
    // True while the view lies off the patient's axes on purpose (a turned
    // plane), so that one letter per edge would claim an axis it has not.
    virtual bool namesObliqueEdges() const { return false; }

    bool onMouseScroll(float x, float y, float scrollY) override;
    bool onMouseDown(float x, float y) override;
    bool onMouseUp(float x, float y) override;
    bool onMouseMove(float x, float y) override;

    // Retained; the same data again does nothing.
    void setImageData(isImageData* data);
    isImageData* getImageData() const { return _imageData; }
    // Null without an actor manager or while it has no window.
    isRenderWindowROILayer* getROIActor();
    isRenderWindowActors* getActorManager() const { return _actorManager; }
    // Plane kind 0 axial, 1 sagittal, 2 coronal -> the index of the first
    // pair of volume axes spanning it: 0 (axes 0, 1), 1 (axes 1, 2),
    // 2 (axes 0, 2), as the plane filter counts its orientations; 0 when
    // none does or there is no data.
    int getPlaneIndex(int kind);

    const std::vector<unsigned int>& getCommandIds() const { return _commandIds; }
    cocos2d::EventListenerTouchAllAtOnce* getTouchListener() const { return _touchListener; }
    float getZoomTotal() const { return _zoomTotal; }
    const cocos2d::Vec2& getPanTotal() const { return _panTotal; }

protected:
    isRenderWindow() = default;
    ~isRenderWindow() override;

    // Posts 9065, 9066 or 9096 again into the linked window's scope.
    void forwardToLinked(unsigned int id, NSUI::NSNotificationData* data);

    isRenderWindowActors* _actorManager = nullptr; // one reference (getRef) until cleanup
    isImageData* _imageData = nullptr;             // retained
    cocos2d::Node* _linkedWindow = nullptr;        // not retained
    std::vector<unsigned int> _commandIds;
    isInteractorBase* _interactor = nullptr;                        // retained until cleanup
    cocos2d::EventListenerTouchAllAtOnce* _touchListener = nullptr; // retained until cleanup
    cocos2d::Vec2 _panTotal;
    float _zoomTotal = 1.0f;

private:
    void releaseActorManager();
    void postMouseCommand(unsigned int id, NSUI::NSNotificationData* data);
};

} // namespace isImageSDK
