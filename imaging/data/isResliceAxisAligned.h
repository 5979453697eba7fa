// The trilinear reslice of a plane whose matrix is a signed permutation (the
// three orthogonal planes and their flips), with the same samples as the
// general kernel (isResliceKernels.h) and little per-sample work.
//
// Why the samples are the same: with such a matrix each output axis moves
// along one volume axis only, so a sample's coordinate on each volume axis
// depends on its column alone, its row alone or its slab plane alone. The
// coordinates are worked out once per column, row and plane with the very
// arithmetic of the general kernel (the double sums, the float conversion,
// then the sampler's index, clamp and weights). A row or plane outside the
// volume is background as a whole.
//
// Float volumes: each sample gathers its eight voxels and sums them in the
// sampler's order. Integer volumes: each sample sums only the sampler's
// terms whose weight is not zero, in the sampler's order. That is the same
// float bit for bit: a zero weight is exactly 0 (a coordinate on a voxel
// centre has w1 = 0 and w0 = 1 exactly), a finite integer times 0 is +-0,
// and adding +-0 to a sum changes at most the sign of a zero, which the
// conversion back to an integer drops. (A float voxel may be infinite or
// -0, so float volumes keep the full sum.) Along x, the volume's contiguous
// axis, the terms are computed over whole voxel rows eight samples at a
// time (isResliceRowLanes.h). Three walks, by the output axis that runs
// along x: the columns (each output row sums whole voxel rows), the rows
// (each output column, a block at a time, likewise), or the normal (each
// sample sums its voxel pairs across x, walked along y a voxel row apart
// with the next samples' voxels asked for ahead).
//
// Header-only templates over the sample type; any thread, they touch only
// the buffers they are given.
#pragma once

#include "isResliceKernels.h"
#include "isResliceRowLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace isImageSDK {
namespace resliceAxisAligned {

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

// The per-axis tables of one plane: which volume axis each output axis
// moves along, and where each column, row and slab plane falls on it.
struct PlaneCells
{
    int columnAxis = 0;
    int rowAxis = 1;
    int normalAxis = 2;
    std::vector<AxisCell> columns;
    std::vector<AxisCell> rows;
    std::vector<AxisCell> planes;
};

// The tables with the general kernel's arithmetic; false unless the matrix
// is a signed permutation.
inline bool planeCellsOf(const isResliceParams& params, const int32_t dims[3], const float spacing[3], PlaneCells& cells)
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
    const int n = params.slabSamples > 1 ? params.slabSamples : 1;
    const double back = (n - 1) * 0.5;
    cells.columnAxis = axis[0];
    cells.rowAxis = axis[1];
    cells.normalAxis = axis[2];
    const int columnAxis = axis[0];
    const int rowAxis = axis[1];
    const int normalAxis = axis[2];

    // Columns: the position along a row is the start plus dx added once per
    // column in double; on the column's axis the start is the origin alone
    // (the other columns of the matrix add zeros there).
    cells.columns.resize(static_cast<size_t>(params.width));
    {
        double p = origin[columnAxis] + dy[columnAxis] * 0 + dz[columnAxis] * (0 - back);
        for (int32_t i = 0; i < params.width; ++i) {
            cells.columns[i] = cellOf(static_cast<float>(p), dims[columnAxis], spacing[columnAxis]);
            p += dx[columnAxis];
        }
    }
    cells.rows.resize(static_cast<size_t>(params.height));
    for (int32_t j = 0; j < params.height; ++j) {
        const double p = origin[rowAxis] + dy[rowAxis] * j + dz[rowAxis] * (0 - back);
        cells.rows[j] = cellOf(static_cast<float>(p), dims[rowAxis], spacing[rowAxis]);
    }
    cells.planes.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double p = origin[normalAxis] + dy[normalAxis] * 0 + dz[normalAxis] * (k - back);
        cells.planes[k] = cellOf(static_cast<float>(p), dims[normalAxis], spacing[normalAxis]);
    }
    return true;
}

// How many slab planes reach the output: all of them for the four modes,
// plane 0 alone for any other.
inline int planesUsedOf(int n, int mode)
{
    const bool combining = mode == IS_SLAB_MIN || mode == IS_SLAB_MAX || mode == IS_SLAB_MEAN || mode == IS_SLAB_SUM;
    return combining ? n : 1;
}

// Float volumes: every sample gathers its eight voxels.
template <typename T>
void resliceByGather(const T* voxels, const int32_t dims[3], T background, const PlaneCells& cells,
                     const isResliceParams& params)
{
    const int32_t width = params.width;
    const int32_t height = params.height;
    const int n = params.slabSamples > 1 ? params.slabSamples : 1;
    const int mode = n > 1 ? params.slabMode : -1;
    const int columnAxis = cells.columnAxis;
    const int rowAxis = cells.rowAxis;
    const int normalAxis = cells.normalAxis;
    const std::vector<AxisCell>& columns = cells.columns;
    const std::vector<AxisCell>& rows = cells.rows;
    const std::vector<AxisCell>& planes = cells.planes;

    T* out = reinterpret_cast<T*>(params.pixels);
    const bool summing = mode == IS_SLAB_MEAN || mode == IS_SLAB_SUM;
    const int32_t block = columnAxis == 0 ? 1 : kRowBlock;
    std::vector<double> sum(summing ? static_cast<size_t>(width) * block : 0);
    const int64_t dimX = dims[0];
    const int64_t plane = static_cast<int64_t>(dims[0]) * dims[1];
    const int planesUsed = planesUsedOf(n, mode);

    for (int32_t j0 = 0; j0 < height; j0 += block) {
        const int32_t rowsInBlock = std::min(block, height - j0);
        for (int k = 0; k < planesUsed && columnAxis == 0; ++k) {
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
}

// ---------------------------------------------------------------------------
// Integer volumes: only the terms of weight other than zero.

// The cell's neighbours of weight other than zero: the lower alone on a
// voxel centre (w1 exactly 0, w0 exactly 1).
inline int tapsOf(const AxisCell& cell, int64_t stride, Tap taps[2])
{
    taps[0].offset = cell.lo * stride;
    taps[0].weight = cell.w0;
    if (cell.w1 == 0.0f) {
        return 1;
    }
    taps[1].offset = cell.hi * stride;
    taps[1].weight = cell.w1;
    return 2;
}

// The voxel rows of one sample in the sampler's order (z outer, y inner),
// each weighted by wy x wz as the sampler weighs it.
inline int termsOf(const Tap* y, int ny, const Tap* z, int nz, Tap terms[4])
{
    int n = 0;
    for (int c = 0; c < nz; ++c) {
        for (int b = 0; b < ny; ++b) {
            terms[n].offset = z[c].offset + y[b].offset;
            terms[n].weight = y[b].weight * z[c].weight;
            ++n;
        }
    }
    return n;
}

// Slab plane k's samples into the output samples (count of them at
// stride), or into their sums.
template <typename T>
inline void combineInto(int k, int mode, const T* samples, int32_t count, T* dst, double* sums)
{
    if (mode == IS_SLAB_MEAN || mode == IS_SLAB_SUM) {
        for (int32_t i = 0; i < count; ++i) {
            sums[i] = k == 0 ? static_cast<double>(samples[i]) : sums[i] + static_cast<double>(samples[i]);
        }
    } else if (k == 0) {
        std::copy(samples, samples + count, dst);
    } else if (mode == IS_SLAB_MIN || mode == IS_SLAB_MAX) {
        // Eight at a time (combineMin and combineMax, in lanes).
        typedef T Eight __attribute__((vector_size(8 * sizeof(T))));
        const bool least = mode == IS_SLAB_MIN;
        int32_t i = 0;
        for (; i + 8 <= count; i += 8) {
            Eight a;
            Eight b;
            std::memcpy(&a, samples + i, sizeof a);
            std::memcpy(&b, dst + i, sizeof b);
            const Eight best = least ? (a < b ? a : b) : (a > b ? a : b);
            std::memcpy(dst + i, &best, sizeof best);
        }
        for (; i < count; ++i) {
            dst[i] = least ? (samples[i] < dst[i] ? samples[i] : dst[i]) : (samples[i] > dst[i] ? samples[i] : dst[i]);
        }
    }
}

// What every walk shares: the volume, its strides and the slab.
template <typename T>
struct IntegerWalk
{
    const T* voxels = nullptr;
    int32_t dims[3] = {0, 0, 0};
    int64_t strides[3] = {1, 0, 0};
    T background = T(0);
    T* out = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int n = 1;
    int mode = -1;
    int planesUsed = 1;
    bool summing = false;
};

// The terms of two cells along y and z (in either role).
inline int termsOfCells(const AxisCell& a, int axisA, const AxisCell& b, const int64_t strides[3], Tap terms[4])
{
    Tap ta[2];
    Tap tb[2];
    const int na = tapsOf(a, strides[axisA], ta);
    const int nb = tapsOf(b, strides[axisA == 1 ? 2 : 1], tb);
    return axisA == 1 ? termsOf(ta, na, tb, nb, terms) : termsOf(tb, nb, ta, na, terms);
}

// Columns along x: each output row is a sum of whole voxel rows.
template <typename T>
void walkColumnsAlongX(const IntegerWalk<T>& w, const PlaneCells& cells)
{
    const XLine line = xLineOf(cells.columns, w.dims[0]);
    std::vector<float> acc(static_cast<size_t>(w.width));
    std::vector<T> samples(w.planesUsed > 1 ? static_cast<size_t>(w.width) : 0);
    std::vector<double> sums(w.summing ? static_cast<size_t>(w.width) : 0);
    for (int32_t j = 0; j < w.height; ++j) {
        const AxisCell& rowCell = cells.rows[j];
        T* row = w.out + static_cast<size_t>(j) * static_cast<size_t>(w.width);
        for (int k = 0; k < w.planesUsed; ++k) {
            // Plane 0 straight into the row unless it starts a sum.
            T* dst = k == 0 && !w.summing ? row : samples.data();
            const AxisCell& normal = cells.planes[k];
            if (!rowCell.inside || !normal.inside) {
                std::fill(dst, dst + w.width, w.background);
            } else {
                Tap terms[4];
                const int count = termsOfCells(rowCell, cells.rowAxis, normal, w.strides, terms);
                samplesAlongX(w.voxels, terms, count, line, 0, w.width, w.background, dst, acc.data());
            }
            if (dst != row) {
                combineInto(k, w.mode, dst, w.width, row, sums.data());
            }
        }
        if (w.summing) {
            finishSum(row, sums.data(), static_cast<size_t>(w.width), w.mode, w.n);
        }
    }
}

// Rows along x: each output column, a block of rows at a time, is a sum of
// pieces of voxel rows; the block is written down the column once.
template <typename T>
void walkRowsAlongX(const IntegerWalk<T>& w, const PlaneCells& cells)
{
    const XLine line = xLineOf(cells.rows, w.dims[0]);
    std::vector<float> acc(static_cast<size_t>(kRowBlock));
    std::vector<T> samples(static_cast<size_t>(kRowBlock));
    std::vector<T> column(static_cast<size_t>(kRowBlock));
    std::vector<double> sums(static_cast<size_t>(kRowBlock));
    for (int32_t j0 = 0; j0 < w.height; j0 += kRowBlock) {
        const int32_t count = std::min(kRowBlock, w.height - j0);
        for (int32_t i = 0; i < w.width; ++i) {
            const AxisCell& columnCell = cells.columns[i];
            for (int k = 0; k < w.planesUsed; ++k) {
                const AxisCell& normal = cells.planes[k];
                if (!columnCell.inside || !normal.inside) {
                    std::fill(samples.begin(), samples.begin() + count, w.background);
                } else {
                    Tap terms[4];
                    const int n = termsOfCells(columnCell, cells.columnAxis, normal, w.strides, terms);
                    samplesAlongX(w.voxels, terms, n, line, j0, j0 + count, w.background, samples.data(), acc.data());
                }
                combineInto(k, w.mode, samples.data(), count, column.data(), sums.data());
            }
            if (w.summing) {
                finishSum(column.data(), sums.data(), static_cast<size_t>(count), w.mode, w.n);
            }
            T* dst = w.out + static_cast<size_t>(j0) * static_cast<size_t>(w.width) + i;
            for (int32_t r = 0; r < count; ++r) {
                dst[static_cast<size_t>(r) * static_cast<size_t>(w.width)] = column[r];
            }
        }
    }
}

// The normal along x: each sample sums its voxel pairs across x, which lie
// together in one or two cache lines for every slab plane.
template <typename T>
inline T sampleAcrossX(const T* voxels, const Tap* terms, int count, const AxisCell& x)
{
    float value = 0.0f;
    for (int t = 0; t < count; ++t) {
        const T* v = voxels + terms[t].offset;
        const float across = x.w1 == 0.0f ? static_cast<float>(v[x.lo])
                                          : static_cast<float>(v[x.lo]) * x.w0 + static_cast<float>(v[x.hi]) * x.w1;
        const float term = across * terms[t].weight;
        value = t == 0 ? term : value + term;
    }
    return saturateCast<T>(value);
}

// A column's or row's terms along y or z; none outside the volume.
struct CellTaps
{
    int count = 0;
    Tap taps[2];
};

inline std::vector<CellTaps> cellTapsOf(const std::vector<AxisCell>& cells, int64_t stride)
{
    std::vector<CellTaps> out(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].inside) {
            out[i].count = tapsOf(cells[i], stride, out[i].taps);
        }
    }
    return out;
}

// Samples ahead of the one being summed whose voxels are asked for early:
// successive samples lie a voxel row or more apart, beyond what the
// hardware's prefetch follows, and each waits on memory otherwise.
constexpr int32_t kSamplesAhead = 8;
// Rows walked down one column before the next: the output lines of the
// block stay in the cache from one column to the next.
constexpr int32_t kColumnBlock = 512;

// Samples along y at one z position (one column or row of the output, at
// dst with stride): each sums its voxel pairs across x for every slab
// plane. The usual sample, on one voxel row of weight 1, takes the short
// road; the next samples' voxels are asked for ahead.
template <typename T>
void sumAcrossX(const IntegerWalk<T>& w, const PlaneCells& cells, const CellTaps& z, const CellTaps* y,
                int32_t count, T* dst, size_t stride)
{
    if (z.count == 0) {
        // Outside the volume: every slab plane's sample is background.
        T blank = w.background;
        double sum = 0.0;
        for (int k = 0; k < w.planesUsed; ++k) {
            combine(k, w.mode, w.summing, w.background, blank, &sum, 0);
        }
        if (w.summing) {
            finishSum(&blank, &sum, 1, w.mode, w.n);
        }
        for (int32_t s = 0; s < count; ++s) {
            dst[s * stride] = blank;
        }
        return;
    }
    const AxisCell& middle = cells.planes[cells.planes.size() / 2];
    const T* base = w.voxels + z.taps[0].offset;
    const bool one = w.planesUsed == 1;
    const AxisCell& x = cells.planes[0];
    for (int32_t s = 0; s < count; ++s) {
        if (s + kSamplesAhead < count) {
            const T* ahead = base + y[s + kSamplesAhead].taps[0].offset;
            __builtin_prefetch(ahead + middle.lo);
            __builtin_prefetch(ahead + middle.hi);
        }
        const CellTaps& row = y[s];
        T& pixel = dst[s * stride];
        if (one && z.count == 1 && row.count == 1 && x.inside) {
            const T* v = base + row.taps[0].offset;
            pixel = saturateCast<T>(x.w1 == 0.0f ? static_cast<float>(v[x.lo])
                                                 : static_cast<float>(v[x.lo]) * x.w0 +
                                                       static_cast<float>(v[x.hi]) * x.w1);
            continue;
        }
        Tap terms[4];
        const int n = termsOf(row.taps, row.count, z.taps, z.count, terms);
        double sum = 0.0;
        for (int k = 0; k < w.planesUsed; ++k) {
            const AxisCell& normal = cells.planes[k];
            const T v = n > 0 && normal.inside ? sampleAcrossX(w.voxels, terms, n, normal) : w.background;
            combine(k, w.mode, w.summing, v, pixel, &sum, 0);
        }
        if (w.summing) {
            finishSum(&pixel, &sum, 1, w.mode, w.n);
        }
    }
}

// The normal along x. The samples of one z position are walked along y,
// a voxel row (not a slice) apart.
template <typename T>
void walkNormalAlongX(const IntegerWalk<T>& w, const PlaneCells& cells)
{
    const std::vector<CellTaps> columnTaps = cellTapsOf(cells.columns, w.strides[cells.columnAxis]);
    const std::vector<CellTaps> rowTaps = cellTapsOf(cells.rows, w.strides[cells.rowAxis]);
    const size_t width = static_cast<size_t>(w.width);
    if (cells.columnAxis == 1) {
        // Columns along y: each output row.
        for (int32_t j = 0; j < w.height; ++j) {
            sumAcrossX(w, cells, rowTaps[j], columnTaps.data(), w.width, w.out + j * width, 1);
        }
        return;
    }
    // Rows along y: down a block of rows for each column.
    for (int32_t j0 = 0; j0 < w.height; j0 += kColumnBlock) {
        const int32_t count = std::min(kColumnBlock, w.height - j0);
        for (int32_t i = 0; i < w.width; ++i) {
            sumAcrossX(w, cells, columnTaps[i], rowTaps.data() + j0, count, w.out + j0 * width + i, width);
        }
    }
}

template <typename T>
void resliceIntegers(const T* voxels, const int32_t dims[3], T background, const PlaneCells& cells,
                     const isResliceParams& params)
{
    IntegerWalk<T> w;
    w.voxels = voxels;
    for (int a = 0; a < 3; ++a) {
        w.dims[a] = dims[a];
    }
    w.strides[0] = 1;
    w.strides[1] = dims[0];
    w.strides[2] = static_cast<int64_t>(dims[0]) * dims[1];
    w.background = background;
    w.out = reinterpret_cast<T*>(params.pixels);
    w.width = params.width;
    w.height = params.height;
    w.n = params.slabSamples > 1 ? params.slabSamples : 1;
    w.mode = w.n > 1 ? params.slabMode : -1;
    w.planesUsed = planesUsedOf(w.n, w.mode);
    w.summing = w.mode == IS_SLAB_MEAN || w.mode == IS_SLAB_SUM;
    if (cells.columnAxis == 0) {
        walkColumnsAlongX(w, cells);
    } else if (cells.rowAxis == 0) {
        walkRowsAlongX(w, cells);
    } else {
        walkNormalAlongX(w, cells);
    }
}

// Fills params.pixels as resliceKernel::reslice with a trilinear sampler
// would; false, with nothing written, unless the matrix is a signed
// permutation.
template <typename T>
bool reslice(const T* voxels, const int32_t dims[3], const float spacing[3], T background,
             const isResliceParams& params)
{
    PlaneCells cells;
    if (!planeCellsOf(params, dims, spacing, cells)) {
        return false;
    }
    if constexpr (std::is_floating_point_v<T>) {
        resliceByGather(voxels, dims, background, cells, params);
    } else {
        resliceIntegers(voxels, dims, background, cells, params);
    }
    return true;
}

} // namespace resliceAxisAligned
} // namespace isImageSDK
