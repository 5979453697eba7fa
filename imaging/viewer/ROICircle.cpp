/*
 * Stores a circle as a centre and a rim point and derives the radius from them whenever it is
 * needed. Picking is not a pure query: nearestPoint may move the rim point around the centre, at
 * an unchanged radius, before it chooses a handle.
 */
#include "ROICircle.h"

namespace isImageSDK {

ROICircle* ROICircle::create()
{
    return createKind(new ROICircle());
}

bool ROICircle::init()
{
    if (!ROIData::init()) {
        return false;
    }
    _kind = kCircle;
    _points[0] = _points[1] = cocos2d::Vec3::ZERO;
    return true;
}

void ROICircle::nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                             int32_t& index)
{
    // Read before the rim point moves, because getRadius measures to that point.
    const float r = getRadius();
    cocos2d::Vec3 foot;
    const float q = distanceToRay(_points[0], origin, direction, &foot);
    if (q >= kTurnMinDistanceMm) {
        cocos2d::Vec3 towards = foot - _points[0];
        towards.normalize();
        _points[1] = _points[0] + towards * r;
    }
    float centre = 0.0f;
    float rim = 0.0f;
    // With r = 10, q = 3 gives centre 0 and rim 10, so index 0; q = 7 gives 7 and 3, and q = 12
    // gives 12 and 2, so index 1 for both. At exactly half the radius both are 5 and the rim wins.
    if (r > q) {
        centre = q < r * 0.5f ? 0.0f : q;
        rim = r - centre;
    } else {
        rim = q - r;
        centre = q;
    }
    if (rim > centre) {
        index = 0;
        distance = centre;
    } else {
        index = 1;
        distance = rim;
    }
}

void ROICircle::setPoint(int32_t index, const cocos2d::Vec3& point)
{
    if (index == 0) {
        // The step must be taken before the old centre is overwritten.
        const cocos2d::Vec3 step = point - _points[0];
        _points[0] = point;
        _points[1] += step;
    } else {
        _points[1] = point;
    }
}

cocos2d::Vec3 ROICircle::getPoint(int32_t index) const
{
    return _points[index == 0 ? 0 : 1];
}

bool ROICircle::isValid() const
{
    return getRadius() > kMinExtentMm;
}

void ROICircle::copy(ROIData* target) const
{
    copyFixedPoints(target);
}

} // namespace isImageSDK
