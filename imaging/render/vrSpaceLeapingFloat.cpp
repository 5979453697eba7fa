/*
 * Keeps the block maxima of a 32-bit float volume and tests positions against a whole-number
 * threshold. setVolume lays out an empty grid, which build or arriving slices then raise. A new
 * threshold recomputes only the box, since the other tables hold plain maxima.
 */
#include "vrSpaceLeapingFloat.h"

#include "vrBlockMaxima.h"

#include "isImageTypes.h"

#include <cmath>

namespace isImageSDK {

void vrSpaceLeapingFloat::setVolume(const vrVolumeInfo* info)
{
    resetGrid(kEmptyBlock, info);
}

void vrSpaceLeapingFloat::build()
{
    // A refused raise leaves _built false, so a later call tries again; without a volume,
    // raiseSlices refuses.
    if (_built || !raiseAllSlices(_volume != nullptr ? _volume->dimensions[2] : 0)) {
        return;
    }
    markBuilt();
    finishGrid(0, _blocksZ);
}

bool vrSpaceLeapingFloat::raiseSlices(int32_t zBegin, int32_t zEnd)
{
    if (_volume == nullptr || _grid.empty() || _volume->voxels == nullptr || _volume->pixelType != IS_PIXEL_FLOAT32) {
        return false;
    }
    raiseBlockMaxima(static_cast<const float*>(_volume->voxels), _volume->dimensions, _grid.data(), _blocksX,
                     _sliceStride, [](float v) { return v; }, zBegin, zEnd);
    return true;
}

void vrSpaceLeapingFloat::finishGrid(int32_t bzBegin, int32_t bzEnd)
{
    buildLevels(bzBegin, bzEnd);
    recomputeBox();
}

void vrSpaceLeapingFloat::setThreshold(float threshold)
{
    // Kept inside the int32 range before the truncation.
    const float bounded = std::fmax(-2.0e9f, std::fmin(2.0e9f, threshold == threshold ? threshold : 0.0f));
    const int32_t truncated = static_cast<int32_t>(bounded);
    // Truncation makes 200.2 and 200.9 the same threshold, which saves a scan of every block.
    if (truncated == _threshold) {
        return;
    }
    _threshold = truncated;
    recomputeBox();
}

void vrSpaceLeapingFloat::recomputeBox()
{
    recomputeBoxOf(static_cast<float>(_threshold));
}

bool vrSpaceLeapingFloat::isEmpty(const float position[3]) const
{
    // Before a grid exists isBelow returns false, so no position counts as empty.
    return isBelow(position, static_cast<float>(_threshold));
}

} // namespace isImageSDK
