// The rays of an orthographic frame that may cross a block not below the
// window. The others lie in blocks below the window from end to end, so the
// windowed composite would skip all their samples; they are dismissed
// without the walk.
//
// Any thread: a pure function over the built grid.
#pragma once

#include "vrSpaceLeapingBase.h"

#include <cstdint>
#include <vector>

namespace isImageSDK {

// One byte per pixel, row by row: nonzero when the ray of (x, row) may cross
// a block whose maximum is not below windowLower. The ray of (x, row) starts
// at rowOrigin + row x downRows + x x alongRow and runs along direction (all
// in voxel units). Empty when the grid is not built or the axes are
// degenerate: then every ray is walked.
std::vector<uint8_t> raysCrossingBlocks(const vrSpaceLeapingBase& leaping, float windowLower, int32_t width,
                                        int32_t height, const float rowOrigin[3], const float alongRow[3],
                                        const float downRows[3], const float direction[3]);

} // namespace isImageSDK
