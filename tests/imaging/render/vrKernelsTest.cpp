// The kernels on volumes whose result is known in closed form, in exact mode,
// and the window mapping they share.
#include "RenderFixture.h"

#include "vrKernels.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace isImageSDK;
using renderFixture::Caster;
using renderFixture::Rgb;
using renderFixture::TestVolume;

namespace {

void expectWithinOne(const Rgb& actual, const Rgb& expected)
{
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(actual[c], expected[c], 1) << "channel " << c;
    }
}

TEST(vrKernelsTest, ASlabOfNSamplesCompositesToItsColourTimesOneLessTheTransmission)
{
    // Every voxel 100 through a window of lower bound 0 and scale 1: alpha
    // 100/255 and colour entry 100 at every sample.
    TestVolume<int16_t> slab(16, 24, 16, IS_PIXEL_INT16, [](int, int, int) { return 100; });
    Caster c;
    c.look(slab.info, 0, 255.0f, 127.5f);
    c.caster.setInterpolation(vrInterpolation::Nearest);
    c.render();
    // The box is 22 voxels deep (it keeps the +1 neighbour inside) and a step
    // is one voxel: truncate((22 - 0.01) / 1) samples.
    const int n = 21;
    const double a = 100.0 / 255.0;
    const double kept = 1.0 - std::pow(1.0 - a, n);
    const Rgb colour = renderFixture::tableColour(100);
    expectWithinOne(c.centre(), Rgb{static_cast<unsigned char>(kept * colour[0]),
                                    static_cast<unsigned char>(kept * colour[1]),
                                    static_cast<unsigned char>(kept * colour[2])});
}

TEST(vrKernelsTest, ASampleOfAlphaOneEndsTheRayWithItsOwnColour)
{
    TestVolume<int16_t> opaque(16, 24, 16, IS_PIXEL_INT16, [](int, int y, int) { return y < 12 ? 900 : 100; });
    Caster c;
    c.look(opaque.info, 0, 255.0f, 127.5f);
    c.caster.setInterpolation(vrInterpolation::Nearest);
    c.render();
    EXPECT_EQ(c.centre(), renderFixture::tableColour(255));
    // One sample per ray at most (the edge rays miss the box).
    const auto& stats = c.caster.getLastFrameStats();
    EXPECT_LE(stats.samples, stats.rays);
    EXPECT_GT(stats.samples, stats.rays / 2);
}

TEST(vrKernelsTest, MaximumIntensityFindsTheBrightestPlane)
{
    // A plane of 610 across the rays in air of 0; lower bound 0, scale 0.255:
    // 610 and a trilinear 609 both map to entry 155.
    TestVolume<int16_t> plane(16, 24, 16, IS_PIXEL_INT16,
                              [](int, int y, int) { return y >= 10 && y <= 12 ? 610 : 0; });
    Caster c;
    c.look(plane.info, 3, 1000.0f, 500.0f);
    c.render();
    EXPECT_EQ(c.centre(), renderFixture::tableColour(155));

    TestVolume<float> petPlane(16, 24, 16, IS_PIXEL_FLOAT32,
                               [](int, int y, int) { return y >= 10 && y <= 12 ? 6.1 : 0.0; });
    Caster pet;
    pet.look(petPlane.info, 3, 10.0f, 5.0f);
    pet.render();
    // (6.1 - 0) x 25.5 = 155.55.
    EXPECT_EQ(pet.centre(), renderFixture::tableColour(155));
}

TEST(vrKernelsTest, RaysMissingTheBoxGetTheBackground)
{
    // Only a cube in the middle reaches the window: the corner rays miss the
    // space-leaping box in modes 0 and 3.
    TestVolume<int16_t> cube(24, 24, 24, IS_PIXEL_INT16, [](int x, int y, int z) {
        return x >= 8 && x < 16 && y >= 8 && y < 16 && z >= 8 && z < 16 ? 300 : -1000;
    });
    for (const int32_t mode : {0, 3}) {
        Caster c;
        c.look(cube.info, mode, 400.0f, 40.0f);
        c.render();
        EXPECT_EQ(c.pixel(0, 0), renderFixture::kBackground) << "mode " << mode;
        EXPECT_NE(c.centre(), renderFixture::kBackground) << "mode " << mode;
    }
}

TEST(vrKernelsTest, ASegmentShorterThanTheExitMarginIsBlackNearestAndBackgroundTrilinear)
{
    // Two voxels deep along the rays: the box keeps a trilinear sample's +1
    // neighbour inside, so its depth is 0.
    TestVolume<int16_t> thin(16, 2, 16, IS_PIXEL_INT16, [](int, int, int) { return 300; });
    Caster nearest;
    nearest.look(thin.info, 0, 400.0f, 40.0f);
    nearest.caster.setInterpolation(vrInterpolation::Nearest);
    nearest.render();
    EXPECT_EQ(nearest.centre(), (Rgb{0, 0, 0}));
    Caster trilinear;
    trilinear.look(thin.info, 0, 400.0f, 40.0f);
    trilinear.render();
    EXPECT_EQ(trilinear.centre(), renderFixture::kBackground);
}

TEST(vrKernelsTest, WindowIndicesAreClampedBeforeTheyBecomeIntegers)
{
    struct Case
    {
        float value, lower, scale;
        int index;
        int rounded;
    };
    const Case cases[] = {
        {-60.0f, -60.0f, 1.275f, 0, 0},
        {40.0f, -60.0f, 1.275f, 127, 128},
        {140.0f, -60.0f, 1.275f, 255, 255},
        // Bright bone under a 2-wide window: 127,628 would wrap in 16 bits.
        {1000.0f, -1.0f, 127.5f, 255, 255},
        {-32768.0f, -1.0f, 127.5f, 0, 0},
        {1e30f, 0.0f, 255.0f, 255, 255},
        {5.0f, 0.0f, INFINITY, 255, 255},
        {NAN, 0.0f, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowIndex(c.value, c.lower, c.scale), c.index) << c.value;
        EXPECT_EQ(windowIndexRounded(c.value, c.lower, c.scale), c.rounded) << c.value;
    }
}

TEST(vrKernelsTest, TheRenderModeChoosesTheKernel)
{
    EXPECT_EQ(kernelFor(0, IS_PIXEL_INT16, vrInterpolation::Trilinear), &compositeTrilinear);
    EXPECT_EQ(kernelFor(0, IS_PIXEL_INT16, vrInterpolation::Nearest), &compositeNearest);
    EXPECT_EQ(kernelFor(1, IS_PIXEL_INT16, vrInterpolation::Nearest), &compositePreintegrated);
    EXPECT_EQ(kernelFor(2, IS_PIXEL_FLOAT32, vrInterpolation::Trilinear), &compositeShaded);
    EXPECT_EQ(kernelFor(3, IS_PIXEL_FLOAT32, vrInterpolation::Trilinear), &maxIntensityFloat);
    EXPECT_EQ(kernelFor(3, IS_PIXEL_UINT8, vrInterpolation::Trilinear), &maxIntensity);
}

} // namespace
