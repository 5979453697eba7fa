#include "vrSpaceLeapingFloat.h"

#include "vrBlockMaxima.h"

#include "isImageTypes.h"

#include <cmath>

namespace isImageSDK {

void vrSpaceLeapingFloat::setVolume(const vrVolumeInfo* info)
{
    _grid.clear();
    if (info == nullptr) {
        _volume = nullptr;
        _built = false;
        return;
    }
    layOut(info);
    _grid.assign(static_cast<size_t>(blockCount()), kEmptyBlock);
}

void vrSpaceLeapingFloat::build()
{
    if (_built || _volume == nullptr || _grid.empty() || _volume->voxels == nullptr ||
        _volume->pixelType != IS_PIXEL_FLOAT32) {
        return;
    }
    raiseBlockMaxima(static_cast<const float*>(_volume->voxels), _volume->dimensions, _grid.data(), _blocksX,
                     _sliceStride, [](float v) { return v; });
    _built = true;
    buildLevels(_grid.data());
    recomputeBox();
}

void vrSpaceLeapingFloat::setThreshold(float threshold)
{
    // Kept inside the int32 range before the truncation.
    const float bounded = std::fmax(-2.0e9f, std::fmin(2.0e9f, threshold == threshold ? threshold : 0.0f));
    const int32_t truncated = static_cast<int32_t>(bounded);
    if (truncated == _threshold) {
        return;
    }
    _threshold = truncated;
    recomputeBox();
}

void vrSpaceLeapingFloat::recomputeBox()
{
    const float threshold = static_cast<float>(_threshold);
    vrSpaceLeapingBase::recomputeBox([this, threshold](int32_t block) { return _grid[block] >= threshold; });
}

bool vrSpaceLeapingFloat::isEmpty(const float position[3]) const
{
    if (_grid.empty()) {
        return false;
    }
    return _grid[blockIndexAt(position[0], position[1], position[2])] < static_cast<float>(_threshold);
}

} // namespace isImageSDK
