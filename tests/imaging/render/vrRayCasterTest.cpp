#include "CylinderColumns.h"
#include "ReferenceCaster.h"
#include "RenderFixture.h"

#include "vrRayCaster.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace isImageSDK;
using renderFixture::Caster;
using renderFixture::Rgb;
using renderFixture::TestVolume;
using renderPhantom::View;

namespace {

TEST(vrRayCasterTest, JobsAreSplitIntoOneOrFourConsecutiveRanges)
{
    EXPECT_EQ(vrRayCaster::rangeCountFor(99), 1);
    EXPECT_EQ(vrRayCaster::rangeCountFor(100), 4);
    using Bounds = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(vrRayCaster::rangeBounds(99, 1), (Bounds{{0, 99}}));
    EXPECT_EQ(vrRayCaster::rangeBounds(100, 4), (Bounds{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
    EXPECT_EQ(vrRayCaster::rangeBounds(103, 4), (Bounds{{0, 25}, {25, 50}, {50, 75}, {75, 103}}));
}

TEST(vrRayCasterTest, TheResolutionFactorFollowsTheFrameTime)
{
    EXPECT_FLOAT_EQ(vrRayCaster::adaptResolution(0.5f, 120, 30.0f), 0.25f);
    EXPECT_FLOAT_EQ(vrRayCaster::adaptResolution(0.9f, 2, 30.0f), 1.0f);
    EXPECT_FLOAT_EQ(vrRayCaster::adaptResolution(0.9f, 0, 30.0f), 0.1f);
    EXPECT_FLOAT_EQ(vrRayCaster::adaptResolution(0.06f, 5000, 30.0f), 0.05f);
}

TEST(vrRayCasterTest, TheModeZeroTableMapsTheWindowOntoTheControlPoints)
{
    TestVolume<int16_t> volume(8, 8, 8, IS_PIXEL_INT16, [](int, int, int) { return 0; });
    Caster c;
    c.look(volume.info, 0, 200.0f, 40.0f);
    c.render();
    const vrRenderTables& tables = c.caster.getRenderTables();
    const struct
    {
        int value;
        int point;
    } cases[] = {{-60, 0}, {40, 128}, {140, 255}, {-32768, 0}, {32767, 255}};
    for (const auto& k : cases) {
        const vrTransferEntry& e = tables.workTable[k.value + 32768];
        EXPECT_FLOAT_EQ(e.alpha, k.point / 255.0f) << k.value;
        EXPECT_FLOAT_EQ(e.r, static_cast<float>(renderFixture::tableColour(k.point)[0])) << k.value;
    }
    EXPECT_EQ(tables.backgroundColor[0], 10);
}

// The fault: a trilinear sample between an air and a water voxel was
// classified by its mixed value, which a window narrower than the step from
// air to water puts on a dark, half-transparent control point that neither
// voxel holds; on the staircase of the CT series' all-or-nothing voxels the
// cylinder showed a thin dark line at each step (in the A view at the
// columns just beside one; turned, as bands). Each voxel is now classified
// before the mixing. The landed kernel is the reference caster classifying
// the mixed value.
TEST(vrRayCasterTest, TheCylinderShowsNoLinesAtItsVoxelStepsAndKeepsItsGrey)
{
    const TestVolume<int16_t> cylinder = cylinderColumns::waterCylinder(128, 60);
    for (const View view : {View::Front, View::Oblique}) {
        SCOPED_TRACE(view == View::Front ? "the A view" : "turned 45 degrees about the axis");
        Caster c;
        c.look(cylinder.info, 0, 400.0f, 40.0f, view, 440);
        c.caster.setStopRule(vrStopRule::EarlyStop);
        c.render();
        const referenceCaster::Image landed =
            referenceCaster::castReference(c.caster, referenceCaster::Classify::MixedValue);
        const cylinderColumns::ColumnMeans before = cylinderColumns::measure(c.caster, landed.rgb.data());
        const cylinderColumns::ColumnMeans after = cylinderColumns::measure(c.caster);
        EXPECT_GT(before.spread, 0.5) << "the landed kernel draws the lines";
        EXPECT_LE(after.spread * 5.0, before.spread)
            << "the lines at most a fifth as strong: " << after.spread << " against " << before.spread;
        EXPECT_LT(std::fabs(after.mean - before.mean), 2.0) << "the same grey";
    }
}

TEST(vrRayCasterTest, BrightVoxelsStayOpaqueUnderANarrowWindow)
{
    // Width 2 at 0: 1000 gives 127,628 before clamping, which 16 bits would
    // wrap to a negative index and so to a transparent voxel.
    TestVolume<int16_t> volume(8, 8, 8, IS_PIXEL_INT16, [](int, int, int) { return 1000; });
    Caster c;
    c.look(volume.info, 0, 2.0f, 0.0f);
    c.render();
    EXPECT_FLOAT_EQ(c.caster.getRenderTables().workTable[1000 + 32768].alpha, 1.0f);
    EXPECT_EQ(c.centre(), renderFixture::tableColour(255));
}

TEST(vrRayCasterTest, TheSixteenBitThresholdIsClampedBeforeNarrowing)
{
    TestVolume<int16_t> volume(8, 8, 8, IS_PIXEL_INT16, [](int, int, int) { return -20000; });
    Caster c;
    // Lower bound -40,050: as a short it would wrap to 25,486 and hide everything.
    c.look(volume.info, 0, 100.0f, -40000.0f);
    c.render();
    EXPECT_EQ(c.caster.getSpaceLeaping()->getThreshold(), -32768);
    EXPECT_LT(c.caster.getSpaceLeaping()->getBox()[0], c.caster.getSpaceLeaping()->getBox()[1]);
}

TEST(vrRayCasterTest, TheFloatGridFollowsTheWindow)
{
    // A PET volume whose values stay far below the grid's initial 200.
    const auto pet = renderPhantom::makePetPhantom(24);
    Caster c;
    c.look(pet.info, 3, 10.0f, 4.0f);
    c.render();
    EXPECT_EQ(c.caster.getSpaceLeaping()->getThreshold(), -1);
    EXPECT_NE(c.centre(), renderFixture::kBackground);
    // The bright core: 8 x 25.5 + 25.5 = 229.5.
    EXPECT_EQ(c.centre(), renderFixture::tableColour(229));
}

TEST(vrRayCasterTest, SettingTheSameVolumeAgainKeepsTheGrid)
{
    TestVolume<int16_t> volume(8, 8, 8, IS_PIXEL_INT16, [](int x, int, int) { return x * 100; });
    Caster c;
    c.look(volume.info, 0, 400.0f, 40.0f);
    c.render();
    const vrSpaceLeapingBase* grid = c.caster.getSpaceLeaping();
    ASSERT_TRUE(grid->isBuilt());
    EXPECT_TRUE(c.caster.setVolume(&volume.info));
    EXPECT_EQ(c.caster.getSpaceLeaping(), grid);
    EXPECT_TRUE(grid->isBuilt());
}

TEST(vrRayCasterTest, AnRgbVolumeIsRefusedAndNothingIsRendered)
{
    TestVolume<unsigned char> rgb(8, 8, 24, IS_PIXEL_RGB24, [](int, int, int) { return 200; });
    vrRayCaster caster;
    EXPECT_FALSE(caster.setVolume(&rgb.info));
    caster.setCamera(renderPhantom::makeViewerCamera(rgb.info, View::Front, 16), true);
    caster.renderFrame();
    EXPECT_EQ(caster.getWidth(), -1);
    EXPECT_EQ(caster.getVolume(), nullptr);
}

TEST(vrRayCasterTest, EightAndSixteenBitUnsignedVolumesAreReadInTheirOwnType)
{
    // An 8-bit volume read as 16-bit would read twice its size; AddressSanitizer
    // reports that, and the colour shows the value read.
    TestVolume<uint8_t> bytes(16, 16, 16, IS_PIXEL_UINT8, [](int, int, int) { return 201; });
    Caster b;
    b.look(bytes.info, 3, 510.0f, 255.0f);
    b.render();
    // 201 (or a trilinear 200) x 0.5 is entry 100.
    EXPECT_EQ(b.centre(), renderFixture::tableColour(100));
    // Above 32767 an unsigned voxel stays bright instead of turning negative.
    TestVolume<uint16_t> words(16, 16, 16, IS_PIXEL_UINT16, [](int, int, int) { return 60000; });
    Caster w;
    w.look(words.info, 0, 400.0f, 40.0f);
    w.caster.setInterpolation(vrInterpolation::Nearest);
    w.render();
    EXPECT_EQ(w.centre(), renderFixture::tableColour(255));
}

TEST(vrRayCasterTest, AnImageOnePixelWideOrHighStillRenders)
{
    TestVolume<int16_t> volume(8, 8, 8, IS_PIXEL_INT16, [](int, int, int) { return 100; });
    Caster c;
    c.look(volume.info, 0, 400.0f, 40.0f, View::Front, 40);
    c.caster.setResolutionFactor(1.0f / 40.0f);
    c.caster.renderFrame();
    ASSERT_EQ(c.caster.getWidth(), 1);
    ASSERT_EQ(c.caster.getHeight(), 1);
    const referenceCaster::Image reference = referenceCaster::castReference(c.caster);
    EXPECT_EQ(c.pixel(0, 0), (Rgb{reference.rgb[0], reference.rgb[1], reference.rgb[2]}));
}

TEST(vrRayCasterTest, AnEyeInsideTheVolumeCastsTheWholeImage)
{
    TestVolume<int16_t> volume(32, 32, 32, IS_PIXEL_INT16, [](int, int, int) { return 0; });
    Caster c;
    c.look(volume.info, 0, 400.0f, 40.0f);
    isCamera* inside = isCamera::create();
    inside->setPerspective(true);
    inside->setProjection(90.0f, 32.0f, 32.0f, 1.0f, 500.0f, cocos2d::Mat4::IDENTITY);
    inside->moveTo(cocos2d::Vec3(15.5f, 15.5f, 15.5f), cocos2d::Vec3(15.5f, 40.0f, 15.5f),
                   cocos2d::Vec3(0.0f, 0.0f, 1.0f));
    c.caster.setCamera(inside, false);
    c.render();
    const vrScreenRect& rect = c.caster.getScreenRect();
    EXPECT_EQ(rect.minX, 0);
    EXPECT_EQ(rect.minY, 0);
    EXPECT_EQ(rect.maxX, 31);
    EXPECT_EQ(rect.maxY, 31);
    for (const auto& [x, row] : {std::pair{0, 0}, std::pair{31, 0}, std::pair{0, 31}, std::pair{31, 31}}) {
        EXPECT_NE(c.pixel(x, row), renderFixture::kBackground) << x << ", " << row;
    }
}

// Where the brightest pixel of a marked corner lands: 0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right.
int quadrantOfBrightest(const Caster& c)
{
    int best = -1;
    int bestX = 0;
    int bestRow = 0;
    for (int row = 0; row < c.caster.getHeight(); ++row) {
        for (int x = 0; x < c.caster.getWidth(); ++x) {
            const int v = c.pixel(x, row)[0];
            if (v > best) {
                best = v;
                bestX = x;
                bestRow = row;
            }
        }
    }
    return (bestRow < c.caster.getHeight() / 2 ? 0 : 2) + (bestX < c.caster.getWidth() / 2 ? 0 : 1);
}

TEST(vrRayCasterTest, OrthographicAndPerspectiveAgreeOnOrientation)
{
    // Bone in the corner of low x and high z: seen from the front (along +y,
    // up +z) it is the top-left of the picture.
    TestVolume<int16_t> marked(32, 32, 32, IS_PIXEL_INT16,
                               [](int x, int, int z) { return x < 8 && z >= 24 ? 1000 : -1000; });
    marked.info.spacingMm[0] = marked.info.spacingMm[1] = 0.8f;
    Caster parallel;
    parallel.look(marked.info, 3, 1500.0f, 400.0f, View::Front, 64);
    parallel.render();
    EXPECT_EQ(quadrantOfBrightest(parallel), 0);
    Caster perspective;
    perspective.look(marked.info, 3, 1500.0f, 400.0f, View::Close, 64);
    perspective.render();
    EXPECT_EQ(quadrantOfBrightest(perspective), 0);
}

TEST(vrRayCasterTest, ACancelBeforeTheWorkersStartLeavesTheBufferAndTheFactor)
{
    TestVolume<int16_t> volume(16, 16, 16, IS_PIXEL_INT16, [](int, int, int) { return 100; });
    Caster c;
    c.look(volume.info, 0, 400.0f, 40.0f);
    c.render();
    const std::vector<unsigned char> before(c.caster.getImage(),
                                            c.caster.getImage() + c.caster.getWidth() * c.caster.getHeight() * 3);
    // A cancel during the job building (here: set before castRays) ends the
    // frame before any ray runs.
    c.caster.setCancelRequested(true);
    c.caster.setResolutionFactor(0.5f);
    c.caster.castRays();
    EXPECT_TRUE(c.caster.getLastFrameStats().cancelled);
    EXPECT_EQ(c.caster.getLastFrameStats().rays, 0);
    EXPECT_FLOAT_EQ(c.caster.getResolutionFactor(), 0.5f);
    EXPECT_EQ(std::vector<unsigned char>(c.caster.getImage(),
                                         c.caster.getImage() + c.caster.getWidth() * c.caster.getHeight() * 3),
              before);
}

TEST(vrRayCasterTest, TheLightAndTheEyeSitAtTheCameraInVoxelUnits)
{
    TestVolume<int16_t> volume(16, 16, 16, IS_PIXEL_INT16, [](int, int, int) { return 100; });
    volume.info.spacingMm[2] = 2.0f;
    Caster c;
    c.look(volume.info, 2, 400.0f, 40.0f);
    c.render();
    const cocos2d::Vec3 eye = c.caster.getCamera()->getPosition3D();
    const cocos2d::Vec3 expected(eye.x, eye.y, eye.z / 2.0f);
    EXPECT_EQ(c.caster.getLight().getPosition(), expected);
    EXPECT_EQ(c.caster.getLight().getEyePosition(), expected);
}

} // namespace
