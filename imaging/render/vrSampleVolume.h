// vrSampleVolume: the ray caster's view of its volume, shared read-only by
// the kernels and samplers, with the table of trilinear weights: for each of
// 50 sub-cell positions per axis, the eight corner weights in the order
// (0,0,0), (1,0,0), (0,1,0), (1,1,0), (0,0,1), (1,0,1), (0,1,1), (1,1,1).
//
// Owner: the ray caster (it owns the weight table too). Threads: filled by
// setVolume on the render thread; read by the workers during a frame.
#pragma once

#include <cstdint>
#include <vector>

namespace isImageSDK {

struct vrSampleVolume
{
    static constexpr int32_t kWeightResolution = 50;
    static constexpr int32_t kWeightRowSize = kWeightResolution * kWeightResolution;
    static constexpr int32_t kWeightEntries = kWeightRowSize * kWeightResolution;

    int32_t dimensions[3] = {0, 0, 0};
    int64_t voxelCount = 0;
    int64_t sliceSize = 0;
    double inverseSpacing[3] = {1.0, 1.0, 1.0};
    double spacing[3] = {1.0, 1.0, 1.0};
    const void* voxels = nullptr; // not owned
    int32_t pixelType = 0;
    int32_t weightEntries = kWeightEntries;
    int32_t weightRowSize = kWeightRowSize;
    int32_t weightResolution = kWeightResolution;
    const float* weights = nullptr; // kWeightEntries x 8
    float inverseWeightResolution = 1.0f / kWeightResolution;
    int32_t interpolation = 1; // 1 trilinear, 0 nearest
};

// The 125,000 x 8 weights, each computed at the centre of its sub-cell.
std::vector<float> makeTrilinearWeights();

} // namespace isImageSDK
