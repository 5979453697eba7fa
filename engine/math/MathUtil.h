// Angle conversions and clamping in the engine's spelling, as constexpr
// functions. Pure functions: any thread.
#pragma once

namespace cocos2d {

constexpr float kPiF = 3.14159265358979323846f;

constexpr float CC_DEGREES_TO_RADIANS(float degrees)
{
    return degrees * (kPiF / 180.0f);
}

constexpr float CC_RADIANS_TO_DEGREES(float radians)
{
    return radians * (180.0f / kPiF);
}

// Swaps the bounds when given in the wrong order, as callers sometimes do.
constexpr float clampf(float value, float minInclusive, float maxInclusive)
{
    if (minInclusive > maxInclusive)
    {
        const float t = minInclusive;
        minInclusive = maxInclusive;
        maxInclusive = t;
    }
    return value < minInclusive ? minInclusive : (value < maxInclusive ? value : maxInclusive);
}

} // namespace cocos2d
