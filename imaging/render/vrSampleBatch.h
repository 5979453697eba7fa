// Eight trilinear samples at once, for the maximum-intensity kernel. Each
// lane does the scalar sampler's float operations in the same order (a
// multiply, then an add; no fused multiply-add), so every value is the
// bit-for-bit float of sampling::trilinear<Voxel, false> at that position.
// The weights are worked out as makeTrilinearWeights works them out, so the
// volume's weight table must be that one (the ray caster's always is).
//
// Any thread: pure functions over read-only data.
#pragma once

#include "vrSampleVolume.h"

#include <cstdint>

namespace isImageSDK {

constexpr int kSampleBatchLanes = 8;

// values[i] = float(trilinear(x[i], y[i], z[i])) for the eight lanes. Every
// position must lie in 0..dimension-1 (top excluded) on each axis.
using vrSampleBatchFunction = void (*)(const float* x, const float* y, const float* z, const vrSampleVolume& volume,
                                       float* values);

// The batch sampler for 16-bit signed or unsigned voxels on a processor with
// AVX2 and a volume whose voxel offsets fit in 31 bits; nullptr otherwise
// (the caller samples one position at a time).
vrSampleBatchFunction sampleBatchFor(const vrSampleVolume& volume);

// What the maximum starts from: below every sample.
constexpr float kSampleBatchEmptyMaximum = -1e7f;

// An upper bound of the samples whose base voxel lies in each block of 4
// voxels a side (the block's neighbourhood maximum, which covers the +1
// corners), blocks in x, then y, then z.
struct vrBlockBounds
{
    const int16_t* maxima;
    int32_t blocksX;
    int32_t sliceStride; // blocks per z slice
};

// The maximum of the trilinear samples at the positions position + k steps
// (k = 0..steps-1, each reached by single float steps) of a ray whose
// positions all lie inside as for vrSampleBatchFunction, bit for bit the
// maximum of sampling::trilinear over them, or kSampleBatchEmptyMaximum for
// no steps. The positions are sampled eight at a time in order; a batch in
// which no position's block bound, plus one, exceeds the maximum so far is
// skipped, since it cannot raise it. The walk ends once
// (maximum - windowLower) x windowScale reaches 255, the top of the window,
// and then gives the maximum so far, which is as far up the window as the
// whole ray's. samples grows by the positions sampled.
using vrMaximumAlongFunction = float (*)(const float position[3], const float step[3], int steps,
                                         const vrSampleVolume& volume, const vrBlockBounds& bounds,
                                         float windowLower, float windowScale, int& samples);

// The function for the volumes sampleBatchFor serves; nullptr otherwise.
vrMaximumAlongFunction maximumAlongFor(const vrSampleVolume& volume);

} // namespace isImageSDK
