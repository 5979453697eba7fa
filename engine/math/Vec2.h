// Vec2: a 2D point or vector (positions, anchors, touch locations, deltas).
//
// A plain value type owned by whoever holds it; any thread may use its own
// copies; the constants are compile-time constants.
#pragma once

namespace cocos2d {

class Vec2
{
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}

    void set(float xx, float yy) { x = xx; y = yy; }
    void setZero() { x = y = 0.0f; }
    bool isZero() const { return x == 0.0f && y == 0.0f; }

    float length() const;
    float lengthSquared() const { return x * x + y * y; }
    float getLength() const { return length(); }
    float distance(const Vec2& v) const;
    float distanceSquared(const Vec2& v) const;
    float getDistance(const Vec2& v) const { return distance(v); }

    // Leaves a zero vector unchanged.
    void normalize();
    Vec2 getNormalized() const;

    float dot(const Vec2& v) const { return x * v.x + y * v.y; }
    // The z component of the 3D cross product: positive when v lies
    // counter-clockwise from this vector.
    float cross(const Vec2& v) const { return x * v.y - y * v.x; }
    // Angle of the vector from the x axis, in radians, in (-pi, pi].
    float getAngle() const;
    Vec2 getMidpoint(const Vec2& other) const { return Vec2((x + other.x) * 0.5f, (y + other.y) * 0.5f); }
    Vec2 lerp(const Vec2& other, float alpha) const { return *this * (1.0f - alpha) + other * alpha; }
    bool fuzzyEquals(const Vec2& b, float variance) const;

    Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    Vec2 operator-() const { return Vec2(-x, -y); }
    Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
    Vec2& operator+=(const Vec2& v) { x += v.x; y += v.y; return *this; }
    Vec2& operator-=(const Vec2& v) { x -= v.x; y -= v.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    Vec2& operator/=(float s) { x /= s; y /= s; return *this; }
    bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vec2& v) const { return !(*this == v); }
    // Lexicographic, so a Vec2 can key an ordered container.
    bool operator<(const Vec2& v) const { return x < v.x || (x == v.x && y < v.y); }

    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 UNIT_X;
    static const Vec2 UNIT_Y;
    // Anchor points in a node's unit square; (0, 0) is the bottom-left corner.
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};

// Constant-initialised, so other static objects may use them safely.
inline constexpr Vec2 Vec2::ZERO(0.0f, 0.0f);
inline constexpr Vec2 Vec2::ONE(1.0f, 1.0f);
inline constexpr Vec2 Vec2::UNIT_X(1.0f, 0.0f);
inline constexpr Vec2 Vec2::UNIT_Y(0.0f, 1.0f);
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE(0.5f, 0.5f);
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_LEFT(0.0f, 0.0f);
inline constexpr Vec2 Vec2::ANCHOR_TOP_LEFT(0.0f, 1.0f);
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_RIGHT(1.0f, 0.0f);
inline constexpr Vec2 Vec2::ANCHOR_TOP_RIGHT(1.0f, 1.0f);
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_RIGHT(1.0f, 0.5f);
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_LEFT(0.0f, 0.5f);
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_TOP(0.5f, 1.0f);
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM(0.5f, 0.0f);

inline Vec2 operator*(float s, const Vec2& v) { return v * s; }

// The engine's older name for a 2D position.
using Point = Vec2;

} // namespace cocos2d
