// How many leading samples of a ray lie, for certain, in blocks of the
// space-leaping grid whose maximum is below a value: the stretch a kernel may
// jump over without looking at a single block.
//
// The samples are the floats of the sample-by-sample walk (p += step per
// sample). They are not computed: each lies within a bound of the exact line
// p + k x step (the rounding of k float additions), so the line is followed
// in double from cube to cube of empty blocks (the largest cube around the
// block of the line's sample whose maximum is below the value; see
// vrSpaceLeapingCells::getCubeMaxima), one multiply per axis and cube, with
// that bound as a margin on every side. Every sample before the returned
// count has its block (truncate(x / 4), ... kept inside the grid) below the
// value; the sample at the count may or may not.
//
// Any thread: reads the built grid only.
#pragma once

#include "vrSpaceLeapingCells.h"

#include <cstdint>

namespace isImageSDK {

// 0 when the grid is not built or nothing can be told. Only cubes of at
// least smallestRadius blocks count: crossing a cube costs about what a few
// single steps cost, so a caller that steps through small ones itself passes
// a larger radius.
template <typename Cell>
int32_t leadingStepsBelow(const float position[3], const float step[3], int32_t steps,
                          const vrSpaceLeapingCells<Cell>& leaping, float value, int32_t smallestRadius = 1);
// The same for a grid of either kind.
int32_t leadingStepsBelow(const float position[3], const float step[3], int32_t steps,
                          const vrSpaceLeapingBase& leaping, float value, int32_t smallestRadius = 1);

} // namespace isImageSDK
