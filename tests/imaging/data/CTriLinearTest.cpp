/*
 * Checks the trilinear sampler, whose sample takes x, y and z in millimetres. The typed tests
 * share one volume with an origin off zero; they turn voxel indices into millimetres with the
 * fixture's helpers and compare the result with the linear formula that filled the volume. They
 * cover voxel centres, points between them, and both sides of the volume's edge. Two plain tests
 * use tiny volumes for an exact midpoint and for a spacing of zero.
 */
#include "CTriLinear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using isImageSDK::CTriLinear;

namespace {

// A 4 x 3 x 5 volume with spacing 0.5 x 2 x 1.5 mm and an origin off zero;
// every voxel holds a different value that is linear in its indices, so a
// trilinear sample anywhere inside is the same linear function.
template <typename T>
class CTriLinearTest : public ::testing::Test
{
protected:
    static constexpr int kDims[3] = {4, 3, 5};
    static constexpr float kSpacing[3] = {0.5f, 2.0f, 1.5f};
    static constexpr float kOrigin[3] = {1.0f, -2.0f, 3.0f};

    CTriLinearTest() : _voxels(4 * 3 * 5)
    {
        for (int z = 0; z < 5; ++z) {
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 4; ++x) {
                    // The value is the storage index plus one: the first voxel holds 1, the last,
                    // (3, 2, 4), holds 60.
                    _voxels[x + 4 * (y + 3 * z)] = static_cast<T>(linear(x, y, z));
                }
            }
        }
    }

    // 1 + x + 4y + 12z: all different, at most 60, exact in every type.
    static double linear(double x, double y, double z) { return 1.0 + x + 4.0 * y + 12.0 * z; }

    // Fractional indices are allowed: column 2.25 lies at 1 + 2.25 * 0.5 = 2.125 mm. The sum is
    // done in double and rounded to float once.
    float mmX(double i) const { return static_cast<float>(kOrigin[0] + i * kSpacing[0]); }
    float mmY(double j) const { return static_cast<float>(kOrigin[1] + j * kSpacing[1]); }
    float mmZ(double k) const { return static_cast<float>(kOrigin[2] + k * kSpacing[2]); }

    CTriLinear<T> sampler(T background) const { return CTriLinear<T>(_voxels.data(), kDims, kSpacing, kOrigin, background); }

    std::vector<T> _voxels;
};

using SampleTypes = ::testing::Types<unsigned char, short, unsigned short, float>;
TYPED_TEST_SUITE(CTriLinearTest, SampleTypes);

TYPED_TEST(CTriLinearTest, VoxelCentresGiveTheirOwnValues)
{
    const auto s = this->sampler(TypeParam(0));
    for (int z = 0; z < 5; ++z) {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(s.sample(this->mmX(x), this->mmY(y), this->mmZ(z)), this->_voxels[x + 4 * (y + 3 * z)])
                    << "voxel " << x << "," << y << "," << z;
            }
        }
    }
}

TYPED_TEST(CTriLinearTest, PointsBetweenVoxelsFollowTheLinearField)
{
    const auto s = this->sampler(TypeParam(0));
    // The expected values are 9.5, 52.25, 47.9 and 12.3. Each point lies within the index ranges 0
    // to 3, 0 to 2 and 0 to 4, so background plays no part.
    const double points[][3] = {{0.5, 0.5, 0.5}, {2.25, 1.75, 3.5}, {0.1, 0.0, 3.9}, {2.9, 1.2, 0.3}};
    for (const auto& p : points) {
        const double expected = this->linear(p[0], p[1], p[2]);
        const double got = s.sample(this->mmX(p[0]), this->mmY(p[1]), this->mmZ(p[2]));
        if (std::is_floating_point_v<TypeParam>) {
            EXPECT_NEAR(got, expected, 1e-3) << p[0] << "," << p[1] << "," << p[2];
        } else {
            // Truncated toward zero: the integer part, give or take the
            // float rounding of a value that lands on an integer.
            EXPECT_NEAR(got, std::trunc(expected), 1.0) << p[0] << "," << p[1] << "," << p[2];
            // This catches rounding to nearest, which the tolerance above would accept: 47.9 must
            // give 47, and 48 is too high.
            EXPECT_LE(got, expected + 1e-3);
        }
    }
}

TYPED_TEST(CTriLinearTest, FarCornerGivesTheLastVoxelAndBeyondGivesBackground)
{
    // Larger than the highest voxel, 60, so no blend of voxels can be mistaken for background.
    const TypeParam background = TypeParam(77);
    const auto s = this->sampler(background);
    const float ex = this->mmX(3);
    const float ey = this->mmY(2);
    const float ez = this->mmZ(4);
    // The far corner, at 2.5, 2 and 9 mm, still belongs to the volume although it has no next
    // voxel on any axis to blend with.
    EXPECT_EQ(s.sample(ex, ey, ez), this->_voxels.back());
    EXPECT_EQ(s.sample(this->mmX(0), this->mmY(0), this->mmZ(0)), this->_voxels.front());

    const float nudge = 0.01f;
    // Each point leaves the corner on one axis only, so every bound has to hold by itself; a
    // missing check cannot hide behind another axis. NaN and infinity go through the same test.
    const float outside[][3] = {
        {ex + nudge, ey, ez}, {ex, ey + nudge, ez}, {ex, ey, ez + nudge},
        {this->mmX(0) - nudge, ey, ez}, {ex, this->mmY(0) - nudge, ez}, {ex, ey, this->mmZ(0) - nudge},
        {std::numeric_limits<float>::quiet_NaN(), ey, ez}, {ex, std::numeric_limits<float>::infinity(), ez},
    };
    for (const auto& p : outside) {
        EXPECT_EQ(s.sample(p[0], p[1], p[2]), background) << p[0] << "," << p[1] << "," << p[2];
    }
}

TEST(CTriLinearMidpoint, HalfWayBetweenZeroAndHundredIsFifty)
{
    const unsigned char voxels[2] = {0, 100};
    const int dims[3] = {2, 1, 1};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const CTriLinear<unsigned char> s(voxels, dims, spacing, origin, 0);
    // Both results are whole numbers, so truncation plays no part. With a single row and slice, 0
    // is the only position inside on y and z.
    EXPECT_EQ(s.sample(0.5f, 0.0f, 0.0f), 50);
    EXPECT_EQ(s.sample(0.25f, 0.0f, 0.0f), 25);
}

TEST(CTriLinearSpacing, ZeroSpacingMakesEveryPointBackgroundInsteadOfDividing)
{
    const short voxels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int dims[3] = {2, 2, 2};
    // Only y is zero, and one bad axis must be enough. At y = 0 a plain division would be 0 / 0,
    // which is NaN.
    const float spacing[3] = {1.0f, 0.0f, 1.0f};
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    // The background differs from all eight voxels, so a sample taken from the volume would show.
    const CTriLinear<short> s(voxels, dims, spacing, origin, -1024);
    EXPECT_EQ(s.sample(0.0f, 0.0f, 0.0f), -1024);
    EXPECT_EQ(s.sample(0.5f, 0.0f, 0.5f), -1024);
}

} // namespace
