// The CT series' body as the ray-caster tests see it, and the measure of
// bands along it: a water cylinder (0) along z in air (-1000), radius 0.45
// of the field of view, 0.8 mm pixels and 2.5 mm slices, as
// tools/make_ct_series.py writes it (all-or-nothing voxels) or with its edge
// voxels partly filled (the share of the voxel inside, as a scanner's
// partial volume gives). Bands along the cylinder move its column means.
//
// One per test, on the test's thread.
#pragma once

#include "RenderFixture.h"

#include "vrRayCaster.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace cylinderColumns {

// supersample 1: each voxel water when its centre is inside; n: the share of
// n x n points across the voxel that are inside.
inline renderFixture::TestVolume<int16_t> waterCylinder(int side, int slices, int supersample = 1)
{
    renderFixture::TestVolume<int16_t> volume(side, side, slices, isImageSDK::IS_PIXEL_INT16,
                                              [side, supersample](int x, int y, int) {
                                                  const double centre = (side - 1) * 0.5;
                                                  const double radius = 0.45 * side;
                                                  int inside = 0;
                                                  for (int i = 0; i < supersample; ++i) {
                                                      for (int j = 0; j < supersample; ++j) {
                                                          const double dx = x + (i + 0.5) / supersample - 0.5 - centre;
                                                          const double dy = y + (j + 0.5) / supersample - 0.5 - centre;
                                                          inside += dx * dx + dy * dy <= radius * radius ? 1 : 0;
                                                      }
                                                  }
                                                  return -1000.0 + 1000.0 * inside / (supersample * supersample);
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
// last tenth (the cylinder's flat ends). rgb is a frame of the caster's size.
inline ColumnMeans measure(const isImageSDK::vrRayCaster& caster, const unsigned char* rgb)
{
    const int width = caster.getWidth();
    const isImageSDK::vrScreenRect& rect = caster.getScreenRect();
    const int middleRow = (rect.minY + rect.maxY) / 2;
    const auto red = [&](int x, int row) { return rgb[(static_cast<size_t>(row) * width + x) * 3]; };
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

inline ColumnMeans measure(const isImageSDK::vrRayCaster& caster)
{
    return measure(caster, caster.getImage());
}

} // namespace cylinderColumns
