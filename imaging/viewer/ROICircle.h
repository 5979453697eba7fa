// ROICircle: a circular region: centre p0 and a rim point p1, the radius
// being their distance. Valid when the radius is above 0.05 mm.
//
// A touch in the inner half of the circle takes the centre (index 0: the
// whole circle moves), one in the outer half or outside takes the rim
// (index 1: resize). Picking turns the rim point towards the touch, so a
// drag of the rim follows the finger's direction.
//
// Owner: see ROIData. Main loop only.
#pragma once

#include "ROIData.h"

namespace isImageSDK {

class ROICircle : public ROIData
{
public:
    // Below this distance from the ray the centre gives no direction to turn
    // the rim towards: the rim stays where it is.
    static constexpr float kTurnMinDistanceMm = 0.01f;

    // Autoreleased; null when init fails.
    static ROICircle* create();
    bool init() override;

    void nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                      int32_t& index) override;
    // Index 0 moves the centre and the rim by the same step (the radius
    // stays); any other index sets the rim point.
    void setPoint(int32_t index, const cocos2d::Vec3& point) override;
    int32_t getPointCount() const override { return 2; }
    cocos2d::Vec3 getPoint(int32_t index) const override;
    bool isValid() const override;
    void copy(ROIData* target) const override;

    float getRadius() const { return _points[0].distance(_points[1]); }

protected:
    ROICircle() = default;
    ~ROICircle() override = default;

private:
    cocos2d::Vec3 _points[2];
};

} // namespace isImageSDK
