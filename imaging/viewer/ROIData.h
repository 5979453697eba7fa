// ROIData: one measurement drawn on a 2D pane (line, angle, point, circle,
// polygon): its 3D control points in world millimetres, its colour, its label
// text (the statistics text for points, circles and polygons) and the group
// key of the image, orientation and slice it was drawn on.
//
// The kinds give the geometry: which control points there are, when the
// shape is worth keeping (isValid), which control point a touch ray takes
// (nearestPoint) and copying.
//
// Kind codes are stored in the measurement and read by the statistics answer:
// line 1, angle 2, point 3, circle 4, polygon 5. They differ from the
// measurement actors' codes (isMeasurementActor::Kind); map the two by name.
//
// Owner: whoever retains it: the registry (isROIManager), the measurement
// actor showing it, a statistics request in flight. Main loop only.
//
// A new measurement kind touches every place below (nothing else lists
// them; `grep -rln "kPolygon\|CMD_ROI_POLYGON\|ROIPolygon\|addPolygonROI\|
// isActorROIPolygon" engine framework imaging app` finds them by the polygon):
//   the three numberings: isInteractorImage::Mode (the tool mode, and the
//     kLine..kPolygon range tests in isInteractorImage.cpp and
//     isViewerImage.cpp), isMeasurementActor::Kind, ROIData::Kind here;
//     and a `CMD_ROI_*` id in framework/core/NotificationIds.h
//   isInteractorImage.cpp: the mode's gesture calling the layer's add...ROI
//   isRenderWindowROILayer (isRenderWindowActors.h) and isActorROI: its
//     add...ROI, makeActor's switch
//   ROIxxx (the data), isActorROIxxx (its actor), createOfKind (ROIData.cpp)
//   the statistics switch (isActorImageStatistics.cpp)
//   the id lists and command switches of isViewerImage (isViewerImage.cpp,
//     isViewerImageCommands.cpp), isViewerBrowser (isViewerBrowser.cpp,
//     isViewerBrowserCommands.cpp) and isViewerMulti (isViewerMulti.cpp,
//     isViewerMultiCommands.cpp)
//   the button tables of app/viewer: imageViewerPCTools.cpp (kMeasures),
//     favoriteView.cpp (kMeasures), toolDisk.cpp (kRoiIds), and the id lists atop
//     favoriteView.h and toolDisk.h
#pragma once

#include "isObject.h"

#include "math/Color.h"
#include "math/Vec3.h"

#include <cstdint>
#include <string>

namespace isImageSDK {

class ROIData : public isObject
{
public:
    enum Kind : int32_t
    {
        kNone = 0,
        kLine = 1,
        kAngle = 2,
        kPoint = 3,
        kCircle = 4,
        kPolygon = 5,
    };
    // Two control points closer than this make no line, angle or circle.
    static constexpr float kMinExtentMm = 0.05f;

    // Kind 0, zeros, GREEN, empty text; true.
    bool init() override;

    // The control point nearest to the ray (origin, unit direction): its
    // distance to the ray and its index; index -1 when there is none.
    virtual void nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                              int32_t& index);
    virtual void setPoint(int32_t index, const cocos2d::Vec3& point);
    virtual int32_t getPointCount() const;
    virtual cocos2d::Vec3 getPoint(int32_t index) const;
    virtual bool isValid() const;
    // Kind, the three carried integers, group key, colour and text.
    virtual void copyBase(ROIData* target) const;
    // copyBase, then the control points when target is of the same kind.
    virtual void copy(ROIData* target) const;

    // A new measurement of that kind (autoreleased), or null for a kind
    // that is not 1 to 5.
    static ROIData* createOfKind(int32_t kind);
    // A new measurement of this one's kind holding a copy (autoreleased).
    ROIData* clone() const;

    int32_t getKind() const { return _kind; }
    uint32_t getGroupKey() const { return _groupKey; }
    void setGroupKey(uint32_t key) { _groupKey = key; }
    const cocos2d::Color4F& getColor() const { return _color; }
    void setColor(const cocos2d::Color4F& color) { _color = color; }
    const std::string& getText() const { return _text; }
    void setText(const std::string& text) { _text = text; }
    int32_t getReserved(int which) const { return _reserved[which]; }
    void setReserved(int which, int32_t value) { _reserved[which] = value; }

    // The distance of point to the ray through origin along direction
    // (computed in double precision); foot receives the nearest ray point.
    static float distanceToRay(const cocos2d::Vec3& point, const cocos2d::Vec3& origin,
                               const cocos2d::Vec3& direction, cocos2d::Vec3* foot = nullptr);

protected:
    ROIData() = default;
    ~ROIData() override = default;

    // The tail of the kinds' create(): init, autorelease; null (the object
    // deleted) when init fails.
    template <typename T>
    static T* createKind(T* fresh)
    {
        T* made = createOwned(fresh);
        if (made != nullptr) {
            made->autorelease();
        }
        return made;
    }
    // copyBase, then every control point through getPoint / setPoint when
    // target is of the same kind (the kinds with a fixed point count).
    void copyFixedPoints(ROIData* target) const;

    int32_t _kind = kNone;
    // Carried along by copies; nothing here gives them another meaning.
    int32_t _reserved[3] = {0, 0, 0};
    uint32_t _groupKey = 0;
    cocos2d::Color4F _color = cocos2d::Color4F::GREEN;
    std::string _text;
};

} // namespace isImageSDK
