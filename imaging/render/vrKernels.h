// The ray-casting kernels: each marches one ray (origin and frame in voxel
// units) through the caster's volume and writes its colour as three bytes.
// Each returns the number of positions it sampled, for the caster's
// statistics.
//
//   compositeNearest        mode 0, nearest sampling, clipped to the box
//   compositeTrilinear      mode 0, trilinear sampling, clipped to the box;
//                           the eight voxels classified, then mixed
//   compositePreintegrated  mode 1, segments classified by the 256 x 256 table
//   compositeShaded         mode 2, as mode 1 with Phong shading on gradients
//   maxIntensityFloat       mode 3 on float voxels
//   maxIntensity            mode 3 on integer voxels (the same rule with
//                           sampleTrilinear; colours from the table's diagonal)
//
// The compositing kernels follow tables.stopRule (see vrRenderTables). Each
// ray's arithmetic is fixed (float, the weight table, positions advanced by
// the step vector), so a kernel's output does not depend on how the caster
// splits the work.
//
// Any thread: a kernel reads only shared, unchanging tables and volume and
// writes only its own ray's origin, frame copy, output and light copy.
#pragma once

#include "cuLight.h"
#include "vrRayFrame.h"
#include "vrRenderTables.h"
#include "vrSampleVolume.h"
#include "vrSpaceLeapingBase.h"

#include <cstdint>

namespace isImageSDK {

enum class vrInterpolation : int32_t
{
    Nearest = 0,
    Trilinear = 1,
};

using vrKernel = int (*)(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                         vrInterpolation sampler, const vrRenderTables& tables, cuLight& light,
                         const vrSpaceLeapingBase& leaping);

int compositeNearest(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                     vrInterpolation sampler, const vrRenderTables& tables, cuLight& light,
                     const vrSpaceLeapingBase& leaping);
int compositeTrilinear(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                       vrInterpolation sampler, const vrRenderTables& tables, cuLight& light,
                       const vrSpaceLeapingBase& leaping);
int compositePreintegrated(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                           vrInterpolation sampler, const vrRenderTables& tables, cuLight& light,
                           const vrSpaceLeapingBase& leaping);
int compositeShaded(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                    vrInterpolation sampler, const vrRenderTables& tables, cuLight& light,
                    const vrSpaceLeapingBase& leaping);
int maxIntensityFloat(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                      vrInterpolation sampler, const vrRenderTables& tables, cuLight& light,
                      const vrSpaceLeapingBase& leaping);
int maxIntensity(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                 vrInterpolation sampler, const vrRenderTables& tables, cuLight& light,
                 const vrSpaceLeapingBase& leaping);

// The kernel of a render mode, as the workers choose it.
vrKernel kernelFor(int32_t renderMode, int32_t pixelType, vrInterpolation sampler);

// The control point of a windowed value: truncate((v - lower) x scale), kept
// in 0..255 in float before it becomes an integer (a bright value under a
// narrow window must not wrap).
int windowIndex(float value, float windowLower, float windowScale);
// The same with rounding (+0.5), as the mode 0 table is built.
int windowIndexRounded(float value, float windowLower, float windowScale);

} // namespace isImageSDK
