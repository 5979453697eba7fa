/*
 * Checks the arithmetic of Rect and Size against numbers worked out by hand. The tests share one
 * constant rectangle, kRect, and compare its edges, its point and overlap checks and its unions
 * with expected values. The point and overlap checks run through tables of cases, each pairing an
 * input with the expected answer. Nothing is modified between tests, so they can run in any order.
 */
#include "math/Rect.h"

#include <gtest/gtest.h>

using namespace cocos2d;

namespace {

// x from 10 to 40, y from -5 to 15.
const Rect kRect(10.0f, -5.0f, 30.0f, 20.0f);

} // namespace

TEST(RectTest, EdgesAndMiddles)
{
    EXPECT_EQ(kRect.getMinX(), 10.0f);
    EXPECT_EQ(kRect.getMidX(), 25.0f);
    EXPECT_EQ(kRect.getMaxX(), 40.0f);
    EXPECT_EQ(kRect.getMinY(), -5.0f);
    EXPECT_EQ(kRect.getMidY(), 5.0f);
    EXPECT_EQ(kRect.getMaxY(), 15.0f);
    EXPECT_EQ(Rect(Vec2(10.0f, -5.0f), Size(30.0f, 20.0f)), kRect);

    Rect r;
    EXPECT_EQ(r, Rect::ZERO);
    r.setRect(10.0f, -5.0f, 30.0f, 20.0f);
    EXPECT_TRUE(r.equals(kRect));
    // Half a unit of height is a real difference, so equals() must not absorb it.
    EXPECT_FALSE(r.equals(Rect(10.0f, -5.0f, 30.0f, 20.5f)));
}

TEST(RectTest, ContainsPointIsInclusiveOnEveryEdge)
{
    struct Case
    {
        Vec2 point;
        bool inside;
    };
    const Case cases[] = {
        {{25.0f, 5.0f}, true},     // middle
        {{10.0f, 5.0f}, true},     // left edge
        {{40.0f, 5.0f}, true},     // right edge
        {{25.0f, -5.0f}, true},    // bottom edge
        {{25.0f, 15.0f}, true},    // top edge
        {{10.0f, -5.0f}, true},    // bottom-left corner
        {{40.0f, 15.0f}, true},    // top-right corner
        {{9.99f, 5.0f}, false},    // just left
        {{40.01f, 5.0f}, false},   // just right
        {{25.0f, -5.01f}, false},  // just below
        {{25.0f, 15.01f}, false},  // just above
    };
    for (const Case& c : cases)
        EXPECT_EQ(kRect.containsPoint(c.point), c.inside) << "(" << c.point.x << ", " << c.point.y << ")";

    // A zero-size rectangle still holds its own origin.
    EXPECT_TRUE(Rect(3.0f, 4.0f, 0.0f, 0.0f).containsPoint(Vec2(3.0f, 4.0f)));
}

TEST(RectTest, IntersectsRect)
{
    struct Case
    {
        const char* name;
        Rect other;
        bool intersects;
    };
    const Case cases[] = {
        {"overlapping", {30.0f, 10.0f, 20.0f, 20.0f}, true},
        {"inside", {20.0f, 0.0f, 1.0f, 1.0f}, true},
        {"enclosing", {0.0f, -10.0f, 100.0f, 100.0f}, true},
        {"sharing the right edge", {40.0f, 0.0f, 5.0f, 5.0f}, true},
        {"touching a corner", {40.0f, 15.0f, 5.0f, 5.0f}, true},
        {"left of it", {0.0f, 0.0f, 9.0f, 5.0f}, false},
        {"above it", {10.0f, 15.5f, 30.0f, 5.0f}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(kRect.intersectsRect(c.other), c.intersects) << c.name;
        // Overlap has to be symmetric: asking the other rectangle about kRect must give the same
        // answer as asking kRect.
        EXPECT_EQ(c.other.intersectsRect(kRect), c.intersects) << c.name << " (reversed)";
    }
}

TEST(RectTest, UnionWithRect)
{
    // The union spans the outermost edges: x from min(10, -2) = -2 to max(40, 3) = 40, so 42 wide;
    // y from min(-5, 7) = -5 to max(15, 37) = 37, so 42 high.
    EXPECT_EQ(kRect.unionWithRect(Rect(-2.0f, 7.0f, 5.0f, 30.0f)), Rect(-2.0f, -5.0f, 42.0f, 42.0f));
    // A rectangle that lies wholly inside adds nothing to the union.
    EXPECT_EQ(kRect.unionWithRect(Rect(20.0f, 0.0f, 1.0f, 1.0f)), kRect);
    // A negative size extends to the left and down.
    EXPECT_EQ(kRect.unionWithRect(Rect(50.0f, 0.0f, -5.0f, -10.0f)), Rect(10.0f, -10.0f, 40.0f, 25.0f));
}

TEST(RectTest, SizeArithmeticAndEquality)
{
    const Size s(4.0f, 6.0f);
    EXPECT_EQ(s + Size(1.0f, 2.0f), Size(5.0f, 8.0f));
    EXPECT_EQ(s - Size(1.0f, 2.0f), Size(3.0f, 4.0f));
    EXPECT_EQ(s * 0.5f, Size(2.0f, 3.0f));
    EXPECT_EQ(s / 2.0f, Size(2.0f, 3.0f));
    // Rounding in the sum must not make two sizes unequal, while the 0.001 of height on the next
    // line must.
    EXPECT_TRUE(Size(0.1f + 0.2f, 6.0f).equals(Size(0.3f, 6.0f)));
    EXPECT_FALSE(s.equals(Size(4.0f, 6.001f)));
    EXPECT_TRUE(Size::ZERO.equals(Size()));
    // The implicit conversion maps width to x and height to y; the constructor below goes the
    // other way.
    const Vec2 asPoint = s;
    EXPECT_EQ(asPoint, Vec2(4.0f, 6.0f));
    EXPECT_EQ(Size(Vec2(7.0f, 8.0f)), Size(7.0f, 8.0f));
}
