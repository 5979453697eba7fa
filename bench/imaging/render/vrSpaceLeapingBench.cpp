// The empty-space grid of a 512 x 512 x 500 CT volume (the size the 3D pane
// meets in the program), in one run:
//   BM_GridBuild: the whole grid from the voxels and what derives from it
//     (coarse levels, cube maxima, neighbourhood maxima, box), as a volume
//     complete at the opening gets it.
//   BM_GridRefreshPerFrame: a frame of a volume still loading: ten new
//     slices raised, then what derives from the slabs they changed, as each
//     frame does while slices arrive. Second arg 0: ten consecutive slices
//     (the loader's order); 1: five at each end of the volume, so that every
//     slab's tables are derived again, which is what the landed code did on
//     every frame (the baseline).
// First arg: build threads; 1 keeps everything on the render thread, as the
// landed code derived the tables. Real time: the threads' work is the point.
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
    const bool bothEnds = state.range(1) != 0;
    vrSpaceLeaping grid;
    grid.setBuildThreads(static_cast<int>(state.range(0)));
    int32_t front = kSlices;
    int32_t back = -1;
    for (auto _ : state) {
        if (front + kSlicesPerFrame > back + 1) {
            state.PauseTiming();
            grid.setVolume(nullptr);
            grid.setVolume(&info);
            grid.startEmpty();
            front = 0;
            back = kSlices - 1;
            state.ResumeTiming();
        }
        if (bothEnds) {
            grid.markSlicesLoaded(front, front + kSlicesPerFrame / 2 - 1);
            grid.markSlicesLoaded(back - kSlicesPerFrame / 2 + 1, back);
            front += kSlicesPerFrame / 2;
            back -= kSlicesPerFrame / 2;
        } else {
            grid.markSlicesLoaded(front, front + kSlicesPerFrame - 1);
            front += kSlicesPerFrame;
        }
        grid.applyLoadedSlices();
        benchmark::DoNotOptimize(grid.getBox());
    }
}

} // namespace

BENCHMARK(BM_GridBuild)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GridRefreshPerFrame)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({4, 1})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
