// The trilinear reslice of a plane whose matrix is a signed permutation (the
// three orthogonal planes and their flips), with the same samples as the
// general kernel (isResliceKernels.h) and little per-sample work.
//
// Why the samples are the same: with such a matrix each output axis moves
// along one volume axis only, so a sample's coordinate on each volume axis
// depends on its column alone, its row alone or its slab plane alone. The
// coordinates are worked out once per column, row and plane with the very
// arithmetic of the general kernel (the double sums, the float conversion,
// then the sampler's index, clamp and weights), and each sample only gathers
// its eight voxels and sums them in the sampler's order. A row or plane
// outside the volume is background as a whole.
//
// Header-only templates over the sample type; any thread, they touch only
// the buffers they are given.
#pragma once

#include "isResliceKernels.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace isImageSDK {
namespace resliceAxisAligned {

// Where one coordinate falls on one volume axis: the sampler's two
// neighbours and weights, or outside.
struct AxisCell
{
    int32_t lo = 0;
    int32_t hi = 0;
    float w0 = 0.0f;
    float w1 = 0.0f;
    bool inside = false;
};

// The volume axis each of the matrix's first three columns moves along, or
// false when a column moves along more than one (or none).
inline bool axesOf(const float* m, int axis[3])
{
    bool used[3] = {false, false, false};
    for (int c = 0; c < 3; ++c) {
        axis[c] = -1;
        for (int a = 0; a < 3; ++a) {
            if (m[4 * c + a] != 0.0f) {
                if (axis[c] >= 0 || !std::isfinite(m[4 * c + a])) {
                    return false;
                }
                axis[c] = a;
            }
        }
        if (axis[c] < 0 || used[axis[c]]) {
            return false;
        }
        used[axis[c]] = true;
    }
    return true;
}

// CTriLinear's per-axis arithmetic for a coordinate v (origin 0).
inline AxisCell cellOf(float v, int32_t dim, float spacing)
{
    AxisCell cell;
    const bool usable = spacing > 0.0f && dim > 0;
    const float inverse = usable ? 1.0f / spacing : 0.0f;
    const float extent = usable ? static_cast<float>(dim - 1) * spacing : -1.0f;
    cell.inside = v >= 0.0f && v <= extent;
    if (!cell.inside) {
        return cell;
    }
    const float u = (v - 0.0f) * inverse;
    int32_t i = static_cast<int32_t>(u);
    i = i < 0 ? 0 : (i > dim - 1 ? dim - 1 : i);
    cell.lo = i;
    cell.hi = i + 1 < dim ? i + 1 : dim - 1;
    const float f = u - static_cast<float>(i);
    cell.w0 = 1.0f + -1.0f * f;
    cell.w1 = 0.0f + 1.0f * f;
    return cell;
}

// The eight voxels around a sample, summed as CTriLinear sums them: x pairs
// innermost, then y, then z.
template <typename T>
inline T gather(const T* voxels, int64_t dimX, int64_t plane, const AxisCell& x, const AxisCell& y,
                const AxisCell& z)
{
    const int64_t zs[2] = {z.lo * plane, z.hi * plane};
    const int64_t ys[2] = {y.lo * dimX, y.hi * dimX};
    const float wy[2] = {y.w0, y.w1};
    const float wz[2] = {z.w0, z.w1};
    float value = 0.0f;
    for (int c = 0; c < 2; ++c) {
        for (int b = 0; b < 2; ++b) {
            const T* row = voxels + zs[c] + ys[b];
            const float wyz = wy[b] * wz[c];
            value += (static_cast<float>(row[x.lo]) * x.w0 + static_cast<float>(row[x.hi]) * x.w1) * wyz;
        }
    }
    return saturateCast<T>(value);
}

// Slab plane k's sample v into an output pixel (and its running sum), in
// the general kernel's order: plane 0 first, the others in turn.
template <typename T>
inline void combine(int k, int mode, bool summing, T v, T& pixel, double* acc, int32_t i)
{
    if (k == 0) {
        pixel = v;
        if (summing) {
            acc[i] = static_cast<double>(v);
        }
    } else if (mode == IS_SLAB_MIN) {
        pixel = v < pixel ? v : pixel;
    } else if (mode == IS_SLAB_MAX) {
        pixel = v > pixel ? v : pixel;
    } else {
        acc[i] += v;
    }
}

// Rows taken together when the columns do not run along x: each source
// cache line then serves the whole block of rows before it leaves the cache.
constexpr int32_t kRowBlock = 64;

// Fills params.pixels as resliceKernel::reslice with a trilinear sampler
// would; false, with nothing written, unless the matrix is a signed
// permutation.
template <typename T>
bool reslice(const T* voxels, const int32_t dims[3], const float spacing[3], T background,
             const isResliceParams& params)
{
    const float* m = params.sliceToWorld.m;
    int axis[3];
    if (!axesOf(m, axis)) {
        return false;
    }
    // The general kernel's step vectors and row starts, term for term.
    const double dx[3] = {double(m[0]) * params.spacingX, double(m[1]) * params.spacingX,
                          double(m[2]) * params.spacingX};
    const double dy[3] = {double(m[4]) * params.spacingY, double(m[5]) * params.spacingY,
                          double(m[6]) * params.spacingY};
    const double dz[3] = {double(m[8]) * params.slabStep, double(m[9]) * params.slabStep,
                          double(m[10]) * params.slabStep};
    const double origin[3] = {m[12], m[13], m[14]};
    const int32_t width = params.width;
    const int32_t height = params.height;
    const int n = params.slabSamples > 1 ? params.slabSamples : 1;
    const int mode = n > 1 ? params.slabMode : -1;
    const double back = (n - 1) * 0.5;
    const int columnAxis = axis[0];
    const int rowAxis = axis[1];
    const int normalAxis = axis[2];

    // Columns: the position along a row is the start plus dx added once per
    // column in double; on the column's axis the start is the origin alone
    // (the other columns of the matrix add zeros there).
    std::vector<AxisCell> columns(static_cast<size_t>(width));
    {
        double p = origin[columnAxis] + dy[columnAxis] * 0 + dz[columnAxis] * (0 - back);
        for (int32_t i = 0; i < width; ++i) {
            columns[i] = cellOf(static_cast<float>(p), dims[columnAxis], spacing[columnAxis]);
            p += dx[columnAxis];
        }
    }
    std::vector<AxisCell> rows(static_cast<size_t>(height));
    for (int32_t j = 0; j < height; ++j) {
        const double p = origin[rowAxis] + dy[rowAxis] * j + dz[rowAxis] * (0 - back);
        rows[j] = cellOf(static_cast<float>(p), dims[rowAxis], spacing[rowAxis]);
    }
    std::vector<AxisCell> planes(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double p = origin[normalAxis] + dy[normalAxis] * 0 + dz[normalAxis] * (k - back);
        planes[k] = cellOf(static_cast<float>(p), dims[normalAxis], spacing[normalAxis]);
    }

    T* out = reinterpret_cast<T*>(params.pixels);
    const bool summing = mode == IS_SLAB_MEAN || mode == IS_SLAB_SUM;
    const int32_t block = columnAxis == 0 ? 1 : kRowBlock;
    std::vector<double> sum(summing ? static_cast<size_t>(width) * block : 0);
    const int64_t dimX = dims[0];
    const int64_t plane = static_cast<int64_t>(dims[0]) * dims[1];

    for (int32_t j0 = 0; j0 < height; j0 += block) {
        const int32_t rowsInBlock = std::min(block, height - j0);
        for (int k = 0; k < n && columnAxis == 0; ++k) {
            if (k > 0 && !summing && mode != IS_SLAB_MIN && mode != IS_SLAB_MAX) {
                break; // the output keeps plane 0
            }
            const AxisCell& normal = planes[k];
            for (int32_t r = 0; r < rowsInBlock; ++r) {
                const AxisCell& rowCell = rows[j0 + r];
                T* row = out + static_cast<size_t>(j0 + r) * static_cast<size_t>(width);
                double* acc = summing ? sum.data() + static_cast<size_t>(r) * width : nullptr;
                const bool blank = !normal.inside || !rowCell.inside;
                const auto put = [&](int32_t i, T v) { combine(k, mode, summing, v, row[i], acc, i); };
                if (blank) {
                    for (int32_t i = 0; i < width; ++i) {
                        put(i, background);
                    }
                    continue;
                }
                const AxisCell& y = rowAxis == 1 ? rowCell : normal;
                const AxisCell& z = rowAxis == 2 ? rowCell : normal;
                for (int32_t i = 0; i < width; ++i) {
                    const AxisCell& x = columns[i];
                    put(i, x.inside ? gather(voxels, dimX, plane, x, y, z) : background);
                }
            }
        }
        // Columns along y or z: down the block of rows for each column, the
        // slab planes innermost, so the source lines a column needs serve
        // every row and plane of the block while they are in the cache.
        const int planesUsed = summing || mode == IS_SLAB_MIN || mode == IS_SLAB_MAX ? n : 1;
        for (int32_t i = 0; i < width && columnAxis != 0; ++i) {
            const AxisCell& column = columns[i];
            for (int32_t r = 0; r < rowsInBlock; ++r) {
                const AxisCell& rowCell = rows[j0 + r];
                T* row = out + static_cast<size_t>(j0 + r) * static_cast<size_t>(width);
                double* acc = summing ? sum.data() + static_cast<size_t>(r) * width : nullptr;
                for (int k = 0; k < planesUsed; ++k) {
                    const AxisCell& normal = planes[k];
                    const AxisCell* byAxis[3];
                    byAxis[columnAxis] = &column;
                    byAxis[rowAxis] = &rowCell;
                    byAxis[normalAxis] = &normal;
                    const T v = column.inside && rowCell.inside && normal.inside
                                    ? gather(voxels, dimX, plane, *byAxis[0], *byAxis[1], *byAxis[2])
                                    : background;
                    combine(k, mode, summing, v, row[i], acc, i);
                }
            }
        }
        if (summing) {
            for (int32_t r = 0; r < rowsInBlock; ++r) {
                finishSum(out + static_cast<size_t>(j0 + r) * static_cast<size_t>(width),
                          sum.data() + static_cast<size_t>(r) * width, static_cast<size_t>(width), mode, n);
            }
        }
    }
    return true;
}

} // namespace resliceAxisAligned
} // namespace isImageSDK
