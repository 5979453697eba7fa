/*
 * Casts one worker's share of a frame's rays and writes three bytes per ray into the shared RGB
 * buffer. run() picks the kernel once, then calls castRange either for the fixed range or for
 * chunk after chunk from the shared counter. The workers need no lock because each job index is
 * handed out once, and they meet only in atomics: the cancel flag, the chunk counter and the
 * sample total.
 */
#include "CRayCastingThread.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace isImageSDK {

CRayCastingThread* CRayCastingThread::create(const vrRayBatch& batch, int32_t first, int32_t end, int32_t rangeIndex)
{
    // The nothrow form gives null when memory runs out, so the caller has to check the result.
    return new (std::nothrow) CRayCastingThread(batch, first, end, rangeIndex);
}

void CRayCastingThread::runHere(const vrRayBatch& batch, int32_t first, int32_t end, int32_t rangeIndex)
{
    CRayCastingThread worker(batch, first, end, rangeIndex);
    worker.run();
}

CRayCastingThread::CRayCastingThread(const vrRayBatch& batch, int32_t first, int32_t end, int32_t rangeIndex)
    : _batch(batch)
    , _first(first)
    , _end(end)
    , _rangeIndex(rangeIndex)
{
}

void CRayCastingThread::startWaiting(NSUI::NSThreadSafeDestroy* owner)
{
    start([this](void*) { run(); }, nullptr, owner);
}

bool CRayCastingThread::castRange(int32_t first, int32_t end, vrKernel kernel, cuLight& light, int64_t& samples)
{
    for (int32_t i = first; i < end; ++i) {
        // Cancelling is checked before every ray, so a dropped frame ends within one ray per
        // worker and leaves its remaining pixels as they were.
        if (_batch.cancel->load(std::memory_order_relaxed)) {
            return false;
        }
        const vrRayJob& job = _batch.jobs[i];
        vrRayFrame frame = job.frameFrom(_batch.frames != nullptr ? _batch.frames[i] : _batch.sharedFrame);
        float origin[3] = {job.origin[0], job.origin[1], job.origin[2]};
        unsigned char rgb[3];
        samples += kernel(origin, frame, rgb, *_batch.volume, _batch.interpolation, *_batch.tables, light,
                          *_batch.leaping);
        std::memcpy(_batch.rgb + static_cast<size_t>(job.pixel) * 3, rgb, 3);
    }
    return true;
}

void CRayCastingThread::run()
{
    // Each worker shades with its own light: the shaded kernel sets its colour.
    cuLight light = *_batch.light;
    const vrKernel kernel = kernelFor(_batch.renderMode, _batch.volume->pixelType, _batch.interpolation);
    int64_t samples = 0;
    if (_batch.nextChunk == nullptr) {
        castRange(_first, _end, kernel, light, samples);
    } else {
        for (;;) {
            // fetch_add gives every worker a different chunk number; relaxed order is enough
            // because the counter guards no other data.
            const int32_t chunk = _batch.nextChunk->fetch_add(1, std::memory_order_relaxed);
            // The product is formed in 64 bits so that a high chunk number cannot overflow. With
            // 1000 jobs and chunks of 256, chunk 3 covers 768 to 1000, and chunk 4 starts at 1024
            // and ends the loop.
            const int64_t first = static_cast<int64_t>(chunk) * _batch.chunkSize;
            if (first >= _batch.jobCount) {
                break;
            }
            const int32_t end = static_cast<int32_t>(std::min<int64_t>(first + _batch.chunkSize, _batch.jobCount));
            if (!castRange(static_cast<int32_t>(first), end, kernel, light, samples)) {
                break;
            }
        }
    }
    if (_batch.samples != nullptr) {
        _batch.samples->fetch_add(samples, std::memory_order_relaxed);
    }
}

} // namespace isImageSDK
