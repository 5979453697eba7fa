// Color3B, Color4B, Color4F: the engine's colours, as bytes (0-255: node and
// label colours, vertex colours) or as floats (0-1: draw colours, clear
// colours). The named constants carry the engine's values in each form.
//
// Plain value types; any thread may use its own copies; the constants are
// compile-time constants.
#pragma once

#include <cstdint>

namespace cocos2d {

// Holds colours in three forms that convert into one another through explicit constructors, so a
// change of scale or a lost alpha shows at the call. Bytes become floats by division by 255, and
// floats become bytes by clamping and rounding. Each named colour is written out separately for
// each form, so a changed value has to be changed in all three lists.
struct Color4B;
struct Color4F;

struct Color3B
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    constexpr Color3B() = default;
    constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
    // Drops the alpha.
    explicit Color3B(const Color4B& color);
    // Alpha is ignored rather than multiplied in. Channels are clamped and rounded: 0.5 is 127.5
    // in bytes and becomes 128.
    explicit Color3B(const Color4F& color);

    bool operator==(const Color3B& c) const { return r == c.r && g == c.g && b == c.b; }
    bool operator!=(const Color3B& c) const { return !(*this == c); }

    // Only declared here, because a struct is incomplete inside its own body and cannot yet be
    // built as a constant; the constexpr definitions follow below the structs.
    static const Color3B WHITE;
    static const Color3B YELLOW;
    static const Color3B BLUE;
    static const Color3B GREEN;
    static const Color3B RED;
    static const Color3B MAGENTA;
    static const Color3B BLACK;
    static const Color3B ORANGE;
    static const Color3B GRAY;
};

// The default is transparent black, which is not equal to BLACK, whose alpha is 255.
struct Color4B
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color4B() = default;
    constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : r(red), g(green), b(blue), a(alpha) {}
    // Opaque unless told otherwise, so Color4B(Color3B::RED) equals Color4B::RED.
    explicit constexpr Color4B(const Color3B& color, uint8_t alpha = 255) : r(color.r), g(color.g), b(color.b), a(alpha) {}
    // Each channel clamped to [0, 1] and rounded to the nearest byte.
    explicit Color4B(const Color4F& color);

    bool operator==(const Color4B& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const Color4B& c) const { return !(*this == c); }

    static const Color4B WHITE;
    static const Color4B YELLOW;
    static const Color4B BLUE;
    static const Color4B GREEN;
    static const Color4B RED;
    static const Color4B MAGENTA;
    static const Color4B BLACK;
    static const Color4B ORANGE;
    static const Color4B GRAY;
};

// Channels are stored as given, without clamping, so values outside 0-1 survive until a conversion
// to bytes. The default is transparent black.
struct Color4F
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    // alpha is already on the 0-1 scale and is not divided like the byte channels; passing 255
    // would store 255.0.
    explicit constexpr Color4F(const Color3B& color, float alpha = 1.0f)
        : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(alpha)
    {
    }
    explicit constexpr Color4F(const Color4B& color)
        : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(color.a / 255.0f)
    {
    }

    // Exact comparison, so converted colours may differ from the constants: Color4F(Color3B::GRAY)
    // has 166 / 255, about 0.651, where Color4F::GRAY has 0.65. A NaN channel makes a colour
    // unequal even to itself.
    bool operator==(const Color4F& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const Color4F& c) const { return !(*this == c); }

    static const Color4F WHITE;
    static const Color4F YELLOW;
    static const Color4F BLUE;
    static const Color4F GREEN;
    static const Color4F RED;
    static const Color4F MAGENTA;
    static const Color4F BLACK;
    static const Color4F ORANGE;
    static const Color4F GRAY;
};

inline constexpr Color3B Color3B::WHITE(255, 255, 255);
inline constexpr Color3B Color3B::YELLOW(255, 255, 0);
inline constexpr Color3B Color3B::BLUE(0, 0, 255);
inline constexpr Color3B Color3B::GREEN(0, 255, 0);
inline constexpr Color3B Color3B::RED(255, 0, 0);
inline constexpr Color3B Color3B::MAGENTA(255, 0, 255);
inline constexpr Color3B Color3B::BLACK(0, 0, 0);
// Not quite the float ORANGE: its green of 0.5 rounds to 128 when converted, so the two forms do
// not compare equal after a conversion.
inline constexpr Color3B Color3B::ORANGE(255, 127, 0);
// Matches the float GRAY when that is converted to bytes: 0.65 * 255 = 165.75, which rounds to
// 166.
inline constexpr Color3B Color3B::GRAY(166, 166, 166);

inline constexpr Color4B Color4B::WHITE(255, 255, 255, 255);
inline constexpr Color4B Color4B::YELLOW(255, 255, 0, 255);
inline constexpr Color4B Color4B::BLUE(0, 0, 255, 255);
inline constexpr Color4B Color4B::GREEN(0, 255, 0, 255);
inline constexpr Color4B Color4B::RED(255, 0, 0, 255);
inline constexpr Color4B Color4B::MAGENTA(255, 0, 255, 255);
inline constexpr Color4B Color4B::BLACK(0, 0, 0, 255);
inline constexpr Color4B Color4B::ORANGE(255, 127, 0, 255);
inline constexpr Color4B Color4B::GRAY(166, 166, 166, 255);

inline constexpr Color4F Color4F::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
inline constexpr Color4F Color4F::YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
inline constexpr Color4F Color4F::BLUE(0.0f, 0.0f, 1.0f, 1.0f);
inline constexpr Color4F Color4F::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
inline constexpr Color4F Color4F::RED(1.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Color4F Color4F::MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);
inline constexpr Color4F Color4F::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Color4F Color4F::ORANGE(1.0f, 0.5f, 0.0f, 1.0f);
inline constexpr Color4F Color4F::GRAY(0.65f, 0.65f, 0.65f, 1.0f);

} // namespace cocos2d
