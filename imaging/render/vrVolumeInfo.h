// vrVolumeInfo: the volume a ray caster renders, as the volume actor fills it
// from image data. The voxels are not owned: the image data keeps them and
// outlives every frame that reads them.
//
// Voxel order: x fastest, then y, then z (slice after slice).
//
// Threads: filled on the main loop before setVolume; read-only afterwards.
#pragma once

#include "math/Mat4.h"

#include <cstdint>
#include <string>

namespace isImageSDK {

// Whether every slice holds its pixels when the volume reaches a caster, or
// they are still arriving (announced one by one).
enum class vrVolumeFill : int32_t
{
    Complete = 0,
    Loading = 1,
};

struct vrVolumeInfo
{
    const void* voxels = nullptr;
    int32_t dimensions[3] = {0, 0, 0};
    float spacingMm[3] = {1.0f, 1.0f, 1.0f};
    int32_t pixelType = 0; // the isPixelType codes
    int32_t reserved = 0;
    cocos2d::Mat4 modelMatrix; // volume millimetres to world
    std::string name;
    std::string description;
};

} // namespace isImageSDK
