// vrSpaceLeaping: the block-maximum grid of an integer volume (signed or
// unsigned 8- or 16-bit voxels, read in their own width as int16; see
// vrVoxel.h). Its threshold follows the lower bound of the window.
//
// Owner and threads: see vrSpaceLeapingBase; the tables: vrSpaceLeapingCells.
#pragma once

#include "vrSpaceLeapingCells.h"

#include <vector>

namespace isImageSDK {

class vrSpaceLeaping : public vrSpaceLeapingCells<int16_t>
{
public:
    static constexpr int16_t kEmptyBlock = -32700;

    vrSpaceLeaping() : vrSpaceLeapingCells(Kind::Integer) {}

    void setVolume(const vrVolumeInfo* info) override;
    void build() override;
    // Recomputes the box only when the threshold changes.
    void setThreshold(short threshold) override;
    bool isEmpty(const float position[3]) const override;

    // Per block, the maximum over it and its +1 neighbours along x, y and z:
    // a bound on every voxel that a trilinear sample whose base voxel lies in
    // the block reads.
    const int16_t* getNeighbourhoodMaxima() const { return _neighbourhood.data(); }

protected:
    bool raiseSlices(int32_t zBegin, int32_t zEnd) override;
    void finishGrid(int32_t bzBegin, int32_t bzEnd) override;

private:
    void recomputeBox();
    void buildNeighbourhoodMaxima(int32_t bzBegin, int32_t bzEnd);
    // The neighbourhood maxima of block slabs bzBegin..bzEnd-1.
    void neighbourhoodMaximaOf(int32_t bzBegin, int32_t bzEnd);

    std::vector<int16_t> _neighbourhood;
};

} // namespace isImageSDK
