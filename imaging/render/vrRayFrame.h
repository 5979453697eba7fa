// vrRayFrame: what every ray of a frame shares (16 four-byte values); each
// kernel works on its own copy, since the box-clipping kernels overwrite the
// step count. All vectors are in voxel units.
//
// Any thread: a plain value.
#pragma once

#include <cstdint>

namespace isImageSDK {

struct vrRayFrame
{
    float step[3];        // one sample step
    int32_t stepCount;    // 100,000 from the dispatcher; the clipped count after clipping
    float stepLength;     // |step|
    float inverseStepLength;
    float direction[3];   // step / |step|
    float farVector[3];   // 100,000 x direction: the far end of the clipped segment
    float entryNudge[3];  // moves the entry just past the box face
    float exitMargin;     // 0.01: keeps the last sample short of the exit face
};
// The step count the dispatcher gives an orthographic ray that crosses no
// block reaching the window (see vrAirRayMap.h): the windowed composite
// writes what its walk would have found, nothing composited, without the
// walk. Other kernels never receive it.
constexpr int32_t kStepCountCrossesNoBlock = -2;

static_assert(sizeof(vrRayFrame) == 16 * 4, "the ray frame is 16 packed four-byte values");

} // namespace isImageSDK
