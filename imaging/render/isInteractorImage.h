// isInteractorImage: the gestures of an image pane given their meaning by the
// pane's tool (the interaction mode). Nearly everything is posted as a viewer
// command in the render window's scope (sender the interactor), so the window
// and the viewers carry it out and a linked pane can replay it.
//
//   mode               gesture             -> posted (batch unless said)
//   0 select           down, move          -> 9085 and 9071 with the point (newest per frame)
//   7 locate           down, move          -> 9085 with the point (newest per frame)
//   5 pan              drag step           -> 9061 x = -dx, y = dy
//   6 zoom             vertical drag step  -> 9062 1.05 up / 0.95 down, refused past
//                                             ratio 10 (in) or 0.1 (out)
//   4 window/level     drag step           -> 9064 JSON ww = dx, wl = dy
//   1 track-ball       drag step           -> the camera orbits; 122 units turn 90 degrees
//   any                two-finger pan      -> 9061
//   any                pinch               -> 9063, refused at the ratio limits
//   any                horizontal flick    -> 9001 rightwards, 9002 leftwards
//   end of a gesture   (frame queue)       -> 5: 9065 total pan; 6: 9066 total zoom;
//                                             4: 9067 after a change; 0, 7: 9068
// Points are JSON "x", "y", "z" ("%.2f"); pans "x", "y" ("%.4f"). A touch
// whose world point cannot be found posts nothing.
//
// Measurement tools (9-13), through the pane's ROI layer (nothing without one):
//   down on a measurement           -> it becomes current (picked)
//   down elsewhere                  -> a new one at the point, current
//   down while an angle or polygon is being drawn -> it stays current
//   move                            -> the current one's active handle follows
//   up, angle/polygon being drawn   -> advanceHandle / commitPoint
//   up, current not valid           -> removed from the layer
//   up, a tap that made it          -> it stays in the layer, deselected
//   double tap on a valid polygon that keeps 3 placed points -> finished and closed
//   tool change                     -> a complete one stays, a valid polygon in
//                                      progress is closed, anything else removed
//   9093 / 9094 in the window's scope (slice or orientation change)
//                                   -> the current one is let go (it stays in the layer)
// The current measurement is held with a reference while current, so the
// layer may drop it (new image data) before 9094 `CMD_SLICE_ORIENT_CHANGED` arrives.
//
// Owner: the render window (retained there). Main loop only.
//
// Notification ids written by number above and below: 9001 `CMD_SLICE_NEXT`,
// 9002 `CMD_SLICE_PRIOR`, 9061 `CMD_PAN_BY`, 9062 `CMD_ZOOM_BY`, 9063 `CMD_ZOOM_PINCH`,
// 9064 `CMD_WL_BY_DRAG`, 9065 `CMD_PAN_TO`, 9066 `CMD_ZOOM_TO`, 9067 `CMD_WL_SYNC`,
// 9068 `CMD_ROI_CHANGED`, 9071 `CMD_CURSOR_VALUE`, 9085 `CMD_CURSOR_POSITION`,
// 9093 `CMD_SLICE_INDEX_CHANGED`, 9094 `CMD_SLICE_ORIENT_CHANGED`.
#pragma once

#include "isInteractorBase.h"
#include "isMeasurementActor.h"

#include "math/Vec3.h"

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class isInteractorImage : public isInteractorBase
{
public:
    static constexpr float kTrackBallUnitsPerQuarterTurn = 122.0f;

    enum Mode : int32_t
    {
        kSelect = 0,
        kTrackBall = 1,
        kWindowLevel = 4,
        kPan = 5,
        kZoom = 6,
        kLocate = 7,
        kLine = 9,
        kPoint = 10,
        kAngle = 11,
        kCircle = 12,
        kPolygon = 13,
    };

    // Not autoreleased: one reference for the caller.
    static isInteractorImage* create();
    bool init() override;
    void cleanup() override;
    void setRenderWindow(isRenderWindow* window) override;

    void setInteractionMode(int32_t mode);
    // Deselects the current measurement and lets it go; autoreleased, or null.
    isMeasurementActor* releaseCurrentROI();
    isMeasurementActor* getCurrentROI() const { return _currentROI; }
    int32_t getInteractionMode() const { return _mode; }

    void singleTouchBegan(cocos2d::Touch* touch) override;
    void singleTouchMoved(cocos2d::Touch* touch) override;
    void singleTouchEnded(cocos2d::Touch* touch) override;
    void singleTouchCancelled(cocos2d::Touch* touch) override;
    void twoTouchEnded(const std::vector<cocos2d::Touch*>& touches) override;
    void twoTouchCancelled(const std::vector<cocos2d::Touch*>& touches) override;
    void twoFingerPan(const cocos2d::Vec2& delta) override;
    void pinch(float factor) override;
    void flick(const cocos2d::Vec2& windowPoint, const cocos2d::Vec2& movement) override;
    void doubleTap(const cocos2d::Vec2& windowPoint) override;
    void singleDrag(const cocos2d::Vec2& delta) override;

    // Replays the gesture's totals and puts them back at rest.
    void finishGesture();

    float getZoomTotal() const { return _zoomTotal; }
    const cocos2d::Vec2& getPostedPan() const { return _postedPan; }

protected:
    isInteractorImage() = default;
    ~isInteractorImage() override;

private:
    bool worldPoint(cocos2d::Touch* touch, cocos2d::Vec3& point) const;
    // The cursor posts of modes 0 and 7, newest per frame.
    void postCursor(const cocos2d::Vec3& point, bool withValue);
    void post(unsigned int id, NSUI::NSNotificationData* data, bool batch);
    void postPan(const cocos2d::Vec2& delta);
    bool zoomAllowed(float factor) const;
    void measurementBegan(cocos2d::Touch* touch);
    // Retains the new current measurement (may be null).
    void setCurrentROI(isMeasurementActor* measurement);
    // Deselects and lets go of the current measurement.
    void dropCurrentROI();

    int32_t _mode = kPan;
    cocos2d::Vec2 _postedPan;
    float _zoomTotal = 1.0f;
    bool _wlChanged = false;
    isMeasurementActor* _currentROI = nullptr; // retained while current
    bool _pickedExisting = false;
    bool _madeByTouch = false;
};

} // namespace isImageSDK
