// The pass over a volume that both space-leaping grids make: every voxel of
// slices zBegin..zEnd-1 raises the maximum of its 4 x 4 x 4 block (the whole
// volume at once, or the slices of a volume still loading as they arrive).
// Grid order as in vrSpaceLeapingBase; Read turns a voxel into the grid's
// value type.
//
// Any thread: writes only the given grid.
#pragma once

#include <algorithm>
#include <cstdint>

namespace isImageSDK {

template <typename Voxel, typename Cell, typename Read>
void raiseBlockMaxima(const Voxel* voxels, const int32_t dims[3], Cell* grid, int32_t blocksX,
                      int32_t sliceStride, Read read, int32_t zBegin, int32_t zEnd)
{
    const int64_t row = dims[0];
    const int64_t slice = row * dims[1];
    for (int z = std::max(zBegin, 0); z < zEnd && z < dims[2]; ++z) {
        for (int y = 0; y < dims[1]; ++y) {
            const Voxel* line = voxels + z * slice + y * row;
            Cell* blocks = grid + (z >> 2) * sliceStride + (y >> 2) * blocksX;
            for (int x0 = 0; x0 < dims[0]; x0 += 4) {
                const int x1 = std::min(x0 + 4, dims[0]);
                Cell m = blocks[x0 >> 2];
                for (int x = x0; x < x1; ++x) {
                    const Cell v = read(line[x]);
                    m = v > m ? v : m;
                }
                blocks[x0 >> 2] = m;
            }
        }
    }
}

} // namespace isImageSDK
