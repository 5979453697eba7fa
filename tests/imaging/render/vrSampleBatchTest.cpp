#include "vrSampleBatch.h"
#include "vrSampling.h"

#include "SampleVolumeOver.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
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
        const int32_t sides[3] = {7, 5, 3};
        volume = sampleVolumeOver(voxels.data(), sides, pixelType, weights);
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

// A 2 x 2 x 2 volume over the given voxels and weight table.
vrSampleVolume tinyVolume(const void* voxels, const std::vector<float>& weights, int pixelType)
{
    const int32_t sides[3] = {2, 2, 2};
    return sampleVolumeOver(voxels, sides, pixelType, weights);
}

TEST(vrSampleBatchTest, OtherVoxelTypesAndMissingDataHaveNoBatchSampler)
{
    std::vector<float> weights = makeTrilinearWeights();
    std::vector<int16_t> voxels(8, 0);
    vrSampleVolume volume = tinyVolume(voxels.data(), weights, IS_PIXEL_INT16);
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

// A volume rising along two axes, with noise and a few bright spots, and the tightest block
// bounds: for each block of 4 voxels a side, the largest voxel that a sample
// whose base voxel lies in the block reads (the block and its +1 neighbours).
template <typename Voxel>
struct BoundedVolume
{
    static constexpr int kSide[3] = {21, 18, 13};

    BoundedVolume(int pixelType, std::mt19937& random)
        : weights(makeTrilinearWeights())
    {
        const int count = kSide[0] * kSide[1] * kSide[2];
        const int low = std::is_signed<Voxel>::value ? -1000 : 0;
        std::uniform_int_distribution<int> noise(0, 50);
        std::uniform_int_distribution<int> where(0, count - 1);
        voxels.resize(count);
        // Rising along x and z, so that the bounds of the blocks a ray
        // reaches after its maximum often lie below it.
        for (int z = 0; z < kSide[2]; ++z) {
            for (int y = 0; y < kSide[1]; ++y) {
                for (int x = 0; x < kSide[0]; ++x) {
                    voxels[(z * kSide[1] + y) * kSide[0] + x] = static_cast<Voxel>(low + 60 * x + 40 * z + noise(random));
                }
            }
        }
        for (int spot = 0; spot < 6; ++spot) {
            voxels[where(random)] = static_cast<Voxel>(low + 3000 + 100 * spot);
        }
        volume = sampleVolumeOver(voxels.data(), kSide, pixelType, weights);
        for (int axis = 0; axis < 3; ++axis) {
            blocks[axis] = (kSide[axis] + 3) / 4;
        }
        maxima.assign(blocks[0] * blocks[1] * blocks[2], std::numeric_limits<int16_t>::min());
        for (int z = 0; z < kSide[2]; ++z) {
            for (int y = 0; y < kSide[1]; ++y) {
                for (int x = 0; x < kSide[0]; ++x) {
                    // Clamped into the int16 range as the sampler reads it.
                    const int v = std::min<int>(voxels[(z * kSide[1] + y) * kSide[0] + x], 32767);
                    // Every block whose samples may read this voxel: its own,
                    // and the one before on each axis when it is a block's first.
                    for (int bz = (z - 1) / 4; bz <= z / 4 && bz < blocks[2]; ++bz) {
                        for (int by = (y - 1) / 4; by <= y / 4 && by < blocks[1]; ++by) {
                            for (int bx = (x - 1) / 4; bx <= x / 4 && bx < blocks[0]; ++bx) {
                                int16_t& m = maxima[(bz * blocks[1] + by) * blocks[0] + bx];
                                m = static_cast<int16_t>(std::max<int>(m, v));
                            }
                        }
                    }
                }
            }
        }
    }

    vrBlockBounds bounds() const { return vrBlockBounds{maxima.data(), blocks[0], blocks[0] * blocks[1]}; }

    std::vector<Voxel> voxels;
    std::vector<float> weights;
    std::vector<int16_t> maxima;
    int blocks[3] = {0, 0, 0};
    vrSampleVolume volume;
};

// A ray whose positions (reached by single float steps) all lie in
// 0..dimension-1, top excluded, on every axis; 1..40 steps, so that the
// last batch is often partial, and often along an axis.
struct InsideRay
{
    float start[3];
    float step[3];
    int steps;
};

InsideRay insideRay(std::mt19937& random, const int sides[3])
{
    std::uniform_int_distribution<int> stepCount(1, 40);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> axisOf(0, 2);
    for (;;) {
        InsideRay ray;
        ray.steps = stepCount(random);
        const bool alongAxis = kind(random) == 0;
        const int axis = axisOf(random);
        for (int a = 0; a < 3; ++a) {
            const float top = static_cast<float>(sides[a] - 1);
            std::uniform_real_distribution<float> inside(0.0f, top);
            ray.start[a] = inside(random);
            const float end = alongAxis && a != axis ? ray.start[a] : inside(random);
            ray.step[a] = (end - ray.start[a]) / static_cast<float>(ray.steps);
        }
        float p[3] = {ray.start[0], ray.start[1], ray.start[2]};
        bool inside = true;
        for (int k = 0; k < ray.steps && inside; ++k) {
            for (int a = 0; a < 3; ++a) {
                inside = inside && p[a] >= 0.0f && p[a] < static_cast<float>(sides[a] - 1);
                p[a] += ray.step[a];
            }
        }
        if (inside) {
            return ray;
        }
    }
}

template <typename Voxel>
void expectRayMaximaMatchEverySample(int pixelType)
{
    std::mt19937 random(1052);
    BoundedVolume<Voxel> data(pixelType, random);
    const vrMaximumAlongFunction along = maximumAlongFor(data.volume);
    if (along == nullptr) {
        GTEST_SKIP() << "no batch sampler on this processor";
    }
    // Bounds that prune nothing.
    const std::vector<int16_t> loose(data.maxima.size(), 32767);
    const vrBlockBounds looseBounds{loose.data(), data.blocks[0], data.blocks[0] * data.blocks[1]};
    int pruned = 0;
    int stopped = 0;
    for (int round = 0; round < 4000; ++round) {
        const InsideRay ray = insideRay(random, BoundedVolume<Voxel>::kSide);
        float expected = kSampleBatchEmptyMaximum;
        float p[3] = {ray.start[0], ray.start[1], ray.start[2]};
        for (int k = 0; k < ray.steps; ++k) {
            const float v = static_cast<float>(sampling::trilinear<Voxel, false>(p[0], p[1], p[2], data.volume));
            expected = v > expected ? v : expected;
            p[0] += ray.step[0];
            p[1] += ray.step[1];
            p[2] += ray.step[2];
        }
        // A window far above every sample never stops the walk.
        int samples = 0;
        const float maximum = along(ray.start, ray.step, ray.steps, data.volume, data.bounds(), 30000.0f, 0.1f, samples);
        ASSERT_EQ(0, std::memcmp(&expected, &maximum, sizeof(float)))
            << "round " << round << ": " << maximum << " against " << expected;
        ASSERT_GT(samples, 0);
        ASSERT_LE(samples, ray.steps);
        pruned += samples < ray.steps ? 1 : 0;

        int looseSamples = 0;
        const float looseMaximum =
            along(ray.start, ray.step, ray.steps, data.volume, looseBounds, 30000.0f, 0.1f, looseSamples);
        ASSERT_EQ(0, std::memcmp(&expected, &looseMaximum, sizeof(float))) << "round " << round;
        ASSERT_EQ(ray.steps, looseSamples);

        // A window whose top (lower + 255 / scale) lies below the maximum:
        // the walk may end early, at a maximum that reaches the top.
        const float lower = expected - 300.0f;
        const float scale = 1.0f;
        int topSamples = 0;
        const float topMaximum =
            along(ray.start, ray.step, ray.steps, data.volume, looseBounds, lower, scale, topSamples);
        ASSERT_GE((topMaximum - lower) * scale, 255.0f) << "round " << round;
        ASSERT_LE(topMaximum, expected);
        stopped += topSamples < ray.steps ? 1 : 0;
    }
    // The bounds skip batches, and the window top ends walks, on a fair share of the rays.
    EXPECT_GT(pruned, 200);
    EXPECT_GT(stopped, 200);
}

TEST(vrSampleBatchTest, RayMaximaOfSignedVoxelsAreTheMaximaOfEverySample)
{
    expectRayMaximaMatchEverySample<int16_t>(IS_PIXEL_INT16);
}

TEST(vrSampleBatchTest, RayMaximaOfUnsignedVoxelsAreTheMaximaOfEverySample)
{
    expectRayMaximaMatchEverySample<uint16_t>(IS_PIXEL_UINT16);
}

TEST(vrSampleBatchTest, OtherVoxelTypesHaveNoRayMaximum)
{
    std::vector<float> weights = makeTrilinearWeights();
    std::vector<float> voxels(8, 0.0f);
    const vrSampleVolume volume = tinyVolume(voxels.data(), weights, IS_PIXEL_FLOAT32);
    EXPECT_EQ(nullptr, maximumAlongFor(volume));
}

} // namespace
