// Plane extraction from a 512 x 512 x 500 signed 16-bit volume: each
// orientation with slabs of 1, 5 and 11 planes (mean, the mode with the most
// arithmetic), beside a naive baseline that finds every output sample's voxel
// by a matrix product per pixel and reads it through the slice records.
// Only the pixel pass is timed: each iteration lowers the data flag alone.
#include "BenchVolume.h"
#include "isImageData.h"
#include "isImagePlane.h"

#include "math/Mat4.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using isImageSDK::isImageData;
using isImageSDK::isImagePlane;

using benchVolume::kDims;
using benchVolume::kSpacing;
using benchVolume::Releaser;
using benchVolume::volume;

float normalSpacing(int orientation)
{
    return kSpacing[orientation == 0 ? 2 : (orientation == 1 ? 0 : 1)];
}

void BM_PlaneMean(benchmark::State& state)
{
    const int orientation = static_cast<int>(state.range(0));
    const int slab = static_cast<int>(state.range(1));
    std::unique_ptr<isImagePlane, Releaser> plane(isImagePlane::create());
    plane->setInputData(volume());
    plane->setOrientation(orientation);
    plane->setIndex(plane->getSliceCount() / 2);
    plane->setSlabThickness(slab * normalSpacing(orientation));
    plane->setSlabMode(isImageSDK::IS_SLAB_MEAN);
    isImageData* out = plane->getOutputData();
    out->update();
    const isImageSDK::isSliceInfo* record = out->getSlice(0);
    for (auto _ : state) {
        plane->setDataModified(true);
        out->update();
        benchmark::DoNotOptimize(record->pixels[0]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(record->width) * record->height * plane->getSlabCount());
}

// The same samples found the slow way: the output's plane-to-voxel matrix
// applied to every pixel of every slab plane, rounded to a voxel.
void BM_PlaneMeanNaive(benchmark::State& state)
{
    const int orientation = static_cast<int>(state.range(0));
    const int slab = static_cast<int>(state.range(1));
    std::unique_ptr<isImagePlane, Releaser> plane(isImagePlane::create());
    plane->setInputData(volume());
    plane->setOrientation(orientation);
    const int index = plane->getSliceCount() / 2;
    plane->setIndex(index);
    isImageData* out = plane->getOutputData();
    out->update();
    const isImageSDK::isSliceInfo* record = out->getSlice(0);
    const cocos2d::Mat4 toVoxels = volume()->getImageToWorld().getInversed() * record->sliceToWorld;
    std::vector<const short*> slices(kDims[2]);
    for (int z = 0; z < kDims[2]; ++z) {
        slices[z] = reinterpret_cast<const short*>(volume()->peekSlice(z)->pixels);
    }
    std::vector<short> result(size_t(record->width) * record->height);
    const float step = normalSpacing(orientation);
    for (auto _ : state) {
        for (int row = 0; row < record->height; ++row) {
            for (int column = 0; column < record->width; ++column) {
                int sum = 0;
                int count = 0;
                for (int k = -slab / 2; k <= slab / 2; ++k) {
                    cocos2d::Vec3 p;
                    toVoxels.transformPoint(cocos2d::Vec3(column * record->spacingX, row * record->spacingY,
                                                          -k * step),
                                            &p);
                    const int x = int(std::lround(p.x / kSpacing[0]));
                    const int y = int(std::lround(p.y / kSpacing[1]));
                    const int z = int(std::lround(p.z / kSpacing[2]));
                    if (x >= 0 && x < kDims[0] && y >= 0 && y < kDims[1] && z >= 0 && z < kDims[2]) {
                        sum += slices[z][y * kDims[0] + x];
                        ++count;
                    }
                }
                result[size_t(row) * record->width + column] = short(count > 0 ? sum / count : 0);
            }
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(record->width) * record->height * slab);
}

void planeArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"orientation", "slab"});
    for (int orientation : {0, 1, 2}) {
        for (int slab : {1, 5, 11}) {
            b->Args({orientation, slab});
        }
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlaneMean)->Apply(planeArguments);
BENCHMARK(BM_PlaneMeanNaive)->Apply(planeArguments);

} // namespace
