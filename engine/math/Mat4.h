// Mat4: a 4x4 float matrix for model, view and projection transforms and for
// the image-to-world placement of slices and volumes.
//
// Storage is column-major, as OpenGL takes it: element (row r, column c) is
// m[c * 4 + r], so the translation of an affine matrix is m[12], m[13], m[14].
// The 16-argument constructor and set() take their arguments in row order
// (m11, m12, m13, m14 is the first row) and store them transposed into m.
// Vectors are columns: a product M * v transforms v by M, and A * B applies B
// first. Rotation angles are in radians, counter-clockwise looking down the
// axis towards the origin.
//
// A plain value type owned by whoever holds it; any thread may use its own
// copies; IDENTITY and ZERO are compile-time constants.
#pragma once

#include "math/Vec3.h"
#include "math/Vec4.h"

namespace cocos2d {

class Mat4
{
public:
    float m[16];

    constexpr Mat4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    constexpr Mat4(float m11, float m12, float m13, float m14,
                   float m21, float m22, float m23, float m24,
                   float m31, float m32, float m33, float m34,
                   float m41, float m42, float m43, float m44)
        : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44}
    {
    }
    // Copies 16 floats that are already column-major.
    explicit Mat4(const float* columnMajor);

    void set(float m11, float m12, float m13, float m14,
             float m21, float m22, float m23, float m24,
             float m31, float m32, float m33, float m34,
             float m41, float m42, float m43, float m44);
    void set(const float* columnMajor);
    void setIdentity();
    void setZero();
    bool isIdentity() const;

    float determinant() const;
    // False for a singular matrix, which is then left unchanged.
    bool inverse();
    // The inverse, or an unchanged copy when the matrix is singular.
    Mat4 getInversed() const;
    void transpose();
    Mat4 getTransposed() const;

    // this = this * mat.
    void multiply(const Mat4& mat);
    // dst = m1 * m2; dst may be m1 or m2.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);

    // Each post-multiplies: this = this * R (or T, S), so the new transform
    // acts first, in the matrix's own frame.
    void rotate(const Vec3& axis, float angle);
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);
    void scale(float value);
    void scale(float xScale, float yScale, float zScale);
    void scale(const Vec3& s);
    void translate(float x, float y, float z);
    void translate(const Vec3& t);

    // Lengths of the first three columns; z is negated when the upper 3x3 has
    // a negative determinant (a mirroring).
    void getScale(Vec3* scale) const;
    void getTranslation(Vec3* translation) const;

    // As a point (w = 1), without the division by w: meant for affine matrices.
    void transformPoint(Vec3* point) const;
    void transformPoint(const Vec3& point, Vec3* dst) const;
    // As a direction (w = 0): translation does not apply.
    void transformVector(Vec3* vector) const;
    void transformVector(const Vec3& vector, Vec3* dst) const;
    // (x, y, z, w) transformed; the first three results into dst.
    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    void transformVector(Vec4* vector) const;
    void transformVector(const Vec4& vector, Vec4* dst) const;

    static void createTranslation(const Vec3& translation, Mat4* dst);
    static void createTranslation(float x, float y, float z, Mat4* dst);
    static void createScale(const Vec3& scale, Mat4* dst);
    static void createScale(float xScale, float yScale, float zScale, Mat4* dst);
    static void createRotationX(float angle, Mat4* dst);
    static void createRotationY(float angle, Mat4* dst);
    static void createRotationZ(float angle, Mat4* dst);
    // The axis need not be unit length; a zero axis gives the identity.
    static void createRotation(const Vec3& axis, float angle, Mat4* dst);
    // The view matrix (world to eye) of an eye at `eye` looking at `target`:
    // the eye looks down its -z axis, with +y towards `up`.
    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
    // The OpenGL projection of the eye-space box [left, right] x [bottom, top]
    // x [-zNear, -zFar] onto the cube [-1, 1]^3 (zNear maps to -1). dst is left
    // unchanged, and the failure logged, for an empty box.
    static void createOrthographicOffCenter(float left, float right, float bottom, float top,
                                            float zNearPlane, float zFarPlane, Mat4* dst);
    // The OpenGL perspective projection; the field of view is the full vertical
    // angle in DEGREES (as the engine's camera passes it). dst is left
    // unchanged, and the failure logged, for a degenerate frustum.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNearPlane,
                                  float zFarPlane, Mat4* dst);

    Mat4 operator*(const Mat4& mat) const;
    Mat4& operator*=(const Mat4& mat);
    bool operator==(const Mat4& mat) const;
    bool operator!=(const Mat4& mat) const { return !(*this == mat); }

    static const Mat4 IDENTITY;
    static const Mat4 ZERO;
};

inline constexpr Mat4 Mat4::IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
inline constexpr Mat4 Mat4::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

// The full homogeneous product; no division by w.
inline Vec4 operator*(const Mat4& mat, const Vec4& v)
{
    Vec4 result;
    mat.transformVector(v, &result);
    return result;
}

} // namespace cocos2d
