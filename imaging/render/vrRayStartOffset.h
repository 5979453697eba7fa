// The fixed fraction of a sample step by which each pixel's ray starts
// beyond where it enters the volume. With one start for every ray, the
// depth of the first sample inside a curved surface cycles across the
// image and the surface shows bands (wood grain); a start that differs from
// pixel to pixel turns the bands into fine grain the eye does not follow.
// The fraction depends on the buffer pixel only, so a still view does not
// flicker from frame to frame.
//
// Any thread: pure functions.
#pragma once

#include <cmath>
#include <cstdint>

namespace isImageSDK {

// In [0, 1): an integer hash of the buffer pixel (x from the left, y from
// the top), the same on every machine.
inline float rayStartFraction(int32_t x, int32_t y)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// Whether rays of this kind get the offsets. Orthographic rays along a
// volume axis (the six standard views) enter on a face of voxels and sample
// whole voxel planes at the same depths for every pixel: a surface that
// lies on voxel faces (air or water voxels only) shows no grain there, and
// an offset would mix air into its first sample on every pixel, a fine
// noise with a darker mean. A surface between voxel planes (partly filled
// voxels, as scanned bodies have) keeps faint bands: they are its edge
// voxels' own values (across the grid the offsets leave them as they are).
// The standard views keep their rays at the face.
inline bool needsRayStartOffset(bool perspective, const float direction[3])
{
    constexpr float kAlongAxis = 1e-5f;
    int across = 0;
    for (int axis = 0; axis < 3; ++axis) {
        across += std::fabs(direction[axis]) > kAlongAxis ? 1 : 0;
    }
    return perspective || across > 1;
}

// Moves a ray's start `fraction` of a step along it: the origin (kernels
// that march from it) and the nudge past the entry face (kernels that cut
// the ray to the box) forward, the exit margin by the same length, so the
// last sample stays inside the box.
inline void offsetRayStart(float fraction, const float step[3], float stepLength, float origin[3],
                           float entryNudge[3], float& exitMargin)
{
    for (int axis = 0; axis < 3; ++axis) {
        origin[axis] += step[axis] * fraction;
        entryNudge[axis] += step[axis] * fraction;
    }
    exitMargin += stepLength * fraction;
}

} // namespace isImageSDK
