// isActorCrossLine: the reference lines of a 2D pane. Two lines run through the
// pane's cursor point along the two in-plane axes of its plane, each in the
// colour of one of the other two orthogonal planes, leaving a gap of 30
// window units on each side of the point; a frame along the pane's border and
// a small filled square in its top-right corner carry the pane's own colour.
//
// Colour index (the pane's plane: 0 axial, 1 sagittal, 2 coronal):
//   index  own (frame, corner mark)  x-axis line  y-axis line
//   0      magenta                   blue         orange
//   1      orange                    blue         magenta
//   2      blue                      orange       magenta
//
// Notifications (scope = the window):
//   9087 CMD_CROSSLINE_MATRIX, JSON "nx1".."nz3", "x", "y", "z"
//                          -> plane matrix read (a missing key is 0), dirty
//   9089 CMD_CAMERA_CHANGED -> dirty
//   9091 CMD_WINDOW_VISITED -> redraw (only when dirty; at most once a frame);
//                              frame and corner mark follow a new window size
// Each redraw that draws the lines restarts the hide timer, so the lines
// vanish 5 s after the LAST redraw (the scheduler would keep the first timer
// of a key scheduled again, so the key is unscheduled first). Hiding leaves
// the lines-shown flag set: the next redraw shows them again.
//
// Coordinates: the plane matrix is column-major, columns x axis, y axis,
// normal, cursor point (world). Frame and corner mark are in the window's own
// space, origin bottom-left.
//
// Owner: the pane's actor manager (retained there). Main loop only.
#pragma once

#include "isActorObject.h"

#include "math/Color.h"
#include "math/Mat4.h"
#include "math/Size.h"

#include <array>

namespace cocos2d {
class DrawNode;
class Ref;
} // namespace cocos2d

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class isNodeLine;

class isActorCrossLine : public isActorObject
{
public:
    static constexpr const char* kHideKey = "_is_actor_crossline";
    static constexpr float kHideDelaySeconds = 5.0f;
    static constexpr float kHideIntervalSeconds = 1.0f;
    static constexpr unsigned int kHideRepeat = 1;
    // Gap on each side of the cursor point, in window units at any zoom.
    static constexpr float kGapWindowUnits = 30.0f;
    static constexpr float kMinGap = 2.0f;
    // How far the lines reach from the cursor point (world units).
    static constexpr float kLineReach = 10000.0f;
    static constexpr int kLineWidth = 4;
    // Above the image node's (0) among the window's scene nodes.
    static constexpr int kLineZOrder = 1;
    static constexpr float kFrameWidth = 4.0f;
    static constexpr float kFrameInset = 1.0f;
    // The corner mark: a square this far from the top-right corner.
    static constexpr float kCornerMarkInset = 5.0f;
    static constexpr float kCornerMarkSize = 20.0f;
    static constexpr int kColorCount = 3;

    // new, init, autorelease; null when init fails.
    static isActorCrossLine* create();
    bool init() override;
    void cleanup() override;
    // The base's attach, then the three notifications in the window's scope.
    void attachToWindow(isRenderWindow* window) override;

    // The line node is made on first use; the node is shown or hidden only
    // when the value changes.
    void setLinesVisible(bool visible);
    // The frame node is made on first use; redrawn when the value changes.
    void setFrameVisible(bool visible);
    // 0-2; anything else is ignored. Recolours a shown frame, never the
    // corner mark.
    void setColorIndex(int index);
    // Draws the mark once, in the colour of that moment; later calls do nothing.
    void showCornerMark();

    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    // The lines again when dirty and attached; the dirty flag is cleared.
    void redraw();

    // The pane's own colour and the colours of its two lines, by colour index
    // (an index outside 0-2 counts as 0).
    static cocos2d::Color4F ownColor(int index);
    static cocos2d::Color4F xAxisColor(int index);
    static cocos2d::Color4F yAxisColor(int index);

    const cocos2d::Mat4& getPlaneMatrix() const { return _planeMatrix; }
    bool isDirty() const { return _dirty; }
    bool isFrameShown() const { return _frameShown; }
    bool isCornerMarkDrawn() const { return _cornerMarkDrawn; }
    bool isLinesShown() const { return _linesShown; }
    int getColorIndex() const { return _colorIndex; }
    isNodeLine* getLineNode() const { return _lineNode; }
    cocos2d::DrawNode* getFrameNode() const { return _frameNode; }
    cocos2d::DrawNode* getCornerMarkNode() const { return _cornerMarkNode; }
    // The gap d last used by redraw (world units).
    float getLastGap() const { return _lastGap; }

protected:
    isActorCrossLine() = default;
    ~isActorCrossLine() override;

private:
    void drawFrame();
    void drawCornerMark();
    void followWindowSize();
    void hideLines(float dt);
    void stopHideTimer();

    // Nodes are held by the base's lists (retained there); these point into them.
    isNodeLine* _lineNode = nullptr;           // scene node
    cocos2d::DrawNode* _cornerMarkNode = nullptr; // layout node
    cocos2d::DrawNode* _frameNode = nullptr;   // layout node
    cocos2d::Mat4 _planeMatrix;
    bool _dirty = false;
    bool _frameShown = false;
    bool _cornerMarkDrawn = false;
    bool _linesShown = false;
    int _colorIndex = 0;
    float _lastGap = 0.0f;
    // What frame and mark were last drawn for; the mark's colour is its first.
    cocos2d::Size _frameSize;
    cocos2d::Size _cornerMarkSize;
    cocos2d::Color4F _cornerMarkColor;
};

} // namespace isImageSDK
