/*
 * Checks Mat4 against results worked out by hand: storage order, products, inverses, projections,
 * rotations and the camera matrix. Integer and other exactly representable values are compared for
 * equality, while results that go through sines, divisions or roots get a tolerance. Several tests
 * also compare two ways to the same matrix, such as the static and the member forms. The
 * conventions they pin down are column storage, column vectors on the right and a view that looks
 * down minus z.
 */
#include "math/Mat4.h"
#include "math/MathUtil.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cocos2d;

namespace {

constexpr float kHalfPi = 1.57079632679489661923f;

// Rows written as one reads them on paper; all values distinct.
const Mat4 kA(2, 3, 5, 7,
              11, 13, 17, 19,
              23, 29, 31, 37,
              41, 43, 47, 53);
// Halves and small integers are exact in float, so the products with kA can be compared for
// equality.
const Mat4 kB(1, -2, 4, -8,
              3, 0.5f, -1, 6,
              -5, 7, 2, 9,
              10, -3, -6, 1);

// Reads by row and column from the column-wise storage: row 0, column 3 is m[12].
float at(const Mat4& mat, int row, int column)
{
    return mat.m[column * 4 + row];
}

// Compares element by element, so a failure names each index that is off. A tolerance of 0 asks
// for equal values, which the tests use where two forms must do the same arithmetic.
void expectNear(const Mat4& actual, const Mat4& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element m[" << i << "]";
}

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A rotation about a skewed axis, a non-uniform scale and a large translation:
// a placement like a tilted series far from the patient origin.
Mat4 generalAffine()
{
    // Each member call multiplies on the right, so a point is scaled first, then turned, then
    // moved. The translation therefore stays exactly as given, and the scale can be read back from
    // the matrix.
    Mat4 mat;
    Mat4::createTranslation(-120.0f, 35.5f, 800.0f, &mat);
    mat.rotate(Vec3(1.0f, -2.0f, 0.5f), 0.7f);
    mat.scale(0.5f, 2.0f, 3.0f);
    return mat;
}

} // namespace

TEST(Mat4Test, ConstructorTakesRowsAndStoresColumns)
{
    const Mat4 mat(1, 2, 3, 4,
                   5, 6, 7, 8,
                   9, 10, 11, 12,
                   13, 14, 15, 16);
    // The first row 1, 2, 3, 4 is spread over m[0], m[4], m[8] and m[12].
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(mat.m[i], expected[i]) << "element m[" << i << "]";

    Mat4 viaSet;
    viaSet.set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(viaSet, mat);
    // The array constructor takes the values in storage order, column by column, unlike the
    // constructor with sixteen numbers.
    EXPECT_EQ(Mat4(expected), mat);

    // The last column of the rows is the translation.
    const Mat4 placed(1, 0, 0, 7, 0, 1, 0, -8, 0, 0, 1, 9, 0, 0, 0, 1);
    Vec3 translation;
    placed.getTranslation(&translation);
    EXPECT_EQ(translation, Vec3(7, -8, 9));
}

TEST(Mat4Test, ConstantsAndIdentity)
{
    EXPECT_TRUE(Mat4().isIdentity());
    EXPECT_TRUE(Mat4::IDENTITY.isIdentity());
    EXPECT_FALSE(kA.isIdentity());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Mat4::ZERO.m[i], 0.0f);
    Mat4 mat = kA;
    mat.setIdentity();
    EXPECT_EQ(mat, Mat4::IDENTITY);
    mat.setZero();
    EXPECT_EQ(mat, Mat4::ZERO);
}

TEST(Mat4Test, MultiplyMatchesHandComputedProduct)
{
    // The first element is row 0 of kA times column 0 of kB: 2 * 1 + 3 * 3 + 5 * (-5) + 7 * 10 =
    // 56. The swapped product starts with -256, so a mix-up of the operands cannot pass.
    const Mat4 expectedAB(56, 11.5f, -27, 54,
                          155, 46.5f, -49, 162,
                          325, 74.5f, -97, 306,
                          465, 109.5f, -103, 406);
    const Mat4 expectedBA(-256, -251, -281, -307,
                          234.5f, 244.5f, 274.5f, 311.5f,
                          482, 521, 579, 649,
                          -110, -140, -140, -156);

    Mat4 product;
    Mat4::multiply(kA, kB, &product);
    EXPECT_EQ(product, expectedAB);
    EXPECT_EQ(kA * kB, expectedAB);
    EXPECT_EQ(kB * kA, expectedBA);

    Mat4 member = kA;
    member.multiply(kB);
    EXPECT_EQ(member, expectedAB);
    Mat4 compound = kA;
    compound *= kB;
    EXPECT_EQ(compound, expectedAB);

    // The destination may be either operand.
    Mat4 left = kA;
    // The product must be complete before the destination is written. Otherwise the first stored
    // elements would replace factors that later ones still need.
    Mat4::multiply(left, kB, &left);
    EXPECT_EQ(left, expectedAB);
    Mat4 right = kB;
    Mat4::multiply(kA, right, &right);
    EXPECT_EQ(right, expectedAB);
}

TEST(Mat4Test, TransposeAndDeterminant)
{
    Mat4 t = kA;
    t.transpose();
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(at(t, r, c), at(kA, c, r));
    }
    EXPECT_EQ(kA.getTransposed(), t);
    EXPECT_NEAR(kA.determinant(), 880.0f, 1e-3f);
    EXPECT_NEAR(t.determinant(), 880.0f, 1e-3f);
    EXPECT_EQ(Mat4::IDENTITY.determinant(), 1.0f);
}

TEST(Mat4Test, InverseOfGeneralMatricesGivesIdentity)
{
    struct Case
    {
        const char* name;
        Mat4 mat;
    };
    // The determinant is 0.001 * 0.002 * 0.003 = 6e-9, tiny but not singular. An inverse that
    // refused small determinants by a fixed limit such as 1e-6 would fail here.
    Mat4 tinyVoxels;
    Mat4::createTranslation(-250.0f, 180.0f, 1200.0f, &tinyVoxels);
    tinyVoxels.scale(0.001f, 0.002f, 0.003f);
    const Case cases[] = {
        {"affine", generalAffine()},
        {"projective", kA},
        {"tiny voxels far away", tinyVoxels},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mat4 inv = c.mat;
        // inverse() replaces the matrix in place and reports success. Without success the products
        // below would mean nothing, so the test stops here.
        ASSERT_TRUE(inv.inverse());
        // Both orders are checked, since rounding affects them differently. The tolerance leaves
        // room for translations of up to 1200.
        expectNear(c.mat * inv, Mat4::IDENTITY, 2e-4f);
        expectNear(inv * c.mat, Mat4::IDENTITY, 2e-4f);
        expectNear(c.mat.getInversed(), inv, 0.0f);
    }

    // A point goes there and back.
    const Mat4 mat = generalAffine();
    Vec3 p(12.5f, -3.0f, 44.0f);
    Vec3 q;
    mat.transformPoint(p, &q);
    mat.getInversed().transformPoint(&q);
    expectNear(q, p, 1e-3f);
}

TEST(Mat4Test, SingularMatrixIsLeftUnchanged)
{
    // Third column = first + second, in values that stay exact in float.
    const Mat4 dependent(1, 2, 3, 10,
                         4, -5, -1, 20,
                         7, 8, 15, 30,
                         0, 0, 0, 1);
    // A scale of 0 along z flattens space onto a plane, which cannot be undone.
    Mat4 flat;
    Mat4::createScale(2.0f, 3.0f, 0.0f, &flat);
    const Mat4 cases[] = {dependent, flat, Mat4::ZERO};
    for (const Mat4& singular : cases)
    {
        Mat4 mat = singular;
        EXPECT_FALSE(mat.inverse());
        EXPECT_EQ(mat, singular);
        // getInversed() returns the matrix itself when there is no inverse, so its result does not
        // tell of the failure. Code that must know has to call inverse() and look at what it
        // returns.
        EXPECT_EQ(singular.getInversed(), singular);
    }
}

TEST(Mat4Test, PointsMoveButVectorsOnlyTurn)
{
    Mat4 mat;
    // The rotation is added on the right, so it acts first: (1, 0, 0) turns to (0, 1, 0) and then
    // moves to (10, 21, 30).
    Mat4::createTranslation(10.0f, 20.0f, 30.0f, &mat);
    mat.rotateZ(kHalfPi);

    Vec3 point;
    mat.transformPoint(Vec3(1, 0, 0), &point);
    expectNear(point, Vec3(10, 21, 30));
    Vec3 inPlace(1, 0, 0);
    mat.transformPoint(&inPlace);
    expectNear(inPlace, point);

    Vec3 direction;
    // A vector is taken with w = 0, which drops the translation and leaves only the turn.
    mat.transformVector(Vec3(1, 0, 0), &direction);
    expectNear(direction, Vec3(0, 1, 0));
    Vec3 directionInPlace(1, 0, 0);
    mat.transformVector(&directionInPlace);
    expectNear(directionInPlace, direction);

    // An explicit w scales the translation.
    Vec3 weighted;
    // With w = 2 the translation counts twice: (0, 1, 0) + 2 * (10, 20, 30) = (20, 41, 60).
    mat.transformVector(1, 0, 0, 2, &weighted);
    expectNear(weighted, Vec3(20, 41, 60));
    Vec4 homogeneous(1, 0, 0, 2);
    mat.transformVector(&homogeneous);
    EXPECT_NEAR(homogeneous.x, 20.0f, 1e-5f);
    EXPECT_NEAR(homogeneous.y, 41.0f, 1e-5f);
    EXPECT_NEAR(homogeneous.z, 60.0f, 1e-5f);
    EXPECT_EQ(homogeneous.w, 2.0f);

    const Vec4 viaOperator = kA * Vec4(1, -1, 2, 3);
    // Each component is a row of kA times the column vector. The fourth term is the last column
    // times w = 3, as in 7 * 3 = 21.
    EXPECT_EQ(viaOperator, Vec4(2 - 3 + 10 + 21, 11 - 13 + 34 + 57, 23 - 29 + 62 + 111, 41 - 43 + 94 + 159));
}

TEST(Mat4Test, OrthographicBoxMapsOntoUnitCube)
{
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(-100.0f, 300.0f, -50.0f, 150.0f, 1.0f, 101.0f, &ortho);
    struct Case
    {
        Vec3 eye;
        Vec3 ndc;
    };
    // The eye looks down minus z, so the near plane 1 lies at z = -1 and maps to -1, the far plane
    // at z = -101 to 1. In the last case x is (200 - 100) / 200 = 0.5 and z is (26 - 51) / 50 =
    // -0.5.
    const Case cases[] = {
        {{-100, -50, -1}, {-1, -1, -1}},
        {{300, 150, -101}, {1, 1, 1}},
        {{100, 50, -51}, {0, 0, 0}},
        {{200, -50, -26}, {0.5f, -1, -0.5f}},
    };
    for (const Case& c : cases)
    {
        const Vec4 clip = ortho * Vec4(c.eye.x, c.eye.y, c.eye.z, 1.0f);
        EXPECT_NEAR(clip.x, c.ndc.x, 1e-5f);
        EXPECT_NEAR(clip.y, c.ndc.y, 1e-5f);
        EXPECT_NEAR(clip.z, c.ndc.z, 1e-5f);
        EXPECT_EQ(clip.w, 1.0f);
    }
}

TEST(Mat4Test, PerspectiveFrustumMapsOntoUnitCube)
{
    // 90 degrees: the frustum is as high as it is far; aspect 2 doubles the width.
    Mat4 persp;
    Mat4::createPerspective(90.0f, 2.0f, 1.0f, 100.0f, &persp);
    struct Case
    {
        Vec3 eye;
        Vec3 ndc;
    };
    // At distance d the half height is d and the half width 2d, so (-4, 2, -2) lies on the edge at
    // (-1, 1). Depth is 101/99 - 200/(99d): -1 at d = 1 and 1 at d = 100, but already about 0.01
    // at d = 2, since it is not linear.
    const Case cases[] = {
        {{0, 0, -1}, {0, 0, -1}},
        {{0, 0, -100}, {0, 0, 1}},
        {{2, 1, -1}, {1, 1, -1}},
        {{-4, 2, -2}, {-1, 1, 101.0f / 99.0f - 200.0f / (99.0f * 2.0f)}},
        {{100, -25, -50}, {1, -0.5f, 101.0f / 99.0f - 200.0f / (99.0f * 50.0f)}},
    };
    for (const Case& c : cases)
    {
        const Vec4 clip = persp * Vec4(c.eye.x, c.eye.y, c.eye.z, 1.0f);
        // w is the distance in front of the eye. It is the divisor of the checks below, hence the
        // ASSERT.
        ASSERT_NEAR(clip.w, -c.eye.z, 1e-5f);
        EXPECT_NEAR(clip.x / clip.w, c.ndc.x, 1e-5f);
        EXPECT_NEAR(clip.y / clip.w, c.ndc.y, 1e-5f);
        EXPECT_NEAR(clip.z / clip.w, c.ndc.z, 1e-5f);
    }
}

TEST(Mat4Test, DegenerateProjectionLeavesDestinationAndSaysWhy)
{
    testing_support::LogCapture log;
    Mat4 dst = kA;
    // Left equals right here; the calls below have near equal to far and an opening angle of 0.
    // Each would divide by zero, so dst must keep the values of kA.
    Mat4::createOrthographicOffCenter(5.0f, 5.0f, 0.0f, 10.0f, 1.0f, 10.0f, &dst);
    EXPECT_EQ(dst, kA);
    EXPECT_TRUE(log.contains("createOrthographicOffCenter"));
    Mat4::createPerspective(60.0f, 1.0f, 10.0f, 10.0f, &dst);
    Mat4::createPerspective(0.0f, 1.0f, 1.0f, 10.0f, &dst);
    EXPECT_EQ(dst, kA);
    EXPECT_TRUE(log.contains("createPerspective"));
}

TEST(Mat4Test, QuarterTurnsMapAxes)
{
    struct Case
    {
        const char* name;
        void (*create)(float, Mat4*);
        Vec3 axis;
        Vec3 from;
        Vec3 to;
    };
    // Turns are counterclockwise when looking from the tip of the axis towards the origin. Two
    // axes for each rotation fix its sense as well as its plane.
    const Case cases[] = {
        {"x: y to z", &Mat4::createRotationX, Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z},
        {"x: z to -y", &Mat4::createRotationX, Vec3::UNIT_X, Vec3::UNIT_Z, -Vec3::UNIT_Y},
        {"y: z to x", &Mat4::createRotationY, Vec3::UNIT_Y, Vec3::UNIT_Z, Vec3::UNIT_X},
        {"y: x to -z", &Mat4::createRotationY, Vec3::UNIT_Y, Vec3::UNIT_X, -Vec3::UNIT_Z},
        {"z: x to y", &Mat4::createRotationZ, Vec3::UNIT_Z, Vec3::UNIT_X, Vec3::UNIT_Y},
        {"z: y to -x", &Mat4::createRotationZ, Vec3::UNIT_Z, Vec3::UNIT_Y, -Vec3::UNIT_X},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mat4 rotation;
        c.create(kHalfPi, &rotation);
        Vec3 moved;
        rotation.transformVector(c.from, &moved);
        expectNear(moved, c.to);
        // The axis form agrees with the per-axis one, also for a long axis.
        Mat4 aboutAxis;
        // The axis has length 3 here, so the result is right only if createRotation normalises it.
        Mat4::createRotation(c.axis * 3.0f, kHalfPi, &aboutAxis);
        expectNear(aboutAxis, rotation, 1e-6f);
        // The member form turns the same way.
        Mat4 identity;
        // The function pointer tells which member form belongs to the case. Starting from the
        // identity, it must give the same matrix without tolerance.
        if (c.create == &Mat4::createRotationX)
            identity.rotateX(kHalfPi);
        else if (c.create == &Mat4::createRotationY)
            identity.rotateY(kHalfPi);
        else
            identity.rotateZ(kHalfPi);
        expectNear(identity, rotation, 0.0f);
    }

    // A third of a turn about the diagonal cycles the axes.
    Mat4 cycle;
    Mat4::createRotation(Vec3(1, 1, 1), CC_DEGREES_TO_RADIANS(120.0f), &cycle);
    Vec3 moved;
    cycle.transformVector(Vec3::UNIT_X, &moved);
    expectNear(moved, Vec3::UNIT_Y);
    cycle.transformVector(Vec3::UNIT_Y, &moved);
    expectNear(moved, Vec3::UNIT_Z);

    Mat4 none;
    // A zero axis has no direction to turn about; the result must be the identity, not a matrix of
    // NaN values.
    Mat4::createRotation(Vec3::ZERO, 1.0f, &none);
    EXPECT_TRUE(none.isIdentity());
}

TEST(Mat4Test, RotateYColumnsAreTheTiltOfAPlane)
{
    // A plane tilted about its own y axis: columns (cos a, 0, -sin a),
    // (0, 1, 0), (sin a, 0, cos a), applied inside the plane's frame.
    const float a = 0.3f;
    Mat4 plane;
    Mat4::createTranslation(4.0f, 5.0f, 6.0f, &plane);
    plane.rotateY(a);
    // Listed in storage order, so each group of four is a column: the x axis tilts towards minus
    // z, y stays, and the last four values are the translation.
    const float expected[16] = {std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0,
                                std::sin(a), 0, std::cos(a), 0, 4, 5, 6, 1};
    expectNear(plane, Mat4(expected), 1e-6f);
}

TEST(Mat4Test, MemberTransformsApplyInTheMatrixFrame)
{
    Mat4 mat;
    Mat4::createTranslation(5.0f, 0.0f, 0.0f, &mat);
    mat.rotateX(kHalfPi);
    mat.translate(0.0f, 2.0f, 0.0f);
    mat.scale(3.0f);
    // (0, 1, 0) is scaled to (0, 3, 0), moved to (0, 5, 0), turned to (0, 0, 5),
    // then moved to (5, 0, 5).
    Vec3 p(0, 1, 0);
    mat.transformPoint(&p);
    expectNear(p, Vec3(5, 0, 5));

    // Builds the same matrix from separate steps, multiplied on the right in the order of the
    // member calls. Tolerance 0 shows that both ways give equal values.
    Mat4 expected;
    Mat4 step;
    Mat4::createTranslation(Vec3(5, 0, 0), &expected);
    Mat4::createRotationX(kHalfPi, &step);
    expected *= step;
    Mat4::createTranslation(0, 2, 0, &step);
    expected *= step;
    Mat4::createScale(Vec3(3, 3, 3), &step);
    expected *= step;
    expectNear(mat, expected, 0.0f);
}

TEST(Mat4Test, ScaleAndTranslationAreReadBack)
{
    Mat4 mat = generalAffine();
    Vec3 scale;
    mat.getScale(&scale);
    expectNear(scale, Vec3(0.5f, 2.0f, 3.0f));
    Vec3 translation;
    mat.getTranslation(&translation);
    EXPECT_EQ(translation, Vec3(-120.0f, 35.5f, 800.0f));

    Mat4 mirrored;
    // The determinant is 2 * 4 * (-5) = -40, a mirror. Lengths alone would give 5 for z, so the
    // sign has to be put back, and the test expects it on z.
    Mat4::createScale(2.0f, 4.0f, -5.0f, &mirrored);
    mirrored.getScale(&scale);
    expectNear(scale, Vec3(2.0f, 4.0f, -5.0f));
}

TEST(Mat4Test, LookAtPutsTheTargetDownMinusZ)
{
    const Vec3 eye(3.0f, 4.0f, 12.0f);
    const Vec3 target(-1.0f, 2.0f, -2.0f);
    Mat4 view;
    Mat4::createLookAt(eye, target, Vec3(0, 1, 0), &view);

    Vec3 p;
    view.transformPoint(eye, &p);
    expectNear(p, Vec3::ZERO, 1e-5f);
    view.transformPoint(target, &p);
    // The target lies straight ahead at its distance from the eye, the root of 16 + 4 + 196 = 216,
    // about 14.7, so it lands near (0, 0, -14.7).
    expectNear(p, Vec3(0, 0, -eye.distance(target)), 1e-4f);
    // Up stays in the upper half of the view.
    Vec3 up;
    view.transformVector(Vec3(0, 1, 0), &up);
    // With x at 0 the view does not roll. Up is not exactly (0, 1, 0), because the camera also
    // looks downwards.
    EXPECT_NEAR(up.x, 0.0f, 1e-6f);
    EXPECT_GT(up.y, 0.0f);
    // A rigid motion: determinant 1.
    EXPECT_NEAR(view.determinant(), 1.0f, 1e-5f);
}
