// The pixel kernels of isImagePlane: one plane (or slab of planes) of a
// volume read through its slice records, so a volume stored slice by slice
// is handled like one in a single buffer.
//
// Header-only templates over the sample type (unsigned char, short, unsigned
// short, float, and isRgb24 for the copy-only RGB path); any thread, they
// touch only the buffers they are given.
//
// Orientations and the coordinates they flip (V(x, y, z) is the voxel at
// column x, row y of slice z; X, Y, Z the volume's dimensions):
//   0: output (row y, column x) = V(x, y, k)            width X, height Y
//   1: output (row y, column z) = V(X - 1 - k, y, z)    width Z, height Y
//      (planes are counted from the high end of x: plane k is column X-1-k)
//   2: output (row x, column z) = V(x, k, z)            width Z, height X
#pragma once

#include "isSlabCombine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace isImageSDK {

// One 24-bit RGB sample, R first.
struct isRgb24
{
    unsigned char c[3];
};
static_assert(sizeof(isRgb24) == 3, "RGB samples are packed three bytes apart");

// The planes start .. end (inclusive) along an orientation's normal.
struct isPlaneRange
{
    int32_t start = 0;
    int32_t end = 0;
};

// index - n/2 .. index - n/2 + n - 1, clamped into 0 .. D - 1, end never
// below start. A slab of n = 1 is the plane at index alone.
inline isPlaneRange slabPlaneRange(int index, int slabCount, int planeCount)
{
    const int64_t half = slabCount > 1 ? slabCount / 2 : 0;
    const int64_t n = slabCount > 1 ? slabCount : 1;
    const int64_t s = static_cast<int64_t>(index) - half;
    const int64_t last = static_cast<int64_t>(planeCount) - 1;
    int64_t start = s < 0 ? 0 : (s > last ? last : s);
    int64_t end = s + n - 1 < last ? s + n - 1 : last;
    if (end < start) {
        end = start;
    }
    return {static_cast<int32_t>(start), static_cast<int32_t>(end)};
}

namespace planeKernel {

// Sums of `count` samples of T fit an int32 accumulator (which the compiler
// widens into fast vector adds) while this holds; otherwise int64.
template <typename T>
constexpr bool sumFitsInt32(int64_t count)
{
    if constexpr (std::is_floating_point_v<T>) {
        return false;
    } else {
        constexpr int64_t high = std::numeric_limits<T>::max();
        constexpr int64_t low = -static_cast<int64_t>(std::numeric_limits<T>::lowest());
        constexpr int64_t magnitude = high > low ? high : low;
        return count * magnitude <= std::numeric_limits<int32_t>::max();
    }
}

// Reduces count samples p[0], p[stride], p[2 stride] ... by Mode; any mode
// other than 0-3 keeps the first sample.
template <int Mode, typename T>
inline T reduceLane(const T* p, ptrdiff_t stride, int count)
{
    if constexpr (Mode == IS_SLAB_MIN) {
        T v = p[0];
        for (int k = 1; k < count; ++k) {
            const T s = p[k * stride];
            v = s < v ? s : v;
        }
        return v;
    } else if constexpr (Mode == IS_SLAB_MAX) {
        T v = p[0];
        for (int k = 1; k < count; ++k) {
            const T s = p[k * stride];
            v = s > v ? s : v;
        }
        return v;
    } else if constexpr (Mode == IS_SLAB_MEAN || Mode == IS_SLAB_SUM) {
        isWideSum<T> acc = static_cast<isWideSum<T>>(p[0]);
        for (int k = 1; k < count; ++k) {
            acc += static_cast<isWideSum<T>>(p[k * stride]);
        }
        if constexpr (Mode == IS_SLAB_MEAN) {
            return saturateCast<T>(static_cast<double>(acc) / static_cast<double>(count));
        } else {
            return saturateCast<T>(acc);
        }
    } else {
        return p[0];
    }
}

// Orientations 1 and 2: every output value is one lane of the input. Each
// input slice is walked once per output column z.
template <int Mode, typename T>
void reduceAcrossXY(const std::vector<const T*>& slices, const int dims[3], int orientation, isPlaneRange range,
                    T* out)
{
    const int32_t X = dims[0];
    const int32_t Y = dims[1];
    const int32_t Z = dims[2];
    const int count = range.end - range.start + 1;
    const int32_t rows = orientation == 1 ? Y : X;
    for (int32_t z = 0; z < Z; ++z) {
        const T* slice = slices[static_cast<size_t>(z)];
        T* column = out + z;
        if (slice == nullptr) {
            for (int32_t r = 0; r < rows; ++r) {
                column[static_cast<size_t>(r) * Z] = T{};
            }
            continue;
        }
        if (orientation == 1) {
            // Plane k is column X-1-k, so the lane runs towards lower x.
            const T* first = slice + (X - 1 - range.start);
            for (int32_t y = 0; y < Y; ++y) {
                column[static_cast<size_t>(y) * Z] = reduceLane<Mode>(first + static_cast<size_t>(y) * X, -1, count);
            }
        } else {
            const T* first = slice + static_cast<size_t>(range.start) * X;
            for (int32_t x = 0; x < X; ++x) {
                column[static_cast<size_t>(x) * Z] = reduceLane<Mode>(first + x, X, count);
            }
        }
    }
}

template <typename A, typename T>
void sumAcrossZ(const std::vector<const T*>& slices, isPlaneRange range, size_t n, int mode, const T* zeros, T* out)
{
    std::vector<A> acc(n);
    startSum(acc.data(), out, n);
    for (int32_t k = range.start + 1; k <= range.end; ++k) {
        const T* plane = slices[static_cast<size_t>(k)];
        addSum(acc.data(), plane != nullptr ? plane : zeros, n);
    }
    finishSum(out, acc.data(), n, mode, range.end - range.start + 1);
}

// Orientation 0: whole slice buffers combined element by element.
template <typename T>
void combineAcrossZ(const std::vector<const T*>& slices, const int dims[3], isPlaneRange range, int mode, T* out)
{
    const size_t n = static_cast<size_t>(dims[0]) * static_cast<size_t>(dims[1]);
    std::vector<T> zeros;
    auto planeAt = [&](int32_t k) -> const T* {
        const T* plane = slices[static_cast<size_t>(k)];
        if (plane != nullptr) {
            return plane;
        }
        if (zeros.empty()) {
            zeros.assign(n, T{});
        }
        return zeros.data();
    };
    std::memcpy(out, planeAt(range.start), n * sizeof(T));
    if (range.end == range.start) {
        return;
    }
    switch (mode) {
    case IS_SLAB_MIN:
        for (int32_t k = range.start + 1; k <= range.end; ++k) {
            combineMin(out, planeAt(k), n);
        }
        break;
    case IS_SLAB_MAX:
        for (int32_t k = range.start + 1; k <= range.end; ++k) {
            combineMax(out, planeAt(k), n);
        }
        break;
    case IS_SLAB_MEAN:
    case IS_SLAB_SUM: {
        zeros.assign(n, T{});
        if constexpr (std::is_floating_point_v<T>) {
            sumAcrossZ<double>(slices, range, n, mode, zeros.data(), out);
        } else if (sumFitsInt32<T>(range.end - range.start + 1)) {
            sumAcrossZ<int32_t>(slices, range, n, mode, zeros.data(), out);
        } else {
            sumAcrossZ<int64_t>(slices, range, n, mode, zeros.data(), out);
        }
        break;
    }
    default:
        break;
    }
}

template <typename T>
void reduceAcrossXYByMode(const std::vector<const T*>& slices, const int dims[3], int orientation,
                          isPlaneRange range, int mode, T* out)
{
    switch (mode) {
    case IS_SLAB_MIN: reduceAcrossXY<IS_SLAB_MIN>(slices, dims, orientation, range, out); break;
    case IS_SLAB_MAX: reduceAcrossXY<IS_SLAB_MAX>(slices, dims, orientation, range, out); break;
    case IS_SLAB_MEAN: reduceAcrossXY<IS_SLAB_MEAN>(slices, dims, orientation, range, out); break;
    case IS_SLAB_SUM: reduceAcrossXY<IS_SLAB_SUM>(slices, dims, orientation, range, out); break;
    default: reduceAcrossXY<-1>(slices, dims, orientation, range, out); break;
    }
}

} // namespace planeKernel

// Fills out (the output's samples, row by row) with plane `index` of the
// volume whose slice z starts at slices[z] (null: a slice of zeros), as a
// slab of slabCount planes combined by slabMode. False for an orientation
// other than 0-2 or an index outside the planes.
template <typename T>
bool extractPlane(const std::vector<const T*>& slices, const int dims[3], int orientation, int index, int slabCount,
                  int slabMode, T* out)
{
    if (orientation < 0 || orientation > 2 || static_cast<int64_t>(slices.size()) != dims[2]) {
        return false;
    }
    const int planeCount = orientation == 0 ? dims[2] : (orientation == 1 ? dims[0] : dims[1]);
    if (index < 0 || index >= planeCount) {
        return false;
    }
    const isPlaneRange range = slabPlaneRange(index, slabCount, planeCount);
    if (orientation == 0) {
        planeKernel::combineAcrossZ(slices, dims, range, slabMode, out);
    } else {
        planeKernel::reduceAcrossXYByMode(slices, dims, orientation, range, slabMode, out);
    }
    return true;
}

// The RGB path: plane `index` copied, never a slab.
inline bool extractRgbPlane(const std::vector<const isRgb24*>& slices, const int dims[3], int orientation, int index,
                            isRgb24* out)
{
    if (orientation < 0 || orientation > 2 || static_cast<int64_t>(slices.size()) != dims[2]) {
        return false;
    }
    const int planeCount = orientation == 0 ? dims[2] : (orientation == 1 ? dims[0] : dims[1]);
    if (index < 0 || index >= planeCount) {
        return false;
    }
    const isPlaneRange range{index, index};
    if (orientation == 0) {
        const size_t n = static_cast<size_t>(dims[0]) * static_cast<size_t>(dims[1]);
        const isRgb24* plane = slices[static_cast<size_t>(index)];
        if (plane != nullptr) {
            std::memcpy(out, plane, n * sizeof(isRgb24));
        } else {
            std::memset(out, 0, n * sizeof(isRgb24));
        }
    } else {
        planeKernel::reduceAcrossXY<-1>(slices, dims, orientation, range, out);
    }
    return true;
}

} // namespace isImageSDK
