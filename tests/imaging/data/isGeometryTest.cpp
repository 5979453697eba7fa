#include "isGeometry.h"

#include "math/Mat4.h"
#include "math/Vec3.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace isImageSDK;

namespace {

void expectMatNear(const cocos2d::Mat4& a, const cocos2d::Mat4& b, float tolerance)
{
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(a.m[k], b.m[k], tolerance) << "element " << k;
    }
}

} // namespace

TEST(isGeometryTest, IdentityAndQuarterTurnsGiveTheirAngles)
{
    double ax = 1, ay = 1, az = 1;
    matrixToEulerAngles(cocos2d::Mat4::IDENTITY, ax, ay, az);
    EXPECT_NEAR(ax, 0.0, 1e-9);
    EXPECT_NEAR(ay, 0.0, 1e-9);
    EXPECT_NEAR(az, 0.0, 1e-9);

    cocos2d::Mat4 z90;
    cocos2d::Mat4::createRotationZ(static_cast<float>(M_PI / 2), &z90);
    matrixToEulerAngles(z90, ax, ay, az);
    EXPECT_NEAR(az, 90.0, 1e-4);
    EXPECT_NEAR(ax, 0.0, 1e-4);
    EXPECT_NEAR(ay, 0.0, 1e-4);
}

// With the first column along z (m[0] = m[1] = 0) the z angle is taken as 0.
TEST(isGeometryTest, ARotationWithTheRowAlongZUsesTheDegenerateBranch)
{
    cocos2d::Mat4 y90;
    y90.m[0] = 0.0f;
    y90.m[1] = 0.0f;
    y90.m[2] = -1.0f;
    y90.m[8] = 1.0f;
    y90.m[9] = 0.0f;
    y90.m[10] = 0.0f;
    double ax = 1, ay = 1, az = 1;
    matrixToEulerAngles(y90, ax, ay, az);
    EXPECT_DOUBLE_EQ(az, 0.0);
    EXPECT_NEAR(ay, 90.0, 1e-4);
    EXPECT_NEAR(ax, 0.0, 1e-4);
}

TEST(isGeometryTest, EulerAnglesSurviveTheRoundTripThroughAMatrix)
{
    const double cases[][3] = {{10, 20, 30}, {-45, 12.5, 170}, {89, -60, -135}, {0, 0, -90}, {33, 44, 0}};
    const cocos2d::Vec3 position(3.5f, -7.25f, 120.0f);
    for (const auto& c : cases) {
        cocos2d::Mat4 m;
        eulerAnglesToMatrix(position, c[0], c[1], c[2], m);
        EXPECT_EQ(m.m[12], position.x);
        EXPECT_EQ(m.m[13], position.y);
        EXPECT_EQ(m.m[14], position.z);
        EXPECT_EQ(m.m[15], 1.0f);
        EXPECT_NEAR(m.determinant(), 1.0f, 1e-5f);
        double ax, ay, az;
        matrixToEulerAngles(m, ax, ay, az);
        EXPECT_NEAR(ax, c[0], 1e-3) << c[0] << ", " << c[1] << ", " << c[2];
        EXPECT_NEAR(ay, c[1], 1e-3) << c[0] << ", " << c[1] << ", " << c[2];
        EXPECT_NEAR(az, c[2], 1e-3) << c[0] << ", " << c[1] << ", " << c[2];
    }
}

// The angles are applied about x first, then y, then z: the matrix equals
// Rz x Ry x Rx built from the engine's own rotations.
TEST(isGeometryTest, MatrixFromAnglesMatchesTheComposedRotationsAndReturnsFromItsAngles)
{
    const double ax = 25, ay = -35, az = 110;
    const double toRad = M_PI / 180.0;
    cocos2d::Mat4 rx, ry, rz;
    cocos2d::Mat4::createRotationX(static_cast<float>(ax * toRad), &rx);
    cocos2d::Mat4::createRotationY(static_cast<float>(ay * toRad), &ry);
    cocos2d::Mat4::createRotationZ(static_cast<float>(az * toRad), &rz);
    cocos2d::Mat4 composed = rz * ry * rx;
    composed.m[12] = 1.0f;
    composed.m[13] = 2.0f;
    composed.m[14] = 3.0f;

    cocos2d::Mat4 m;
    eulerAnglesToMatrix(cocos2d::Vec3(1.0f, 2.0f, 3.0f), ax, ay, az, m);
    expectMatNear(m, composed, 1e-5f);

    double bx, by, bz;
    matrixToEulerAngles(composed, bx, by, bz);
    cocos2d::Mat4 again;
    eulerAnglesToMatrix(cocos2d::Vec3(1.0f, 2.0f, 3.0f), bx, by, bz, again);
    expectMatNear(again, composed, 1e-5f);
}

TEST(isGeometryTest, QuaternionOfAnglesIsUnitAndCarriesThePosition)
{
    double q[7];
    eulerAnglesToQuaternion(cocos2d::Vec3(4.0f, 5.0f, 6.0f), 0, 0, 90, q);
    EXPECT_DOUBLE_EQ(q[0], 4.0);
    EXPECT_DOUBLE_EQ(q[1], 5.0);
    EXPECT_DOUBLE_EQ(q[2], 6.0);
    EXPECT_NEAR(q[3], std::sqrt(0.5), 1e-7);
    EXPECT_NEAR(q[4], 0.0, 1e-7);
    EXPECT_NEAR(q[5], 0.0, 1e-7);
    EXPECT_NEAR(q[6], std::sqrt(0.5), 1e-7);

    eulerAnglesToQuaternion(cocos2d::Vec3(), 17, -71, 143, q);
    EXPECT_NEAR(q[3] * q[3] + q[4] * q[4] + q[5] * q[5] + q[6] * q[6], 1.0, 1e-12);
}

TEST(isGeometryTest, LookAtFrameLooksFromTheEyeTowardsTheCentre)
{
    const cocos2d::Vec3 eye(10.0f, 20.0f, 30.0f);
    const cocos2d::Vec3 centre(10.0f, 20.0f, 0.0f);
    cocos2d::Mat4 frame;
    buildLookAtMatrix(eye, centre, cocos2d::Vec3(0.0f, 2.0f, 0.0f), frame);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    expectMatNear(frame, cocos2d::Mat4(expected), 1e-6f);

    // An eye on +x looking at the origin with z up: f = +x, s = z x x = y, u = x x y = z.
    buildLookAtMatrix(cocos2d::Vec3(5.0f, 0.0f, 0.0f), cocos2d::Vec3(), cocos2d::Vec3(0.0f, 0.0f, 1.0f), frame);
    const float turned[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 5, 0, 0, 1};
    expectMatNear(frame, cocos2d::Mat4(turned), 1e-6f);
}

TEST(isGeometryTest, RotateMatrixPostMultipliesLikeTheEngine)
{
    cocos2d::Mat4 start;
    cocos2d::Mat4::createTranslation(1.0f, -2.0f, 3.0f, &start);
    for (double a : {0.3, -1.2, 2.9}) {
        cocos2d::Mat4 mine = start;
        cocos2d::Mat4 engine = start;
        rotateMatrixX(mine, a);
        engine.rotateX(static_cast<float>(a));
        expectMatNear(mine, engine, 1e-6f);

        mine = start;
        engine = start;
        rotateMatrixY(mine, a);
        engine.rotateY(static_cast<float>(a));
        expectMatNear(mine, engine, 1e-6f);
    }
}

TEST(isGeometryTest, DistancesProjectionsAndIntersections)
{
    // Line through (1, 2, 3) along x (direction not unit length).
    EXPECT_NEAR(pointToLineDistance(7, 5, 7, 1, 2, 3, 4, 0, 0), 5.0f, 1e-6f);
    EXPECT_NEAR(pointToLineDistance(1, 2, 3, 1, 2, 3, 0, 0, 2), 0.0f, 1e-6f);
    // A line whose direction is zero (both ends of a measurement in one
    // place) is its point: the distance is finite, not NaN.
    EXPECT_NEAR(pointToLineDistance(4, 6, 3, 1, 2, 3, 0, 0, 0), 5.0f, 1e-6f);

    float x, y, z;
    // Plane through (0, 0, 10) with normal (0, 0, 3).
    projectPointOnPlane(4, -5, 2, 0, 0, 10, 0, 0, 3, x, y, z);
    EXPECT_NEAR(x, 4.0f, 1e-6f);
    EXPECT_NEAR(y, -5.0f, 1e-6f);
    EXPECT_NEAR(z, 10.0f, 1e-6f);
    // An oblique plane: the projection lies on it and moved along the normal.
    projectPointOnPlane(3, 1, 2, 1, 1, 1, 1, 1, 0, x, y, z);
    EXPECT_NEAR(x + y, 2.0f, 1e-6f);
    EXPECT_NEAR(x - y, 2.0f, 1e-6f);
    EXPECT_NEAR(z, 2.0f, 1e-6f);
    // No normal, no plane: the point stays put instead of turning to NaN.
    projectPointOnPlane(3, -1, 2, 1, 1, 1, 0, 0, 0, x, y, z);
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_FLOAT_EQ(y, -1.0f);
    EXPECT_FLOAT_EQ(z, 2.0f);

    double ix, iy, iz;
    // The line from (1, 2, 3) along (0, 1, 1) meets the plane y + z = 15 at t = 5.
    intersectLinePlane(1, 2, 3, 0, 1, 1, 0, 1, 1, 15, ix, iy, iz);
    EXPECT_DOUBLE_EQ(ix, 1.0);
    EXPECT_DOUBLE_EQ(iy, 7.0);
    EXPECT_DOUBLE_EQ(iz, 8.0);
}
