// The caster against the reference caster on small copies of the benchmark
// phantoms: in exact mode byte for byte, in the default mode within one
// level per channel with fewer samples stepped.
#include "ReferenceCaster.h"
#include "RenderPhantom.h"

#include "vrRayCaster.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace isImageSDK;
using renderPhantom::View;

namespace {

enum class Phantom
{
    Clean,
    Noisy,
    Pet,
    Blocks,
};

struct Case
{
    const char* name;
    Phantom phantom;
    int32_t mode;
    vrInterpolation interpolation;
    View view;
    float width;
    float center;
    int viewport;
};

const renderPhantom::Volume<int16_t>& ct(bool noisy)
{
    static const auto clean = renderPhantom::makeCtPhantom(64, 64, 64, false);
    static const auto withNoise = renderPhantom::makeCtPhantom(64, 64, 64, true);
    return noisy ? withNoise : clean;
}

const renderPhantom::Volume<float>& pet()
{
    static const auto volume = renderPhantom::makePetPhantom(64);
    return volume;
}

// Small bright objects in a wide box of air, on no axis a multiple of the
// block size: a cube that is exactly one block, a brick across block
// boundaries and a line in the last, partial block of x. Most rays cross
// long stretches of empty blocks, many of them beside a lit one.
const renderPhantom::Volume<int16_t>& blocks()
{
    static const auto volume = [] {
        renderPhantom::Volume<int16_t> v;
        v.dims[0] = 45;
        v.dims[1] = 38;
        v.dims[2] = 29;
        v.voxels.assign(static_cast<size_t>(v.dims[0]) * v.dims[1] * v.dims[2], -1000);
        for (int z = 0; z < v.dims[2]; ++z) {
            for (int y = 0; y < v.dims[1]; ++y) {
                for (int x = 0; x < v.dims[0]; ++x) {
                    const bool cube = x >= 8 && x < 12 && y >= 8 && y < 12 && z >= 4 && z < 8;
                    const bool brick = x >= 21 && x < 26 && y >= 15 && y < 19 && z >= 13 && z < 20;
                    const bool line = x == 44 && y == 30;
                    v.at(x, y, z) = static_cast<int16_t>(cube ? 300 : (brick ? 900 : (line ? 500 : -1000)));
                }
            }
        }
        v.describe(IS_PIXEL_INT16);
        return v;
    }();
    return volume;
}

const vrVolumeInfo& volumeOf(Phantom phantom)
{
    switch (phantom) {
    case Phantom::Pet: return pet().info;
    case Phantom::Blocks: return blocks().info;
    default: return ct(phantom == Phantom::Noisy).info;
    }
}

struct Frame
{
    std::vector<unsigned char> rgb;
    vrFrameStats stats;
};

class ReferenceTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        const Case& c = GetParam();
        ASSERT_TRUE(caster.setVolume(&volumeOf(c.phantom)));
        const auto colours = renderPhantom::warmTable();
        caster.setColorTable(colours.data());
        caster.setWindow(c.width, c.center);
        caster.setRenderMode(c.mode);
        caster.setInterpolation(c.interpolation);
        camera = renderPhantom::makeViewerCamera(volumeOf(c.phantom), c.view, c.viewport);
        caster.setCamera(camera, true);
    }

    Frame render(vrStopRule rule)
    {
        caster.setStopRule(rule);
        caster.setResolutionFactor(1.0f);
        caster.renderFrame();
        const unsigned char* image = caster.getImage();
        return Frame{std::vector<unsigned char>(image, image + caster.getWidth() * caster.getHeight() * 3),
                     caster.getLastFrameStats()};
    }

    vrRayCaster caster;
    isCamera* camera = nullptr;
};

std::string firstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width,
                            int tolerance)
{
    int count = 0;
    std::string first;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) {
            if (count++ == 0) {
                const size_t pixel = i / 3;
                first = "pixel (" + std::to_string(pixel % width) + ", row " + std::to_string(pixel / width) +
                        ") channel " + std::to_string(i % 3) + ": " + std::to_string(a[i]) + " against " +
                        std::to_string(b[i]);
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " channels differ; first at " + first;
}

TEST_P(ReferenceTest, ExactModeEqualsTheReferenceByteForByte)
{
    const Frame exact = render(vrStopRule::Exact);
    const referenceCaster::Image reference = referenceCaster::castReference(caster);
    ASSERT_EQ(exact.rgb.size(), reference.rgb.size());
    EXPECT_EQ(firstDifference(exact.rgb, reference.rgb, reference.width, 0), "");
    EXPECT_EQ(exact.stats.rays, reference.rays);
    // Something of the volume is in the picture, not only background.
    EXPECT_GT(reference.samples, 0);
}

TEST_P(ReferenceTest, EarlyStopStaysWithinOneLevelAndStepsFewerSamples)
{
    const Frame early = render(vrStopRule::EarlyStop);
    const referenceCaster::Image reference = referenceCaster::castReference(caster);
    ASSERT_EQ(early.rgb.size(), reference.rgb.size());
    EXPECT_EQ(firstDifference(early.rgb, reference.rgb, reference.width, 1), "");
    // The MIP has no stop rule; the bright objects of the blocks phantom are
    // opaque at their first sample, which leaves it nothing to save.
    if (GetParam().mode == 3 || GetParam().phantom == Phantom::Blocks) {
        EXPECT_LE(early.stats.samples, reference.samples);
    } else {
        EXPECT_LT(early.stats.samples, reference.samples);
    }
}

const Case kCases[] = {
    {"CleanNearestFront", Phantom::Clean, 0, vrInterpolation::Nearest, View::Front, 400.0f, 40.0f, 64},
    {"NoisyNearestOblique", Phantom::Noisy, 0, vrInterpolation::Nearest, View::Oblique, 400.0f, 40.0f, 64},
    {"CleanTrilinearFront", Phantom::Clean, 0, vrInterpolation::Trilinear, View::Front, 400.0f, 40.0f, 64},
    {"NoisyTrilinearFront", Phantom::Noisy, 0, vrInterpolation::Trilinear, View::Front, 400.0f, 40.0f, 64},
    {"NoisyTrilinearOblique", Phantom::Noisy, 0, vrInterpolation::Trilinear, View::Oblique, 1500.0f, 400.0f, 64},
    {"NoisyTrilinearClose", Phantom::Noisy, 0, vrInterpolation::Trilinear, View::Close, 400.0f, 40.0f, 64},
    {"CleanPreintegratedFront", Phantom::Clean, 1, vrInterpolation::Trilinear, View::Front, 400.0f, 40.0f, 48},
    {"NoisyPreintegratedClose", Phantom::Noisy, 1, vrInterpolation::Trilinear, View::Close, 400.0f, 40.0f, 48},
    {"NoisyShadedOblique", Phantom::Noisy, 2, vrInterpolation::Trilinear, View::Oblique, 400.0f, 40.0f, 48},
    {"CleanShadedNearestFront", Phantom::Clean, 2, vrInterpolation::Nearest, View::Front, 1500.0f, 400.0f, 48},
    {"NoisyMipFront", Phantom::Noisy, 3, vrInterpolation::Trilinear, View::Front, 1500.0f, 400.0f, 64},
    {"CleanMipOblique", Phantom::Clean, 3, vrInterpolation::Trilinear, View::Oblique, 400.0f, 40.0f, 64},
    {"NoisyMipClose", Phantom::Noisy, 3, vrInterpolation::Trilinear, View::Close, 1500.0f, 400.0f, 64},
    {"PetMipFront", Phantom::Pet, 3, vrInterpolation::Trilinear, View::Front, 10.0f, 4.0f, 64},
    {"PetMipOblique", Phantom::Pet, 3, vrInterpolation::Trilinear, View::Oblique, 10.0f, 4.0f, 64},
    {"PetTrilinearClose", Phantom::Pet, 0, vrInterpolation::Trilinear, View::Close, 10.0f, 4.0f, 64},
    {"BlocksTrilinearFront", Phantom::Blocks, 0, vrInterpolation::Trilinear, View::Front, 400.0f, 40.0f, 64},
    {"BlocksTrilinearOblique", Phantom::Blocks, 0, vrInterpolation::Trilinear, View::Oblique, 400.0f, 40.0f, 64},
    {"BlocksTrilinearClose", Phantom::Blocks, 0, vrInterpolation::Trilinear, View::Close, 400.0f, 40.0f, 64},
    {"BlocksMipOblique", Phantom::Blocks, 3, vrInterpolation::Trilinear, View::Oblique, 1500.0f, 400.0f, 64},
    {"BlocksMipClose", Phantom::Blocks, 3, vrInterpolation::Trilinear, View::Close, 1500.0f, 400.0f, 64},
};

INSTANTIATE_TEST_SUITE_P(Phantoms, ReferenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
