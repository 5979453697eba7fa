#include "vrSpaceLeaping.h"

#include "vrBlockMaxima.h"
#include "vrVoxel.h"

#include "isImageTypes.h"

#include <algorithm>

namespace isImageSDK {

void vrSpaceLeaping::setVolume(const vrVolumeInfo* info)
{
    _neighbourhood.clear();
    resetGrid(kEmptyBlock, info);
}

void vrSpaceLeaping::build()
{
    if (_built || _volume == nullptr || _grid.empty() || _volume->voxels == nullptr) {
        return;
    }
    if (!raiseAllSlices(_volume->dimensions[2])) {
        return; // the caster never gives this grid any other kind
    }
    markBuilt();
    finishGrid(0, _blocksZ);
}

bool vrSpaceLeaping::raiseSlices(int32_t zBegin, int32_t zEnd)
{
    if (_volume == nullptr || _grid.empty() || _volume->voxels == nullptr) {
        return false;
    }
    const auto read = [](auto v) { return voxelAsShort(v); };
    const int32_t* dims = _volume->dimensions;
    switch (_volume->pixelType) {
    case IS_PIXEL_INT16:
        raiseBlockMaxima(static_cast<const int16_t*>(_volume->voxels), dims, _grid.data(), _blocksX, _sliceStride,
                         read, zBegin, zEnd);
        return true;
    case IS_PIXEL_UINT16:
        raiseBlockMaxima(static_cast<const uint16_t*>(_volume->voxels), dims, _grid.data(), _blocksX, _sliceStride,
                         read, zBegin, zEnd);
        return true;
    case IS_PIXEL_UINT8:
        raiseBlockMaxima(static_cast<const uint8_t*>(_volume->voxels), dims, _grid.data(), _blocksX, _sliceStride,
                         read, zBegin, zEnd);
        return true;
    default:
        return false;
    }
}

void vrSpaceLeaping::finishGrid(int32_t bzBegin, int32_t bzEnd)
{
    buildLevels(bzBegin, bzEnd);
    buildNeighbourhoodMaxima(bzBegin, bzEnd);
    recomputeBox();
}

void vrSpaceLeaping::buildNeighbourhoodMaxima(int32_t bzBegin, int32_t bzEnd)
{
    if (_neighbourhood.size() != _grid.size()) {
        _neighbourhood.assign(_grid.size(), kEmptyBlock);
        bzBegin = 0;
        bzEnd = _blocksZ;
    }
    // A block reads its own slab and the next one.
    bzBegin = std::max(0, bzBegin - 1);
    if (bzBegin >= bzEnd) {
        return;
    }
    shareRuns(bzEnd - bzBegin, _sliceStride,
              [this, bzBegin](int32_t first, int32_t end) { neighbourhoodMaximaOf(bzBegin + first, bzBegin + end); });
}

void vrSpaceLeaping::neighbourhoodMaximaOf(int32_t bzBegin, int32_t bzEnd)
{
    for (int bz = bzBegin; bz < bzEnd; ++bz) {
        for (int by = 0; by < _blocksY; ++by) {
            for (int bx = 0; bx < _blocksX; ++bx) {
                int16_t m = kEmptyBlock;
                for (int z = bz; z <= std::min(bz + 1, _blocksZ - 1); ++z) {
                    for (int y = by; y <= std::min(by + 1, _blocksY - 1); ++y) {
                        for (int x = bx; x <= std::min(bx + 1, _blocksX - 1); ++x) {
                            m = std::max(m, _grid[z * _sliceStride + y * _blocksX + x]);
                        }
                    }
                }
                _neighbourhood[bz * _sliceStride + by * _blocksX + bx] = m;
            }
        }
    }
}

void vrSpaceLeaping::setThreshold(short threshold)
{
    if (threshold == _threshold) {
        return;
    }
    _threshold = threshold;
    recomputeBox();
}

void vrSpaceLeaping::recomputeBox()
{
    recomputeBoxOf(static_cast<int16_t>(_threshold));
}

bool vrSpaceLeaping::isEmpty(const float position[3]) const
{
    return isBelow(position, static_cast<int16_t>(_threshold));
}

} // namespace isImageSDK
