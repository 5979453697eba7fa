// The samplers' arithmetic, inline for the kernels' inner loops and shared
// with the public samplers (vrSamplers.h), so both give the same bits.
//
// Positions are voxel units; voxel (x, y, z) is at z x sliceSize + y x
// dimension x + x. With Clamp, positions are first kept inside 0..dimension-1
// on each axis and a +1 neighbour past the last voxel reads the last voxel;
// without it the caller has checked that every position of the ray lies in
// 0..dimension-1 (exclusive of the top), where both give the same result.
//
// Any thread: pure functions over read-only data.
#pragma once

#include "vrSampleVolume.h"
#include "vrTransferTable.h"
#include "vrVoxel.h"

#include <cmath>
#include <cstdint>

namespace isImageSDK {
namespace sampling {

inline float clampCoordinate(float v, int32_t dimension)
{
    const float top = static_cast<float>(dimension - 1);
    return v >= 0.0f ? (v <= top ? v : top) : 0.0f;
}

// The eight-voxel cell of a position: its weights and voxel offsets.
struct Cell
{
    const float* weights;
    int64_t base;
    int64_t dx;
    int64_t dy;
    int64_t dz;
};

template <bool Clamp>
inline Cell cellAt(float x, float y, float z, const vrSampleVolume& volume)
{
    if (Clamp) {
        x = clampCoordinate(x, volume.dimensions[0]);
        y = clampCoordinate(y, volume.dimensions[1]);
        z = clampCoordinate(z, volume.dimensions[2]);
    }
    const int bx = static_cast<int>(x);
    const int by = static_cast<int>(y);
    const int bz = static_cast<int>(z);
    const float resolution = static_cast<float>(vrSampleVolume::kWeightResolution);
    const int ix = static_cast<int>((x - static_cast<float>(bx)) * resolution);
    const int iy = static_cast<int>((y - static_cast<float>(by)) * resolution);
    const int iz = static_cast<int>((z - static_cast<float>(bz)) * resolution);
    Cell cell;
    cell.weights = volume.weights + ((iz * vrSampleVolume::kWeightResolution + iy) * vrSampleVolume::kWeightResolution +
                                     ix) * 8;
    cell.base = bz * volume.sliceSize + static_cast<int64_t>(by) * volume.dimensions[0] + bx;
    if (Clamp) {
        cell.dx = bx < volume.dimensions[0] - 1 ? 1 : 0;
        cell.dy = by < volume.dimensions[1] - 1 ? volume.dimensions[0] : 0;
        cell.dz = bz < volume.dimensions[2] - 1 ? volume.sliceSize : 0;
    } else {
        cell.dx = 1;
        cell.dy = volume.dimensions[0];
        cell.dz = volume.sliceSize;
    }
    return cell;
}

// The weighted sum in the table's corner order, as float.
template <typename Voxel>
inline float weightedSum(const Voxel* voxels, const Cell& c)
{
    const Voxel* p = voxels + c.base;
    const float* w = c.weights;
    float sum = w[0] * voxelAsWeighted(p[0]);
    sum += w[1] * voxelAsWeighted(p[c.dx]);
    sum += w[2] * voxelAsWeighted(p[c.dy]);
    sum += w[3] * voxelAsWeighted(p[c.dy + c.dx]);
    sum += w[4] * voxelAsWeighted(p[c.dz]);
    sum += w[5] * voxelAsWeighted(p[c.dz + c.dx]);
    sum += w[6] * voxelAsWeighted(p[c.dz + c.dy]);
    sum += w[7] * voxelAsWeighted(p[c.dz + c.dy + c.dx]);
    return sum;
}

template <typename Voxel, bool Clamp>
inline int16_t trilinear(float x, float y, float z, const vrSampleVolume& volume)
{
    return shortOfWide(weightedSum(static_cast<const Voxel*>(volume.voxels), cellAt<Clamp>(x, y, z, volume)));
}

template <typename Voxel, bool Clamp>
inline float trilinearFloat(float x, float y, float z, const vrSampleVolume& volume)
{
    return weightedSum(static_cast<const Voxel*>(volume.voxels), cellAt<Clamp>(x, y, z, volume));
}

// The eight voxels of a cell, each classified through a mode 0 table (by
// its own 16-bit value), weighted as the trilinear sum weighs them: alpha
// is the weighted opacity, r, g, b the weighted colours each times its own
// opacity (so r / alpha is the sample's colour). The voxels are classified
// before they are mixed: mixing air and water values first gives a value in
// between that classifies as a dark, half-transparent sample neither voxel
// holds, and draws the staircase of all-or-nothing voxels on a curved
// surface as thin dark lines.
template <typename Voxel, bool Clamp>
inline vrTransferEntry classified(float x, float y, float z, const vrSampleVolume& volume,
                                  const vrTransferEntry* table)
{
    constexpr int kTableOffset = 32768;
    const Cell c = cellAt<Clamp>(x, y, z, volume);
    const Voxel* p = static_cast<const Voxel*>(volume.voxels) + c.base;
    const int64_t offsets[8] = {0, c.dx, c.dy, c.dy + c.dx, c.dz, c.dz + c.dx, c.dz + c.dy, c.dz + c.dy + c.dx};
    vrTransferEntry sum{0.0f, 0.0f, 0.0f, 0.0f};
    for (int corner = 0; corner < 8; ++corner) {
        const vrTransferEntry& e = table[voxelAsShort(p[offsets[corner]]) + kTableOffset];
        const float weight = c.weights[corner] * e.alpha;
        sum.alpha += weight;
        sum.r += weight * e.r;
        sum.g += weight * e.g;
        sum.b += weight * e.b;
    }
    return sum;
}

template <typename Voxel, bool Clamp>
inline int16_t nearest(float x, float y, float z, const vrSampleVolume& volume)
{
    if (Clamp) {
        x = clampCoordinate(x, volume.dimensions[0]);
        y = clampCoordinate(y, volume.dimensions[1]);
        z = clampCoordinate(z, volume.dimensions[2]);
    }
    const int64_t index = static_cast<int>(z) * volume.sliceSize +
                          static_cast<int64_t>(static_cast<int>(y)) * volume.dimensions[0] + static_cast<int>(x);
    return voxelAsShort(static_cast<const Voxel*>(volume.voxels)[index]);
}

// True when every position p + k x step, k in 0..count-1, accumulated in
// float, lies in 0..dimension-1 (top excluded) on every axis. Each axis is
// monotone along the ray, so the ends decide; the margin covers the rounding
// of count additions.
inline bool staysInside(const float p[3], const float step[3], int count, const int32_t dimensions[3])
{
    if (count <= 0) {
        return true;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const float a = p[axis];
        const float b = p[axis] + step[axis] * static_cast<float>(count - 1);
        const float margin = (std::fabs(a) + std::fabs(b) + 1.0f) * 1.2e-7f * static_cast<float>(count) + 1e-3f;
        const float lo = (a < b ? a : b) - margin;
        const float hi = (a < b ? b : a) + margin;
        if (!(lo >= 0.0f && hi < static_cast<float>(dimensions[axis] - 1))) {
            return false;
        }
    }
    return true;
}

} // namespace sampling
} // namespace isImageSDK
