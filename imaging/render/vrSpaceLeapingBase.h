// vrSpaceLeapingBase: the coarse grid with which the ray caster skips empty
// space. It holds the maximum voxel of every 4 x 4 x 4 block of the volume
// and the bounding box (voxel units) of the blocks whose maximum reaches a
// threshold; the box-clipping kernels clip every ray to that box. The 16-bit
// kind serves integer volumes, the float kind float volumes; the block
// maxima and the tables derived from them are vrSpaceLeapingCells', in the
// kind's own cell type.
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

    // Coarser cells for skipping long empty stretches: level k (0 to 2)
    // has cells of 4^k x 4^k x 4^k blocks (level 0 is the grid itself); the
    // maxima are the grid's kind's (see vrSpaceLeapingCells).
    static constexpr int kCoarseLevels = 3;
    const int32_t* getLevelCells(int level) const { return _levelCells[level]; }
    // The radii of the cubes of blocks whose maxima each block keeps (1, 2,
    // 4, 8; see vrSpaceLeapingCells::getCubeMaxima).
    static constexpr int kCubeRadii = 4;

protected:
    explicit vrSpaceLeapingBase(Kind kind) : _kind(kind) {}

    // The block and coarse cell counts and the whole-volume box of a new
    // volume; forgets slices marked for the previous one.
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
    int32_t _levelCells[kCoarseLevels][3] = {};
    int _buildThreads = kBuildThreads;
    int64_t _minCellsPerThread = kMinCellsPerThread;
    std::atomic<int32_t> _buildCount{0};
    std::atomic<int64_t> _raisedSlices{0};
    std::atomic<int32_t> _refreshCount{0};
    std::mutex _markedMutex; // guards _marked
    std::vector<std::pair<int32_t, int32_t>> _marked; // slice ranges (inclusive) not yet raised
};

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
