// The stretch of a ray that lies in blocks below a value, against the
// sample-by-sample walk: never a sample of a block that reaches the value
// inside it, and most of the walk's own stretch found.
#include "vrEmptyStretch.h"
#include "vrSpaceLeaping.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace isImageSDK;

namespace {

constexpr float kLower = -160.0f;

// 37 x 30 x 23 voxels (no axis a multiple of the block size) of air, with
// bright voxels at chosen places; the grid built with the threshold far
// below, so that the box is the whole volume.
struct Volume
{
    Volume()
    {
        voxels.assign(static_cast<size_t>(dims[0]) * dims[1] * dims[2], -1000);
        info.voxels = voxels.data();
        for (int axis = 0; axis < 3; ++axis) {
            info.dimensions[axis] = dims[axis];
        }
        info.pixelType = IS_PIXEL_INT16;
    }
    void light(int x, int y, int z) { voxels[(static_cast<size_t>(z) * dims[1] + y) * dims[0] + x] = 300; }
    void build()
    {
        leaping.setVolume(&info);
        leaping.build();
    }

    int32_t dims[3] = {37, 30, 23};
    std::vector<int16_t> voxels;
    vrVolumeInfo info;
    vrSpaceLeaping leaping;
};

bool belowAt(const vrSpaceLeaping& leaping, const float p[3])
{
    return kLower > leaping.getGrid()[leaping.blockIndexOf(p[0], p[1], p[2])];
}

// The walk's own stretch: samples until the first one in a block that is
// not below.
int32_t walkedStretch(const vrSpaceLeaping& leaping, const float start[3], const float step[3], int32_t steps)
{
    float p[3] = {start[0], start[1], start[2]};
    int32_t k = 0;
    for (; k < steps && belowAt(leaping, p); ++k) {
        p[0] += step[0];
        p[1] += step[1];
        p[2] += step[2];
    }
    return k;
}

TEST(vrEmptyStretchTest, NoSampleBeforeTheStretchEndsReachesTheValue)
{
    Volume volume;
    // A lit voxel in the last, partial block of x (36), one on a block's
    // first row (y 8), one inside, and a small cluster.
    volume.light(36, 5, 5);
    volume.light(10, 8, 12);
    volume.light(20, 21, 17);
    volume.light(13, 14, 3);
    volume.light(14, 14, 3);
    volume.build();

    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int64_t found = 0;
    int64_t walked = 0;
    for (int n = 0; n < 20000; ++n) {
        float start[3];
        float step[3];
        for (int axis = 0; axis < 3; ++axis) {
            // Starts also outside the grid, where the blocks clamp.
            start[axis] = (unit(random) * 1.3f - 0.15f) * static_cast<float>(volume.dims[axis]);
            step[axis] = unit(random) - 0.5f;
        }
        // Some rays run along an axis, on or beside a block boundary.
        if (n % 5 == 0) {
            const int axis = n % 3;
            for (int other = 0; other < 3; ++other) {
                if (other != axis) {
                    step[other] = 0.0f;
                    start[other] = 4.0f * static_cast<float>(random() % 9) - (random() % 2 ? 0.0f : 1e-4f);
                }
            }
        }
        const int32_t steps = static_cast<int32_t>(random() % 120);
        const int32_t walk = walkedStretch(volume.leaping, start, step, steps);
        // Also counting only cubes of radius 2 blocks and more.
        const int32_t coarse = leadingStepsBelow(start, step, steps, volume.leaping, kLower, 2);
        const int32_t stretch = leadingStepsBelow(start, step, steps, volume.leaping, kLower);
        ASSERT_LE(stretch, walk) << "case " << n << ": (" << start[0] << ", " << start[1] << ", " << start[2]
                                 << ") step (" << step[0] << ", " << step[1] << ", " << step[2] << ")";
        ASSERT_LE(coarse, stretch) << "case " << n;
        ASSERT_GE(coarse, 0);
        found += stretch;
        walked += walk;
    }
    // Conservative near lit blocks only (a cube needs its neighbours empty
    // too): most of the walk is found.
    EXPECT_GT(static_cast<double>(found), 0.7 * static_cast<double>(walked));
}

TEST(vrEmptyStretchTest, RaysBesideAndOnTheFaceOfALitBlock)
{
    Volume volume;
    volume.light(10, 8, 12); // block (2, 2, 3): y 8..11
    volume.build();
    const float step[3] = {1.0f, 0.0f, 0.0f};
    struct Case
    {
        float y;
        int32_t stretch; // the samples before x reaches the block (x 8), or all 30
    };
    const Case cases[] = {
        {7.999f, 30}, // grazing the block's face from below: never inside it
        {8.0f, 8},    // on the face: the block's first row
        {11.999f, 8}, // the block's last row
        {12.0f, 30},  // just past it
    };
    for (const Case& c : cases) {
        const float start[3] = {0.0f, c.y, 13.0f};
        EXPECT_EQ(walkedStretch(volume.leaping, start, step, 30), c.stretch) << c.y;
        const int32_t stretch = leadingStepsBelow(start, step, 30, volume.leaping, kLower);
        EXPECT_LE(stretch, c.stretch) << c.y;
        // At most the block before the lit one is given away (a cube holds
        // its neighbours).
        EXPECT_GE(stretch, c.stretch == 30 ? 0 : c.stretch - 4) << c.y;
    }
    // A ray wholly in air is found empty to its end.
    const float air[3] = {0.5f, 20.5f, 2.5f};
    EXPECT_EQ(leadingStepsBelow(air, step, 36, volume.leaping, kLower), 36);
}

TEST(vrEmptyStretchTest, AnUnbuiltGridTellsNothing)
{
    Volume volume;
    volume.leaping.setVolume(&volume.info);
    const float start[3] = {0.5f, 20.5f, 2.5f};
    const float step[3] = {1.0f, 0.0f, 0.0f};
    EXPECT_EQ(leadingStepsBelow(start, step, 30, volume.leaping, kLower), 0);
}

} // namespace
