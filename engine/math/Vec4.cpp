/*
 * Measures and normalises over all four components: w counts like the others, so normalize()
 * scales to unit 4D length and does not divide by w.
 */
#include "math/Vec4.h"

#include <cmath>

namespace cocos2d {

float Vec4::length() const
{
    return std::sqrt(lengthSquared());
}

float Vec4::distance(const Vec4& v) const
{
    return std::sqrt(distanceSquared(v));
}

float Vec4::distanceSquared(const Vec4& v) const
{
    return (v - *this).lengthSquared();
}

void Vec4::normalize()
{
    const float n = length();
    if (n == 0.0f)
        return;
    x /= n;
    y /= n;
    z /= n;
    w /= n;
}

Vec4 Vec4::getNormalized() const
{
    Vec4 v(*this);
    v.normalize();
    return v;
}

} // namespace cocos2d
