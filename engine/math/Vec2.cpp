/*
 * Measures, normalises and compares 2D vectors, taking square roots only where a true length is
 * needed.
 */
#include "math/Vec2.h"

#include <cmath>

namespace cocos2d {

float Vec2::length() const
{
    return std::sqrt(lengthSquared());
}

float Vec2::distance(const Vec2& v) const
{
    return std::sqrt(distanceSquared(v));
}

float Vec2::distanceSquared(const Vec2& v) const
{
    const float dx = v.x - x;
    const float dy = v.y - y;
    return dx * dx + dy * dy;
}

void Vec2::normalize()
{
    const float n = length();
    // Dividing by a zero length would turn both components into NaN; (3, 4) has n = 5 and becomes
    // (0.6, 0.8).
    if (n == 0.0f)
        return;
    x /= n;
    y /= n;
}

Vec2 Vec2::getNormalized() const
{
    Vec2 v(*this);
    v.normalize();
    return v;
}

float Vec2::getAngle() const
{
    return std::atan2(y, x);
}

bool Vec2::fuzzyEquals(const Vec2& b, float variance) const
{
    return std::fabs(x - b.x) <= variance && std::fabs(y - b.y) <= variance;
}

} // namespace cocos2d
