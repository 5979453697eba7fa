#include "vrSamplers.h"

#include "SampleVolumeOver.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace isImageSDK;

namespace {

// A 4 x 3 x 2 volume whose every voxel differs: value = 100 z + 10 y + x.
template <typename Voxel>
struct SmallVolume
{
    explicit SmallVolume(int pixelType, float scale = 1.0f)
        : weights(makeTrilinearWeights())
    {
        for (int z = 0; z < 2; ++z) {
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 4; ++x) {
                    voxels.push_back(static_cast<Voxel>((100 * z + 10 * y + x) * scale));
                }
            }
        }
        const int32_t sides[3] = {4, 3, 2};
        volume = sampleVolumeOver(voxels.data(), sides, pixelType, weights);
    }
    std::vector<Voxel> voxels;
    std::vector<float> weights;
    vrSampleVolume volume;
};

TEST(vrSamplersTest, TheWeightTableHoldsTheCornerWeightsAtSubCellCentres)
{
    const std::vector<float> weights = makeTrilinearWeights();
    ASSERT_EQ(weights.size(), 125000u * 8u);
    const float fx = 3.5f / 50;
    const float fy = 10.5f / 50;
    const float fz = 49.5f / 50;
    const float* w = &weights[((49 * 50 + 10) * 50 + 3) * 8];
    EXPECT_FLOAT_EQ(w[0], (1 - fz) * (1 - fy) * (1 - fx));
    EXPECT_FLOAT_EQ(w[3], (1 - fz) * fy * fx);
    EXPECT_FLOAT_EQ(w[5], fz * (1 - fy) * fx);
    EXPECT_FLOAT_EQ(w[7], fz * fy * fx);
}

TEST(vrSamplersTest, NearestReadsTheTruncatedVoxel)
{
    SmallVolume<int16_t> v(IS_PIXEL_INT16);
    EXPECT_EQ(sampleNearest(2.9f, 1.2f, 1.0f, v.volume), 112);
    EXPECT_EQ(sampleNearest(0.0f, 0.0f, 0.0f, v.volume), 0);
}

TEST(vrSamplersTest, TrilinearWeighsTheEightNeighboursFromTheTable)
{
    SmallVolume<int16_t> v(IS_PIXEL_INT16);
    // The linear field is reproduced up to the table's sub-cell centre.
    const float value = sampleTrilinearFloat(1.0f, 1.0f, 0.0f, v.volume);
    EXPECT_NEAR(value, 100 * 0.01f + 10 * 1.01f + 1.01f, 1e-3f);
    // Sub-cell 25 of 50 sits at 0.51: 51 + 15.1 + 1.51, truncated.
    EXPECT_EQ(sampleTrilinear(1.5f, 1.5f, 0.5f, v.volume), 67);
}

TEST(vrSamplersTest, PositionsOnOrPastTheLastVoxelReadTheLastVoxel)
{
    // Each position's +1 neighbours lie past the end of its row, column or
    // slice; they must read the last voxel, not the next row or beyond the
    // buffer (AddressSanitizer watches the reads).
    SmallVolume<int16_t> v(IS_PIXEL_INT16);
    struct Case
    {
        float x, y, z;
        int16_t nearest;
        float trilinear; // the table's sub-cell centre puts 1% on the next voxel
    };
    const Case cases[] = {
        {3.0f, 0.0f, 0.0f, 3, 3.0f + 0.1f + 1.0f},   // last column
        {3.7f, 2.0f, 1.0f, 123, 123.0f},             // last column, row and slice
        {3.0f, 2.9f, 1.9f, 123, 123.0f},
        {9.0f, 9.0f, 9.0f, 123, 123.0f},             // far outside
        {-4.0f, -1.0f, -0.5f, 0, 0.01f + 0.1f + 1.0f}, // before the first voxel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sampleNearest(c.x, c.y, c.z, v.volume), c.nearest) << c.x << ", " << c.y << ", " << c.z;
        EXPECT_NEAR(sampleTrilinearFloat(c.x, c.y, c.z, v.volume), c.trilinear, 1e-3f) << c.x << ", " << c.y;
        EXPECT_NEAR(sampleTrilinear(c.x, c.y, c.z, v.volume), std::trunc(c.trilinear), 1.0f) << c.x << ", " << c.y;
    }
}

// A mode 0 table in which value v (0..255) has opacity v / 255 and colour
// (v, 255 - v, 7); values outside read as entry 0 and 255.
std::vector<vrTransferEntry> rampTable()
{
    std::vector<vrTransferEntry> table(65536);
    for (int v = -32768; v <= 32767; ++v) {
        const int i = v < 0 ? 0 : (v > 255 ? 255 : v);
        table[v + 32768] = {i / 255.0f, static_cast<float>(i), static_cast<float>(255 - i), 7.0f};
    }
    return table;
}

TEST(vrSamplersTest, AClassifiedSampleMixesTheNeighboursEntriesEachWeightedByItsOpacity)
{
    // Voxels 0 (transparent), 200 and 100 along x on every row and slice: a
    // sample between 0 and 200 keeps 200's colour at half its opacity (the
    // transparent voxel's colour adds nothing), where classifying the mixed
    // value, 100, would give 100's colour.
    const std::vector<int16_t> voxels = {0, 200, 100, 0, 200, 100, 0, 200, 100, 0, 200, 100};
    const int32_t sides[3] = {3, 2, 2};
    const std::vector<float> weights = makeTrilinearWeights();
    const vrSampleVolume volume = sampleVolumeOver(voxels.data(), sides, IS_PIXEL_INT16, weights);
    const std::vector<vrTransferEntry> table = rampTable();
    struct Case
    {
        float x;
        float alpha;
        float colour[3]; // r, g, b divided by alpha: the sample's own colour
    };
    // The table's sub-cell centres put x = 0.5 at 0.51 and x = 1.0 at 1.01.
    const Case cases[] = {
        {0.5f, 0.51f * 200 / 255, {200, 55, 7}},
        {1.0f, (0.99f * 200 + 0.01f * 100) / 255, {(0.99f * 200 * 200 + 0.01f * 100 * 100) / (0.99f * 200 + 0.01f * 100),
                                                   (0.99f * 200 * 55 + 0.01f * 100 * 155) / (0.99f * 200 + 0.01f * 100),
                                                   7}},
        {1.5f, (0.49f * 200 + 0.51f * 100) / 255, {(0.49f * 200 * 200 + 0.51f * 100 * 100) / (0.49f * 200 + 0.51f * 100),
                                                   (0.49f * 200 * 55 + 0.51f * 100 * 155) / (0.49f * 200 + 0.51f * 100),
                                                   7}},
    };
    for (const Case& c : cases) {
        const vrTransferEntry s = sampleClassified(c.x, 0.0f, 0.0f, volume, table.data());
        EXPECT_NEAR(s.alpha, c.alpha, 1e-3f) << c.x;
        EXPECT_NEAR(s.r / s.alpha, c.colour[0], 0.05f) << c.x;
        EXPECT_NEAR(s.g / s.alpha, c.colour[1], 0.05f) << c.x;
        EXPECT_NEAR(s.b / s.alpha, c.colour[2], 0.05f) << c.x;
    }
}

TEST(vrSamplersTest, EveryPixelTypeIsReadInItsOwnType)
{
    SmallVolume<uint8_t> bytes(IS_PIXEL_UINT8);
    EXPECT_EQ(sampleNearest(3.0f, 2.0f, 1.0f, bytes.volume), 123);
    EXPECT_NEAR(sampleTrilinear(3.0f, 2.0f, 1.0f, bytes.volume), 123, 1);
    // 300 x value: voxels above 32767 read as 32767.
    SmallVolume<uint16_t> words(IS_PIXEL_UINT16, 300.0f);
    EXPECT_EQ(sampleNearest(1.0f, 0.0f, 0.0f, words.volume), 300);
    EXPECT_EQ(sampleNearest(3.0f, 2.0f, 1.0f, words.volume), 32767);
    SmallVolume<float> floats(IS_PIXEL_FLOAT32, 0.25f);
    EXPECT_NEAR(sampleTrilinearFloat(3.0f, 2.0f, 1.0f, floats.volume), 30.75f, 1e-4f);
    EXPECT_EQ(sampleNearest(3.0f, 2.0f, 1.0f, floats.volume), 30);
}

} // namespace
