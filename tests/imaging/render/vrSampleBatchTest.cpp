#include "vrSampleBatch.h"
#include "vrSampling.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace isImageSDK;

namespace {

// A 7 x 5 x 3 volume (odd sides, so the last voxel of a row is no pair's
// upper half by alignment) of random voxels, with the extremes of the type
// in a corner so that sums reach the clamping at both ends of int16.
template <typename Voxel>
struct RandomVolume
{
    RandomVolume(int pixelType, std::mt19937& random)
        : weights(makeTrilinearWeights())
    {
        std::uniform_int_distribution<int> any(std::numeric_limits<Voxel>::min(), std::numeric_limits<Voxel>::max());
        voxels.resize(7 * 5 * 3);
        for (Voxel& v : voxels) {
            v = static_cast<Voxel>(any(random));
        }
        for (int i : {0, 1, 7, 8, 35, 36, 42, 43}) {
            voxels[i] = std::numeric_limits<Voxel>::max();
        }
        for (int i : {3, 4, 10, 11, 38, 39, 45, 46}) {
            voxels[i] = std::numeric_limits<Voxel>::min();
        }
        volume.dimensions[0] = 7;
        volume.dimensions[1] = 5;
        volume.dimensions[2] = 3;
        volume.sliceSize = 35;
        volume.voxelCount = 105;
        volume.voxels = voxels.data();
        volume.pixelType = pixelType;
        volume.weights = weights.data();
    }
    std::vector<Voxel> voxels;
    std::vector<float> weights;
    vrSampleVolume volume;
};

// A coordinate in 0..top (top excluded): often a whole voxel, a sub-cell
// boundary of the weight table, or the last float below the top.
float coordinate(std::mt19937& random, int top)
{
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> cell(0, top - 1);
    std::uniform_int_distribution<int> subCell(0, 49);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    switch (kind(random)) {
    case 0: return static_cast<float>(cell(random));
    case 1: return static_cast<float>(cell(random)) + static_cast<float>(subCell(random)) / 50.0f;
    case 2: return std::nextafter(static_cast<float>(top), 0.0f);
    default: {
        const float v = static_cast<float>(top) * fraction(random);
        return v < static_cast<float>(top) ? v : 0.0f;
    }
    }
}

template <typename Voxel>
void expectBatchesMatchTheSampler(int pixelType)
{
    std::mt19937 random(52);
    RandomVolume<Voxel> data(pixelType, random);
    const vrSampleBatchFunction batch = sampleBatchFor(data.volume);
    if (batch == nullptr) {
        GTEST_SKIP() << "no batch sampler on this processor";
    }
    for (int round = 0; round < 5000; ++round) {
        float x[kSampleBatchLanes];
        float y[kSampleBatchLanes];
        float z[kSampleBatchLanes];
        for (int lane = 0; lane < kSampleBatchLanes; ++lane) {
            x[lane] = coordinate(random, 6);
            y[lane] = coordinate(random, 4);
            z[lane] = coordinate(random, 2);
        }
        float values[kSampleBatchLanes];
        batch(x, y, z, data.volume, values);
        for (int lane = 0; lane < kSampleBatchLanes; ++lane) {
            const float expected =
                static_cast<float>(sampling::trilinear<Voxel, false>(x[lane], y[lane], z[lane], data.volume));
            ASSERT_EQ(0, std::memcmp(&expected, &values[lane], sizeof(float)))
                << "at (" << x[lane] << ", " << y[lane] << ", " << z[lane] << "): " << values[lane] << " against "
                << expected;
        }
    }
}

TEST(vrSampleBatchTest, SignedVoxelsGiveTheSamplersBits)
{
    expectBatchesMatchTheSampler<int16_t>(IS_PIXEL_INT16);
}

TEST(vrSampleBatchTest, UnsignedVoxelsAboveTheInt16RangeGiveTheSamplersBits)
{
    expectBatchesMatchTheSampler<uint16_t>(IS_PIXEL_UINT16);
}

TEST(vrSampleBatchTest, OtherVoxelTypesAndMissingDataHaveNoBatchSampler)
{
    std::vector<float> weights = makeTrilinearWeights();
    std::vector<int16_t> voxels(8, 0);
    vrSampleVolume volume;
    volume.dimensions[0] = volume.dimensions[1] = volume.dimensions[2] = 2;
    volume.sliceSize = 4;
    volume.voxelCount = 8;
    volume.voxels = voxels.data();
    volume.weights = weights.data();
    for (int type : {IS_PIXEL_UINT8, IS_PIXEL_FLOAT32}) {
        volume.pixelType = type;
        EXPECT_EQ(nullptr, sampleBatchFor(volume)) << type;
    }
    volume.pixelType = IS_PIXEL_INT16;
    volume.voxelCount = int64_t{1} << 31; // offsets past 31 bits
    EXPECT_EQ(nullptr, sampleBatchFor(volume));
    volume.voxelCount = 8;
    volume.weights = nullptr;
    EXPECT_EQ(nullptr, sampleBatchFor(volume));
}

} // namespace
