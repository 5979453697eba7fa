/*
 * Checks the tricubic sampler against values that can be worked out by hand. The typed tests run
 * for four voxel types on one small volume whose values are linear in the indices, covering voxel
 * centres, interior points, the clamped border and the outside. Plain tests then check the weights
 * alone and the saturation of integer results on four-voxel rows. Two entry points are used:
 * sampleAt takes x, y and z in millimetres, while sample takes y and z in millimetres, then the
 * column as a fractional index and as its truncated integer.
 */
#include "CTriCubic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

using isImageSDK::CTriCubic;

namespace {

// Three different sizes and three different spacings, so that swapped axes give wrong values
// instead of passing unnoticed.
constexpr int kDims[3] = {6, 5, 4};
constexpr float kSpacing[3] = {0.5f, 2.0f, 1.5f};
constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};

// 1 + x + 6y + 30z: all different, at most 120, linear in the indices.
// Catmull-Rom reproduces linear fields away from the border.
double linear(double x, double y, double z)
{
    // With 6 columns and 5 rows this is the voxel's storage index plus one: the last voxel (5, 4,
    // 3) has index 119 and holds 120.
    return 1.0 + x + 6.0 * y + 30.0 * z;
}

template <typename T>
class CTriCubicTest : public ::testing::Test
{
protected:
    CTriCubicTest() : _voxels(6 * 5 * 4)
    {
        for (int z = 0; z < 4; ++z) {
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 6; ++x) {
                    _voxels[x + 6 * (y + 5 * z)] = static_cast<T>(linear(x, y, z));
                }
            }
        }
    }

    T voxel(int x, int y, int z) const { return _voxels[x + 6 * (y + 5 * z)]; }

    std::vector<T> _voxels;
};

using SampleTypes = ::testing::Types<unsigned char, short, unsigned short, float>;
TYPED_TEST_SUITE(CTriCubicTest, SampleTypes);

TYPED_TEST(CTriCubicTest, VoxelCentresGiveTheirOwnValuesEvenOnTheBorder)
{
    const CTriCubic<TypeParam> s(this->_voxels.data(), kDims, kSpacing, kOrigin, TypeParam(99));
    for (int z = 0; z < 4; ++z) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                const float xf = static_cast<float>(x);
                // On the border some of the neighbours lie outside the volume, but at a centre
                // their weights are zero, so the voxel's own value must come back exactly.
                EXPECT_EQ(s.sample(y * kSpacing[1], z * kSpacing[2], xf, x), this->voxel(x, y, z))
                    << "voxel " << x << "," << y << "," << z;
                EXPECT_EQ(s.sampleAt(x * kSpacing[0], y * kSpacing[1], z * kSpacing[2]), this->voxel(x, y, z));
            }
        }
    }
}

TYPED_TEST(CTriCubicTest, InteriorPointsFollowTheLinearField)
{
    const CTriCubic<TypeParam> s(this->_voxels.data(), kDims, kSpacing, kOrigin, TypeParam(0));
    // The four neighbours on each axis run from one below the truncated index to two above it, and
    // here they all exist: 3.9 uses columns 2 to 5. In z, with four slices, only positions from 1
    // up to 2 allow this. The first point gives 1 + 1.5 + 9 + 45 = 56.5.
    const double points[][3] = {{1.5, 1.5, 1.5}, {2.25, 2.75, 1.25}, {3.9, 1.1, 1.6}};
    for (const auto& p : points) {
        const double expected = linear(p[0], p[1], p[2]);
        const double got = s.sampleAt(static_cast<float>(p[0] * kSpacing[0]), static_cast<float>(p[1] * kSpacing[1]),
                                      static_cast<float>(p[2] * kSpacing[2]));
        if (std::is_floating_point_v<TypeParam>) {
            EXPECT_NEAR(got, expected, 1e-3);
        } else {
            // Integer types drop the fraction, so 56.5 becomes 56; the tolerance of one covers
            // float rounding close to a whole number.
            EXPECT_NEAR(got, std::trunc(expected), 1.0);
        }
    }
}

TYPED_TEST(CTriCubicTest, NextToTheBorderTheBorderVoxelsRepeat)
{
    // Between x = 0 and 1 the -1 neighbour is clamped to column 0. With the
    // column repeated the weights give
    // v0 (w0 + w1) + v1 w2 + v2 w3 at fx = 0.5: 0.5 v0 + 0.5625 v1 - 0.0625 v2.
    const CTriCubic<TypeParam> s(this->_voxels.data(), kDims, kSpacing, kOrigin, TypeParam(99));
    const double v0 = this->voxel(0, 2, 1);
    const double v1 = this->voxel(1, 2, 1);
    const double v2 = this->voxel(2, 2, 1);
    // The voxels are 43, 44 and 45, which gives 43.4375. The linear field itself would give 43.5,
    // so the float case tells a repeated column from an extrapolated one; integer types get 43
    // either way.
    const double expected = 0.5 * v0 + 0.5625 * v1 - 0.0625 * v2;
    const double got = s.sample(2 * kSpacing[1], 1 * kSpacing[2], 0.5f, 0);
    EXPECT_NEAR(got, std::is_floating_point_v<TypeParam> ? expected : std::trunc(expected), 1e-3);

    // A truncated index still inside: sampled, not background.
    EXPECT_NE(s.sample(4.5f * kSpacing[1], 3.5f * kSpacing[2], 5.5f, 5), TypeParam(99));
}

TYPED_TEST(CTriCubicTest, IndicesOutsideTheVolumeGiveBackground)
{
    const TypeParam background = TypeParam(99);
    const CTriCubic<TypeParam> s(this->_voxels.data(), kDims, kSpacing, kOrigin, background);
    EXPECT_EQ(s.sample(0.0f, 0.0f, 6.0f, 6), background);
    EXPECT_EQ(s.sample(0.0f, 0.0f, -1.0f, -1), background);
    EXPECT_EQ(s.sample(5.0f * kSpacing[1], 0.0f, 1.0f, 1), background);
    EXPECT_EQ(s.sample(0.0f, 4.0f * kSpacing[2], 1.0f, 1), background);
    EXPECT_EQ(s.sample(-1.0f * kSpacing[1], 0.0f, 1.0f, 1), background);
    // NaN fails every ordered comparison, so a range check that only asks whether a value is too
    // low or too high would let it through.
    EXPECT_EQ(s.sample(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 1), background);
    EXPECT_EQ(s.sampleAt(std::numeric_limits<float>::infinity(), 0.0f, 0.0f), background);
    // With 0.5 mm spacing this is index -1.2, which truncates to -1 and is outside. An index
    // between -1 and 0 would truncate to 0.
    EXPECT_EQ(s.sampleAt(-0.6f, 0.0f, 0.0f), background);
}

TEST(CTriCubicWeights, RowsAreTheCatmullRomBasisAndSumToOne)
{
    // No volume is given, since the weights depend only on the row and the fraction. Rows 0 to 3
    // belong to the neighbours at -1, 0, +1 and +2.
    const CTriCubic<float> s;
    EXPECT_FLOAT_EQ(s.weight(0, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(s.weight(1, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(s.weight(2, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(s.weight(3, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(s.weight(0, 0.5f), -0.0625f);
    EXPECT_FLOAT_EQ(s.weight(1, 0.5f), 0.5625f);
    EXPECT_FLOAT_EQ(s.weight(2, 0.5f), 0.5625f);
    EXPECT_FLOAT_EQ(s.weight(3, 0.5f), -0.0625f);
    // At t = 1 the whole weight has moved to the next voxel, so the curve meets the next interval,
    // which starts there at t = 0.
    EXPECT_FLOAT_EQ(s.weight(2, 1.0f), 1.0f);
    for (float t : {0.1f, 0.3f, 0.77f}) {
        EXPECT_NEAR(s.weight(0, t) + s.weight(1, t) + s.weight(2, t) + s.weight(3, t), 1.0f, 1e-6f) << t;
    }
}

// Two bright voxels between dark ones overshoot by 12.5% half way between
// them; in an 8-bit or 16-bit volume that must stop at the type's end, not
// wrap round to a dark value.
TEST(CTriCubicOvershoot, IntegerResultsSaturateInsteadOfWrapping)
{
    const int dims[3] = {4, 1, 1};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    {
        const unsigned char voxels[4] = {0, 255, 255, 0};
        const CTriCubic<unsigned char> s(voxels, dims, spacing, kOrigin, 0);
        // The unclamped result is 1.125 * 255 = 286.875; wrapped to 8 bits it would be 30.
        EXPECT_EQ(s.sample(0.0f, 0.0f, 1.5f, 1), 255);
    }
    {
        const short voxels[4] = {-32768, 32767, 32767, -32768};
        const CTriCubic<short> s(voxels, dims, spacing, kOrigin, 0);
        EXPECT_EQ(s.sample(0.0f, 0.0f, 1.5f, 1), 32767);
    }
    {
        const short voxels[4] = {32767, -32768, -32768, 32767};
        const CTriCubic<short> s(voxels, dims, spacing, kOrigin, 0);
        // The lower end: about -40960 before clamping, which would wrap to a large positive value.
        EXPECT_EQ(s.sample(0.0f, 0.0f, 1.5f, 1), -32768);
    }
    {
        const unsigned short voxels[4] = {65535, 0, 0, 65535};
        const CTriCubic<unsigned short> s(voxels, dims, spacing, kOrigin, 0);
        // The dark pair between bright voxels goes to about -8192, below what an unsigned type can
        // hold.
        EXPECT_EQ(s.sample(0.0f, 0.0f, 1.5f, 1), 0);
    }
    {
        const float voxels[4] = {0.0f, 100.0f, 100.0f, 0.0f};
        const CTriCubic<float> s(voxels, dims, spacing, kOrigin, 0.0f);
        // Float has no end to stop at here, so the overshoot itself must survive.
        EXPECT_NEAR(s.sample(0.0f, 0.0f, 1.5f, 1), 112.5f, 1e-4f);
    }
}

} // namespace
