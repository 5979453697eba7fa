// The empty-space grid of a 512 x 512 x 500 CT volume (the size the 3D pane
// meets in the program), built on one thread against the build threads, in
// one run:
//   BM_GridBuild: the whole grid from the voxels and what derives from it
//     (coarse levels, cube maxima, neighbourhood maxima, box), as a volume
//     complete at the opening gets it.
//   BM_GridRefreshPerFrame: a frame of a volume still loading: ten new
//     slices raised, then everything derived from the grid rebuilt, as each
//     frame does while slices arrive.
// Arg: build threads. 1 is the baseline: the landed code derived the tables
// on the render thread alone and raised each frame's new slices there too,
// so for BM_GridRefreshPerFrame 1 is the landed code; for BM_GridBuild it is
// slower than the landed code, which already raised the voxels on 4
// threads. Real time: the threads' work is the point.
//
//   bench_imaging_render_vrSpaceLeapingBench [--benchmark_filter=...]
#include "../../../tests/imaging/render/RenderPhantom.h"

#include "vrSpaceLeaping.h"

#include <benchmark/benchmark.h>

using namespace isImageSDK;

namespace {

constexpr int kSide = 512;
constexpr int kSlices = 500;
constexpr int kSlicesPerFrame = 10;

const vrVolumeInfo& volume()
{
    static const auto v = renderPhantom::makeCtPhantom(kSide, kSide, kSlices, true);
    return v.info;
}

void BM_GridBuild(benchmark::State& state)
{
    const vrVolumeInfo& info = volume();
    vrSpaceLeaping grid;
    grid.setBuildThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        grid.setVolume(nullptr);
        grid.setVolume(&info);
        grid.build();
        benchmark::DoNotOptimize(grid.getBox());
    }
}

void BM_GridRefreshPerFrame(benchmark::State& state)
{
    const vrVolumeInfo& info = volume();
    vrSpaceLeaping grid;
    grid.setBuildThreads(static_cast<int>(state.range(0)));
    grid.setVolume(&info);
    grid.startEmpty();
    int32_t next = 0;
    for (auto _ : state) {
        if (next + kSlicesPerFrame > kSlices) {
            state.PauseTiming();
            grid.setVolume(nullptr);
            grid.setVolume(&info);
            grid.startEmpty();
            next = 0;
            state.ResumeTiming();
        }
        grid.markSlicesLoaded(next, next + kSlicesPerFrame - 1);
        next += kSlicesPerFrame;
        grid.applyLoadedSlices();
        benchmark::DoNotOptimize(grid.getBox());
    }
}

} // namespace

BENCHMARK(BM_GridBuild)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GridRefreshPerFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
