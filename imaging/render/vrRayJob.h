// vrRayJob: one ray of a frame. The kernel advances the origin in place and
// writes three bytes (R, G, B) to the output.
//
// Any thread: the ray caster builds the jobs; one worker owns each job while
// it runs.
#pragma once

#include "vrRayFrame.h"

namespace isImageSDK {

struct vrRayJob
{
    float origin[3]; // voxel units
    vrRayFrame frame;
    unsigned char* output; // 3 bytes of the caster's RGB buffer
};

} // namespace isImageSDK
