/*
 * Holds an angle as three points, with point 0 as the vertex that both arms share. Validity and
 * the measured angle both rest on that order, so swapping point 0 with another changes the result,
 * while swapping points 1 and 2 does not. The angle is computed from the points at each call and
 * is never stored.
 */
#include "ROIAngle.h"

#include <algorithm>
#include <cmath>

namespace isImageSDK {

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.1415926;

} // namespace

ROIAngle* ROIAngle::create()
{
    return createKind(new ROIAngle());
}

bool ROIAngle::init()
{
    if (!ROIData::init()) {
        return false;
    }
    // Has to follow the base init, which resets the kind to kNone; clone picks the class to create
    // from this value.
    _kind = kAngle;
    for (cocos2d::Vec3& p : _points) {
        p = cocos2d::Vec3::ZERO;
    }
    return true;
}

void ROIAngle::nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                            int32_t& index)
{
    const float d0 = distanceToRay(_points[0], origin, direction);
    const float d1 = distanceToRay(_points[1], origin, direction);
    const float d2 = distanceToRay(_points[2], origin, direction);
    if (d1 > d0 && d2 > d0) {
        index = 0;
        distance = d0;
    } else if (d0 > d1 && d2 > d1) {
        index = 1;
        distance = d1;
    } else {
        index = 2;
        distance = d2;
    }
}

void ROIAngle::setPoint(int32_t index, const cocos2d::Vec3& point)
{
    if (index >= 0 && index < kPointCount) {
        _points[index] = point;
    }
}

cocos2d::Vec3 ROIAngle::getPoint(int32_t index) const
{
    return index >= 0 && index < kPointCount ? _points[index] : cocos2d::Vec3::ZERO;
}

bool ROIAngle::isValid() const
{
    // Only the two arms are checked. Points 1 and 2 may coincide, which is a valid angle of 0
    // degrees.
    return _points[0].distance(_points[1]) >= kMinExtentMm && _points[0].distance(_points[2]) >= kMinExtentMm;
}

void ROIAngle::copy(ROIData* target) const
{
    copyFixedPoints(target);
}

float ROIAngle::getAngleDegrees() const
{
    const cocos2d::Vec3 a = _points[1] - _points[0];
    const cocos2d::Vec3 b = _points[2] - _points[0];
    const double la = a.length();
    const double lb = b.length();
    // Protects the division by la * lb, since the method can be called before the points are set.
    if (la <= 0.0 || lb <= 0.0) {
        return 0.0f;
    }
    // Rounding can carry the cosine of collinear arms past +-1, where acos
    // has no value.
    const double cosine = std::min(1.0, std::max(-1.0, static_cast<double>(a.dot(b)) / (la * lb)));
    // Arms (1, 0, 0) and (1, 1, 0) have a dot product of 1 and lengths 1 and 1.414, so the cosine
    // is 0.707 and the result about 45 degrees.
    return static_cast<float>(std::acos(cosine) * kDegreesPerRadian);
}

} // namespace isImageSDK
