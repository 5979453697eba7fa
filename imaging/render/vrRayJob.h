// vrRayJob: one ray of a frame: where it starts and the little that differs
// from the frame the rays share (the step count of a ray dismissed without
// its walk, the entry nudge and exit margin its start offset moved). A
// 36-byte job instead of a whole frame per pixel keeps a 3D pane's array at
// about 7 MiB rather than 17. vrRayJobArray holds a frame's jobs.
//
// Any thread: the ray caster builds the jobs; one worker owns each job while
// it runs.
#pragma once

#include "vrRayFrame.h"

#include <cstdint>
#include <vector>

namespace isImageSDK {

struct vrRayJob
{
    float origin[3];     // voxel units
    float entryNudge[3]; // the ray's frame's
    float exitMargin;    // the ray's frame's
    int32_t stepCount;   // the ray's frame's
    uint32_t pixel;      // its three bytes (R, G, B) in the caster's RGB buffer: 3 x pixel

    // Takes what differs from ray to ray from the ray's frame.
    void keepFrom(const vrRayFrame& frame)
    {
        for (int axis = 0; axis < 3; ++axis) {
            entryNudge[axis] = frame.entryNudge[axis];
        }
        exitMargin = frame.exitMargin;
        stepCount = frame.stepCount;
    }
    // The ray's frame: the shared (or, for a perspective ray, its own) frame
    // with what this ray keeps.
    vrRayFrame frameFrom(const vrRayFrame& shared) const
    {
        vrRayFrame frame = shared;
        for (int axis = 0; axis < 3; ++axis) {
            frame.entryNudge[axis] = entryNudge[axis];
        }
        frame.exitMargin = exitMargin;
        frame.stepCount = stepCount;
        return frame;
    }
};

static_assert(sizeof(vrRayJob) == 36, "a ray job is nine packed four-byte values");

// The jobs of one frame. Orthographic rays share one frame; perspective rays
// each have their own, in frames (job i's at i).
struct vrRayJobArray
{
    std::vector<vrRayJob> jobs;
    std::vector<vrRayFrame> frames;
    vrRayFrame shared{};

    void clear()
    {
        jobs.clear();
        frames.clear();
    }
    // Gives the memory back.
    void release()
    {
        std::vector<vrRayJob>().swap(jobs);
        std::vector<vrRayFrame>().swap(frames);
    }
    size_t getMemoryBytes() const { return jobs.capacity() * sizeof(vrRayJob) + frames.capacity() * sizeof(vrRayFrame); }
};

} // namespace isImageSDK
