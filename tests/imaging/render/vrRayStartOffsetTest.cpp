// Rays that start a fixed fraction of a step apart from pixel to pixel, on
// the striping they mend: the CT series' water cylinder in air, drawn with
// every ray starting at the box face and with the offsets, measured by the
// spread of its column means (bands along the cylinder move them).
#include "CylinderColumns.h"
#include "RenderFixture.h"

#include "vrRayCaster.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace isImageSDK;
using renderFixture::Caster;
using cylinderColumns::ColumnMeans;
using cylinderColumns::measure;
using renderFixture::TestVolume;

namespace {

constexpr int kSide = 128;
constexpr int kSlices = 40;
constexpr int kViewport = 384;
// Mode 1 classifies the sampled values, a pair at a time; mode 0 classifies
// voxels before it mixes them, and there a cylinder of water shows no bands
// whatever its rays' starts.
constexpr int32_t kPreintegrated = 1;

// The fault: seen across the voxel grid (here turned 45 degrees about the
// cylinder's axis), every ray started at the box face, so the depth of the
// first sample inside the surface cycled across the columns: bands. Seen
// along a volume axis, every ray samples whole voxel planes and there is no
// grain; the rays keep their start there (an offset would only mix air into
// every surface's first sample).
TEST(vrRayStartOffsetTest, TheCylinderLosesItsBandsAcrossTheGridAndKeepsItsGrey)
{
    const TestVolume<int16_t> cylinder = cylinderColumns::waterCylinder(kSide, kSlices);
    const struct
    {
        const char* name;
        renderPhantom::View view;
        bool banded;
    } views[] = {{"along an axis", renderPhantom::View::Front, false},
                 {"across the grid", renderPhantom::View::Oblique, true}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        Caster c;
        c.look(cylinder.info, kPreintegrated, 300.0f, -50.0f, v.view, kViewport);
        c.caster.setStopRule(vrStopRule::EarlyStop);
        c.caster.setRayStartOffset(false);
        c.render();
        const ColumnMeans atTheFace = measure(c.caster);
        const std::vector<unsigned char> landed(c.caster.getImage(),
                                                c.caster.getImage() + c.caster.getWidth() * c.caster.getHeight() * 3);
        c.caster.setRayStartOffset(true);
        c.render();
        const ColumnMeans offset = measure(c.caster);
        if (!v.banded) {
            EXPECT_TRUE(std::equal(landed.begin(), landed.end(), c.caster.getImage())) << "the same image";
            continue;
        }
        EXPECT_GT(atTheFace.spread, 2.0) << "the fixture shows the bands";
        EXPECT_LE(offset.spread * 5.0, atTheFace.spread)
            << "the bands at most a fifth as strong: " << offset.spread << " against " << atTheFace.spread;
        EXPECT_LT(std::fabs(offset.mean - atTheFace.mean), 2.0) << "the same grey";
    }
}

} // namespace
