// vrSpaceLeapingFloat: the block-maximum grid of a float volume (PET, some
// MR). Its threshold is truncated to a whole number when set and compared as
// a float; the caster lets it follow the lower bound of the window, as the
// 16-bit grid does (a fixed 200 would leave a PET volume in SUV or kBq below
// it blank).
//
// Owner and threads: see vrSpaceLeapingBase; the tables: vrSpaceLeapingCells.
#pragma once

#include "vrSpaceLeapingCells.h"

#include <vector>

namespace isImageSDK {

class vrSpaceLeapingFloat : public vrSpaceLeapingCells<float>
{
public:
    static constexpr float kEmptyBlock = -1e8f;

    vrSpaceLeapingFloat() : vrSpaceLeapingCells(Kind::Float) {}

    void setVolume(const vrVolumeInfo* info) override;
    void build() override;
    // The 16-bit threshold has no meaning for a float grid.
    void setThreshold(short threshold) override {}
    bool isEmpty(const float position[3]) const override;
    void setThreshold(float threshold);

protected:
    bool raiseSlices(int32_t zBegin, int32_t zEnd) override;
    void finishGrid(int32_t bzBegin, int32_t bzEnd) override;

private:
    void recomputeBox();
};

} // namespace isImageSDK
