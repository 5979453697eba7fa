// The caster against the reference caster on small copies of the benchmark
// phantoms: in exact mode byte for byte, in the default mode within one
// level per channel with fewer samples stepped.
#include "ReferenceCaster.h"
#include "RenderPhantom.h"

#include "vrRayCaster.h"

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

const vrVolumeInfo& volumeOf(Phantom phantom)
{
    return phantom == Phantom::Pet ? pet().info : ct(phantom == Phantom::Noisy).info;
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
    if (GetParam().mode == 3) {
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
};

INSTANTIATE_TEST_SUITE_P(Phantoms, ReferenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
