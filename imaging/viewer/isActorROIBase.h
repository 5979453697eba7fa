// isActorROIBase: one measurement (ROIData) drawn in a pane: its shape and
// handles in the scene (isDrawNode, world millimetres), its label and, once
// the user has dragged the label away, its serial number beside the shape
// (isNodeText, window units). The five kinds (isActorROILine, ...Point,
// ...Angle, ...Circle, ...Polygon) draw the shapes; this base holds what
// they share.
//
//   9091 in the window, dirty or label moved -> redraw (then both flags clear)
//   9089 in the window (zoom, pan, new size)  -> label and serial placed again
//                                                at the next 9091, a dragged
//                                                label at its offset from the
//                                                shape; no statistics request
//   9092 from this actor's label              -> dirty, label moved: redraw
//                                                without a statistics request
//   9092 whose object is this measurement     -> dirty
//   9095 answer in the window, indexValue = the measurement's group key,
//        intValue = this actor's serial      -> label and measurement text
//                                                (point, circle, polygon)
//   redraw of a point, a valid circle, a finished polygon
//                                             -> 9095 request (frame queue; the
//                                                actor's pending one cancelled
//                                                first): one per frame at most
//
// Handles: the selected handle (isMeasurementActor) is the control point
// being edited; handles are drawn while it is a control point's index, red
// for it, yellow for the others. The point count mirrors the measurement's
// after every change.
//
// Owner: the pane's measurement layer (isActorROI) retains each; the image
// interactor holds one more reference while it edits one. Main loop only.
//
// Notification ids written by number above and below: 9089 `CMD_CAMERA_CHANGED`, 9091 `CMD_WINDOW_VISITED`, 9092 `CMD_ROI_LABEL_MOVED`,
// 9095 `CMD_ROI_MEASURE_TEXT`.
#pragma once

#include "ROIData.h"
#include "isMeasurementActor.h"

#include "math/Vec2.h"

#include <string>

namespace cocos2d {
class Ref;
}

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class isDrawNode;
class isNodeText;

class isActorROIBase : public isMeasurementActor
{
public:
    static constexpr float kFontSize = 15.0f;
    static constexpr float kHandleSize = 10.0f;
    static constexpr int kLabelZOrder = 1000;
    // The label stands this far above the shape, the serial this far left.
    static constexpr float kLabelGapMm = 2.0f;

    // Id -1, empty name, no handle, window or measurement, clean, no label.
    bool init() override;
    // Observers dropped, nodes out of the window, measurement released.
    void cleanup() override;
    // The base attach; with a window: 9091 and 9092 in its scope and 9092 in
    // the actor's own (and 9095 for the kinds that ask for statistics).
    void attachToWindow(isRenderWindow* window) override;

    // Retained, dirty; the same data again does nothing, and a kind ignores
    // data of another kind.
    virtual void setROIData(ROIData* data);
    ROIData* getROIData() const { return _data; }

    // isMeasurementActor
    void moveActiveHandle(const cocos2d::Vec3& point) override;
    bool isValid() const override;
    bool isComplete() const override { return true; }
    void advanceHandle() override {}
    void commitPoint() override {}
    bool finishPolygon() override { return false; }

    virtual void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    // Draws again when dirty or the label moved and a window is set.
    virtual void redraw();

    // Makes the label on first use. A label the user has dragged reads
    // "serial. text".
    void setLabelText(const std::string& text);
    // 2 mm above (x, y), only while the label has not been dragged; moved
    // back inside the window where it would stand out of it (a shape at the
    // window's edge), so that it can be read and dragged.
    void positionLabel(float x, float y);
    // Once the label has been dragged: the serial number, 2 mm left of (x, y).
    void positionSerial(float x, float y);
    // World millimetres per window unit (1 for a perspective camera; 0
    // without a window).
    float getScreenUnit() const;
    // The same for any window's scene camera.
    static float screenUnitOf(const isRenderWindow* window);

    int32_t getSerial() const { return _serial; }
    void setSerial(int32_t serial) { _serial = serial; }
    isNodeText* getLabelNode() const { return _label; }
    isNodeText* getSerialNode() const { return _serialNode; }
    bool isLabelMoved() const { return _labelMoved; }
    float getHandleSize() const { return _handleSize; }

protected:
    explicit isActorROIBase(Kind kind) : isMeasurementActor(kind) {}
    ~isActorROIBase() override;

    // The ROIData kind this actor shows.
    virtual ROIData::Kind dataKind() const = 0;
    // Shape, handles and label, in window and world terms.
    virtual void drawShape() = 0;
    // Whether the kind shows statistics (and hears the answers).
    virtual bool asksStatistics() const { return false; }
    // Whether this redraw asks the image actor for statistics.
    virtual bool wantsStatistics() const { return false; }

    // A window point of a world point (y upward).
    cocos2d::Vec2 toWindow(const cocos2d::Vec3& world) const;
    // The control points as handles on node.
    void drawHandles(isDrawNode* node);
    // A scene draw node of this actor, lines 4 wide.
    isDrawNode* makeDrawNode();
    void syncPointCount();
    void requestStatistics();

    ROIData* _data = nullptr; // retained
    bool _labelMoved = false;
    isNodeText* _label = nullptr;      // a layout node of this actor
    isNodeText* _serialNode = nullptr; // a layout node of this actor
    int32_t _serial = 0;
    float _fontSize = kFontSize;
    bool _noTouchScale = false;
    float _handleSize = kHandleSize;

private:
    isNodeText* makeText(const cocos2d::Vec2& anchor);
    // The label at its wanted place, kept inside the window.
    void placeLabel();

    cocos2d::Vec2 _labelWanted;
    bool _labelPlaced = false;
    // The view moved since the last redraw (9089).
    bool _viewMoved = false;
    // A dragged label's place less its wanted place, in window units.
    cocos2d::Vec2 _dragOffset;
    bool _dragOffsetKnown = false;
    // DPI x 2 mm, in whole window units.
    static float labelGap();
};

} // namespace isImageSDK
