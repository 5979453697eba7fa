// vrRenderTables: the background and table record every kernel of a frame
// reads: the background colour, the window and the working table (65,536
// entries of alpha 0..1 and R, G, B 0..255, laid out by render mode; see
// vrRayCaster), and the rule that ends a compositing ray.
//
// Owner: the ray caster, which fills it before the workers start.
// Threads: read-only during a frame.
#pragma once

#include "vrTransferTable.h"

#include <cstdint>

namespace isImageSDK {

enum class vrStopRule : int32_t
{
    // A compositing ray also ends once (1 - A) x 255 < 1: what is left can
    // move no channel by a whole level.
    EarlyStop = 0,
    // Only "A < 1.0" ends a ray, as the classic caster does; in float that
    // never happens for samples of alpha below 0.5.
    Exact = 1,
};

struct vrRenderTables
{
    unsigned char backgroundColor[3] = {0, 0, 0};
    float windowLower = 0.0f;
    float windowScale = 1.0f;
    const vrTransferEntry* workTable = nullptr;
    vrStopRule stopRule = vrStopRule::EarlyStop;
};

} // namespace isImageSDK
