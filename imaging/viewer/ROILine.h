// ROILine: a distance measurement between two end points, p0 and p1.
// Valid when they lie at least 0.05 mm apart.
//
// Owner: see ROIData. Main loop only.
#pragma once

#include "ROIData.h"

namespace isImageSDK {

class ROILine : public ROIData
{
public:
    // Autoreleased; null when init fails.
    static ROILine* create();
    bool init() override;

    // The nearer end; a tie takes p1.
    void nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                      int32_t& index) override;
    // Index 0 sets p0, any other p1.
    void setPoint(int32_t index, const cocos2d::Vec3& point) override;
    int32_t getPointCount() const override { return 2; }
    cocos2d::Vec3 getPoint(int32_t index) const override;
    bool isValid() const override;
    void copy(ROIData* target) const override;

protected:
    ROILine() = default;
    ~ROILine() override = default;

private:
    cocos2d::Vec3 _points[2];
};

} // namespace isImageSDK
