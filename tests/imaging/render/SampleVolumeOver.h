// The samplers' view of a volume a test holds: its sides, voxels, pixel
// type and weight table; spacing and interpolation keep their defaults.
#pragma once

#include "vrSampleVolume.h"

#include <cstdint>
#include <vector>

inline isImageSDK::vrSampleVolume sampleVolumeOver(const void* voxels, const int32_t sides[3], int32_t pixelType,
                                                   const std::vector<float>& weights)
{
    isImageSDK::vrSampleVolume volume;
    for (int axis = 0; axis < 3; ++axis) {
        volume.dimensions[axis] = sides[axis];
    }
    volume.sliceSize = static_cast<int64_t>(sides[0]) * sides[1];
    volume.voxelCount = volume.sliceSize * sides[2];
    volume.voxels = voxels;
    volume.pixelType = pixelType;
    volume.weights = weights.data();
    return volume;
}
