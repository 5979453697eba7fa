/*
 * Stores the two ends of a line and tells which one a touch ray takes and whether they lie far
 * enough apart. For setting and reading points, any index other than 0 means the second end.
 */
#include "ROILine.h"

namespace isImageSDK {

ROILine* ROILine::create()
{
    return createKind(new ROILine());
}

bool ROILine::init()
{
    if (!ROIData::init()) {
        return false;
    }
    _kind = kLine;
    _points[0] = _points[1] = cocos2d::Vec3::ZERO;
    return true;
}

void ROILine::nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                           int32_t& index)
{
    const float d0 = distanceToRay(_points[0], origin, direction);
    const float d1 = distanceToRay(_points[1], origin, direction);
    // Ends that coincide, as after init, tie and give index 1, so dragging the picked point
    // stretches the line away from p0.
    if (d1 > d0) {
        index = 0;
        distance = d0;
    } else {
        index = 1;
        distance = d1;
    }
}

void ROILine::setPoint(int32_t index, const cocos2d::Vec3& point)
{
    _points[index == 0 ? 0 : 1] = point;
}

cocos2d::Vec3 ROILine::getPoint(int32_t index) const
{
    return _points[index == 0 ? 0 : 1];
}

bool ROILine::isValid() const
{
    return _points[0].distance(_points[1]) >= kMinExtentMm;
}

void ROILine::copy(ROIData* target) const
{
    copyFixedPoints(target);
}

} // namespace isImageSDK
