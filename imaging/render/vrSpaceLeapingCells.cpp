#include "vrSpaceLeapingCells.h"

#include <algorithm>
#include <limits>

namespace isImageSDK {

namespace {

// A view of per-block values over some block slabs: the value of block b
// at data[(b - first) x stride].
template <typename Value>
struct BlockValues
{
    Value* data;
    int64_t first;
    int64_t stride;
    Value& operator[](int64_t b) const { return data[(b - first) * stride]; }
};

// out[b] = max(in[b - r], in[b], in[b + r]) along one axis (neighbours r
// blocks apart), the neighbours outside the grid left out; over the block
// slabs zBegin..zEnd-1 of out (in must hold the slabs those read).
template <typename Cell>
void widen(const BlockValues<const Cell>& in, const BlockValues<Cell>& out, const int32_t blocks[3], int axis,
           int32_t r, int32_t zBegin, int32_t zEnd)
{
    const int64_t strides[3] = {1, blocks[0], static_cast<int64_t>(blocks[0]) * blocks[1]};
    const int64_t stride = strides[axis];
    for (int32_t z = zBegin; z < zEnd; ++z) {
        for (int32_t y = 0; y < blocks[1]; ++y) {
            for (int32_t x = 0; x < blocks[0]; ++x) {
                const int32_t c[3] = {x, y, z};
                const int64_t b = z * strides[2] + y * strides[1] + x;
                Cell m = in[b];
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

template <typename Cell>
void vrSpaceLeapingCells<Cell>::resetGrid(Cell empty, const vrVolumeInfo* info)
{
    _grid.clear();
    for (std::vector<Cell>& level : _coarse) {
        std::vector<Cell>().swap(level);
    }
    std::vector<Cell>().swap(_cubes);
    if (info == nullptr) {
        _volume = nullptr;
        _built = false;
        std::lock_guard<std::mutex> guard(_markedMutex);
        _marked.clear();
        return;
    }
    layOut(info);
    _grid.assign(static_cast<size_t>(blockCount()), empty);
}

template <typename Cell>
void vrSpaceLeapingCells<Cell>::buildLevels(int32_t bzBegin, int32_t bzEnd)
{
    if (bzBegin >= bzEnd) {
        return;
    }
    for (int level = 1; level < kCoarseLevels; ++level) {
        const int shift = 2 * level;
        const int32_t* cells = _levelCells[level];
        std::vector<Cell>& maxima = _coarse[level];
        const size_t cellSlab = static_cast<size_t>(cells[0]) * cells[1];
        maxima.resize(cellSlab * cells[2]);
        // Each run owns whole cells of the level: the blocks of cell slab cz.
        // Every cell holds a block, so the fill never survives.
        const int32_t cellBegin = bzBegin >> shift;
        const int32_t cellEnd = ((bzEnd - 1) >> shift) + 1;
        std::fill(maxima.begin() + cellBegin * cellSlab, maxima.begin() + cellEnd * cellSlab,
                  std::numeric_limits<Cell>::lowest());
        shareRuns(cellEnd - cellBegin, static_cast<int64_t>(_sliceStride) << shift, [&](int32_t first, int32_t end) {
            const int bzStop = std::min(_blocksZ, (cellBegin + end) << shift);
            for (int bz = (cellBegin + first) << shift; bz < bzStop; ++bz) {
                Cell* slab = maxima.data() + static_cast<size_t>(bz >> shift) * cellSlab;
                for (int by = 0; by < _blocksY; ++by) {
                    Cell* row = slab + (by >> shift) * cells[0];
                    const Cell* in = _grid.data() + bz * _sliceStride + by * _blocksX;
                    for (int bx = 0; bx < _blocksX; ++bx) {
                        Cell& m = row[bx >> shift];
                        m = in[bx] > m ? in[bx] : m;
                    }
                }
            }
        });
    }
    buildCubes(bzBegin, bzEnd);
}

// Radius 1 widens the grid by one block per axis; radius 2r widens radius r
// by r: max(M_r(b - r), M_r(b), M_r(b + r)) covers b - 2r .. b + 2r. So the
// maxima of radius index i change within the sum of the radii so far of a
// changed slab, and each radius reads the one before from _cubes as far out
// as its own radius beyond that. One scratch array serves every radius: the
// x pass fills it, the y pass widens it in place one slab at a time (a copy
// of the slab per run), the z pass writes the cube maxima from it.
template <typename Cell>
void vrSpaceLeapingCells<Cell>::buildCubes(int32_t bzBegin, int32_t bzEnd)
{
    const int32_t blocks[3] = {_blocksX, _blocksY, _blocksZ};
    const size_t count = _grid.size();
    if (_cubes.size() != count * kCubeRadii) {
        _cubes.assign(count * kCubeRadii, Cell{});
        bzBegin = 0;
        bzEnd = _blocksZ;
    }
    if (bzBegin >= bzEnd) {
        return;
    }
    const int64_t slab = _sliceStride;
    int32_t widest = 0;
    for (int32_t i = 0, reach = 0; i < kCubeRadii; ++i) {
        const int32_t r = i == 0 ? 1 : (1 << (i - 1));
        reach += r;
        widest = std::max(widest, std::min(_blocksZ, bzEnd + reach + r) - std::max(0, bzBegin - reach - r));
    }
    std::vector<Cell> along(static_cast<size_t>(widest * slab));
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
        const BlockValues<const Cell> source = i == 0 ? BlockValues<const Cell>{_grid.data(), 0, 1}
                                                      : BlockValues<const Cell>{_cubes.data() + (i - 1), 0, kCubeRadii};
        const BlockValues<Cell> x{along.data(), inBegin * slab, 1};
        const BlockValues<const Cell> xRead{along.data(), inBegin * slab, 1};
        const BlockValues<Cell> cube{_cubes.data() + i, 0, kCubeRadii};
        // Each pass reads the whole of the one before: the passes run one
        // after the other, each shared by slabs.
        shareRuns(inEnd - inBegin, slab, [&](int32_t first, int32_t end) {
            widen(source, x, blocks, 0, r, inBegin + first, inBegin + end);
        });
        shareRuns(inEnd - inBegin, slab, [&](int32_t first, int32_t end) {
            std::vector<Cell> copy(static_cast<size_t>(slab));
            for (int32_t z = inBegin + first; z < inBegin + end; ++z) {
                const Cell* slabStart = along.data() + (z - inBegin) * slab;
                std::copy(slabStart, slabStart + slab, copy.begin());
                widen(BlockValues<const Cell>{copy.data(), z * slab, 1}, x, blocks, 1, r, z, z + 1);
            }
        });
        shareRuns(outEnd - outBegin, slab, [&](int32_t first, int32_t end) {
            widen(xRead, cube, blocks, 2, r, outBegin + first, outBegin + end);
        });
    }
}

template class vrSpaceLeapingCells<int16_t>;
template class vrSpaceLeapingCells<float>;

} // namespace isImageSDK
