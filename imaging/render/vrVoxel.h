// How the ray caster reads a voxel of each pixel type it renders. The 16-bit
// tables are indexed by signed 16-bit values: unsigned 16-bit voxels above
// 32767 read as 32767, float voxels are truncated and kept inside the int16
// range. Each type is read in its own width, so no buffer is read past its
// end.
//
// Any thread: pure functions.
#pragma once

#include <cstdint>

namespace isImageSDK {

inline int16_t voxelAsShort(int16_t v)
{
    return v;
}

inline int16_t voxelAsShort(uint8_t v)
{
    return static_cast<int16_t>(v);
}

inline int16_t voxelAsShort(uint16_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : v);
}

// Wide values (a float sum, a float voxel) to int16: truncated, clamped first.
inline int16_t shortOfWide(float v)
{
    if (v >= 32767.0f) {
        return 32767;
    }
    if (v <= -32768.0f) {
        return -32768;
    }
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int16_t>(static_cast<int>(v));
}

inline int16_t voxelAsShort(float v)
{
    return shortOfWide(v);
}

// The value a voxel contributes to a trilinear sum.
inline float voxelAsWeighted(int16_t v)
{
    return static_cast<float>(v);
}

inline float voxelAsWeighted(uint8_t v)
{
    return static_cast<float>(v);
}

inline float voxelAsWeighted(uint16_t v)
{
    return static_cast<float>(voxelAsShort(v));
}

inline float voxelAsWeighted(float v)
{
    return v;
}

} // namespace isImageSDK
