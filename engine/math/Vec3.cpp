/*
 * Measures, normalises, crosses and compares 3D vectors; the in-place methods overwrite the
 * object, while getNormalized() works on a copy.
 */
#include "math/Vec3.h"

#include <cmath>

namespace cocos2d {

namespace {

// Returns by value, so all three components are computed from the old inputs before a cross()
// overwrites any of them; (1, 0, 0) x (0, 1, 0) gives (0, 0, 1).
Vec3 crossProduct(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

} // namespace

float Vec3::length() const
{
    return std::sqrt(lengthSquared());
}

float Vec3::distance(const Vec3& v) const
{
    return std::sqrt(distanceSquared(v));
}

float Vec3::distanceSquared(const Vec3& v) const
{
    const float dx = v.x - x;
    const float dy = v.y - y;
    const float dz = v.z - z;
    return dx * dx + dy * dy + dz * dz;
}

void Vec3::normalize()
{
    const float n = length();
    // Only an exact zero length is skipped, since 0 / 0 would give NaN components.
    if (n == 0.0f)
        return;
    x /= n;
    y /= n;
    z /= n;
}

Vec3 Vec3::getNormalized() const
{
    Vec3 v(*this);
    v.normalize();
    return v;
}

void Vec3::cross(const Vec3& v)
{
    *this = crossProduct(*this, v);
}

void Vec3::cross(const Vec3& a, const Vec3& b, Vec3* dst)
{
    // Through a temporary: dst may alias a or b.
    *dst = crossProduct(a, b);
}

bool Vec3::fuzzyEquals(const Vec3& b, float variance) const
{
    return std::fabs(x - b.x) <= variance && std::fabs(y - b.y) <= variance && std::fabs(z - b.z) <= variance;
}

} // namespace cocos2d
