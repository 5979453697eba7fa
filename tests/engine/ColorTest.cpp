/*
 * Checks that the byte and float colour types agree with each other and that the blend presets
 * hold the GL values. Conversions from float to byte round to the nearest step and clamp to 0 to
 * 255, which lets any byte survive the trip to float and back. The named constants are compared
 * through the same conversions.
 */
#include "math/BlendFunc.h"
#include "math/Color.h"

#include <gtest/gtest.h>

#include <limits>

using namespace cocos2d;

TEST(ColorTest, NamedConstantsAgreeAcrossForms)
{
    struct Case
    {
        const char* name;
        Color3B bytes;
        Color4B bytesWithAlpha;
        Color4F floats;
        Color3B expected;
    };
    const Case cases[] = {
        {"WHITE", Color3B::WHITE, Color4B::WHITE, Color4F::WHITE, {255, 255, 255}},
        {"YELLOW", Color3B::YELLOW, Color4B::YELLOW, Color4F::YELLOW, {255, 255, 0}},
        {"BLUE", Color3B::BLUE, Color4B::BLUE, Color4F::BLUE, {0, 0, 255}},
        {"GREEN", Color3B::GREEN, Color4B::GREEN, Color4F::GREEN, {0, 255, 0}},
        {"RED", Color3B::RED, Color4B::RED, Color4F::RED, {255, 0, 0}},
        {"MAGENTA", Color3B::MAGENTA, Color4B::MAGENTA, Color4F::MAGENTA, {255, 0, 255}},
        {"BLACK", Color3B::BLACK, Color4B::BLACK, Color4F::BLACK, {0, 0, 0}},
        {"ORANGE", Color3B::ORANGE, Color4B::ORANGE, Color4F::ORANGE, {255, 127, 0}},
        {"GRAY", Color3B::GRAY, Color4B::GRAY, Color4F::GRAY, {166, 166, 166}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, c.expected);
        EXPECT_EQ(c.bytesWithAlpha, Color4B(c.expected, 255));
        EXPECT_EQ(c.floats.a, 1.0f);
        // The float form is within one step of the byte form (ORANGE's 0.5 and
        // GRAY's 0.65 are not exact bytes).
        const Color3B fromFloats(c.floats);
        // For ORANGE, green 0.5 * 255 = 127.5 rounds to 128 against the byte 127, which uses up
        // the tolerance of 1. For GRAY, 0.65 * 255 = 165.75 rounds to 166 and matches.
        EXPECT_NEAR(fromFloats.r, c.expected.r, 1);
        EXPECT_NEAR(fromFloats.g, c.expected.g, 1);
        EXPECT_NEAR(fromFloats.b, c.expected.b, 1);
    }
}

TEST(ColorTest, ByteToFloatAndBackKeepsEveryValue)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int v = 0; v <= 255; ++v)
    {
        const uint8_t b = static_cast<uint8_t>(v);
        // Red, green and blue follow different paths, so swapped channels are noticed: v = 10
        // gives (10, 245, 5, 10).
        const Color4B original(b, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2), b);
        const Color4F asFloat(original);
        EXPECT_EQ(Color4B(asFloat), original) << "value " << v;
        EXPECT_EQ(Color3B(Color4F(Color3B(original.r, original.g, original.b))),
                  Color3B(original.r, original.g, original.b)) << "value " << v;
    }
}

TEST(ColorTest, Conversions)
{
    const Color4B withAlpha(10, 20, 30, 40);
    EXPECT_EQ(Color3B(withAlpha), Color3B(10, 20, 30));
    EXPECT_EQ(Color4B(Color3B(10, 20, 30)), Color4B(10, 20, 30, 255));
    EXPECT_EQ(Color4B(Color3B(10, 20, 30), 99), Color4B(10, 20, 30, 99));
    // 51 / 255 = 0.2, and a colour without alpha becomes opaque.
    EXPECT_EQ(Color4F(Color3B(255, 0, 51)), Color4F(1.0f, 0.0f, 0.2f, 1.0f));
    EXPECT_EQ(Color4F(Color3B(255, 0, 51), 0.25f).a, 0.25f);
    EXPECT_EQ(Color4F(Color4B(0, 255, 0, 51)), Color4F(0.0f, 1.0f, 0.0f, 0.2f));

    // Floats outside [0, 1] (and NaN) clamp instead of wrapping around.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN fails every ordered comparison, so the clamp has to send it to 0 itself; converting it
    // straight to an integer is undefined behaviour.
    EXPECT_EQ(Color4B(Color4F(1.5f, -0.5f, nan, 2.0f)), Color4B(255, 0, 0, 255));
    // Shows rounding in both directions: 127.5 goes up to 128, while 0.998 * 255 = 254.49 goes
    // down to 254.
    EXPECT_EQ(Color3B(Color4F(0.5f, 0.2f, 0.998f, 1.0f)), Color3B(128, 51, 254));
}

TEST(ColorTest, BlendFuncValuesAreTheGlEnums)
{
    constexpr unsigned int glZero = 0, glOne = 1, glSrcAlpha = 0x0302, glOneMinusSrcAlpha = 0x0303;
    EXPECT_EQ(BlendFunc::DISABLE, (BlendFunc{glOne, glZero}));
    EXPECT_EQ(BlendFunc::ALPHA_PREMULTIPLIED, (BlendFunc{glOne, glOneMinusSrcAlpha}));
    EXPECT_EQ(BlendFunc::ALPHA_NON_PREMULTIPLIED, (BlendFunc{glSrcAlpha, glOneMinusSrcAlpha}));
    EXPECT_EQ(BlendFunc::ADDITIVE, (BlendFunc{glSrcAlpha, glOne}));
    EXPECT_NE(BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // Both factors of DISABLE (1, 0) are below those of ADDITIVE (0x0302, 1), so the order holds
    // whichever is compared first.
    EXPECT_TRUE(BlendFunc::DISABLE < BlendFunc::ADDITIVE);
}
