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
    _blocksX = (info->dimensions[0] - 1) / _blockSize + 1;
    _blocksY = (info->dimensions[1] - 1) / _blockSize + 1;
    _blocksZ = (info->dimensions[2] - 1) / _blockSize + 1;
    _sliceStride = _blocksX * _blocksY;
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
        ranges.swap(_marked);
    }
    if (ranges.empty() || !_built || _volume == nullptr) {
        return false;
    }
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
    if (!(coordinate >= 1.0)) {
        return 0;
    }
    if (coordinate >= static_cast<double>(last)) {
        return last;
    }
    return static_cast<int>(coordinate);
}

// A view of per-block values over some block slabs: the value of block b
// at data[(b - first) x stride].
struct BlockValues
{
    float* data;
    int64_t first;
    int64_t stride;
    float& operator[](int64_t b) const { return data[(b - first) * stride]; }
};

// out[b] = max(in[b - r], in[b], in[b + r]) along one axis (neighbours r
// blocks apart), the neighbours outside the grid left out; over the block
// slabs zBegin..zEnd-1 of out (in must hold the slabs those read).
void widen(const BlockValues& in, const BlockValues& out, const int32_t blocks[3], int axis, int32_t r,
           int32_t zBegin, int32_t zEnd)
{
    const int64_t strides[3] = {1, blocks[0], static_cast<int64_t>(blocks[0]) * blocks[1]};
    const int64_t stride = strides[axis];
    for (int32_t z = zBegin; z < zEnd; ++z) {
        for (int32_t y = 0; y < blocks[1]; ++y) {
            for (int32_t x = 0; x < blocks[0]; ++x) {
                const int32_t c[3] = {x, y, z};
                const int64_t b = z * strides[2] + y * strides[1] + x;
                float m = in[b];
                if (c[axis] >= r) {
                    m = std::max(m, in[b - r * stride]);
                }
                if (c[axis] + r < blocks[axis]) {
                    m = std::max(m, in[b + r * stride]);
                }
                out[b] = m;
            }
        }
    }
}

} // namespace

// Radius 1 widens the grid by one block per axis; radius 2r widens radius r
// by r: max(M_r(b - r), M_r(b), M_r(b + r)) covers b - 2r .. b + 2r. So the
// maxima of radius index i change within the sum of the radii so far of a
// changed slab, and each radius reads the one before from _cubes as far out
// as its own radius beyond that.
void vrSpaceLeapingBase::buildCubes(int32_t bzBegin, int32_t bzEnd)
{
    const int32_t blocks[3] = {_blocksX, _blocksY, _blocksZ};
    const size_t count = _levels[0].size();
    if (_cubes.size() != count * kCubeRadii) {
        _cubes.assign(count * kCubeRadii, 0.0f);
        bzBegin = 0;
        bzEnd = _blocksZ;
    }
    if (bzBegin >= bzEnd) {
        return;
    }
    const int64_t slab = _sliceStride;
    int32_t reach = 0;
    for (int i = 0; i < kCubeRadii; ++i) {
        const int32_t r = i == 0 ? 1 : (1 << (i - 1));
        reach += r;
        const int32_t outBegin = std::max(0, bzBegin - reach);
        const int32_t outEnd = std::min(_blocksZ, bzEnd + reach);
        const int32_t inBegin = std::max(0, outBegin - r);
        const int32_t inEnd = std::min(_blocksZ, outEnd + r);
        // The first radius widens the grid's own maxima, the others the
        // radius before, as stored.
        const BlockValues source = i == 0 ? BlockValues{_levels[0].data(), 0, 1}
                                          : BlockValues{_cubes.data() + (i - 1), 0, kCubeRadii};
        std::vector<float> alongX(static_cast<size_t>((inEnd - inBegin) * slab));
        std::vector<float> alongY(alongX.size());
        const BlockValues x{alongX.data(), inBegin * slab, 1};
        const BlockValues y{alongY.data(), inBegin * slab, 1};
        const BlockValues cube{_cubes.data() + i, 0, kCubeRadii};
        // Each pass reads the whole of the one before: the passes run one
        // after the other, each shared by slabs.
        shareRuns(inEnd - inBegin, slab, [&](int32_t first, int32_t end) {
            widen(source, x, blocks, 0, r, inBegin + first, inBegin + end);
        });
        shareRuns(inEnd - inBegin, slab, [&](int32_t first, int32_t end) {
            widen(x, y, blocks, 1, r, inBegin + first, inBegin + end);
        });
        shareRuns(outEnd - outBegin, slab, [&](int32_t first, int32_t end) {
            widen(y, cube, blocks, 2, r, outBegin + first, outBegin + end);
        });
    }
}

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
