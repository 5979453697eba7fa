// vrRayCaster: the jobs of a frame and their dispatch to the workers.
#include "vrRayCaster.h"

#include "CRayCastingThread.h"
#include "vrAirRayMap.h"
#include "vrRayStartOffset.h"

#include "isImageTypes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using cocos2d::Mat4;
using cocos2d::Vec3;

namespace isImageSDK {

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kFarDistance = 100000.0f;
constexpr float kExitMargin = 0.01f;
constexpr auto kWorkerPoll = std::chrono::milliseconds(1);
constexpr int32_t kChunkSize = 256;

// The ray frame of a direction d (unit, millimetres).
vrRayFrame makeFrame(const Vec3& d, float sampleStepMm, const float spacing[3], int32_t stepCount)
{
    vrRayFrame frame;
    const float direction[3] = {d.x, d.y, d.z};
    for (int axis = 0; axis < 3; ++axis) {
        frame.step[axis] = sampleStepMm * direction[axis] / spacing[axis];
    }
    frame.stepCount = stepCount;
    frame.stepLength = std::sqrt(frame.step[0] * frame.step[0] + frame.step[1] * frame.step[1] +
                                 frame.step[2] * frame.step[2]);
    // Needs a nonzero d and sampleStepMm: a zero step would make this division and the ones below
    // divide by zero.
    frame.inverseStepLength = 1.0f / frame.stepLength;
    for (int axis = 0; axis < 3; ++axis) {
        frame.direction[axis] = frame.step[axis] / frame.stepLength;
        frame.farVector[axis] = kFarDistance * frame.direction[axis];
        frame.entryNudge[axis] = frame.direction[axis] * 0.01f * 0.5f / spacing[axis];
    }
    frame.exitMargin = kExitMargin;
    return frame;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

float vrRayCaster::adaptResolution(float factor, int64_t elapsedMs, float targetMs)
{
    if (elapsedMs < 1) {
        return 0.1f;
    }
    const float adapted = factor * std::sqrt(targetMs / static_cast<float>(elapsedMs));
    return std::fmax(0.05f, std::fmin(1.0f, adapted));
}

int32_t vrRayCaster::rangeCountFor(int32_t jobs)
{
    return jobs < kMinJobsForWorkers ? 1 : kDefaultRanges;
}

// Half-open ranges that cover all jobs without gaps; the last one also takes the remainder of the
// division. 1003 jobs in 4 ranges give 0-250, 250-500, 500-750 and 750-1003. ranges must be at
// least 1.
std::vector<std::pair<int32_t, int32_t>> vrRayCaster::rangeBounds(int32_t jobs, int32_t ranges)
{
    std::vector<std::pair<int32_t, int32_t>> bounds;
    const int32_t share = jobs / ranges;
    for (int32_t r = 0; r < ranges; ++r) {
        bounds.emplace_back(r * share, r == ranges - 1 ? jobs : (r + 1) * share);
    }
    return bounds;
}

void vrRayCaster::castRays()
{
    const Clock::time_point start = Clock::now();
    _stats = vrFrameStats{};
    buildJobs();
    vrRayJobArray& jobs = jobStore();
    // buildJobs returns early on a cancel, so the array may hold only part of the frame; it is
    // dropped here rather than cast.
    if (_cancelRequested.load()) {
        jobs.clear();
        _stats.cancelled = true;
        _stats.castMs = millisecondsSince(start);
        return;
    }
    const Clock::time_point dispatched = Clock::now();
    _stats.buildMs = std::chrono::duration<double, std::milli>(dispatched - start).count();
    dispatchJobs();
    jobs.clear();
    // clear() keeps the capacity, so the next frame's reserve can reuse it; release() gives it
    // back.
    if (!_keepJobMemory.load()) {
        jobs.release();
    }
    _stats.castMs = millisecondsSince(start);
    _stats.cancelled = _cancelRequested.load();
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - dispatched).count();
    // The time of a cancelled frame covers only part of its rays and would push the factor too
    // high. The time is counted from the dispatch, so building the jobs does not weigh on it.
    if (!_stats.cancelled) {
        _resolutionFactor.store(adaptResolution(_resolutionFactor.load(), elapsedMs, _targetFrameMs.load()));
    }
}

void vrRayCaster::buildJobs()
{
    vrRayJobArray& jobs = jobStore();
    jobs.clear();
    // The whole image is the upper bound, since pixels outside the screen rectangle get no job;
    // the push_back calls below then never reallocate.
    jobs.jobs.reserve(static_cast<size_t>(_width) * _height);
    if (_camera->isPerspective()) {
        jobs.frames.reserve(jobs.jobs.capacity());
    }
    const float spacing[3] = {_volume->spacingMm[0], _volume->spacingMm[1], _volume->spacingMm[2]};
    // A negative limit selects the default; zero is passed on as zero steps.
    const int32_t stepCount = _stepLimit < 0 ? kDefaultStepCount : _stepLimit;
    const bool perspective = _camera->isPerspective();
    const float viewportWidth = _camera->getViewportWidth();
    const float viewportHeight = _camera->getViewportHeight();
    const Mat4 unprojectMatrix = _camera->getUnprojectMatrix();
    const unsigned char* background = _tables.backgroundColor;

    // Orthographic rays share one frame; their origins walk right along a row
    // and down (against up) from row to row, starting at the top-left.
    vrRayFrame sharedFrame{};
    float rowOrigin[3] = {0.0f, 0.0f, 0.0f};
    float alongRow[3] = {0.0f, 0.0f, 0.0f};
    float downRows[3] = {0.0f, 0.0f, 0.0f};
    if (!perspective) {
        sharedFrame = makeFrame(_camera->getViewDirection(), _sampleStepMm, spacing, stepCount);
        Vec3 topLeft;
        _camera->unprojectWith(unprojectMatrix, Vec3(0.0f, viewportHeight, 0.0f), topLeft);
        const Vec3 right = _camera->getRightVector();
        // The camera's true up (orthogonal to the view), not the hint given to lookAt.
        Vec3 up;
        // The order of the operands matters: right (1,0,0) and view (0,0,-1) give up (0,1,0).
        // Swapped, up would change sign and the rows would be walked in the opposite direction.
        Vec3::cross(_camera->getRightVector(), _camera->getViewDirection(), &up);
        const float pixelX = static_cast<float>(_pixelSize[0]);
        const float pixelY = static_cast<float>(_pixelSize[1]);
        const float corner[3] = {topLeft.x, topLeft.y, topLeft.z};
        const float rightAxis[3] = {right.x, right.y, right.z};
        const float upAxis[3] = {up.x, up.y, up.z};
        // All three vectors go to voxel units here, so the pixel loop only has to add. A 0.8 mm
        // pixel along x with 0.4 mm spacing moves the origin by 2 voxels per column.
        for (int axis = 0; axis < 3; ++axis) {
            rowOrigin[axis] = corner[axis] / spacing[axis];
            alongRow[axis] = rightAxis[axis] * pixelX / spacing[axis];
            downRows[axis] = -upAxis[axis] * pixelY / spacing[axis];
        }
    }
    // For perspective this stays all zero; those rays take their frames from jobs.frames instead.
    jobs.shared = sharedFrame;
    // The windowed composite dismisses the orthographic rays that cross no
    // block reaching the window without walking them.
    std::vector<uint8_t> crossing;
    // The mode of the frame is read once: the dismissed rays are marked for
    // the windowed composite only.
    _frameRenderMode = _renderMode.load();
    if (!perspective && _frameRenderMode == 0 &&
        static_cast<vrInterpolation>(_interpolation.load()) == vrInterpolation::Trilinear && getSpaceLeaping()) {
        crossing = raysCrossingBlocks(*getSpaceLeaping(), _tables.windowLower, _width, _height, rowOrigin, alongRow,
                                      downRows, sharedFrame.direction);
    }
    // Dividing by the count less one puts the first column at 0 and the last at the full viewport
    // width: 501 columns over 1000 units are 2 apart. The max keeps a one-pixel image from
    // dividing by zero. Only perspective rays use these two.
    const float pixelToWindowX = viewportWidth / static_cast<float>(std::max(_width - 1, 1));
    const float pixelToWindowY = viewportHeight / static_cast<float>(std::max(_height - 1, 1));

    const bool offsetStarts = _rayStartOffset.load() && needsRayStartOffset(perspective, sharedFrame.direction);
    unsigned char* output = _rgbBuffer.data();
    for (int32_t row = 0; row < _height; ++row) {
        const bool rowInside = row >= _screenRect.minY && row <= _screenRect.maxY;
        float origin[3] = {rowOrigin[0], rowOrigin[1], rowOrigin[2]};
        // Perspective rows are counted from the bottom of the window.
        const float windowY = static_cast<float>(_height - 1 - row) * pixelToWindowY;
        for (int32_t x = 0; x < _width; ++x, output += 3) {
            // Relaxed order is enough: the flag only ends the loop early, and castRays reads it
            // again before it uses the jobs.
            if (_cancelRequested.load(std::memory_order_relaxed)) {
                return;
            }
            // Moves before the rectangle test below, so columns that are skipped still advance the
            // origin and the first pixel inside starts at its right place.
            if (x > 0 && !perspective) {
                origin[0] += alongRow[0];
                origin[1] += alongRow[1];
                origin[2] += alongRow[2];
            }
            // The rectangle's bounds are inclusive. Pixels outside are finished here with the
            // background and get no job, so a job's index is not its pixel index.
            if (!rowInside || x < _screenRect.minX || x > _screenRect.maxX) {
                output[0] = background[0];
                output[1] = background[1];
                output[2] = background[2];
                continue;
            }
            vrRayJob job;
            // output moves three bytes per pixel, also on continue. At row 2, column 5 of a
            // 512-wide image the offset is 3087 bytes, so pixel is 1029.
            job.pixel = static_cast<uint32_t>((output - _rgbBuffer.data()) / 3);
            // A copy per ray, because the dismissal and the start offset below change it and must
            // not carry over to the next pixel.
            vrRayFrame frame = sharedFrame;
            if (perspective) {
                const float windowX = static_cast<float>(x) * pixelToWindowX;
                Vec3 nearPoint;
                Vec3 farPoint;
                // Window depths 0 and 1 give the two ends of the ray. The direction is normalised
                // in millimetres, as makeFrame expects; only the origin is divided by the spacing
                // here.
                _camera->unprojectWith(unprojectMatrix, Vec3(windowX, windowY, 0.0f), nearPoint);
                _camera->unprojectWith(unprojectMatrix, Vec3(windowX, windowY, 1.0f), farPoint);
                frame = makeFrame((farPoint - nearPoint).getNormalized(), _sampleStepMm, spacing, stepCount);
                job.origin[0] = nearPoint.x / spacing[0];
                job.origin[1] = nearPoint.y / spacing[1];
                job.origin[2] = nearPoint.z / spacing[2];
            } else {
                // The mask covers the whole image, so it is indexed by row and column, not by job.
                if (!crossing.empty() && crossing[static_cast<size_t>(row) * _width + x] == 0) {
                    frame.stepCount = kStepCountCrossesNoBlock;
                }
                job.origin[0] = origin[0];
                job.origin[1] = origin[1];
                job.origin[2] = origin[2];
            }
            // Must come before keepFrom, which copies the nudge and margin changed here. With
            // fraction 0.5 and a step length of 0.25, the exit margin grows from 0.01 to 0.135.
            if (offsetStarts) {
                offsetRayStart(rayStartFraction(x, row), frame.step, frame.stepLength, job.origin,
                               frame.entryNudge, frame.exitMargin);
            }
            job.keepFrom(frame);
            // Pushed together with the job, so that job i finds its frame at index i.
            if (perspective) {
                jobs.frames.push_back(frame);
            }
            jobs.jobs.push_back(job);
        }
        // Runs for rows outside the rectangle too, otherwise the rows below them would start too
        // high.
        if (!perspective) {
            rowOrigin[0] += downRows[0];
            rowOrigin[1] += downRows[1];
            rowOrigin[2] += downRows[2];
        }
    }
}

void vrRayCaster::dispatchJobs()
{
    vrRayJobArray& jobs = jobStore();
    const int32_t jobCount = static_cast<int32_t>(jobs.jobs.size());
    _stats.rays = jobCount;
    if (jobCount == 0) {
        return;
    }
    const int32_t forced = _rangeCountOverride.load();
    int32_t ranges = rangeCountFor(jobCount);
    // The override applies only to frames large enough for workers, and only for the values 1, 2
    // and 4; otherwise rangeCountFor decides.
    if (ranges > 1 && (forced == 1 || forced == 2 || forced == 4)) {
        ranges = forced;
    }
    _stats.ranges = ranges;

    // Both counters live on this stack frame and the batch points at them, so this method must not
    // return while a worker still runs.
    std::atomic<int32_t> nextChunk{0};
    std::atomic<int64_t> samples{0};
    vrRayBatch batch;
    batch.jobs = jobs.jobs.data();
    batch.frames = jobs.frames.empty() ? nullptr : jobs.frames.data();
    batch.sharedFrame = jobs.shared;
    batch.rgb = _rgbBuffer.data();
    batch.jobCount = jobCount;
    batch.renderMode = _frameRenderMode;
    batch.interpolation = static_cast<vrInterpolation>(_interpolation.load());
    batch.volume = &_sampleVolume;
    // The batch holds a pointer to _tables, not a copy, so the stop rule is written before any
    // worker is created.
    _tables.stopRule = _stopRule.load();
    batch.tables = &_tables;
    batch.light = &_light;
    batch.leaping = getSpaceLeaping();
    batch.cancel = &_cancelRequested;
    batch.perspective = _camera->isPerspective();
    batch.nextChunk = ranges > 1 && _workBalance.load() ? &nextChunk : nullptr;
    batch.chunkSize = kChunkSize;
    batch.samples = &samples;
    if (batch.renderMode != _tableMode) {
        // A mode set without a table rebuild (never through the setters).
        buildWorkTable(_volume->pixelType == IS_PIXEL_FLOAT32, batch.renderMode);
    }

    const auto bounds = rangeBounds(jobCount, ranges);
    std::vector<CRayCastingThread*> workers;
    // Range 0 belongs to the calling thread, which is why the loop below creates workers from 1
    // on.
    std::vector<int32_t> rangesHere{0};
    for (int32_t r = 1; r < ranges; ++r) {
        CRayCastingThread* worker = CRayCastingThread::create(batch, bounds[r].first, bounds[r].second, r);
        if (worker == nullptr) {
            // No memory for a worker: with chunks the others take its share,
            // with fixed ranges this thread casts it.
            if (batch.nextChunk == nullptr) {
                rangesHere.push_back(r);
            }
            continue;
        }
        worker->startWaiting(&_workerSlot);
        workers.push_back(worker);
    }
    // Released only once all have been created, so no worker starts casting while others are still
    // being set up.
    for (CRayCastingThread* worker : workers) {
        worker->go();
    }
    for (int32_t r : rangesHere) {
        CRayCastingThread::runHere(batch, bounds[r].first, bounds[r].second, r);
    }
    // Waits for the workers after this thread has cast its own share. The sample total below is
    // complete only after this, and the batch's pointers must stay valid until then.
    while (!_workerSlot.isDone()) {
        std::this_thread::sleep_for(kWorkerPoll);
    }
    _stats.samples = samples.load();
}

} // namespace isImageSDK
