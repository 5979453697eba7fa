#include "vrAirRayMap.h"

#include "vrSpaceLeapingCells.h"

#include <algorithm>
#include <cmath>

namespace isImageSDK {

namespace {

// The cells of this level are projected: 4 blocks a side, 16 voxels.
constexpr int kProjectedLevel = 1;
// Voxels added around each cell: the half-voxel shift of the sample
// positions, the entry nudge, the rounding of the walk and of the origins,
// and the clamping of positions just past the grid into its last block.
constexpr double kCellMargin = 2.0;
// Pixels added around each projected cell.
constexpr int kPixelMargin = 1;

} // namespace

std::vector<uint8_t> raysCrossingBlocks(const vrSpaceLeapingBase& leaping, float windowLower, int32_t width,
                                        int32_t height, const float rowOrigin[3], const float alongRow[3],
                                        const float downRows[3], const float direction[3])
{
    if (!leaping.isBuilt() || width <= 0 || height <= 0) {
        return {};
    }
    // P = rowOrigin + u alongRow + v downRows + t direction: (u, v) are the
    // pixel coordinates of the ray through P. The inverse of the 3x3 matrix
    // of columns (alongRow, downRows, direction), by cofactors.
    const double a[3] = {alongRow[0], alongRow[1], alongRow[2]};
    const double b[3] = {downRows[0], downRows[1], downRows[2]};
    const double c[3] = {direction[0], direction[1], direction[2]};
    // Rows of the inverse: (b x c) / det for u, (c x a) / det for v.
    const double bc[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
    const double ca[3] = {c[1] * a[2] - c[2] * a[1], c[2] * a[0] - c[0] * a[2], c[0] * a[1] - c[1] * a[0]};
    const double det = a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2];
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) {
        return {};
    }
    std::vector<uint8_t> covered(static_cast<size_t>(width) * height, 0);
    const double blockSize = 1.0 / static_cast<double>(leaping.getInverseBlockSize());
    const int32_t* cells = leaping.getLevelCells(kProjectedLevel);
    // The level's maxima in the grid's own type; a 16-bit one converts exactly.
    const auto maximumOf = [&leaping](int64_t cell) {
        return visitCells(leaping, [cell](const auto& grid) {
            return static_cast<float>(grid.getLevelMaxima(kProjectedLevel)[cell]);
        });
    };
    const double cellSize = blockSize * static_cast<double>(1 << (2 * kProjectedLevel));
    for (int32_t cz = 0; cz < cells[2]; ++cz) {
        for (int32_t cy = 0; cy < cells[1]; ++cy) {
            for (int32_t cx = 0; cx < cells[0]; ++cx) {
                if (windowLower > maximumOf((static_cast<int64_t>(cz) * cells[1] + cy) * cells[0] + cx)) {
                    continue;
                }
                const double lo[3] = {cx * cellSize - kCellMargin, cy * cellSize - kCellMargin,
                                      cz * cellSize - kCellMargin};
                const double hi[3] = {(cx + 1) * cellSize + kCellMargin, (cy + 1) * cellSize + kCellMargin,
                                      (cz + 1) * cellSize + kCellMargin};
                double uMin = HUGE_VAL;
                double uMax = -HUGE_VAL;
                double vMin = HUGE_VAL;
                double vMax = -HUGE_VAL;
                for (int corner = 0; corner < 8; ++corner) {
                    const double d[3] = {((corner & 1) ? hi[0] : lo[0]) - rowOrigin[0],
                                         ((corner & 2) ? hi[1] : lo[1]) - rowOrigin[1],
                                         ((corner & 4) ? hi[2] : lo[2]) - rowOrigin[2]};
                    const double u = (bc[0] * d[0] + bc[1] * d[1] + bc[2] * d[2]) / det;
                    const double v = (ca[0] * d[0] + ca[1] * d[1] + ca[2] * d[2]) / det;
                    uMin = std::min(uMin, u);
                    uMax = std::max(uMax, u);
                    vMin = std::min(vMin, v);
                    vMax = std::max(vMax, v);
                }
                const double x0 = std::max(std::floor(uMin) - kPixelMargin, 0.0);
                const double x1 = std::min(std::ceil(uMax) + kPixelMargin, static_cast<double>(width - 1));
                const double y0 = std::max(std::floor(vMin) - kPixelMargin, 0.0);
                const double y1 = std::min(std::ceil(vMax) + kPixelMargin, static_cast<double>(height - 1));
                if (!(x0 <= x1 && y0 <= y1)) {
                    continue;
                }
                for (int32_t y = static_cast<int32_t>(y0); y <= static_cast<int32_t>(y1); ++y) {
                    uint8_t* row = covered.data() + static_cast<size_t>(y) * width;
                    std::fill(row + static_cast<int32_t>(x0), row + static_cast<int32_t>(x1) + 1, uint8_t{1});
                }
            }
        }
    }
    return covered;
}

} // namespace isImageSDK
