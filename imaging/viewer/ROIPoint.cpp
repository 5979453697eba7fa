/*
 * Handles a measurement with a single control point, which is picked by whatever ray is given.
 */
#include "ROIPoint.h"

namespace isImageSDK {

ROIPoint* ROIPoint::create()
{
    return createKind(new ROIPoint());
}

bool ROIPoint::init()
{
    if (!ROIData::init()) {
        return false;
    }
    _kind = kPoint;
    _point = cocos2d::Vec3::ZERO;
    return true;
}

void ROIPoint::nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                            int32_t& index)
{
    // There is no distance limit here; the caller has to judge from distance whether the touch was
    // close enough.
    index = 0;
    distance = distanceToRay(_point, origin, direction);
}

void ROIPoint::copy(ROIData* target) const
{
    copyFixedPoints(target);
}

} // namespace isImageSDK
