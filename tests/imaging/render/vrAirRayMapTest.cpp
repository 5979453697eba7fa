// The rays the map dismisses, against the walk: every dismissed ray of an
// orthographic frame is one the windowed composite finds empty from end to
// end, with the colour the walk writes.
#include "vrAirRayMap.h"
#include "vrKernels.h"
#include "vrSampleVolume.h"
#include "vrSpaceLeaping.h"

#include "cuLight.h"
#include "isImageTypes.h"

#include "SampleVolumeOver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace isImageSDK;

namespace {

constexpr float kLower = -160.0f;
constexpr int32_t kSide = 48;

// 37 x 30 x 23 voxels of air (no axis a multiple of the block size) with
// bright voxels in a partial last block, on a block's first row, inside and
// in a cluster, and one dim voxel above the window but below the box
// threshold of the clipped case.
struct Scene
{
    Scene()
        : weights(makeTrilinearWeights()), table(65536)
    {
        voxels.assign(static_cast<size_t>(dims[0]) * dims[1] * dims[2], -1000);
        set(36, 5, 5, 300);
        set(10, 8, 12, 300);
        set(20, 21, 17, 300);
        set(13, 14, 3, 300);
        set(14, 14, 3, 300);
        set(30, 26, 20, 0);
        info.voxels = voxels.data();
        for (int axis = 0; axis < 3; ++axis) {
            info.dimensions[axis] = dims[axis];
        }
        info.pixelType = IS_PIXEL_INT16;
        leaping.setVolume(&info);
        leaping.build();
        sample = sampleVolumeOver(voxels.data(), dims, IS_PIXEL_INT16, weights);
        for (int v = -32768; v < 32768; ++v) {
            const float a = v >= -160 ? 0.3f : 0.0f;
            table[v + 32768] = vrTransferEntry{a, 200.0f, 150.0f, 100.0f};
        }
        tables.windowLower = kLower;
        tables.windowScale = 255.0f / 400.0f;
        tables.workTable = table.data();
        tables.backgroundColor[0] = 7;
        tables.backgroundColor[1] = 8;
        tables.backgroundColor[2] = 9;
    }
    void set(int x, int y, int z, int16_t v) { voxels[(static_cast<size_t>(z) * dims[1] + y) * dims[0] + x] = v; }

    int32_t dims[3] = {37, 30, 23};
    std::vector<int16_t> voxels;
    std::vector<float> weights;
    std::vector<vrTransferEntry> table;
    vrVolumeInfo info;
    vrSpaceLeaping leaping;
    vrSampleVolume sample;
    vrRenderTables tables;
};

// The frame of a unit direction as the dispatcher makes it for half-voxel
// steps in a volume of unit spacing.
vrRayFrame frameAlong(const float d[3])
{
    vrRayFrame frame{};
    for (int axis = 0; axis < 3; ++axis) {
        frame.step[axis] = 0.5f * d[axis];
    }
    frame.stepLength = std::sqrt(frame.step[0] * frame.step[0] + frame.step[1] * frame.step[1] +
                                 frame.step[2] * frame.step[2]);
    frame.inverseStepLength = 1.0f / frame.stepLength;
    for (int axis = 0; axis < 3; ++axis) {
        frame.direction[axis] = frame.step[axis] / frame.stepLength;
        frame.farVector[axis] = 100000.0f * frame.direction[axis];
        frame.entryNudge[axis] = frame.direction[axis] * 0.01f * 0.5f;
    }
    frame.stepCount = 100000;
    frame.exitMargin = 0.01f;
    return frame;
}

struct View
{
    float view[3];
    float right[3];
    float up[3];
    float corner[3]; // the origin of the top-left ray
    float pixel;
};

// A random orthonormal view through the volume, or (every third) one along
// an axis whose rays run on block faces, just beside them, or between.
View viewFor(int n, std::mt19937& random, const Scene& scene)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    View v{};
    if (n % 3 == 0) {
        const int axis = n % 9 / 3;
        const float sign = (n / 9) % 2 == 0 ? 1.0f : -1.0f;
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        v.view[axis] = sign;
        v.right[a] = 1.0f;
        v.up[b] = -1.0f; // rows go down, so along +b
        v.pixel = (n / 18) % 2 == 0 ? 1.0f : 0.5f;
        const float offsets[] = {0.0f, 1e-4f, -1e-4f, 0.5f, 0.25f};
        const float offset = offsets[random() % 5];
        v.corner[axis] = sign > 0.0f ? -20.0f : static_cast<float>(scene.dims[axis]) + 20.0f;
        v.corner[a] = -4.0f + offset;
        v.corner[b] = -4.0f + offset;
        return v;
    }
    float d[3];
    float norm = 0.0f;
    do {
        for (float& c : d) {
            c = 2.0f * unit(random) - 1.0f;
        }
        norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    } while (norm < 0.1f);
    for (int axis = 0; axis < 3; ++axis) {
        v.view[axis] = d[axis] / norm;
    }
    // right = normalize(view x h) for a helper h not along view; up = right x view.
    const float h[3] = {std::fabs(v.view[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(v.view[0]) < 0.9f ? 0.0f : 1.0f, 0.0f};
    float r[3] = {v.view[1] * h[2] - v.view[2] * h[1], v.view[2] * h[0] - v.view[0] * h[2],
                  v.view[0] * h[1] - v.view[1] * h[0]};
    const float rn = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (int axis = 0; axis < 3; ++axis) {
        v.right[axis] = r[axis] / rn;
    }
    v.up[0] = v.right[1] * v.view[2] - v.right[2] * v.view[1];
    v.up[1] = v.right[2] * v.view[0] - v.right[0] * v.view[2];
    v.up[2] = v.right[0] * v.view[1] - v.right[1] * v.view[0];
    v.pixel = 0.6f + 0.8f * unit(random);
    const float half = 0.5f * static_cast<float>(kSide - 1) * v.pixel;
    for (int axis = 0; axis < 3; ++axis) {
        const float centre = (unit(random) * 0.6f + 0.2f) * static_cast<float>(scene.dims[axis]);
        v.corner[axis] = centre - half * v.right[axis] + half * v.up[axis] - 60.0f * v.view[axis];
    }
    return v;
}

TEST(vrAirRayMapTest, DismissedRaysAreOnesTheWalkFindsEmpty)
{
    Scene scene;
    cuLight light;
    std::mt19937 random(11);
    int64_t dismissed = 0;
    int64_t walkedEmpty = 0;
    for (const short threshold : {short{-2000}, short{200}}) {
        // The whole volume as the box, then a box clipped to the bright
        // blocks, with the dim voxel's block outside it.
        scene.leaping.setThreshold(threshold);
        for (int n = 0; n < 120; ++n) {
            const View v = viewFor(n, random, scene);
            const vrRayFrame shared = frameAlong(v.view);
            float alongRow[3];
            float downRows[3];
            for (int axis = 0; axis < 3; ++axis) {
                alongRow[axis] = v.right[axis] * v.pixel;
                downRows[axis] = -v.up[axis] * v.pixel;
            }
            const std::vector<uint8_t> crossing = raysCrossingBlocks(
                scene.leaping, kLower, kSide, kSide, v.corner, alongRow, downRows, shared.direction);
            ASSERT_EQ(crossing.size(), static_cast<size_t>(kSide) * kSide);
            float rowOrigin[3] = {v.corner[0], v.corner[1], v.corner[2]};
            for (int32_t row = 0; row < kSide; ++row) {
                float origin[3] = {rowOrigin[0], rowOrigin[1], rowOrigin[2]};
                for (int32_t x = 0; x < kSide; ++x) {
                    if (x > 0) {
                        for (int axis = 0; axis < 3; ++axis) {
                            origin[axis] += alongRow[axis];
                        }
                    }
                    float walkedOrigin[3] = {origin[0], origin[1], origin[2]};
                    vrRayFrame walkedFrame = shared;
                    unsigned char walked[3];
                    const int samples = compositeTrilinear(walkedOrigin, walkedFrame, walked, scene.sample,
                                                           vrInterpolation::Trilinear, scene.tables, light,
                                                           scene.leaping);
                    walkedEmpty += samples == 0 ? 1 : 0;
                    if (crossing[static_cast<size_t>(row) * kSide + x] != 0) {
                        continue;
                    }
                    ++dismissed;
                    ASSERT_EQ(samples, 0) << "view " << n << " threshold " << threshold << " pixel (" << x << ", "
                                          << row << ")";
                    float dismissedOrigin[3] = {origin[0], origin[1], origin[2]};
                    vrRayFrame dismissedFrame = shared;
                    dismissedFrame.stepCount = kStepCountCrossesNoBlock;
                    unsigned char written[3];
                    EXPECT_EQ(compositeTrilinear(dismissedOrigin, dismissedFrame, written, scene.sample,
                                                 vrInterpolation::Trilinear, scene.tables, light, scene.leaping),
                              0);
                    ASSERT_EQ(written[0], walked[0]) << "view " << n << " pixel (" << x << ", " << row << ")";
                    ASSERT_EQ(written[1], walked[1]);
                    ASSERT_EQ(written[2], walked[2]);
                }
                for (int axis = 0; axis < 3; ++axis) {
                    rowOrigin[axis] += downRows[axis];
                }
            }
        }
    }
    // The map is conservative by a cell of 16 voxels: it still dismisses a
    // good share of the rays the walk finds empty.
    EXPECT_GT(dismissed, 0);
    EXPECT_GT(static_cast<double>(dismissed), 0.3 * static_cast<double>(walkedEmpty));
}

TEST(vrAirRayMapTest, NoMapWithoutAGridOrForDegenerateAxes)
{
    vrSpaceLeaping unbuilt;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float along[3] = {1.0f, 0.0f, 0.0f};
    const float down[3] = {0.0f, 1.0f, 0.0f};
    const float view[3] = {0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(raysCrossingBlocks(unbuilt, kLower, 8, 8, origin, along, down, view).empty());
    Scene scene;
    EXPECT_TRUE(raysCrossingBlocks(scene.leaping, kLower, 8, 8, origin, along, along, view).empty());
    EXPECT_EQ(raysCrossingBlocks(scene.leaping, kLower, 8, 8, origin, along, down, view).size(), 64u);
}

} // namespace
