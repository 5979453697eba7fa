// ROIPoint: the pixel value at one point. Always valid.
//
// Owner: see ROIData. Main loop only.
#pragma once

#include "ROIData.h"

namespace isImageSDK {

class ROIPoint : public ROIData
{
public:
    // Autoreleased; null when init fails.
    static ROIPoint* create();
    bool init() override;

    void nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                      int32_t& index) override;
    // Any index sets the point.
    void setPoint(int32_t index, const cocos2d::Vec3& point) override { _point = point; }
    int32_t getPointCount() const override { return 1; }
    cocos2d::Vec3 getPoint(int32_t) const override { return _point; }
    bool isValid() const override { return true; }
    void copy(ROIData* target) const override;

protected:
    ROIPoint() = default;
    ~ROIPoint() override = default;

private:
    cocos2d::Vec3 _point;
};

} // namespace isImageSDK
