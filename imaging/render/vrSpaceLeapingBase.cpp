/*
 * Lays out a volume's block grid, fills it in one shared pass or slice by slice during loading,
 * and turns positions into grid indices. layOut runs first, as the rest relies on its counts.
 * raiseSlices then lifts block maxima and finishGrid derives the tables and box from them. Slice
 * ranges marked by loading threads wait under _markedMutex until applyLoadedSlices takes them.
 */
#include "vrSpaceLeapingBase.h"

#include <algorithm>
#include <cmath>

namespace isImageSDK {

void vrSpaceLeapingBase::copyBox(float out[6]) const
{
    std::copy(_box, _box + 6, out);
}

void vrSpaceLeapingBase::layOut(const vrVolumeInfo* info)
{
    _volume = info;
    // Rounds up, so a partly filled last block counts: 512 voxels give 128 blocks, 513 give 129.
    _blocksX = (info->dimensions[0] - 1) / _blockSize + 1;
    _blocksY = (info->dimensions[1] - 1) / _blockSize + 1;
    _blocksZ = (info->dimensions[2] - 1) / _blockSize + 1;
    _sliceStride = _blocksX * _blocksY;
    const int32_t blocks[3] = {_blocksX, _blocksY, _blocksZ};
    for (int level = 0; level < kCoarseLevels; ++level) {
        for (int axis = 0; axis < 3; ++axis) {
            // Division by 4^level, rounded up: 9 blocks make 3 cells at level 1 and 1 cell at
            // level 2.
            _levelCells[level][axis] = ((blocks[axis] - 1) >> (2 * level)) + 1;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        _box[2 * axis] = 0.0f;
        _box[2 * axis + 1] = static_cast<float>(info->dimensions[axis] - 1);
    }
    _built = false;
    std::lock_guard<std::mutex> guard(_markedMutex);
    _marked.clear();
}

void vrSpaceLeapingBase::markBuilt()
{
    _built = true;
    _buildCount.fetch_add(1);
}

bool vrSpaceLeapingBase::raiseAllSlices(int32_t zEnd)
{
    const int32_t slabs = (zEnd + kBlockSize - 1) / kBlockSize;
    if (slabs <= 0 || _volume == nullptr) {
        return raiseSlices(0, zEnd);
    }
    // A run of whole block slabs per thread: no block is raised by two.
    const int64_t slabVoxels = static_cast<int64_t>(_volume->dimensions[0]) * _volume->dimensions[1] * kBlockSize;
    // Runs only ever write false, so one refused run makes the whole result false, whatever order
    // they finish in.
    std::atomic<bool> raised{true};
    shareRuns(slabs, slabVoxels, [this, zEnd, &raised](int32_t first, int32_t end) {
        if (!raiseSlices(first * kBlockSize, std::min(end * kBlockSize, zEnd))) {
            raised.store(false);
        }
    });
    return raised.load();
}

void vrSpaceLeapingBase::startEmpty()
{
    if (_volume == nullptr) {
        return;
    }
    // Must precede finishGrid, because recomputeBox returns early on an unbuilt grid. While no
    // block reaches the threshold the box comes out inverted, minimum 39996 above maximum -39993.
    markBuilt();
    finishGrid(0, _blocksZ);
}

void vrSpaceLeapingBase::markSlicesLoaded(int32_t first, int32_t last)
{
    if (last < first) {
        return;
    }
    std::lock_guard<std::mutex> guard(_markedMutex);
    // Neighbouring ranges merge: slices mostly arrive in order.
    if (!_marked.empty() && _marked.back().second + 1 == first) {
        _marked.back().second = last;
        return;
    }
    _marked.emplace_back(first, last);
}

bool vrSpaceLeapingBase::applyLoadedSlices()
{
    std::vector<std::pair<int32_t, int32_t>> ranges;
    {
        std::lock_guard<std::mutex> guard(_markedMutex);
        // Swapping keeps the lock short: loading threads can mark more slices during the raise,
        // and those wait for the next call.
        ranges.swap(_marked);
    }
    if (ranges.empty() || !_built || _volume == nullptr) {
        return false;
    }
    // Starts inverted, so the slab range stays empty if every raise is refused. Slices 5..9 touch
    // slabs 1 and 2, giving begin 1 and end 3.
    int32_t changedBegin = _blocksZ;
    int32_t changedEnd = 0;
    for (const auto& [first, last] : ranges) {
        if (raiseSlices(first, last + 1)) {
            _raisedSlices.fetch_add(last - first + 1);
            changedBegin = std::min(changedBegin, first / kBlockSize);
            changedEnd = std::max(changedEnd, last / kBlockSize + 1);
        }
    }
    // Only what derives from the slabs the new slices raised: a frame of a
    // loading volume costs its new slices, not the whole grid again.
    finishGrid(std::max(0, changedBegin), std::min(_blocksZ, changedEnd));
    _refreshCount.fetch_add(1);
    return true;
}

namespace {

// Truncation of a block coordinate, kept inside 0..last before it becomes an
// int (a position far outside the volume must not overflow the conversion).
int truncatedBlock(double coordinate, int last)
{
    // Negated so that NaN also lands in block 0, as negative coordinates do.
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
    // Adding 0.5 picks the nearest voxel's block: x = 3.5 gives 4.0 x 0.25 = 1, whereas
    // blockIndexOf gets 0.875 and block 0.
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
