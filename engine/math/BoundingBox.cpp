/*
 * Transforms the four corners of the box at z = 0 and spans their lowest and highest x and y,
 * dropping z.
 */
#include "math/BoundingBox.h"

#include <algorithm>

namespace cocos2d {

Rect boundingBoxOf(const Mat4& transform, const Size& size)
{
    const Vec3 corners[4] = {Vec3(0, 0, 0), Vec3(size.width, 0, 0), Vec3(0, size.height, 0),
                             Vec3(size.width, size.height, 0)};
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        Vec3 p;
        transform.transformPoint(corners[i], &p);
        // The first corner seeds the limits; starting from 0 would stretch the result to the
        // origin.
        minX = i == 0 ? p.x : std::min(minX, p.x);
        maxX = i == 0 ? p.x : std::max(maxX, p.x);
        minY = i == 0 ? p.y : std::min(minY, p.y);
        maxY = i == 0 ? p.y : std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace cocos2d
