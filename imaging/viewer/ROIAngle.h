// ROIAngle: the angle at a vertex p0 between the arms to p1 and p2. Valid
// when both arm ends lie at least 0.05 mm from the vertex.
//
// Owner: see ROIData. Main loop only.
#pragma once

#include "ROIData.h"

namespace isImageSDK {

class ROIAngle : public ROIData
{
public:
    static constexpr int32_t kPointCount = 3;

    // Autoreleased; null when init fails.
    static ROIAngle* create();
    bool init() override;

    // The nearest of the three; ties fall to the later point (p2 for three
    // equal distances).
    void nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                      int32_t& index) override;
    // Indices 0-2; others write nowhere.
    void setPoint(int32_t index, const cocos2d::Vec3& point) override;
    int32_t getPointCount() const override { return kPointCount; }
    // (0, 0, 0) outside 0-2.
    cocos2d::Vec3 getPoint(int32_t index) const override;
    bool isValid() const override;
    void copy(ROIData* target) const override;

    // Degrees between the arms; 0 when an arm has no length.
    float getAngleDegrees() const;

protected:
    ROIAngle() = default;
    ~ROIAngle() override = default;

private:
    cocos2d::Vec3 _points[kPointCount];
};

} // namespace isImageSDK
