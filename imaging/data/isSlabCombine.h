// Sample arithmetic shared by the plane and oblique reslice filters and by the
// interpolators: the slab sample count, conversions that saturate instead of
// wrapping, and the element-wise combinations of slab planes.
//
// Header-only helpers without state; any thread.
//
// Why saturate: a sum of 40 signed 16-bit planes of -1024 is -40960, which a
// plain cast wraps to +24576 (bright where the tissue is air). Every sum is
// kept in a wider type and clamped to the sample type's range, both ways.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace isImageSDK {

// Slab modes of the plane and reslice filters.
enum isSlabMode : int32_t {
    IS_SLAB_MIN = 0,
    IS_SLAB_MAX = 1,
    IS_SLAB_MEAN = 2,
    IS_SLAB_SUM = 3,
};

// Enough for any real slab (32767 planes each side of the centre) while
// keeping index arithmetic far from int overflow.
constexpr int kMaxSlabSamples = 65535;

// 2 x trunc(thickness / (2 x spacing)) + 1 samples, at least 1. A spacing
// that is zero, negative or not a number gives 1: it never reaches the
// division.
inline int slabSampleCount(double thicknessMm, double spacingMm)
{
    if (!(spacingMm > 0.0) || !std::isfinite(spacingMm) || std::isnan(thicknessMm)) {
        return 1;
    }
    const double half = std::trunc(thicknessMm / (spacingMm * 2.0));
    if (!(half > 0.0)) {
        return 1;
    }
    if (half >= (kMaxSlabSamples - 1) / 2) {
        return kMaxSlabSamples;
    }
    return 2 * static_cast<int>(half) + 1;
}

// v in T: integers truncate toward zero and saturate at the type's range
// (not a number gives 0); float saturates at its largest finite values.
template <typename T, typename V>
inline T saturateCast(V v)
{
    if constexpr (std::is_floating_point_v<T>) {
        constexpr V hi = static_cast<V>(std::numeric_limits<T>::max());
        if (v > hi) {
            return std::numeric_limits<T>::max();
        }
        if (v < -hi) {
            return std::numeric_limits<T>::lowest();
        }
        return static_cast<T>(v);
    } else {
        constexpr V lo = static_cast<V>(std::numeric_limits<T>::lowest());
        constexpr V hi = static_cast<V>(std::numeric_limits<T>::max());
        if (v >= hi) {
            return std::numeric_limits<T>::max();
        }
        if (v <= lo) {
            return std::numeric_limits<T>::lowest();
        }
        if (v != v) {
            return T(0);
        }
        return static_cast<T>(v);
    }
}

// The wider type a sum of T samples is kept in.
template <typename T>
using isWideSum = std::conditional_t<std::is_floating_point_v<T>, double, int64_t>;

template <typename T>
inline void combineMin(T* dst, const T* src, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        dst[i] = src[i] < dst[i] ? src[i] : dst[i];
    }
}

template <typename T>
inline void combineMax(T* dst, const T* src, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        dst[i] = src[i] > dst[i] ? src[i] : dst[i];
    }
}

template <typename A, typename T>
inline void startSum(A* acc, const T* src, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        acc[i] = static_cast<A>(src[i]);
    }
}

template <typename A, typename T>
inline void addSum(A* acc, const T* src, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        acc[i] += static_cast<A>(src[i]);
    }
}

// The sum (mode 3) or the mean of `samples` values (mode 2), saturated into
// T. The mean divides in double: a multiplication by a rounded 1/n can land
// a hair below an exact mean, and truncation then loses a whole unit.
template <typename T, typename A>
inline void finishSum(T* dst, const A* acc, size_t count, int mode, int samples)
{
    if (mode == IS_SLAB_MEAN) {
        const double n = samples > 0 ? static_cast<double>(samples) : 1.0;
        for (size_t i = 0; i < count; ++i) {
            dst[i] = saturateCast<T>(static_cast<double>(acc[i]) / n);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            dst[i] = saturateCast<T>(acc[i]);
        }
    }
}

} // namespace isImageSDK
