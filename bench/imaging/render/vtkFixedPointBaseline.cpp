// The baseline for vrRayCasterBench: VTK's fixed-point CPU ray caster on the
// same phantoms, views and windows into a 512 x 512 image, with the settings
// that make it cast what ours casts: sample distance 0.8 mm, no automatic
// adjustment, no locking to the spacing, image sample distance 1.0, scalar
// opacity unit distance 0.8 mm, no shading, trilinear sampling, grey and
// linear opacity ramps over the window. Each row: 2 warm-up frames and 10
// timed ones, timed between the mapper's render start and end events; the
// table printed at the end has the median and best ms per row.
//
// Built only with -DGLENARCH_BENCH_VTK=ON (needs libvtk9-dev); needs a display
// (xvfb-run -a bench/vtkFixedPointBaseline).
#include "../../../tests/imaging/render/RenderPhantom.h"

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
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kImage = 512;
constexpr int kWarmUps = 2;
constexpr int kTimed = 10;

struct CastTimer
{
    Clock::time_point start;
    double lastMs = -1.0;
};

void onRenderEvent(vtkObject*, unsigned long event, void* clientData, void*)
{
    auto* timer = static_cast<CastTimer*>(clientData);
    if (event == vtkCommand::VolumeMapperRenderStartEvent) {
        timer->start = Clock::now();
    } else {
        timer->lastMs = std::chrono::duration<double, std::milli>(Clock::now() - timer->start).count();
    }
}

struct View
{
    const char* name;
    double direction[3];
};

template <typename Voxel>
vtkNew<vtkImageData> imageOf(const renderPhantom::Volume<Voxel>& volume, int vtkType)
{
    vtkNew<vtkImageData> image;
    image->SetDimensions(volume.dims[0], volume.dims[1], volume.dims[2]);
    image->SetSpacing(renderPhantom::kSpacing[0], renderPhantom::kSpacing[1], renderPhantom::kSpacing[2]);
    image->SetOrigin(0.0, 0.0, 0.0);
    image->AllocateScalars(vtkType, 1);
    std::memcpy(image->GetScalarPointer(), volume.voxels.data(), volume.voxels.size() * sizeof(Voxel));
    return image;
}

void runRow(const std::string& name, vtkImageData* image, const View& view, bool mip, double width, double center,
            int threads)
{
    double bounds[6];
    image->GetBounds(bounds);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    const double lower = center - width / 2;
    const double upper = center + width / 2;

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
    mapper->SetNumberOfThreads(threads);
    if (mip) {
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

    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    const double diagonal = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                      (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                                      (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0] - view.direction[0] * 1.5 * diagonal, centre[1] - view.direction[1] * 1.5 * diagonal,
                        centre[2] - view.direction[2] * 1.5 * diagonal);
    camera->SetViewUp(0, 0, 1);
    // The parallel scale (half the view's height) at which every corner fits.
    const double right[3] = {view.direction[1], -view.direction[0], 0.0};
    double half = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {bounds[(corner & 1) ? 1 : 0] - centre[0], bounds[(corner & 2) ? 3 : 2] - centre[1],
                             bounds[(corner & 4) ? 5 : 4] - centre[2]};
        half = std::max(half, std::fabs(p[0] * right[0] + p[1] * right[1]));
        half = std::max(half, std::fabs(p[2]));
    }
    camera->SetParallelScale(half);
    renderer->ResetCameraClippingRange();

    std::vector<double> ms;
    for (int frame = 0; frame < kWarmUps + kTimed; ++frame) {
        timer.lastMs = -1.0;
        const Clock::time_point wallStart = Clock::now();
        renderer->GetActiveCamera()->Modified();
        window->Render();
        const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count();
        if (frame >= kWarmUps) {
            ms.push_back(timer.lastMs >= 0.0 ? timer.lastMs : wallMs);
        }
    }
    std::sort(ms.begin(), ms.end());
    const double median = (ms[kTimed / 2 - 1] + ms[kTimed / 2]) / 2.0;
    std::printf("| %s | %.1f | %.1f |\n", name.c_str(), median, ms.front());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const bool all = argc > 1 && std::string(argv[1]) == "--all";
    std::printf("| row | median ms | best ms |\n|---|---|---|\n");
    const View front{"front", {0.0, 1.0, 0.0}};
    const View oblique{"oblique", {std::sqrt(0.5), std::sqrt(0.5), 0.0}};
    {
        const auto ct = renderPhantom::makeCtPhantom(512, 512, 400, true);
        vtkNew<vtkImageData> image = imageOf(ct, VTK_SHORT);
        for (const int threads : {1, 2, 4}) {
            const std::string r = "/vtk" + std::to_string(threads);
            runRow("ct512x512x400_noisy/front/composite_w400_c40" + r, image, front, false, 400, 40, threads);
            runRow("ct512x512x400_noisy/front/mip_w1500_c400" + r, image, front, true, 1500, 400, threads);
            if (all || threads == 1) {
                runRow("ct512x512x400_noisy/oblique/composite_w400_c40" + r, image, oblique, false, 400, 40, threads);
                runRow("ct512x512x400_noisy/oblique/mip_w1500_c400" + r, image, oblique, true, 1500, 400, threads);
            }
        }
    }
    {
        const auto ct = renderPhantom::makeCtPhantom(256, 256, 256, true);
        vtkNew<vtkImageData> image = imageOf(ct, VTK_SHORT);
        runRow("ct256_noisy/front/composite_w400_c40/vtk1", image, front, false, 400, 40, 1);
        runRow("ct256_noisy/front/mip_w1500_c400/vtk1", image, front, true, 1500, 400, 1);
    }
    return 0;
}
