// vrSpaceLeapingBase: the coarse grid with which the ray caster skips empty
// space. It holds the maximum voxel of every 4 x 4 x 4 block of the volume
// and the bounding box (voxel units) of the blocks whose maximum reaches a
// threshold; the box-clipping kernels clip every ray to that box. The 16-bit
// kind serves integer volumes, the float kind float volumes.
//
// Block (bx, by, bz) is at bz x sliceStride + by x blocksX + bx.
//
// A volume still loading starts with every block empty (startEmpty); its
// slices raise the grid as they arrive (markSlicesLoaded, applied at the
// next frame), so no block claims voxels that are not there yet and no
// slice is read twice.
//
// Owner: the ray caster, which replaces it when the volume's pixel kind
// changes (a second caster may borrow it, see vrRayCaster). Threads: built
// and changed on the render thread before the workers start; the workers
// only read the grid and the box; markSlicesLoaded from any thread.
#pragma once

#include "vrVolumeInfo.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace isImageSDK {

class vrSpaceLeapingBase
{
public:
    static constexpr int kBlockSize = 4;
    static constexpr int kInitialThreshold = 200;

    enum class Kind : int32_t
    {
        Integer = 1,
        Float = 2,
    };

    virtual void setVolume(const vrVolumeInfo* info) = 0;
    virtual void build() = 0;
    // For a volume whose slices are still loading: every block empty, the
    // grid counts as built (build then does nothing).
    void startEmpty();
    // Any thread: slices first..last (inclusive) now hold their pixels.
    void markSlicesLoaded(int32_t first, int32_t last);
    // Render thread, before the workers start: raises the blocks of the
    // slices marked since the last call, then rebuilds what derives from the
    // grid once. False when nothing was marked or the grid is not built.
    bool applyLoadedSlices();
    virtual void setThreshold(short threshold) = 0;
    virtual bool isEmpty(const float position[3]) const = 0;
    // min x, max x, min y, max y, min z, max z.
    const float* getBox() const { return _box; }
    void copyBox(float out[6]) const;
    virtual ~vrSpaceLeapingBase() = default;

    // Below this many cells a thread costs more than it saves (starting one
    // takes long on a busy machine): a frame's few new slabs stay on the
    // render thread, a whole volume's grid is shared.
    static constexpr int64_t kMinCellsPerThread = 1 << 19;
    // Threads that build the grid and what derives from it: 1 keeps all on
    // the render thread (benchmarks compare), else up to kBuildThreads, each
    // given at least minCellsPerThread cells (tests share small grids).
    void setBuildThreads(int threads, int64_t minCellsPerThread = kMinCellsPerThread)
    {
        _buildThreads = threads < 1 ? 1 : std::min(threads, kBuildThreads);
        _minCellsPerThread = std::max<int64_t>(1, minCellsPerThread);
    }
    // Grids filled from scratch (build, startEmpty), slices raised one by
    // one, and rebuilds of the derived maxima after slices arrived.
    int32_t getBuildCount() const { return _buildCount.load(); }
    int64_t getRaisedSliceCount() const { return _raisedSlices.load(); }
    int32_t getRefreshCount() const { return _refreshCount.load(); }

    Kind getKind() const { return _kind; }
    bool isBuilt() const { return _built; }
    int32_t getThreshold() const { return _threshold; }
    int32_t getBlocksX() const { return _blocksX; }
    int32_t getBlocksY() const { return _blocksY; }
    int32_t getBlocksZ() const { return _blocksZ; }
    int32_t getSliceStride() const { return _sliceStride; }
    float getInverseBlockSize() const { return _inverseBlockSize; }
    // The grid index of a position as isEmpty takes it (the position plus
    // 0.5, in double), each block index kept inside the grid.
    int32_t blockIndexAt(double x, double y, double z) const;
    // The grid index of block (truncate(x x 0.25), ...), kept inside the grid.
    int32_t blockIndexOf(float x, float y, float z) const;

    // Maxima of coarser cells for skipping long empty stretches: level k
    // (1 or 2) holds, per cell of 4^k x 4^k x 4^k blocks, the largest block
    // maximum in it (level 0 is the grid itself), as float.
    static constexpr int kCoarseLevels = 3;
    const float* getLevelMaxima(int level) const { return _levels[level].data(); }
    const int32_t* getLevelCells(int level) const { return _levelCells[level]; }

    // Maxima of the cube of blocks around each block, for jumping over the
    // empty space around a ray without walking it: per block (grid order)
    // kCubeRadii floats, entry i the largest block maximum within 2^i blocks
    // on every axis (radius 1, 2, 4, 8; blocks outside the grid do not
    // count). The four of a block share a cache line. Independent of the
    // threshold, built with the grid.
    static constexpr int kCubeRadii = 4;
    const float* getCubeMaxima(int32_t block) const { return _cubes.data() + static_cast<size_t>(block) * kCubeRadii; }

protected:
    explicit vrSpaceLeapingBase(Kind kind) : _kind(kind) {}

    // The block counts and the whole-volume box of a new volume; forgets
    // slices marked for the previous one.
    void layOut(const vrVolumeInfo* info);
    // Raises the blocks of slices zBegin..zEnd-1; false for voxels this grid
    // does not take.
    virtual bool raiseSlices(int32_t zBegin, int32_t zEnd) = 0;
    // The coarse levels, cube maxima and box from the grid as it is, where
    // the grid changed in block slabs bzBegin..bzEnd-1 since they were last
    // derived (0..blocksZ: all of them, as for a new grid).
    virtual void finishGrid(int32_t bzBegin, int32_t bzEnd) = 0;
    // raiseSlices over slices 0..zEnd-1 shared by up to kBuildThreads
    // threads, each a run of whole blocks (no block is raised by two).
    bool raiseAllSlices(int32_t zEnd);
    static constexpr int kBuildThreads = 4;
    // work(begin, end) over consecutive runs of 0..count-1, on up to the
    // build threads (the calling one included) when count x unitCost
    // (about the cells a unit touches) is worth a thread; each run on one
    // thread, so runs that write disjoint cells need no lock.
    template <typename Work>
    void shareRuns(int32_t count, int64_t unitCost, Work work) const;
    // Counts a grid filled from scratch; the grid is built from here.
    void markBuilt();
    int32_t blockCount() const { return _sliceStride * _blocksZ; }
    // A grid of block maxima for a new volume (or none), every block empty.
    template <typename Cell>
    void resetGrid(std::vector<Cell>& grid, Cell empty, const vrVolumeInfo* info);
    // The box of the blocks whose maximum reaches threshold.
    template <typename Cell>
    void recomputeBoxOf(const std::vector<Cell>& grid, Cell threshold)
    {
        recomputeBox([&grid, threshold](int32_t block) { return grid[block] >= threshold; });
    }
    template <typename Cell>
    bool isBelow(const std::vector<Cell>& grid, const float position[3], Cell threshold) const
    {
        return !grid.empty() && grid[blockIndexAt(position[0], position[1], position[2])] < threshold;
    }
    // Fills the coarse levels and the cube maxima from the grid's block
    // maxima where the grid changed in block slabs bzBegin..bzEnd-1.
    template <typename Cell>
    void buildLevels(const Cell* grid, int32_t bzBegin, int32_t bzEnd);
    void buildCubes(int32_t bzBegin, int32_t bzEnd);
    // The box of the blocks for which reaches(block index) holds.
    template <typename Reaches>
    void recomputeBox(Reaches reaches);

    Kind _kind;
    int32_t _sliceStride = 0;
    int32_t _blocksX = 0;
    int32_t _blocksY = 0;
    int32_t _blocksZ = 0;
    float _inverseBlockSize = 0.25f;
    bool _built = false;
    const vrVolumeInfo* _volume = nullptr; // not owned: the caster's
    int32_t _threshold = kInitialThreshold;
    int32_t _blockSize = kBlockSize;
    float _box[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<float> _levels[kCoarseLevels];
    int32_t _levelCells[kCoarseLevels][3] = {};
    std::vector<float> _cubes;
    int _buildThreads = kBuildThreads;
    int64_t _minCellsPerThread = kMinCellsPerThread;
    std::atomic<int32_t> _buildCount{0};
    std::atomic<int64_t> _raisedSlices{0};
    std::atomic<int32_t> _refreshCount{0};
    std::mutex _markedMutex; // guards _marked
    std::vector<std::pair<int32_t, int32_t>> _marked; // slice ranges (inclusive) not yet raised
};

template <typename Cell>
void vrSpaceLeapingBase::resetGrid(std::vector<Cell>& grid, Cell empty, const vrVolumeInfo* info)
{
    grid.clear();
    if (info == nullptr) {
        _volume = nullptr;
        _built = false;
        std::lock_guard<std::mutex> guard(_markedMutex);
        _marked.clear();
        return;
    }
    layOut(info);
    grid.assign(static_cast<size_t>(blockCount()), empty);
}

template <typename Cell>
void vrSpaceLeapingBase::buildLevels(const Cell* grid, int32_t bzBegin, int32_t bzEnd)
{
    if (bzBegin >= bzEnd) {
        return;
    }
    const int32_t blocks[3] = {_blocksX, _blocksY, _blocksZ};
    for (int level = 0; level < kCoarseLevels; ++level) {
        const int shift = 2 * level;
        int32_t* cells = _levelCells[level];
        for (int axis = 0; axis < 3; ++axis) {
            cells[axis] = ((blocks[axis] - 1) >> shift) + 1;
        }
        std::vector<float>& maxima = _levels[level];
        const size_t cellSlab = static_cast<size_t>(cells[0]) * cells[1];
        maxima.resize(cellSlab * cells[2]);
        // Each run owns whole cells of the level: the blocks of cell slab cz.
        const int32_t cellBegin = bzBegin >> shift;
        const int32_t cellEnd = ((bzEnd - 1) >> shift) + 1;
        std::fill(maxima.begin() + cellBegin * cellSlab, maxima.begin() + cellEnd * cellSlab, -HUGE_VALF);
        shareRuns(cellEnd - cellBegin, static_cast<int64_t>(_sliceStride) << shift, [&](int32_t first, int32_t end) {
            const int bzStop = std::min(_blocksZ, (cellBegin + end) << shift);
            for (int bz = (cellBegin + first) << shift; bz < bzStop; ++bz) {
                float* slab = maxima.data() + static_cast<size_t>(bz >> shift) * cellSlab;
                for (int by = 0; by < _blocksY; ++by) {
                    float* row = slab + (by >> shift) * cells[0];
                    const Cell* in = grid + bz * _sliceStride + by * _blocksX;
                    for (int bx = 0; bx < _blocksX; ++bx) {
                        float& m = row[bx >> shift];
                        const float v = static_cast<float>(in[bx]);
                        m = v > m ? v : m;
                    }
                }
            }
        });
    }
    buildCubes(bzBegin, bzEnd);
}

template <typename Work>
void vrSpaceLeapingBase::shareRuns(int32_t count, int64_t unitCost, Work work) const
{
    const int64_t wanted = unitCost > 0 ? static_cast<int64_t>(count) * unitCost / _minCellsPerThread : 0;
    const int32_t threads = static_cast<int32_t>(std::min<int64_t>({wanted, _buildThreads, count}));
    if (threads <= 1) {
        if (count > 0) {
            work(0, count);
        }
        return;
    }
    const int32_t share = (count + threads - 1) / threads;
    std::vector<std::thread> helpers;
    for (int32_t first = share; first < count; first += share) {
        helpers.emplace_back([first, count, share, &work]() {
            pthread_setname_np(pthread_self(), "vrGridBuild");
            work(first, std::min(first + share, count));
        });
    }
    work(0, std::min(share, count));
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

template <typename Reaches>
void vrSpaceLeapingBase::recomputeBox(Reaches reaches)
{
    if (_volume == nullptr || !_built) {
        return;
    }
    int lo[3] = {9999, 9999, 9999};
    int hi[3] = {-9999, -9999, -9999};
    for (int bz = 0; bz < _blocksZ; ++bz) {
        for (int by = 0; by < _blocksY; ++by) {
            const int32_t row = bz * _sliceStride + by * _blocksX;
            for (int bx = 0; bx < _blocksX; ++bx) {
                if (!reaches(row + bx)) {
                    continue;
                }
                const int block[3] = {bx, by, bz};
                for (int axis = 0; axis < 3; ++axis) {
                    lo[axis] = block[axis] < lo[axis] ? block[axis] : lo[axis];
                    hi[axis] = block[axis] > hi[axis] ? block[axis] : hi[axis];
                }
            }
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        const int dimension = _volume->dimensions[axis];
        int maxVoxel = _blockSize * hi[axis] + _blockSize - 1;
        // A trilinear sample reads the +1 neighbour: keep it inside.
        if (maxVoxel >= dimension - 1) {
            maxVoxel = dimension - 2;
        }
        _box[2 * axis] = static_cast<float>(_blockSize * lo[axis]);
        _box[2 * axis + 1] = static_cast<float>(maxVoxel);
    }
}

} // namespace isImageSDK
