#include "vrReducedVolume.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace isImageSDK;

namespace {

using Factors = std::array<int32_t, 3>;

TEST(vrReducedVolumeTest, TheFinestAxisIsHalvedUntilTheCopyFits)
{
    struct Case
    {
        std::array<int32_t, 3> dims;
        std::array<float, 3> spacing;
        uint64_t limit;
        bool fits;
        Factors factors;
    };
    const Case cases[] = {
        // Already under the limit: nothing reduced.
        {{512, 512, 100}, {0.8f, 0.8f, 2.5f}, 512ull * 512 * 100 * 2 + 1, true, {1, 1, 1}},
        // The 1,500-slice series against the 579 MB buffer limit: x (0.8 mm,
        // first on a tie with y) goes before z (2.5 mm).
        {{512, 512, 1500}, {0.8f, 0.8f, 2.5f}, 607376096, true, {2, 1, 1}},
        // A third of that limit: then y.
        {{512, 512, 1500}, {0.8f, 0.8f, 2.5f}, 607376096 / 3, true, {2, 2, 1}},
        // A quarter: x again (1.6 mm) before z (2.5 mm).
        {{512, 512, 1500}, {0.8f, 0.8f, 2.5f}, 607376096 / 4, true, {4, 2, 1}},
        // Exactly at the limit is too much.
        {{4, 4, 4}, {1.0f, 1.0f, 1.0f}, 4 * 4 * 4 * 2, true, {2, 1, 1}},
        // Thin slices: z goes first.
        {{64, 64, 400}, {1.0f, 1.0f, 0.5f}, 64 * 64 * 400 + 1, true, {1, 1, 2}},
        // Two samples per axis is the floor.
        {{4, 4, 4}, {1.0f, 1.0f, 1.0f}, 16, false, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dims[0] << "x" << c.dims[1] << "x" << c.dims[2] << " under " << c.limit);
        Factors factors{};
        EXPECT_EQ(vrReducedVolume::planFactors(c.dims.data(), c.spacing.data(), 2, c.limit, factors.data()), c.fits);
        if (c.fits) {
            EXPECT_EQ(factors, c.factors);
        }
    }
}

// Every other column, row and slice of a 5 x 4 x 3 int16 volume whose voxels
// all differ: the copy keeps (0, 2, 4) x (0, 2) x (0, 2).
TEST(vrReducedVolumeTest, TheCopyKeepsEveryFactorthVoxelAndSlice)
{
    const int32_t dims[3] = {5, 4, 3};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    vrReducedVolume reduced;
    // 3 x 2 x 2 x 2 bytes = 24 fit under 25, 60 x 2 do not.
    ASSERT_TRUE(reduced.allocate(dims, spacing, IS_PIXEL_INT16, 25));
    EXPECT_EQ(Factors({reduced.getFactors()[0], reduced.getFactors()[1], reduced.getFactors()[2]}), Factors({2, 2, 2}));
    EXPECT_EQ(Factors({reduced.getDimensions()[0], reduced.getDimensions()[1], reduced.getDimensions()[2]}),
              Factors({3, 2, 2}));
    EXPECT_FLOAT_EQ(reduced.getSpacingMm()[2], 2.0f);
    std::vector<int16_t> slice(5 * 4);
    for (int32_t z = 0; z < 3; ++z) {
        for (int32_t i = 0; i < 20; ++i) {
            slice[static_cast<size_t>(i)] = static_cast<int16_t>(z * 100 + i);
        }
        EXPECT_EQ(reduced.copySlice(z, reinterpret_cast<const unsigned char*>(slice.data())), z == 1 ? -1 : z / 2);
    }
    const auto* voxels = static_cast<const int16_t*>(reduced.getVoxels());
    EXPECT_EQ(std::vector<int16_t>(voxels, voxels + 12),
              (std::vector<int16_t>{0, 2, 4, 10, 12, 14, 200, 202, 204, 210, 212, 214}));
    EXPECT_EQ(reduced.sourceSliceOf(1), 2);
    EXPECT_EQ(reduced.copySlice(3, reinterpret_cast<const unsigned char*>(slice.data())), -1) << "past the end";
}

} // namespace
