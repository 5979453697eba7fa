// Oblique reslice of a 512 x 512 x 500 signed 16-bit volume, trilinear and
// tricubic, with slabs of 1, 5 and 11 samples (maximum), beside a naive
// baseline that computes every sample position by a full matrix product
// instead of stepping. The three orthogonal planes (identity-like matrices)
// are measured as well, beside the general kernel on the same planes (the
// filter takes its own path for trilinear planes along the volume's axes).
// Only the pixel pass is timed.
#include "BenchVolume.h"
#include "CTriCubic.h"
#include "CTriLinear.h"
#include "isImageData.h"
#include "isImageReslice2D.h"
#include "isResliceKernels.h"

#include "math/Mat4.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using isImageSDK::isImageData;
using isImageSDK::isImageReslice2D;

using benchVolume::kDims;
using benchVolume::kSpacing;
using benchVolume::Releaser;
using benchVolume::volume;

// 0-2: the orthogonal planes through the centre; 3: 30 degrees about x then
// 20 degrees about y, through the centre.
cocos2d::Mat4 planeMatrix(int plane)
{
    const cocos2d::Vec3 centre((kDims[0] - 1) * kSpacing[0] * 0.5f, (kDims[1] - 1) * kSpacing[1] * 0.5f,
                               (kDims[2] - 1) * kSpacing[2] * 0.5f);
    cocos2d::Mat4 m;
    switch (plane) {
    case 1: // across x: output x along z, y along y
        m = cocos2d::Mat4(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        break;
    case 2: // across y: output x along z, y along x
        m = cocos2d::Mat4(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        break;
    case 3:
        m.rotateX(0.5235988f);
        m.rotateY(0.3490659f);
        break;
    default:
        break;
    }
    m.m[12] = centre.x;
    m.m[13] = centre.y;
    m.m[14] = centre.z;
    return m;
}

std::unique_ptr<isImageReslice2D, Releaser> makeReslice(int plane, int interpolation, int slab)
{
    std::unique_ptr<isImageReslice2D, Releaser> reslice(isImageReslice2D::create());
    reslice->setInputData(volume());
    reslice->setInterpolation(interpolation);
    reslice->setSlabMode(isImageSDK::IS_SLAB_MAX);
    reslice->setResliceMatrix(planeMatrix(plane).m);
    reslice->setSlabThickness(slab * reslice->getNormalSpacing());
    return reslice;
}

void BM_Reslice(benchmark::State& state)
{
    auto reslice = makeReslice(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    isImageData* out = reslice->getOutputData();
    out->update();
    const isImageSDK::isSliceInfo* record = out->getSlice(0);
    for (auto _ : state) {
        reslice->setDataModified(true);
        out->update();
        benchmark::DoNotOptimize(record->pixels[0]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(record->width) * record->height *
                            reslice->getSlabSamples());
}

// One pass of the general kernel, kept out of line so that callgrind can
// count its instructions per call (bench/callgrind_kernels.py).
__attribute__((noinline)) void resliceGeneralPass(const isImageSDK::isResliceVolume& source,
                                                  const isImageSDK::isResliceParams& params)
{
    isImageSDK::resliceVolume<short>(source, params);
}

// The general kernel on the filter's plane, whatever the matrix.
void BM_ResliceGeneral(benchmark::State& state)
{
    auto reslice = makeReslice(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    isImageData* out = reslice->getOutputData();
    out->update();
    const isImageSDK::isSliceInfo* record = out->getSlice(0);
    std::vector<short> pixels(size_t(record->width) * record->height);
    isImageSDK::isResliceParams params;
    params.pixels = reinterpret_cast<unsigned char*>(pixels.data());
    params.width = record->width;
    params.height = record->height;
    params.spacingX = reslice->getOutputSpacing()[0];
    params.spacingY = reslice->getOutputSpacing()[1];
    params.pixelType = record->pixelType;
    params.sliceToWorld = reslice->getResliceMatrix();
    params.slabMode = reslice->getSlabMode();
    params.slabSamples = reslice->getSlabSamples();
    params.slabStep = reslice->getOutputSpacing()[2];
    params.interpolation = reslice->getInterpolation();
    params.background = reslice->getBackground();
    isImageSDK::isResliceVolume source;
    source.voxels = volume()->getScalarPointer();
    volume()->getDimensions(source.dims);
    volume()->getSpacing(source.spacing);
    for (auto _ : state) {
        resliceGeneralPass(source, params);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pixels.size()) * reslice->getSlabSamples());
}

// Every sample's position as a full product of the reslice matrix and the
// sample's plane coordinates.
template <typename Sample>
void naiveReslice(const isImageReslice2D& reslice, const Sample& sample, std::vector<short>& out)
{
    const cocos2d::Mat4& m = reslice.getResliceMatrix();
    const float* spacing = reslice.getOutputSpacing();
    const int width = reslice.getOutputWidth();
    const int height = reslice.getOutputHeight();
    const int n = reslice.getSlabSamples();
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            short best = -32768;
            for (int k = 0; k < n; ++k) {
                const float w = n > 1 ? (k - n * 0.5f) * spacing[2] : 0.0f;
                const cocos2d::Vec4 p = m * cocos2d::Vec4(i * spacing[0], j * spacing[1], w, 1.0f);
                best = std::max(best, sample(p.x, p.y, p.z));
            }
            out[size_t(j) * width + i] = best;
        }
    }
}

void BM_ResliceNaive(benchmark::State& state)
{
    auto reslice = makeReslice(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const short* voxels = reinterpret_cast<const short*>(volume()->getScalarPointer());
    const isImageSDK::CTriLinear<short> linear(voxels, kDims, kSpacing, origin, -1024);
    const isImageSDK::CTriCubic<short> cubic(voxels, kDims, kSpacing, origin, -1024);
    std::vector<short> out(size_t(reslice->getOutputWidth()) * reslice->getOutputHeight());
    for (auto _ : state) {
        if (state.range(1) == 2) {
            naiveReslice(*reslice, [&](float x, float y, float z) { return cubic.sampleAt(x, y, z); }, out);
        } else {
            naiveReslice(*reslice, [&](float x, float y, float z) { return linear.sample(x, y, z); }, out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(out.size()) * reslice->getSlabSamples());
}

void resliceArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"plane", "interp", "slab"});
    for (int plane : {0, 1, 2, 3}) {
        for (int interpolation : {1, 2}) {
            for (int slab : {1, 5, 11}) {
                b->Args({plane, interpolation, slab});
            }
        }
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Reslice)->Apply(resliceArguments);
BENCHMARK(BM_ResliceNaive)->Apply(resliceArguments);
BENCHMARK(BM_ResliceGeneral)->Apply(resliceArguments);

} // namespace
