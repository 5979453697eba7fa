/*
 * Implements a 4x4 float matrix stored by columns and applied to column vectors, with the
 * translation in m[12] to m[14]. In a product the right-hand matrix acts first; rotate, scale and
 * translate build a matrix with the matching create function and multiply it on the right, so the
 * latest call is the first to reach a point. Products are gathered in a local array, which lets
 * source and destination be the same matrix. Rotation angles are in radians, while
 * createPerspective() takes degrees.
 */
#include "math/Mat4.h"

#include "base/Console.h"

#include <cmath>
#include <cstring>

namespace cocos2d {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A matrix counts as singular when its determinant is negligible next to the
// largest value it could have for columns of those lengths (Hadamard's bound):
// a measure that ignores uniform scaling, so a 0.1 mm voxel grid still inverts,
// while the rounding left by a truly dependent column does not pass.
constexpr double kSingularRatio = 1e-12;

// Squares in double, since a float square overflows early: 1e20 squared is 1e40, beyond float
// range.
double columnLength(const float* m, int column)
{
    const float* c = m + column * 4;
    return std::sqrt(double(c[0]) * c[0] + double(c[1]) * c[1] + double(c[2]) * c[2] + double(c[3]) * c[3]);
}

// The 2x2 minors the determinant and the inverse share, in double.
struct Minors
{
    // The a values come from columns 0 and 1, the b values from columns 2 and 3. Within each set
    // the row pairs run 01, 02, 03, 12, 13, 23.
    double a0, a1, a2, a3, a4, a5, b0, b1, b2, b3, b4, b5;

    explicit Minors(const float* m)
    {
        // Casting one factor makes the product double, which holds the product of two floats
        // without rounding; only the subtraction can round.
        a0 = double(m[0]) * m[5] - double(m[1]) * m[4];
        a1 = double(m[0]) * m[6] - double(m[2]) * m[4];
        a2 = double(m[0]) * m[7] - double(m[3]) * m[4];
        a3 = double(m[1]) * m[6] - double(m[2]) * m[5];
        a4 = double(m[1]) * m[7] - double(m[3]) * m[5];
        a5 = double(m[2]) * m[7] - double(m[3]) * m[6];
        b0 = double(m[8]) * m[13] - double(m[9]) * m[12];
        b1 = double(m[8]) * m[14] - double(m[10]) * m[12];
        b2 = double(m[8]) * m[15] - double(m[11]) * m[12];
        b3 = double(m[9]) * m[14] - double(m[10]) * m[13];
        b4 = double(m[9]) * m[15] - double(m[11]) * m[13];
        b5 = double(m[10]) * m[15] - double(m[11]) * m[14];
    }

    // Expands along the first two columns: each a is paired with the b of the two remaining rows,
    // as a0 (rows 0, 1) with b5 (rows 2, 3).
    double determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};

} // namespace

Mat4::Mat4(const float* columnMajor)
{
    set(columnMajor);
}

void Mat4::set(float m11, float m12, float m13, float m14,
               float m21, float m22, float m23, float m24,
               float m31, float m32, float m33, float m34,
               float m41, float m42, float m43, float m44)
{
    *this = Mat4(m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44);
}

void Mat4::set(const float* columnMajor)
{
    // The source must hold 16 floats and must not overlap this matrix, as memcpy() requires.
    std::memcpy(m, columnMajor, sizeof(m));
}

void Mat4::setIdentity()
{
    *this = IDENTITY;
}

void Mat4::setZero()
{
    *this = ZERO;
}

// Exact comparison: a matrix that is the identity but for rounding gives false.
bool Mat4::isIdentity() const
{
    return *this == IDENTITY;
}

// Narrowing can lose a tiny value, so 0 here does not prove the matrix singular: scaling x, y and
// z by 1e-16 gives 1e-48, which is 0 as a float, yet inverse() succeeds.
float Mat4::determinant() const
{
    return float(Minors(m).determinant());
}

// Divides the adjugate by the determinant. When it returns false, the matrix is unchanged.
bool Mat4::inverse()
{
    const Minors k(m);
    const double det = k.determinant();
    double bound = 1.0;
    for (int c = 0; c < 4; ++c)
        bound *= columnLength(m, c);
    // A uniform scale of 0.0001 has determinant and bound both near 1e-12, a ratio of 1, and
    // passes. The "<=" refuses a zero column, where both sides are 0; the finite test refuses NaN
    // and infinity.
    if (!std::isfinite(det) || std::fabs(det) <= kSingularRatio * bound)
        return false;

    double inv[16];
    // Cofactors, already transposed into column order. For a translation by (5, 0, 0), b1 is -5
    // and the determinant 1, so inv[12] becomes -5, the opposite shift.
    inv[0] = m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3;
    inv[1] = -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3;
    inv[2] = m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3;
    inv[3] = -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3;
    inv[4] = -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1;
    inv[5] = m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1;
    inv[6] = -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1;
    inv[7] = m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1;
    inv[8] = m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0;
    inv[9] = -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0;
    inv[10] = m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0;
    inv[11] = -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0;
    inv[12] = -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0;
    inv[13] = m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0;
    inv[14] = -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0;
    inv[15] = m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0;

    // Collected aside so that an entry out of range can still end the call without a half-written
    // matrix.
    float result[16];
    for (int i = 0; i < 16; ++i)
    {
        result[i] = float(inv[i] / det);
        // An inverse beyond float range is as useless as none.
        if (!std::isfinite(result[i]))
            return false;
    }
    set(result);
    return true;
}

Mat4 Mat4::getInversed() const
{
    Mat4 result(*this);
    // The result is not checked: a singular matrix comes back as a plain copy. Callers that must
    // tell the difference need inverse() itself.
    result.inverse();
    return result;
}

void Mat4::transpose()
{
    *this = getTransposed();
}

Mat4 Mat4::getTransposed() const
{
    // The row-order constructor fed the column-major array transposes.
    return Mat4(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7],
                m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
}

// Gives this * mat, so mat acts before what the matrix already does.
void Mat4::multiply(const Mat4& mat)
{
    multiply(*this, mat, this);
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst)
{
    float product[16];
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            // Row r of m1 times column c of m2; a step of 4 in the index moves one column to the
            // right.
            for (int k = 0; k < 4; ++k)
                sum += m1.m[k * 4 + r] * m2.m[c * 4 + k];
            product[c * 4 + r] = sum;
        }
    }
    dst->set(product);
}

// An axis that normalizes to zero leaves the matrix as it was, because createRotation() then gives
// the identity.
void Mat4::rotate(const Vec3& axis, float angle)
{
    Mat4 r;
    createRotation(axis, angle, &r);
    multiply(r);
}

void Mat4::rotateX(float angle)
{
    Mat4 r;
    createRotationX(angle, &r);
    multiply(r);
}

void Mat4::rotateY(float angle)
{
    Mat4 r;
    createRotationY(angle, &r);
    multiply(r);
}

void Mat4::rotateZ(float angle)
{
    Mat4 r;
    createRotationZ(angle, &r);
    multiply(r);
}

void Mat4::scale(float value)
{
    scale(value, value, value);
}

void Mat4::scale(float xScale, float yScale, float zScale)
{
    Mat4 s;
    createScale(xScale, yScale, zScale, &s);
    multiply(s);
}

void Mat4::scale(const Vec3& s)
{
    scale(s.x, s.y, s.z);
}

// The shift is measured in the matrix's own axes: after scale(2) on an identity matrix,
// translate(3, 0, 0) puts 6 into m[12].
void Mat4::translate(float x, float y, float z)
{
    Mat4 t;
    createTranslation(x, y, z, &t);
    multiply(t);
}

void Mat4::translate(const Vec3& t)
{
    translate(t.x, t.y, t.z);
}

// Takes the lengths of the three axis columns. Lengths lose their sign, so a mirrored matrix,
// found by a negative triple product, has the sign put on z whichever axis was flipped: scaling by
// (-2, 3, 4) reads back as (2, 3, -4).
void Mat4::getScale(Vec3* scale) const
{
    const Vec3 xAxis(m[0], m[1], m[2]);
    const Vec3 yAxis(m[4], m[5], m[6]);
    const Vec3 zAxis(m[8], m[9], m[10]);
    Vec3 xy = xAxis;
    xy.cross(yAxis);
    const float sign = xy.dot(zAxis) < 0.0f ? -1.0f : 1.0f;
    scale->set(xAxis.length(), yAxis.length(), sign * zAxis.length());
}

void Mat4::getTranslation(Vec3* translation) const
{
    translation->set(m[12], m[13], m[14]);
}

// A w of 1 brings in the translation. The resulting w is neither returned nor divided by, so a
// perspective matrix needs the Vec4 overload.
void Mat4::transformPoint(Vec3* point) const
{
    transformVector(point->x, point->y, point->z, 1.0f, point);
}

void Mat4::transformPoint(const Vec3& point, Vec3* dst) const
{
    transformVector(point.x, point.y, point.z, 1.0f, dst);
}

// A w of 0 leaves the translation out, as suits directions and offsets.
void Mat4::transformVector(Vec3* vector) const
{
    transformVector(vector->x, vector->y, vector->z, 0.0f, vector);
}

void Mat4::transformVector(const Vec3& vector, Vec3* dst) const
{
    transformVector(vector.x, vector.y, vector.z, 0.0f, dst);
}

void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const
{
    dst->set(x * m[0] + y * m[4] + z * m[8] + w * m[12],
             x * m[1] + y * m[5] + z * m[9] + w * m[13],
             x * m[2] + y * m[6] + z * m[10] + w * m[14]);
}

void Mat4::transformVector(Vec4* vector) const
{
    // Reading and writing the same vector works because all four sums are computed before set() is
    // entered.
    transformVector(*vector, vector);
}

void Mat4::transformVector(const Vec4& v, Vec4* dst) const
{
    dst->set(v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12],
             v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
             v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14],
             v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]);
}

void Mat4::createTranslation(const Vec3& translation, Mat4* dst)
{
    createTranslation(translation.x, translation.y, translation.z, dst);
}

void Mat4::createTranslation(float x, float y, float z, Mat4* dst)
{
    *dst = IDENTITY;
    dst->m[12] = x;
    dst->m[13] = y;
    dst->m[14] = z;
}

void Mat4::createScale(const Vec3& scale, Mat4* dst)
{
    createScale(scale.x, scale.y, scale.z, dst);
}

void Mat4::createScale(float xScale, float yScale, float zScale, Mat4* dst)
{
    *dst = IDENTITY;
    dst->m[0] = xScale;
    dst->m[5] = yScale;
    dst->m[10] = zScale;
}

// A positive angle turns y towards z.
void Mat4::createRotationX(float angle, Mat4* dst)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    *dst = Mat4(1, 0, 0, 0,
                0, c, -s, 0,
                0, s, c, 0,
                0, 0, 0, 1);
}

// A positive angle turns z towards x, which is why the signs of s are swapped against the other
// two.
void Mat4::createRotationY(float angle, Mat4* dst)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    *dst = Mat4(c, 0, s, 0,
                0, 1, 0, 0,
                -s, 0, c, 0,
                0, 0, 0, 1);
}

// A positive angle turns x towards y: a quarter turn takes (1, 0, 0) to (0, 1, 0).
void Mat4::createRotationZ(float angle, Mat4* dst)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    *dst = Mat4(c, -s, 0, 0,
                s, c, 0, 0,
                0, 0, 1, 0,
                0, 0, 0, 1);
}

void Mat4::createRotation(const Vec3& axis, float angle, Mat4* dst)
{
    // Normalized so that the axis length does not matter; the formula below holds only for a unit
    // vector. With (0, 0, 1) it reduces to createRotationZ().
    const Vec3 n = axis.getNormalized();
    if (n.isZero())
    {
        *dst = IDENTITY;
        return;
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    // Rodrigues: c I + (1 - c) n n^T + s [n]x, written in rows.
    *dst = Mat4(c + t * n.x * n.x, t * n.x * n.y - s * n.z, t * n.x * n.z + s * n.y, 0,
                t * n.x * n.y + s * n.z, c + t * n.y * n.y, t * n.y * n.z - s * n.x, 0,
                t * n.x * n.z - s * n.y, t * n.y * n.z + s * n.x, c + t * n.z * n.z, 0,
                0, 0, 0, 1);
}

// Builds a view matrix that moves eye to the origin and looks along negative z. eye and target
// must differ, and up must not be parallel to the line between them, or the cross product gives no
// usable x axis. up need not be perpendicular to that line.
void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst)
{
    Vec3 zAxis = eye - target;
    zAxis.normalize();
    Vec3 xAxis = up;
    xAxis.cross(zAxis);
    xAxis.normalize();
    // Recomputed from the other two axes, which straightens a slanted up.
    Vec3 yAxis = zAxis;
    yAxis.cross(xAxis);
    yAxis.normalize();
    // The rows are the eye's axes: the transpose of its (orthonormal) frame.
    *dst = Mat4(xAxis.x, xAxis.y, xAxis.z, -xAxis.dot(eye),
                yAxis.x, yAxis.y, yAxis.z, -yAxis.dot(eye),
                zAxis.x, zAxis.y, zAxis.z, -zAxis.dot(eye),
                0, 0, 0, 1);
}

// Maps the box to -1..1 on each axis, with z = -zNearPlane going to -1 and z = -zFarPlane to 1.
// For left 0 and right 800, m[0] is 0.0025 and m[12] is -1, so x = 800 lands at 1.
void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top,
                                       float zNearPlane, float zFarPlane, Mat4* dst)
{
    // Equal limits would divide by zero below. Tested before dst is touched, so it keeps its old
    // projection.
    if (left == right || bottom == top || zNearPlane == zFarPlane)
    {
        log("Mat4::createOrthographicOffCenter: empty box left %g right %g bottom %g top %g near %g far %g; "
            "projection left unchanged", left, right, bottom, top, zNearPlane, zFarPlane);
        return;
    }
    *dst = ZERO;
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    dst->m[10] = 2.0f / (zNearPlane - zFarPlane);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    dst->m[14] = (zNearPlane + zFarPlane) / (zNearPlane - zFarPlane);
    dst->m[15] = 1.0f;
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNearPlane,
                             float zFarPlane, Mat4* dst)
{
    // 360 rather than 180 halves the angle along with the change to radians: 60 degrees gives pi /
    // 6 and a scale f of about 1.732.
    const double halfAngle = double(fieldOfView) * kPi / 360.0;
    const double tangent = std::tan(halfAngle);
    // Written as a negation so that a NaN tangent is refused too.
    if (zNearPlane == zFarPlane || aspectRatio == 0.0f || !(tangent > 0.0) || !std::isfinite(tangent))
    {
        log("Mat4::createPerspective: degenerate frustum fov %g aspect %g near %g far %g; "
            "projection left unchanged", fieldOfView, aspectRatio, zNearPlane, zFarPlane);
        return;
    }
    const double f = 1.0 / tangent;
    const double depth = double(zNearPlane) - zFarPlane;
    *dst = ZERO;
    dst->m[0] = float(f / aspectRatio);
    dst->m[5] = float(f);
    dst->m[10] = float((double(zFarPlane) + zNearPlane) / depth);
    // Makes the resulting w equal to -z, the distance ahead of the eye, so that the later division
    // by w shrinks far things. m[15] stays 0 for the same reason.
    dst->m[11] = -1.0f;
    dst->m[14] = float(2.0 * zFarPlane * zNearPlane / depth);
}

Mat4 Mat4::operator*(const Mat4& mat) const
{
    Mat4 result;
    multiply(*this, mat, &result);
    return result;
}

Mat4& Mat4::operator*=(const Mat4& mat)
{
    multiply(mat);
    return *this;
}

// Compares exactly, without tolerance; a NaN entry makes a matrix unequal even to itself.
bool Mat4::operator==(const Mat4& mat) const
{
    for (int i = 0; i < 16; ++i)
    {
        if (m[i] != mat.m[i])
            return false;
    }
    return true;
}

} // namespace cocos2d
