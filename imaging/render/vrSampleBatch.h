// Eight trilinear samples at once, for the maximum-intensity and compositing
// kernels. Each lane does the scalar sampler's float operations in the same
// order (a multiply, then an add; no fused multiply-add), so every value is
// the bit-for-bit float of sampling::trilinear<Voxel, false> at that position.
//
// Any thread: pure functions over read-only data.
#pragma once

#include "vrSampleVolume.h"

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

} // namespace isImageSDK
