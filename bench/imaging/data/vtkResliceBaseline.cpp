// The real peer of isImageReslice2DBench: VTK's vtkImageReslice on the same
// 512 x 512 x 500 signed 16-bit volume (sharing its voxels), with the same
// reslice matrix, output spacing and size, interpolation (trilinear,
// tricubic), maximum slab of 1, 5 or 11 samples a slab step apart, and
// background -1024; VTK on one thread, as ours. Each row: 2 warm-up runs
// and 10 timed ones of each; the table has the median ms of both and the
// share of samples on which the two planes differ by more than 2 (the
// volume's pattern wraps from 1023 to -1024, so a sample placed a hair apart
// next to a wrap differs by up to 2047: the share, not the largest
// difference, tells whether both sample the same places). Slabs of more
// than one sample differ by design: ours are centred on the plane (checked
// against a direct evaluation at those positions), VTK's samples sit about
// half a slab step off.
//
// Built only with -DGLENARCH_BENCH_VTK_RESLICE=ON (needs libvtk9-dev);
// scripts/test and CI never build it. Run: build/bench/vtkResliceBaseline
#include "BenchVolume.h"
#include "isImageData.h"
#include "isImageReslice2D.h"

#include "math/Mat4.h"

#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkShortArray.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using isImageSDK::isImageReslice2D;
using benchVolume::kDims;
using benchVolume::kSpacing;
using benchVolume::Releaser;

constexpr int kWarmUps = 2;
constexpr int kRuns = 10;

// The planes of isImageReslice2DBench: 0-2 orthogonal through the centre,
// 3 oblique (30 degrees about x, then 20 about y).
cocos2d::Mat4 planeMatrix(int plane)
{
    cocos2d::Mat4 m;
    switch (plane) {
    case 1: m = cocos2d::Mat4(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1); break;
    case 2: m = cocos2d::Mat4(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1); break;
    case 3:
        m.rotateX(0.5235988f);
        m.rotateY(0.3490659f);
        break;
    default: break;
    }
    m.m[12] = (kDims[0] - 1) * kSpacing[0] * 0.5f;
    m.m[13] = (kDims[1] - 1) * kSpacing[1] * 0.5f;
    m.m[14] = (kDims[2] - 1) * kSpacing[2] * 0.5f;
    return m;
}

double medianMs(const std::function<void()>& run)
{
    for (int i = 0; i < kWarmUps; ++i) {
        run();
    }
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main()
{
    isImageSDK::isImageData* volume = benchVolume::volume();
    const auto* voxels = reinterpret_cast<short*>(volume->getScalarPointer());
    vtkNew<vtkShortArray> scalars;
    scalars->SetArray(const_cast<short*>(voxels), vtkIdType(kDims[0]) * kDims[1] * kDims[2], 1); // shared, not owned
    vtkNew<vtkImageData> input;
    input->SetDimensions(kDims[0], kDims[1], kDims[2]);
    input->SetSpacing(kSpacing[0], kSpacing[1], kSpacing[2]);
    input->SetOrigin(0.0, 0.0, 0.0);
    input->GetPointData()->SetScalars(scalars);

    std::printf("%-6s %-7s %-5s %-11s %10s %10s %8s %12s\n", "plane", "interp", "slab", "size", "ours ms", "VTK ms",
                "ratio", "differ > 2");
    for (int plane : {0, 1, 2, 3}) {
        for (int interpolation : {1, 2}) {
            for (int slab : {1, 5, 11}) {
                std::unique_ptr<isImageReslice2D, Releaser> ours(isImageReslice2D::create());
                ours->setInputData(volume);
                ours->setInterpolation(interpolation);
                ours->setSlabMode(isImageSDK::IS_SLAB_MAX);
                ours->setResliceMatrix(planeMatrix(plane).m);
                ours->setSlabThickness(slab * ours->getNormalSpacing());
                isImageSDK::isImageData* out = ours->getOutputData();
                out->update();
                const double oursMs = medianMs([&]() {
                    ours->setDataModified(true);
                    out->update();
                });

                const int width = ours->getOutputWidth();
                const int height = ours->getOutputHeight();
                const float* spacing = ours->getOutputSpacing();
                const cocos2d::Mat4& m = ours->getResliceMatrix();
                vtkNew<vtkMatrix4x4> axes;
                for (int row = 0; row < 4; ++row) {
                    for (int column = 0; column < 4; ++column) {
                        axes->SetElement(row, column, m.m[column * 4 + row]); // column-major
                    }
                }
                vtkNew<vtkImageReslice> reslice;
                reslice->SetInputData(input);
                reslice->SetResliceAxes(axes);
                reslice->SetOutputSpacing(spacing[0], spacing[1], spacing[2]);
                reslice->SetOutputOrigin(0.0, 0.0, 0.0);
                reslice->SetOutputExtent(0, width - 1, 0, height - 1, 0, 0);
                reslice->SetInterpolationMode(interpolation == 2 ? VTK_RESLICE_CUBIC : VTK_RESLICE_LINEAR);
                reslice->SetSlabModeToMax();
                reslice->SetSlabNumberOfSlices(ours->getSlabSamples());
                reslice->SetBackgroundLevel(-1024.0);
                reslice->SetEnableSMP(false);
                reslice->SetNumberOfThreads(1);
                const double vtkMs = medianMs([&]() {
                    reslice->Modified();
                    reslice->Update();
                });

                const auto* theirs = static_cast<const short*>(reslice->GetOutput()->GetScalarPointer());
                const auto* mine = reinterpret_cast<const short*>(out->peekSlice(0)->pixels);
                const size_t samples = size_t(width) * height;
                size_t differing = 0;
                for (size_t i = 0; theirs != nullptr && i < samples; ++i) {
                    differing += std::abs(int(theirs[i]) - int(mine[i])) > 2 ? 1 : 0;
                }
                std::printf("%-6d %-7s %-5d %4d x %-4d %10.2f %10.2f %8.2f %11.2f%%\n", plane,
                            interpolation == 2 ? "cubic" : "linear", ours->getSlabSamples(), width, height, oursMs,
                            vtkMs, oursMs / vtkMs, 100.0 * double(differing) / double(samples));
            }
        }
    }
    return 0;
}
