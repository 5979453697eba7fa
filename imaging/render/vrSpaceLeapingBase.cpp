#include "vrSpaceLeapingBase.h"

#include <algorithm>

namespace isImageSDK {

void vrSpaceLeapingBase::copyBox(float out[6]) const
{
    std::copy(_box, _box + 6, out);
}

void vrSpaceLeapingBase::layOut(const vrVolumeInfo* info)
{
    _volume = info;
    _blocksX = (info->dimensions[0] - 1) / _blockSize + 1;
    _blocksY = (info->dimensions[1] - 1) / _blockSize + 1;
    _blocksZ = (info->dimensions[2] - 1) / _blockSize + 1;
    _sliceStride = _blocksX * _blocksY;
    for (int axis = 0; axis < 3; ++axis) {
        _box[2 * axis] = 0.0f;
        _box[2 * axis + 1] = static_cast<float>(info->dimensions[axis] - 1);
    }
    _built = false;
}

namespace {

// Truncation of a block coordinate, kept inside 0..last before it becomes an
// int (a position far outside the volume must not overflow the conversion).
int truncatedBlock(double coordinate, int last)
{
    if (!(coordinate >= 1.0)) {
        return 0;
    }
    if (coordinate >= static_cast<double>(last)) {
        return last;
    }
    return static_cast<int>(coordinate);
}

} // namespace

int32_t vrSpaceLeapingBase::blockIndexAt(double x, double y, double z) const
{
    const double scale = _inverseBlockSize;
    const int bx = truncatedBlock((x + 0.5) * scale, _blocksX - 1);
    const int by = truncatedBlock((y + 0.5) * scale, _blocksY - 1);
    const int bz = truncatedBlock((z + 0.5) * scale, _blocksZ - 1);
    return bz * _sliceStride + by * _blocksX + bx;
}


int32_t vrSpaceLeapingBase::blockIndexOf(float x, float y, float z) const
{
    const float scale = _inverseBlockSize;
    const int bx = truncatedBlock(x * scale, _blocksX - 1);
    const int by = truncatedBlock(y * scale, _blocksY - 1);
    const int bz = truncatedBlock(z * scale, _blocksZ - 1);
    return bz * _sliceStride + by * _blocksX + bx;
}

} // namespace isImageSDK
