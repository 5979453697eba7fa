// Our ray caster side by side with its peer, VTK's fixed-point CPU ray caster
// (vtkFixedPointVolumeRayCastMapper), on the same phantoms, views and windows
// into a 512 x 512 image, as benchmark cases of one program so that their
// repetitions can be interleaved at random. VTK gets the settings that make it
// cast what ours casts: sample distance 0.8 mm, no automatic adjustment, no
// locking to the spacing, image sample distance 1.0, scalar opacity unit
// distance 0.8 mm, no shading, trilinear sampling, grey and linear opacity
// ramps over the window. Ours runs in its default stop rule.
//
// Each case: 2 warm-up frames before the timed ones; one iteration is one
// frame. With 1 thread both cast on the calling thread, and the time reported
// is that thread's CPU time over the cast (VTK: between the mapper's render
// start and end events; ours: the frame), which the other programs of a
// shared machine disturb far less than the wall time; the wall time of the
// same span is the counter wall_ms. With more threads the wall time is
// reported. The counter ratio is not computed here: divide the two rows of a
// repetition.
//
// Built only with -DGLENARCH_BENCH_VTK=ON (needs libvtk9-dev). VTK opens and
// closes an X window per case, and an X server that resets when its last
// client leaves makes it abort, so run it on a server started with -noreset:
//
//   xvfb-run -a -s "-noreset" build/bench/vtkFixedPointBaseline \
//       --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include "../../../tests/imaging/render/RenderPhantom.h"

#include "vrRayCaster.h"

#include <benchmark/benchmark.h>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkCommand.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;
using renderPhantom::View;

constexpr int kImage = 512;
constexpr int kWarmUps = 2;
constexpr int kTimedFrames = 10;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

enum class Workload
{
    Ct512Noisy,
    Ct256Noisy,
};

const renderPhantom::Volume<int16_t>& phantomOf(Workload workload)
{
    if (workload == Workload::Ct256Noisy) {
        static const auto v = renderPhantom::makeCtPhantom(256, 256, 256, true);
        return v;
    }
    static const auto v = renderPhantom::makeCtPhantom(512, 512, 400, true);
    return v;
}

vtkImageData* imageOf(Workload workload)
{
    const auto make = [workload] {
        const auto& volume = phantomOf(workload);
        vtkImageData* image = vtkImageData::New();
        image->SetDimensions(volume.dims[0], volume.dims[1], volume.dims[2]);
        image->SetSpacing(renderPhantom::kSpacing[0], renderPhantom::kSpacing[1], renderPhantom::kSpacing[2]);
        image->SetOrigin(0.0, 0.0, 0.0);
        image->AllocateScalars(VTK_SHORT, 1);
        std::memcpy(image->GetScalarPointer(), volume.voxels.data(), volume.voxels.size() * sizeof(int16_t));
        return image;
    };
    if (workload == Workload::Ct256Noisy) {
        static vtkImageData* image = make();
        return image;
    }
    static vtkImageData* image = make();
    return image;
}

struct Row
{
    Workload workload;
    View view;
    bool mip;
    double width;
    double center;
    int threads;
};

// The time of one frame, as the header says, and its wall time.
void report(benchmark::State& state, const Row& row, double cpuMs, double wallMs)
{
    state.SetIterationTime((row.threads == 1 ? cpuMs : wallMs) / 1e3);
}

void runOurs(benchmark::State& state, const Row& row)
{
    const auto& phantom = phantomOf(row.workload);
    isImageSDK::vrRayCaster caster;
    caster.setVolume(&phantom.info);
    const auto grey = renderPhantom::greyTable();
    caster.setColorTable(grey.data());
    caster.setWindow(static_cast<float>(row.width), static_cast<float>(row.center));
    caster.setRenderMode(row.mip ? 3 : 0);
    caster.setInterpolation(isImageSDK::vrInterpolation::Trilinear);
    caster.setRangeCount(row.threads);
    caster.setCamera(renderPhantom::makeViewerCamera(phantom.info, row.view, kImage), true);
    for (int frame = 0; frame < kWarmUps; ++frame) {
        caster.setResolutionFactor(1.0f);
        caster.renderFrame();
    }
    double wallSum = 0.0;
    for (auto _ : state) {
        caster.setResolutionFactor(1.0f);
        const double cpuStart = threadCpuMs();
        const Clock::time_point wallStart = Clock::now();
        caster.renderFrame();
        const double wallMs = msSince(wallStart);
        report(state, row, threadCpuMs() - cpuStart, wallMs);
        wallSum += wallMs;
    }
    state.counters["wall_ms"] = wallSum / static_cast<double>(state.iterations());
    // Samples taken in the last frame, in millions: what a change of the
    // kernels saves in work, beside what it saves in time.
    state.counters["msamples"] = static_cast<double>(caster.getLastFrameStats().samples) / 1e6;
}

struct CastTimer
{
    Clock::time_point wallStart;
    double cpuStart = 0.0;
    double wallMs = -1.0;
    double cpuMs = -1.0;
};

void onRenderEvent(vtkObject*, unsigned long event, void* clientData, void*)
{
    auto* timer = static_cast<CastTimer*>(clientData);
    if (event == vtkCommand::VolumeMapperRenderStartEvent) {
        timer->wallStart = Clock::now();
        timer->cpuStart = threadCpuMs();
    } else {
        timer->wallMs = msSince(timer->wallStart);
        timer->cpuMs = threadCpuMs() - timer->cpuStart;
    }
}

void runVtk(benchmark::State& state, const Row& row)
{
    vtkImageData* image = imageOf(row.workload);
    double bounds[6];
    image->GetBounds(bounds);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    const double lower = row.center - row.width / 2;
    const double upper = row.center + row.width / 2;

    vtkNew<vtkColorTransferFunction> colours;
    colours->AddRGBPoint(lower, 0, 0, 0);
    colours->AddRGBPoint(upper, 1, 1, 1);
    vtkNew<vtkPiecewiseFunction> opacity;
    opacity->AddPoint(lower, 0.0);
    opacity->AddPoint(upper, 1.0);
    vtkNew<vtkVolumeProperty> property;
    property->SetColor(colours);
    property->SetScalarOpacity(opacity);
    property->SetScalarOpacityUnitDistance(0.8);
    property->SetInterpolationTypeToLinear();
    property->ShadeOff();

    vtkNew<vtkFixedPointVolumeRayCastMapper> mapper;
    mapper->SetInputData(image);
    mapper->SetSampleDistance(0.8);
    mapper->AutoAdjustSampleDistancesOff();
    mapper->LockSampleDistanceToInputSpacingOff();
    mapper->SetImageSampleDistance(1.0);
    mapper->SetMinimumImageSampleDistance(1.0);
    mapper->SetMaximumImageSampleDistance(1.0);
    mapper->SetNumberOfThreads(row.threads);
    if (row.mip) {
        mapper->SetBlendModeToMaximumIntensity();
    } else {
        mapper->SetBlendModeToComposite();
    }
    CastTimer timer;
    vtkNew<vtkCallbackCommand> callback;
    callback->SetCallback(onRenderEvent);
    callback->SetClientData(&timer);
    mapper->AddObserver(vtkCommand::VolumeMapperRenderStartEvent, callback);
    mapper->AddObserver(vtkCommand::VolumeMapperRenderEndEvent, callback);

    vtkNew<vtkVolume> volume;
    volume->SetMapper(mapper);
    volume->SetProperty(property);
    vtkNew<vtkRenderer> renderer;
    renderer->AddVolume(volume);
    renderer->SetBackground(0, 0, 0);
    vtkNew<vtkRenderWindow> window;
    window->SetSize(kImage, kImage);
    window->SetOffScreenRendering(1);
    window->AddRenderer(renderer);

    const double diagonal = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                      (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                                      (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
    const double direction[3] = {row.view == View::Oblique ? std::sqrt(0.5) : 0.0,
                                 row.view == View::Oblique ? std::sqrt(0.5) : 1.0, 0.0};
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0] - direction[0] * 1.5 * diagonal, centre[1] - direction[1] * 1.5 * diagonal,
                        centre[2] - direction[2] * 1.5 * diagonal);
    camera->SetViewUp(0, 0, 1);
    // The parallel scale (half the view's height) at which every corner fits.
    const double right[3] = {direction[1], -direction[0], 0.0};
    double half = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {bounds[(corner & 1) ? 1 : 0] - centre[0], bounds[(corner & 2) ? 3 : 2] - centre[1],
                             bounds[(corner & 4) ? 5 : 4] - centre[2]};
        half = std::max(half, std::fabs(p[0] * right[0] + p[1] * right[1]));
        half = std::max(half, std::fabs(p[2]));
    }
    camera->SetParallelScale(half);
    renderer->ResetCameraClippingRange();

    const auto renderOnce = [&] {
        timer.wallMs = -1.0;
        timer.cpuMs = -1.0;
        const Clock::time_point wallStart = Clock::now();
        const double cpuStart = threadCpuMs();
        renderer->GetActiveCamera()->Modified();
        window->Render();
        if (timer.wallMs < 0.0) {
            // No events from this mapper: the whole render.
            timer.wallMs = msSince(wallStart);
            timer.cpuMs = threadCpuMs() - cpuStart;
        }
    };
    for (int frame = 0; frame < kWarmUps; ++frame) {
        renderOnce();
    }
    double wallSum = 0.0;
    for (auto _ : state) {
        renderOnce();
        report(state, row, timer.cpuMs, timer.wallMs);
        wallSum += timer.wallMs;
    }
    state.counters["wall_ms"] = wallSum / static_cast<double>(state.iterations());
}

struct Registrar
{
    Registrar()
    {
        struct Named
        {
            const char* name;
            Row row;
        };
        const bool all = std::getenv("GLENARCH_BENCH_VTK_ALL") != nullptr;
        std::vector<Named> rows;
        for (const int threads : {1, 2, 4}) {
            if (threads > 1 && !all) {
                continue;
            }
            const std::string t = std::to_string(threads);
            rows.push_back({"ct512x512x400_noisy/front/composite_w400_c40",
                            {Workload::Ct512Noisy, View::Front, false, 400, 40, threads}});
            rows.push_back({"ct512x512x400_noisy/front/mip_w1500_c400",
                            {Workload::Ct512Noisy, View::Front, true, 1500, 400, threads}});
            rows.push_back({"ct512x512x400_noisy/oblique/composite_w400_c40",
                            {Workload::Ct512Noisy, View::Oblique, false, 400, 40, threads}});
            rows.push_back({"ct512x512x400_noisy/oblique/mip_w1500_c400",
                            {Workload::Ct512Noisy, View::Oblique, true, 1500, 400, threads}});
        }
        rows.push_back({"ct256_noisy/front/composite_w400_c40", {Workload::Ct256Noisy, View::Front, false, 400, 40, 1}});
        rows.push_back({"ct256_noisy/front/mip_w1500_c400", {Workload::Ct256Noisy, View::Front, true, 1500, 400, 1}});
        for (const Named& named : rows) {
            const Row row = named.row;
            const std::string suffix = "/threads:" + std::to_string(row.threads);
            benchmark::RegisterBenchmark((std::string(named.name) + "/ours" + suffix).c_str(),
                                         [row](benchmark::State& state) { runOurs(state, row); })
                ->Iterations(kTimedFrames)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string(named.name) + "/vtk" + suffix).c_str(),
                                         [row](benchmark::State& state) { runVtk(state, row); })
                ->Iterations(kTimedFrames)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
};

const Registrar registrar;

} // namespace
