/*
 * Checks the float vectors and the angle and clamp helpers against hand-worked results. The tests
 * share no state, so they run in any order. Most inputs are whole numbers or binary fractions such
 * as 0.5, which float holds exactly, so EXPECT_EQ is used. EXPECT_FLOAT_EQ appears where a
 * division or pi brings in rounding.
 */
#include "math/MathUtil.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cocos2d;

TEST(VecTest, Vec2ArithmeticAndMeasures)
{
    const Vec2 a(3.0f, -4.0f);
    const Vec2 b(-1.5f, 2.0f);
    EXPECT_EQ(a + b, Vec2(1.5f, -2.0f));
    EXPECT_EQ(a - b, Vec2(4.5f, -6.0f));
    EXPECT_EQ(-a, Vec2(-3.0f, 4.0f));
    EXPECT_EQ(a * 2.0f, Vec2(6.0f, -8.0f));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_EQ(a / 2.0f, Vec2(1.5f, -2.0f));
    // Runs the compound operators as a chain, so a wrong step shows in the end value: (3, -4)
    // becomes (1.5, -2), then (1, -2), (2, -4) and (0.5, -1).
    Vec2 c = a;
    c += b;
    c -= Vec2(0.5f, 0.0f);
    c *= 2.0f;
    c /= 4.0f;
    EXPECT_EQ(c, Vec2(0.5f, -1.0f));

    EXPECT_EQ(a.length(), 5.0f);
    EXPECT_EQ(a.lengthSquared(), 25.0f);
    // From (3, -4) to (6, 0) is a step of (3, 4), so the distance is 5 again.
    EXPECT_EQ(a.distance(Vec2(6.0f, 0.0f)), 5.0f);
    EXPECT_EQ(a.distanceSquared(Vec2(6.0f, 0.0f)), 25.0f);
    EXPECT_EQ(a.dot(b), -12.5f);
    // Positive when the second lies counter-clockwise of the first.
    EXPECT_EQ(Vec2::UNIT_X.cross(Vec2::UNIT_Y), 1.0f);
    EXPECT_EQ(Vec2::UNIT_Y.cross(Vec2::UNIT_X), -1.0f);
    EXPECT_FLOAT_EQ(Vec2(0.0f, 2.0f).getAngle(), CC_DEGREES_TO_RADIANS(90.0f));
    EXPECT_EQ(a.getMidpoint(b), Vec2(0.75f, -1.0f));

    const Vec2 unit = a.getNormalized();
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.y, -0.8f);
    // A zero vector has no direction. Normalizing must leave it at zero, since dividing by its
    // length would give NaN.
    Vec2 zero = Vec2::ZERO;
    zero.normalize();
    EXPECT_TRUE(zero.isZero());
    // The tolerance applies to each component: both differ by 0.05 here, while below x alone is
    // off by 0.2.
    EXPECT_TRUE(a.fuzzyEquals(Vec2(3.05f, -3.95f), 0.1f));
    EXPECT_FALSE(a.fuzzyEquals(Vec2(3.2f, -4.0f), 0.1f));
    EXPECT_EQ(Vec2::ANCHOR_MIDDLE, Vec2(0.5f, 0.5f));
    EXPECT_EQ(Vec2::ANCHOR_TOP_RIGHT, Vec2::ONE);
}

TEST(VecTest, Vec3ArithmeticAndMeasures)
{
    const Vec3 a(2.0f, 3.0f, 6.0f);
    const Vec3 b(-1.0f, 0.5f, 4.0f);
    EXPECT_EQ(a + b, Vec3(1.0f, 3.5f, 10.0f));
    EXPECT_EQ(a - b, Vec3(3.0f, 2.5f, 2.0f));
    EXPECT_EQ(a * 0.5f, Vec3(1.0f, 1.5f, 3.0f));
    EXPECT_EQ(a / 2.0f, Vec3(1.0f, 1.5f, 3.0f));
    EXPECT_EQ(-a, Vec3(-2.0f, -3.0f, -6.0f));
    // 4 + 9 + 36 = 49, hence 7.
    EXPECT_EQ(a.length(), 7.0f);
    EXPECT_EQ(a.distance(Vec3(2.0f, 3.0f, -1.0f)), 7.0f);
    EXPECT_EQ(a.dot(b), 23.5f);
    EXPECT_EQ(Vec3::dot(a, b), 23.5f);

    const Vec3 n = a.getNormalized();
    EXPECT_FLOAT_EQ(n.x, 2.0f / 7.0f);
    EXPECT_FLOAT_EQ(n.z, 6.0f / 7.0f);
    Vec3 zero;
    zero.normalize();
    EXPECT_TRUE(zero.isZero());
    EXPECT_EQ(a.lerp(b, 0.5f), Vec3(0.5f, 1.75f, 5.0f));
}

TEST(VecTest, Vec3CrossIsRightHanded)
{
    Vec3 dst;
    Vec3::cross(Vec3::UNIT_X, Vec3::UNIT_Y, &dst);
    EXPECT_EQ(dst, Vec3::UNIT_Z);
    Vec3::cross(Vec3::UNIT_Y, Vec3::UNIT_X, &dst);
    EXPECT_EQ(dst, -Vec3::UNIT_Z);

    // General values, checked against the determinant expansion.
    const Vec3 a(2.0f, 3.0f, 6.0f);
    const Vec3 b(-1.0f, 0.5f, 4.0f);
    Vec3 inPlace = a;
    inPlace.cross(b);
    // Works out to (9, -14, 4). The zero dot products below confirm that it is perpendicular to
    // both operands: 18 - 42 + 24 and -9 - 7 + 16.
    EXPECT_EQ(inPlace, Vec3(3 * 4 - 6 * 0.5f, 6 * -1 - 2 * 4, 2 * 0.5f - 3 * -1));
    EXPECT_EQ(inPlace.dot(a), 0.0f);
    EXPECT_EQ(inPlace.dot(b), 0.0f);

    // The destination may be an operand.
    Vec3 alias = a;
    // Fails if cross writes a component of the destination before it has read all of the operands.
    Vec3::cross(alias, b, &alias);
    EXPECT_EQ(alias, inPlace);
}

TEST(VecTest, Vec4ArithmeticAndMeasures)
{
    const Vec4 a(1.0f, -2.0f, 2.0f, 4.0f);
    const Vec4 b(0.5f, 3.0f, -1.0f, 2.0f);
    EXPECT_EQ(a + b, Vec4(1.5f, 1.0f, 1.0f, 6.0f));
    EXPECT_EQ(a - b, Vec4(0.5f, -5.0f, 3.0f, 2.0f));
    EXPECT_EQ(a * 2.0f, Vec4(2.0f, -4.0f, 4.0f, 8.0f));
    // 1 + 4 + 4 + 16 = 25, so the length is 5 and the normalized w is 4 / 5.
    EXPECT_EQ(a.length(), 5.0f);
    EXPECT_EQ(a.dot(b), 0.5f - 6.0f - 2.0f + 8.0f);
    const Vec4 n = a.getNormalized();
    EXPECT_FLOAT_EQ(n.w, 0.8f);
    EXPECT_EQ(Vec4::UNIT_W, Vec4(0, 0, 0, 1));
}

TEST(VecTest, AngleConversionsAndClamp)
{
    EXPECT_FLOAT_EQ(CC_DEGREES_TO_RADIANS(180.0f), 3.14159265f);
    EXPECT_FLOAT_EQ(CC_RADIANS_TO_DEGREES(3.14159265f / 2.0f), 90.0f);
    static_assert(CC_DEGREES_TO_RADIANS(0.0f) == 0.0f, "usable in constant expressions");

    struct Case
    {
        float value, low, high, expected;
    };
    // Covers a value inside, beyond each end and exactly on each end.
    const Case cases[] = {
        {5.0f, 0.0f, 10.0f, 5.0f},
        {-1.0f, 0.0f, 10.0f, 0.0f},
        {11.0f, 0.0f, 10.0f, 10.0f},
        {0.0f, 0.0f, 10.0f, 0.0f},
        {10.0f, 0.0f, 10.0f, 10.0f},
        {11.0f, 10.0f, 0.0f, 10.0f}, // bounds given the wrong way round
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampf(c.value, c.low, c.high), c.expected) << c.value << " in [" << c.low << ", " << c.high << "]";
}
