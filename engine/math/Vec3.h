// Vec3: a 3D point or vector (world positions in millimetres, directions,
// scale factors, camera eye/target/up).
//
// A plain value type owned by whoever holds it; any thread may use its own
// copies; the constants are compile-time constants.
#pragma once

namespace cocos2d {

class Vec3
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}

    void set(float xx, float yy, float zz) { x = xx; y = yy; z = zz; }
    void setZero() { x = y = z = 0.0f; }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    float length() const;
    float lengthSquared() const { return x * x + y * y + z * z; }
    float distance(const Vec3& v) const;
    float distanceSquared(const Vec3& v) const;

    // Leaves a zero vector unchanged.
    void normalize();
    Vec3 getNormalized() const;

    float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    static float dot(const Vec3& a, const Vec3& b) { return a.dot(b); }
    // In place, as the engine has it: this becomes this x v.
    void cross(const Vec3& v);
    static void cross(const Vec3& a, const Vec3& b, Vec3* dst);
    Vec3 lerp(const Vec3& target, float alpha) const { return *this * (1.0f - alpha) + target * alpha; }
    bool fuzzyEquals(const Vec3& b, float variance) const;

    Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    Vec3 operator-() const { return Vec3(-x, -y, -z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    Vec3 operator/(float s) const { return Vec3(x / s, y / s, z / s); }
    Vec3& operator+=(const Vec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vec3& operator-=(const Vec3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vec3& v) const { return !(*this == v); }

    static const Vec3 ZERO;
    static const Vec3 ONE;
    static const Vec3 UNIT_X;
    static const Vec3 UNIT_Y;
    static const Vec3 UNIT_Z;
};

inline constexpr Vec3 Vec3::ZERO(0.0f, 0.0f, 0.0f);
inline constexpr Vec3 Vec3::ONE(1.0f, 1.0f, 1.0f);
inline constexpr Vec3 Vec3::UNIT_X(1.0f, 0.0f, 0.0f);
inline constexpr Vec3 Vec3::UNIT_Y(0.0f, 1.0f, 0.0f);
inline constexpr Vec3 Vec3::UNIT_Z(0.0f, 0.0f, 1.0f);

inline Vec3 operator*(float s, const Vec3& v) { return v * s; }

} // namespace cocos2d
