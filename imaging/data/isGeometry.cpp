/*
 * Solves distances, projections and intersections through a parameter t along a direction, and
 * converts between angles and matrices. eulerAnglesToMatrix takes its rotation from
 * eulerAnglesToQuaternion, and matrixToEulerAngles takes such a matrix apart again. The look-at
 * and rotate functions lay out their matrices column by column.
 */
#include "isGeometry.h"

#include <cmath>

namespace isImageSDK {

namespace {

// The single-precision pi the angle conversions have always used.
constexpr double kPi = 3.1415927410125732;
// Shares kPi with eulerAnglesToQuaternion, so angles converted out and back in keep their scale.
constexpr double kDegreesPerRadian = 180.0 / kPi;
constexpr double kTiny = 1e-34;

cocos2d::Vec3 normalised(const cocos2d::Vec3& v)
{
    return v.getNormalized();
}

cocos2d::Vec3 crossProduct(const cocos2d::Vec3& a, const cocos2d::Vec3& b)
{
    cocos2d::Vec3 out;
    cocos2d::Vec3::cross(a, b, &out);
    return out;
}

} // namespace

float pointToLineDistance(float px, float py, float pz, float qx, float qy, float qz, float dx, float dy, float dz)
{
    const double dd = double(dx) * dx + double(dy) * dy + double(dz) * dz;
    // A line without a direction (a measurement whose two ends coincide) is
    // its point q: 0 / 0 would give NaN, which no hit test ever matches.
    const double along = (double(px) - qx) * dx + (double(py) - qy) * dy + (double(pz) - qz) * dz;
    // t counts lengths of d, so d need not be a unit vector, and it is not clamped: the line runs
    // past both ends. For p = (3, 4, 0), q = 0 and d = (2, 0, 0), t = 6 / 4 = 1.5, the foot is (3,
    // 0, 0) and the distance 4.
    const double t = dd == 0.0 ? 0.0 : along / dd;
    const double ex = qx + t * dx - px;
    const double ey = qy + t * dy - py;
    const double ez = qz + t * dz - pz;
    return static_cast<float>(std::sqrt(ex * ex + ey * ey + ez * ez));
}

void projectPointOnPlane(float px, float py, float pz, float qx, float qy, float qz, float nx, float ny, float nz,
                         float& x, float& y, float& z)
{
    // Dividing by nn lets n have any length: q = (0, 0, 5), n = (0, 0, 2) and p = (1, 1, 1) give t
    // = (10 - 2) / 4 = 2 and z = 1 + 2 * 2 = 5.
    const double nn = double(nx) * nx + double(ny) * ny + double(nz) * nz;
    const double qn = double(qx) * nx + double(qy) * ny + double(qz) * nz;
    const double pn = double(px) * nx + double(py) * ny + double(pz) * nz;
    // Without a normal there is no plane: p stays where it is rather than
    // becoming NaN.
    const double t = nn == 0.0 ? 0.0 : (qn - pn) / nn;
    x = static_cast<float>(px + t * nx);
    y = static_cast<float>(py + t * ny);
    z = static_cast<float>(pz + t * nz);
}

void intersectLinePlane(double px, double py, double pz, double dx, double dy, double dz, double nx, double ny,
                        double nz, double c, double& x, double& y, double& z)
{
    // Comes from putting p + t * d into n . x = c. It is finite only when d . n is not zero, and c
    // must be scaled with n.
    const double t = (c - (px * nx + py * ny + pz * nz)) / (dx * nx + dy * ny + dz * nz);
    x = px + t * dx;
    y = py + t * dy;
    z = pz + t * dz;
}

void matrixToEulerAngles(const cocos2d::Mat4& m, double& ax, double& ay, double& az)
{
    // At ay = +90 or -90 the x and z turns share one axis and only their combination can be read,
    // so az is set to 0 and ax takes it all: angles 30, 90, 10 come back as 20, 90, 0.
    if (std::fabs(m.m[0]) < kTiny && std::fabs(m.m[1]) < kTiny) {
        az = 0.0;
        ay = std::atan2(-double(m.m[2]), double(m.m[0]));
        ax = std::atan2(-double(m.m[9]), double(m.m[5]));
    } else {
        const double a = std::atan2(double(m.m[1]), double(m.m[0]));
        const double s = std::sin(a);
        const double c = std::cos(a);
        // Turning back by az leaves cos(ay) as the second argument, which is not negative, so ay
        // stays within -90 to 90. The same turn isolates the sine and cosine of ax below.
        ay = std::atan2(-double(m.m[2]), m.m[0] * c + m.m[1] * s);
        ax = std::atan2(m.m[8] * s - m.m[9] * c, m.m[5] * c - m.m[4] * s);
        az = a;
    }
    ax *= kDegreesPerRadian;
    ay *= kDegreesPerRadian;
    az *= kDegreesPerRadian;
}

void eulerAnglesToQuaternion(const cocos2d::Vec3& position, double ax, double ay, double az, double out[7])
{
    // Degrees to radians and halved in one factor, as a quaternion holds half angles.
    const double h = 0.5 * kPi / 180.0;
    const double c1 = std::cos(ax * h), s1 = std::sin(ax * h);
    const double c2 = std::cos(ay * h), s2 = std::sin(ay * h);
    const double c3 = std::cos(az * h), s3 = std::sin(az * h);
    out[0] = position.x;
    out[1] = position.y;
    out[2] = position.z;
    out[3] = c1 * c2 * c3 + s1 * s2 * s3;
    out[4] = s1 * c2 * c3 - c1 * s2 * s3;
    out[5] = c1 * s2 * c3 + s1 * c2 * s3;
    out[6] = c1 * c2 * s3 - s1 * s2 * c3;
}

void eulerAnglesToMatrix(const cocos2d::Vec3& position, double ax, double ay, double az, cocos2d::Mat4& out)
{
    double q[7];
    eulerAnglesToQuaternion(position, ax, ay, az, q);
    const double w = q[3], x = q[4], y = q[5], z = q[6];
    // The quaternion has unit length, so no normalising is needed. For az = 90 alone, w = z =
    // 0.7071, which gives m[0] = 0 and m[1] = 1: the x axis turns onto y.
    out.m[0] = static_cast<float>(1.0 - 2.0 * (y * y + z * z));
    out.m[1] = static_cast<float>(2.0 * (x * y + w * z));
    out.m[2] = static_cast<float>(2.0 * (x * z - w * y));
    out.m[3] = 0.0f;
    out.m[4] = static_cast<float>(2.0 * (x * y - w * z));
    out.m[5] = static_cast<float>(1.0 - 2.0 * (x * x + z * z));
    out.m[6] = static_cast<float>(2.0 * (y * z + w * x));
    out.m[7] = 0.0f;
    out.m[8] = static_cast<float>(2.0 * (x * z + w * y));
    out.m[9] = static_cast<float>(2.0 * (y * z - w * x));
    out.m[10] = static_cast<float>(1.0 - 2.0 * (x * x + y * y));
    out.m[11] = 0.0f;
    out.m[12] = position.x;
    out.m[13] = position.y;
    out.m[14] = position.z;
    out.m[15] = 1.0f;
}

void buildLookAtMatrix(const cocos2d::Vec3& eye, const cocos2d::Vec3& centre, const cocos2d::Vec3& up,
                       cocos2d::Mat4& out)
{
    const cocos2d::Vec3 f = normalised(eye - centre);
    // up need not be perpendicular to f, as u is rebuilt from f and s, but it must not be parallel
    // to f, where the cross product is zero. Eye (0, 0, 5), centre 0 and up (0, 1, 0) give s = (1,
    // 0, 0) and u = (0, 1, 0).
    const cocos2d::Vec3 s = normalised(crossProduct(normalised(up), f));
    const cocos2d::Vec3 u = normalised(crossProduct(f, s));
    const float columns[16] = {s.x, s.y, s.z, 0.0f, u.x, u.y, u.z, 0.0f,
                               f.x, f.y, f.z, 0.0f, eye.x, eye.y, eye.z, 1.0f};
    out.set(columns);
}

void rotateMatrixX(cocos2d::Mat4& m, double a)
{
    const float c = static_cast<float>(std::cos(a));
    const float s = static_cast<float>(std::sin(a));
    const float columns[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    // R goes on the right, so the turn is about m's own x axis and its translation stays
    // unchanged.
    m.multiply(cocos2d::Mat4(columns));
}

void rotateMatrixY(cocos2d::Mat4& m, double a)
{
    const float c = static_cast<float>(std::cos(a));
    const float s = static_cast<float>(std::sin(a));
    // The minus sign sits in the first column, unlike in rotateMatrixX, because a positive turn
    // about y carries z towards x.
    const float columns[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    m.multiply(cocos2d::Mat4(columns));
}

} // namespace isImageSDK
