// CRayCastingThread: one worker of a ray-casting frame. It runs the kernel of
// the frame's render mode over its share of the jobs and writes each ray's
// three bytes to the job's pixel. Its share is either the consecutive range
// [first, end) or, when the batch carries a chunk counter, chunks of jobs
// taken in turn from that counter by every worker of the frame (the rows of
// a volume's footprint hold very unequal work, so fixed bands leave workers
// idle; the image is the same either way).
//
// Lifecycle: the caster creates one per range. Range 0 runs on the calling
// thread (run(), then the caster deletes it); the others are started with
// the caster's waiting slot as owner, released together by go() once all
// exist, and delete themselves when done, which the slot counts.
//
// Threads: run() on its own thread (range 0: the render thread). It reads the
// batch's tables and volume, which nothing changes during a frame, and writes
// only the pixels of its own jobs.
#pragma once

#include "cuLight.h"
#include "vrKernels.h"
#include "vrRayJob.h"
#include "vrRenderTables.h"
#include "vrSampleVolume.h"
#include "vrSpaceLeapingBase.h"

#include "NSRunableThread.h"

#include <atomic>
#include <cstdint>

namespace NSUI {
class NSThreadSafeDestroy;
}

namespace isImageSDK {

// What every worker of one frame shares; owned by the caster for the frame.
struct vrRayBatch
{
    const vrRayJob* jobs = nullptr;
    // Perspective: the frame of job i at i; else null, and every job's frame
    // is sharedFrame.
    const vrRayFrame* frames = nullptr;
    vrRayFrame sharedFrame{};
    unsigned char* rgb = nullptr; // the caster's buffer, written at the jobs' pixels
    int32_t jobCount = 0;
    int32_t renderMode = 0;
    vrInterpolation interpolation = vrInterpolation::Trilinear;
    const vrSampleVolume* volume = nullptr;
    const vrRenderTables* tables = nullptr;
    const cuLight* light = nullptr;
    const vrSpaceLeapingBase* leaping = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool perspective = false;
    // Null: each worker takes its fixed range. Else the next chunk to take.
    std::atomic<int32_t>* nextChunk = nullptr;
    int32_t chunkSize = 256;
    // Every worker adds the samples it stepped before it ends.
    std::atomic<int64_t>* samples = nullptr;
};

class CRayCastingThread : public NSUI::NSRunableThread
{
public:
    static CRayCastingThread* create(const vrRayBatch& batch, int32_t first, int32_t end, int32_t rangeIndex);
    // Range 0: a worker made, run on the calling thread and deleted.
    static void runHere(const vrRayBatch& batch, int32_t first, int32_t end, int32_t rangeIndex);
    ~CRayCastingThread() override = default;

    // Makes the thread, waiting for go(); owner counts it until it has gone.
    void startWaiting(NSUI::NSThreadSafeDestroy* owner);
    // Lets a started worker run; it may delete itself at once.
    void go() { launch(); }
    // The worker body; on the calling thread for range 0.
    void run();
    int32_t getRangeIndex() const { return _rangeIndex; }

private:
    CRayCastingThread(const vrRayBatch& batch, int32_t first, int32_t end, int32_t rangeIndex);

    // False once the frame is cancelled.
    bool castRange(int32_t first, int32_t end, vrKernel kernel, cuLight& light, int64_t& samples);

    vrRayBatch _batch;
    int32_t _first;
    int32_t _end;
    int32_t _rangeIndex;
};

} // namespace isImageSDK
