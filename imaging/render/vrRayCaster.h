// vrRayCaster: renders a volume (8- or 16-bit integer or float voxels) on the
// processor into an RGB image the size of a render window's viewport times
// a resolution factor that adapts to a target frame time. It owns its camera
// (a copy of the viewer's, in volume millimetres), the light, the transfer
// tables, the space-leaping grid and the RGB buffer; it makes one ray job per
// pixel of the volume's footprint and hands the jobs to one to four
// CRayCastingThread workers.
//
// Image orientation: buffer row 0 is the top of the window, for both camera
// kinds; a pixel's three bytes are R, G, B.
//
// Render modes: 0 direct classification, 1 pre-integrated, 2 pre-integrated
// with Phong lighting, 3 maximum intensity projection. The working table by
// mode: mode 0, one entry per int16 value (its control point, alpha 0..1);
// modes 1 and 2, and 3 on integer voxels, the pre-integrated 256 x 256 table
// (alpha 0..1); mode 3 on float voxels, the 256 control points (alpha 0..255).
//
// A caster may borrow another's space-leaping grid (the volume actor's two
// casters show one volume: one grid, built once) and its ray-job array; the
// two must then never render at the same time, and the owner gets each
// volume first.
//
// Owner: the volume actor (two casters, each driven by its render thread).
// Threads: renderFrame, setVolume and setCamera on the render thread; the
// setters (colour table, window, mode, factor, target time, interpolation,
// cancel) from the main loop at any time: they take effect at the next frame.
// Lock order: _pendingMutex only; it is never held while rendering.
#pragma once

#include "cuLight.h"
#include "isCamera.h"
#include "vrKernels.h"
#include "vrRayJob.h"
#include "vrRenderTables.h"
#include "vrSampleVolume.h"
#include "vrSpaceLeapingBase.h"
#include "vrTransferTable.h"
#include "vrVolumeInfo.h"

#include "NSThreadSafeDestroy.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace isImageSDK {

// The volume's footprint in buffer pixels; rows counted from the top.
struct vrScreenRect
{
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = -1;
    int32_t maxY = -1;
};

// What the last castRays did, for the render statistics and benchmarks.
struct vrFrameStats
{
    int64_t rays = 0;      // jobs cast
    int64_t samples = 0;   // positions sampled by the kernels
    double castMs = 0.0;   // castRays from its start, job building included
    double buildMs = 0.0;  // of which building the jobs
    int32_t ranges = 0;
    bool cancelled = false;
};

class vrRayCaster
{
public:
    static constexpr int32_t kDefaultStepCount = 100000;
    static constexpr int32_t kMinJobsForWorkers = 100;
    static constexpr int32_t kDefaultRanges = 4;

    vrRayCaster();
    ~vrRayCaster();
    vrRayCaster(const vrRayCaster&) = delete;
    vrRayCaster& operator=(const vrRayCaster&) = delete;

    // False, and nothing rendered until a volume is accepted, for volumes of
    // RGB or unknown pixels, no voxels or an empty dimension. A volume whose
    // slices are still loading starts with an empty grid; its slices join it
    // as they are announced (markSlicesLoaded).
    bool setVolume(const vrVolumeInfo* info, vrVolumeFill fill = vrVolumeFill::Complete);
    // Any thread: slices first..last (inclusive) of a loading volume hold
    // their pixels now; they join the grid at the next frame.
    void markSlicesLoaded(int32_t first, int32_t last);
    // Uses owner's space-leaping grid from now on instead of one of its own
    // (null: its own again). Not owned; the owner outlives the borrowing.
    void borrowSpaceLeaping(vrRayCaster* owner);
    // Builds its ray jobs in owner's array from now on instead of one of its
    // own (null: its own again), so that the two hold one array, whose pages
    // stay in, rather than two. Not owned; the owner outlives the borrowing,
    // and the two must never render at the same time.
    void borrowJobMemory(vrRayCaster* owner);
    // Bytes of the ray-job array this caster holds itself (none while it
    // borrows one).
    size_t getJobMemoryBytes() const { return _jobs.getMemoryBytes(); }
    // Copies the viewer camera's projection and view; with throughModel its
    // position, target and up go through the inverse model matrix first.
    void setCamera(isCamera* viewerCamera, bool throughModel);
    void refreshTables();
    // Renders one frame into the buffer; needs a volume and a camera.
    void renderFrame();
    // Builds the jobs of the current frame record and casts them.
    void castRays();

    // Main-loop setters.
    void setColorTable(const unsigned char rgb[768]);
    // A copy of the table last set.
    void getColorTable(unsigned char rgb[768]) const;
    void setWindow(float width, float center);
    float getPendingWidth() const;
    float getPendingCenter() const;
    void setRenderMode(int32_t mode);
    int32_t getRenderMode() const { return _renderMode.load(); }
    void setResolutionFactor(float factor) { _resolutionFactor.store(factor); }
    float getResolutionFactor() const { return _resolutionFactor.load(); }
    void setTargetFrameMs(float ms) { _targetFrameMs.store(ms); }
    float getTargetFrameMs() const { return _targetFrameMs.load(); }
    void setInterpolation(vrInterpolation interpolation);
    void setCancelRequested(bool cancel) { _cancelRequested.store(cancel); }
    bool isCancelRequested() const { return _cancelRequested.load(); }
    // EarlyStop unless asked otherwise (see vrRenderTables).
    void setStopRule(vrStopRule rule) { _stopRule.store(rule); }
    // 0: the standing rule (1 range under 100 jobs, else 4); 1, 2 or 4 force
    // that many ranges for 100 jobs or more (benchmarks compare them).
    void setRangeCount(int32_t ranges) { _rangeCountOverride.store(ranges); }
    // On (the default): workers take chunks of jobs in turn; off: each takes
    // its consecutive range.
    void setWorkBalance(bool balance) { _workBalance.store(balance); }
    // Off: the ray jobs' memory (36 bytes a pixel) is given back after each
    // frame, for a caster that renders seldom; on (the default): kept for
    // the next frame.
    void setKeepJobMemory(bool keep) { _keepJobMemory.store(keep); }
    // On (the default): each pixel's ray starts its own fixed fraction of a
    // step past the entry (see vrRayStartOffset.h); off: every ray at the
    // entry, as tests and benchmarks compare.
    void setRayStartOffset(bool on) { _rayStartOffset.store(on); }
    bool isRayStartOffset() const { return _rayStartOffset.load(); }

    // Render-thread reads of the last frame.
    const unsigned char* getImage() const { return _rgbBuffer.data(); }
    int32_t getWidth() const { return _width; }
    int32_t getHeight() const { return _height; }
    float getViewportScaleX() const;
    float getViewportScaleY() const;
    const vrScreenRect& getScreenRect() const { return _screenRect; }
    const vrFrameStats& getLastFrameStats() const { return _stats; }
    // Milliseconds the last frame spent bringing the space-leaping grid up
    // to date (its build, or slices joining it).
    double getLastGridMs() const { return _gridMs; }
    isCamera* getCamera() const { return _camera; }
    const vrSampleVolume& getSampleVolume() const { return _sampleVolume; }
    const vrRenderTables& getRenderTables() const { return _tables; }
    const vrSpaceLeapingBase* getSpaceLeaping() const;
    vrSpaceLeapingBase* getSpaceLeaping();
    const cuLight& getLight() const { return _light; }
    float getSampleStepMm() const { return _sampleStepMm; }
    int32_t getStepLimit() const { return _stepLimit; }
    const vrVolumeInfo* getVolume() const { return _volume; }

    // The factor after a frame of elapsedMs whole milliseconds: 0.1 under
    // 1 ms, else factor x sqrt(target / elapsed) kept within 0.05..1.0.
    static float adaptResolution(float factor, int64_t elapsedMs, float targetMs);
    // The standing range count for a number of jobs.
    static int32_t rangeCountFor(int32_t jobs);
    // Consecutive ranges: jobs / ranges each, the last also the remainder.
    static std::vector<std::pair<int32_t, int32_t>> rangeBounds(int32_t jobs, int32_t ranges);

private:
    void computeScreenRect();
    void buildJobs();
    void dispatchJobs();
    void buildWorkTable(bool floatVolume, int32_t mode);
    vrRayJobArray& jobStore();

    vrTransferTable _transfer;
    cuLight _light;
    const vrVolumeInfo* _volume = nullptr; // not owned: the actor's
    vrRenderTables _tables;
    float _dims[3] = {0.0f, 0.0f, 0.0f};
    cocos2d::Mat4 _inverseModel;
    std::vector<vrTransferEntry> _workTable;
    float _windowWidth = 255.0f;
    float _windowCenter = 128.0f;
    std::atomic<int32_t> _renderMode{0};
    int32_t _frameRenderMode = 0; // the mode the current jobs were built for
    int32_t _tableMode = -1; // the mode the working table was built for
    vrSampleVolume _sampleVolume;
    isCamera* _camera = nullptr; // retained
    std::unique_ptr<vrSpaceLeapingBase> _spaceLeaping;
    vrRayCaster* _leapingOwner = nullptr; // not owned; whose grid this caster uses, null: its own

    // The frame record.
    int32_t _stepLimit = -1;
    float _sampleStepMm = 1.0f;
    std::vector<unsigned char> _rgbBuffer;
    int32_t _width = -1;
    int32_t _height = -1;
    double _pixelSize[2] = {1.0, 1.0};
    double _bufferPerViewport[2] = {1.0, 1.0};
    vrScreenRect _screenRect;

    std::atomic<float> _resolutionFactor{1.0f};
    std::atomic<bool> _cancelRequested{false};
    std::atomic<float> _targetFrameMs{30.0f};
    std::atomic<int32_t> _interpolation{static_cast<int32_t>(vrInterpolation::Trilinear)};
    std::atomic<vrStopRule> _stopRule{vrStopRule::EarlyStop};
    std::atomic<int32_t> _rangeCountOverride{0};
    std::atomic<bool> _workBalance{true};
    std::atomic<bool> _keepJobMemory{true};
    std::atomic<bool> _rayStartOffset{true};

    mutable std::mutex _pendingMutex; // guards _colorTable, _pendingWidth, _pendingCenter
    unsigned char _colorTable[768] = {};
    float _pendingWidth = 255.0f;
    float _pendingCenter = 128.0f;
    // Written under _pendingMutex by both sides; atomics so a look without
    // the lock (tablesClean at frame start) is no race either.
    std::atomic<bool> _tablesClean{false};
    std::atomic<bool> _windowDirty{true};
    std::atomic<bool> _colorDirty{false};

    vrRayJobArray _jobs; // one array, reused from frame to frame
    vrRayCaster* _jobOwner = nullptr; // not owned; whose job array this caster fills, null: its own
    NSUI::NSThreadSafeDestroy _workerSlot; // counts the frame's running workers
    vrFrameStats _stats;
    double _gridMs = 0.0;
};

} // namespace isImageSDK
