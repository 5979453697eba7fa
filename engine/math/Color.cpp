#include "math/Color.h"

#include <cmath>

namespace cocos2d {

namespace {

// Rounded rather than truncated, so a byte survives the trip to float and
// back; out-of-range values (and NaN) are clamped instead of wrapping.
uint8_t toByte(float channel)
{
    if (!(channel > 0.0f))
        return 0;
    if (channel >= 1.0f)
        return 255;
    return static_cast<uint8_t>(std::lround(channel * 255.0f));
}

} // namespace

Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b)
{
}

Color3B::Color3B(const Color4F& color) : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b))
{
}

Color4B::Color4B(const Color4F& color)
    : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)), a(toByte(color.a))
{
}

} // namespace cocos2d
