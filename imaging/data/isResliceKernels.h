// The pixel kernels of isImageReslice2D: an oblique plane (or a slab of
// parallel planes) sampled from a volume in one contiguous buffer.
//
// Header-only templates over the sample type (unsigned char, short, unsigned
// short, float); any thread, they touch only the buffers they are given.
//
// Frame: positions are in the input's millimetre frame (voxel index x
// spacing). Output pixel (column i, row j) of slab plane k lies at
// p0 + i dx + j dy + k dz with dx = c0 x spacingX, dy = c1 x spacingY and
// dz = c2 x slab step, c0..c2 the reslice matrix's first three columns.
// Positions advance along a row by adding dx (no matrix product per pixel);
// each row starts afresh from p0 + j dy + k dz, in double, so no error
// accumulates down the image.
#pragma once

#include "CTriCubic.h"
#include "CTriLinear.h"
#include "isSlabCombine.h"

#include "math/Mat4.h"

#include <cstdint>
#include <vector>

namespace isImageSDK {

// What a reslice kernel is told: the output record's buffer and shape, the
// reslice matrix, and the slab.
struct isResliceParams
{
    unsigned char* pixels = nullptr; // the output record's samples
    int32_t width = 0;
    int32_t height = 0;
    float spacingX = 1.0f;
    float spacingY = 1.0f;
    int32_t pixelType = 0;
    cocos2d::Mat4 sliceToWorld;      // the reslice matrix
    int32_t slabMode = IS_SLAB_MAX;
    int32_t slabSamples = 1;
    float slabStep = 1.0f;           // mm between slab planes
    int32_t interpolation = 1;       // 2 tricubic, anything else trilinear
    float background = 0.0f;
};

// The volume a kernel reads: one contiguous buffer.
struct isResliceVolume
{
    const void* voxels = nullptr;
    int32_t dims[3] = {0, 0, 0};
    float spacing[3] = {1.0f, 1.0f, 1.0f};
};

namespace resliceKernel {

// Calls visit(i, sample) for the `width` pixels of one row starting at
// start, stepping by dx.
template <typename Sampler, typename Visit>
inline void walkRow(const Sampler& sampler, const double start[3], const double dx[3], int32_t width, Visit&& visit)
{
    double p[3] = {start[0], start[1], start[2]};
    for (int32_t i = 0; i < width; ++i) {
        visit(i, sampler.sampleAt(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])));
        p[0] += dx[0];
        p[1] += dx[1];
        p[2] += dx[2];
    }
}

// Trilinear through the same entry point as tricubic.
template <typename T>
struct LinearSampler
{
    CTriLinear<T> sampler;
    T sampleAt(float x, float y, float z) const { return sampler.sample(x, y, z); }
};

// Rows outermost and the slab planes inside each row: the n samples of a
// row lie close together in the volume, so planes after the first find
// their voxels in cache (plane after plane over the whole image would read
// the volume n times).
template <typename T, typename Sampler>
void reslice(const Sampler& sampler, const isResliceParams& params)
{
    const float* m = params.sliceToWorld.m;
    const double dx[3] = {double(m[0]) * params.spacingX, double(m[1]) * params.spacingX,
                          double(m[2]) * params.spacingX};
    const double dy[3] = {double(m[4]) * params.spacingY, double(m[5]) * params.spacingY,
                          double(m[6]) * params.spacingY};
    const double dz[3] = {double(m[8]) * params.slabStep, double(m[9]) * params.slabStep,
                          double(m[10]) * params.slabStep};
    const double origin[3] = {m[12], m[13], m[14]};
    T* out = reinterpret_cast<T*>(params.pixels);
    const int32_t width = params.width;
    const int32_t height = params.height;
    const int n = params.slabSamples > 1 ? params.slabSamples : 1;
    const int mode = n > 1 ? params.slabMode : -1;
    // n samples span n - 1 steps: starting (n - 1) / 2 steps behind the
    // plane's origin centres the slab on the plane.
    const double back = (n - 1) * 0.5;
    std::vector<double> sum;
    if (mode == IS_SLAB_MEAN || mode == IS_SLAB_SUM) {
        sum.resize(static_cast<size_t>(width));
    }
    double* acc = sum.data();

    for (int32_t j = 0; j < height; ++j) {
        T* row = out + static_cast<size_t>(j) * static_cast<size_t>(width);
        auto rowStart = [&](int k, double start[3]) {
            for (int a = 0; a < 3; ++a) {
                start[a] = origin[a] + dy[a] * j + dz[a] * (k - back);
            }
        };
        double start[3];
        rowStart(0, start);
        walkRow(sampler, start, dx, width, [row](int32_t i, T v) { row[i] = v; });
        if (n == 1) {
            continue;
        }
        switch (mode) {
        case IS_SLAB_MIN:
            for (int k = 1; k < n; ++k) {
                rowStart(k, start);
                walkRow(sampler, start, dx, width, [row](int32_t i, T v) { row[i] = v < row[i] ? v : row[i]; });
            }
            break;
        case IS_SLAB_MAX:
            for (int k = 1; k < n; ++k) {
                rowStart(k, start);
                walkRow(sampler, start, dx, width, [row](int32_t i, T v) { row[i] = v > row[i] ? v : row[i]; });
            }
            break;
        case IS_SLAB_MEAN:
        case IS_SLAB_SUM:
            startSum(acc, row, static_cast<size_t>(width));
            for (int k = 1; k < n; ++k) {
                rowStart(k, start);
                walkRow(sampler, start, dx, width, [acc](int32_t i, T v) { acc[i] += v; });
            }
            finishSum(row, acc, static_cast<size_t>(width), mode, n);
            break;
        default:
            break; // the output keeps plane 0
        }
    }
}

} // namespace resliceKernel

// Fills params.pixels from the volume. False when the volume has no
// contiguous buffer; the output then keeps its zeros.
template <typename T>
bool resliceVolume(const isResliceVolume& volume, const isResliceParams& params)
{
    if (volume.voxels == nullptr || params.pixels == nullptr) {
        return false;
    }
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const T* voxels = static_cast<const T*>(volume.voxels);
    const T background = saturateCast<T>(params.background);
    if (params.interpolation == 2) {
        const CTriCubic<T> sampler(voxels, volume.dims, volume.spacing, origin, background);
        resliceKernel::reslice<T>(sampler, params);
    } else {
        const resliceKernel::LinearSampler<T> sampler{CTriLinear<T>(voxels, volume.dims, volume.spacing, origin,
                                                                    background)};
        resliceKernel::reslice<T>(sampler, params);
    }
    return true;
}

} // namespace isImageSDK
