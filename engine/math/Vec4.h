// Vec4: a homogeneous point or vector, the operand of Mat4 products
// (projections, unprojections) and a plain 4-float record.
//
// A plain value type owned by whoever holds it; any thread may use its own
// copies; the constants are compile-time constants.
#pragma once

namespace cocos2d {

class Vec4
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vec4() = default;
    constexpr Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

    void set(float xx, float yy, float zz, float ww) { x = xx; y = yy; z = zz; w = ww; }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

    float length() const;
    float lengthSquared() const { return x * x + y * y + z * z + w * w; }
    float distance(const Vec4& v) const;
    float distanceSquared(const Vec4& v) const;

    // Leaves a zero vector unchanged.
    void normalize();
    Vec4 getNormalized() const;

    float dot(const Vec4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    static float dot(const Vec4& a, const Vec4& b) { return a.dot(b); }

    Vec4 operator+(const Vec4& v) const { return Vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vec4 operator-(const Vec4& v) const { return Vec4(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vec4 operator-() const { return Vec4(-x, -y, -z, -w); }
    Vec4 operator*(float s) const { return Vec4(x * s, y * s, z * s, w * s); }
    Vec4 operator/(float s) const { return Vec4(x / s, y / s, z / s, w / s); }
    Vec4& operator+=(const Vec4& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    Vec4& operator-=(const Vec4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    Vec4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    bool operator==(const Vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vec4& v) const { return !(*this == v); }

    static const Vec4 ZERO;
    static const Vec4 ONE;
    static const Vec4 UNIT_X;
    static const Vec4 UNIT_Y;
    static const Vec4 UNIT_Z;
    static const Vec4 UNIT_W;
};

inline constexpr Vec4 Vec4::ZERO(0.0f, 0.0f, 0.0f, 0.0f);
inline constexpr Vec4 Vec4::ONE(1.0f, 1.0f, 1.0f, 1.0f);
inline constexpr Vec4 Vec4::UNIT_X(1.0f, 0.0f, 0.0f, 0.0f);
inline constexpr Vec4 Vec4::UNIT_Y(0.0f, 1.0f, 0.0f, 0.0f);
inline constexpr Vec4 Vec4::UNIT_Z(0.0f, 0.0f, 1.0f, 0.0f);
inline constexpr Vec4 Vec4::UNIT_W(0.0f, 0.0f, 0.0f, 1.0f);

inline Vec4 operator*(float s, const Vec4& v) { return v * s; }

} // namespace cocos2d
