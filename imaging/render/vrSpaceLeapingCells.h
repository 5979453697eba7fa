// vrSpaceLeapingCells: the block maxima of a space-leaping grid and the
// tables derived from them, all in the grid's own cell type: int16 for an
// integer volume (its voxels' own units), float for a float volume. A frame
// reads them per ray, so a 512 x 512 x 500 volume's tables cost what 16-bit
// cells cost instead of floats, and level 0 is the grid itself, not a copy.
//
// Owner and threads: see vrSpaceLeapingBase. visitCells hands a reader the
// grid of the kind it has.
#pragma once

#include "vrSpaceLeapingBase.h"

#include <cstdint>
#include <vector>

namespace isImageSDK {

template <typename Cell>
class vrSpaceLeapingCells : public vrSpaceLeapingBase
{
public:
    // Block (bx, by, bz) as in vrSpaceLeapingBase.
    const Cell* getGrid() const { return _grid.data(); }
    // Per cell of a level (see getLevelCells), the largest block maximum in
    // it, x fastest; level 0 is the grid.
    const Cell* getLevelMaxima(int level) const { return level == 0 ? _grid.data() : _coarse[level].data(); }
    // Maxima of the cube of blocks around each block, for jumping over the
    // empty space around a ray without walking it: per block (grid order)
    // kCubeRadii cells, entry i the largest block maximum within 2^i blocks
    // on every axis (radius 1, 2, 4, 8; blocks outside the grid do not
    // count). The four of a block share a cache line. Independent of the
    // threshold, built with the grid.
    const Cell* getCubeMaxima(int32_t block) const { return _cubes.data() + static_cast<size_t>(block) * kCubeRadii; }

protected:
    explicit vrSpaceLeapingCells(Kind kind) : vrSpaceLeapingBase(kind) {}

    // A grid of block maxima for a new volume (or none), every block empty;
    // the derived tables are dropped until the grid is finished.
    void resetGrid(Cell empty, const vrVolumeInfo* info);
    // Fills the coarse levels and the cube maxima from the block maxima
    // where the grid changed in block slabs bzBegin..bzEnd-1.
    void buildLevels(int32_t bzBegin, int32_t bzEnd);
    // The box of the blocks whose maximum reaches threshold.
    void recomputeBoxOf(Cell threshold)
    {
        recomputeBox([this, threshold](int32_t block) { return _grid[block] >= threshold; });
    }
    bool isBelow(const float position[3], Cell threshold) const
    {
        return !_grid.empty() && _grid[blockIndexAt(position[0], position[1], position[2])] < threshold;
    }

    std::vector<Cell> _grid;

private:
    void buildCubes(int32_t bzBegin, int32_t bzEnd);

    std::vector<Cell> _coarse[kCoarseLevels]; // levels 1 and up; level 0 is _grid
    std::vector<Cell> _cubes;
};

extern template class vrSpaceLeapingCells<int16_t>;
extern template class vrSpaceLeapingCells<float>;

// visit(grid) with the grid as the cells of its kind: one test per call, so
// a reader in a per-ray loop compares cells of the grid's own type.
template <typename Visit>
decltype(auto) visitCells(const vrSpaceLeapingBase& leaping, Visit visit)
{
    if (leaping.getKind() == vrSpaceLeapingBase::Kind::Float) {
        return visit(static_cast<const vrSpaceLeapingCells<float>&>(leaping));
    }
    return visit(static_cast<const vrSpaceLeapingCells<int16_t>&>(leaping));
}

} // namespace isImageSDK
