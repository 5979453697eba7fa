// Rays that start a fixed fraction of a step apart from pixel to pixel, on
// the striping they mend: the CT series' water cylinder in air, drawn with
// every ray starting at the box face and with the offsets, measured by the
// spread of its column means (bands along the cylinder move them).
#include "RenderFixture.h"

#include "vrRayCaster.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace isImageSDK;
using renderFixture::Caster;
using renderFixture::TestVolume;

namespace {

constexpr int kSide = 128;
constexpr int kSlices = 40;
constexpr int kViewport = 384;

// The CT series' body: water (0) inside a cylinder along z of radius 0.45 of
// the field of view, air (-1000) outside; 0.8 mm pixels, 2.5 mm slices.
TestVolume<int16_t> waterCylinder()
{
    TestVolume<int16_t> volume(kSide, kSide, kSlices, IS_PIXEL_INT16, [](int x, int y, int) {
        const double centre = (kSide - 1) * 0.5;
        const double radius = 0.45 * kSide;
        const double dx = x - centre;
        const double dy = y - centre;
        return dx * dx + dy * dy <= radius * radius ? 0.0 : -1000.0;
    });
    volume.info.spacingMm[0] = 0.8f;
    volume.info.spacingMm[1] = 0.8f;
    volume.info.spacingMm[2] = 2.5f;
    return volume;
}

struct ColumnMeans
{
    double spread = 0.0; // standard deviation of the column means
    double mean = 0.0;   // of all the pixels measured
};

// The red channel's column means over the middle 60% of the cylinder's
// columns, each over the rows of the volume's footprint but its first and
// last few (the cylinder's flat ends).
ColumnMeans measure(const vrRayCaster& caster)
{
    const int width = caster.getWidth();
    const vrScreenRect& rect = caster.getScreenRect();
    const int middleRow = (rect.minY + rect.maxY) / 2;
    const auto red = [&](int x, int row) { return caster.getImage()[(static_cast<size_t>(row) * width + x) * 3]; };
    int first = -1;
    int last = -1;
    for (int x = rect.minX; x <= rect.maxX; ++x) {
        if (red(x, middleRow) > 20) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    EXPECT_GT(last - first, 100) << "the cylinder spans the image";
    const int margin = (last - first) / 5;
    const int rowMargin = (rect.maxY - rect.minY) / 10;
    std::vector<double> means;
    double total = 0.0;
    for (int x = first + margin; x <= last - margin; ++x) {
        double sum = 0.0;
        int rows = 0;
        for (int row = rect.minY + rowMargin; row <= rect.maxY - rowMargin; ++row, ++rows) {
            sum += red(x, row);
        }
        means.push_back(sum / rows);
        total += sum / rows;
    }
    ColumnMeans result;
    result.mean = total / static_cast<double>(means.size());
    double squares = 0.0;
    for (double m : means) {
        squares += (m - result.mean) * (m - result.mean);
    }
    result.spread = std::sqrt(squares / static_cast<double>(means.size()));
    return result;
}

// The fault: seen across the voxel grid (here turned 45 degrees about the
// cylinder's axis), every ray started at the box face, so the depth of the
// first sample inside the surface cycled across the columns: bands. Seen
// along a volume axis, every ray samples whole voxel planes and there is no
// grain; the rays keep their start there (an offset would only mix air into
// every surface's first sample).
TEST(vrRayStartOffsetTest, TheCylinderLosesItsBandsAcrossTheGridAndKeepsItsGrey)
{
    const TestVolume<int16_t> cylinder = waterCylinder();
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
        c.look(cylinder.info, 0, 400.0f, 40.0f, v.view, kViewport);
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
