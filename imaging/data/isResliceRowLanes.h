// The samples of an axis-aligned trilinear reslice of an integer volume
// along the volume's rows (x, the contiguous axis): the x sums of whole
// voxel rows, weighted and added in the sampler's order, eight positions at
// a time. Used by isResliceAxisAligned.h, which says why the samples equal
// the general kernel's.
//
// Header-only templates over the integer sample types; any thread, they
// touch only the buffers they are given.
#pragma once

#include "isSlabCombine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One term along y or z: where its voxel row starts and its weight.
struct Tap
{
    int64_t offset = 0;
    float weight = 0.0f;
};

// How a run of positions along x is summed: a copy of one voxel per
// position, three neighbours around a centre that advances one voxel per
// position (eight at a time), or each position's own two voxels.
enum class XRunKind : int32_t {
    COPY = 0,
    STENCIL = 1,
    SCALAR = 2,
};

struct XRun
{
    int32_t begin = 0;
    int32_t end = 0;
    XRunKind kind = XRunKind::SCALAR;
};

// An output axis that runs along x: per position the centre voxel and the
// weights of its left, own and right neighbours, and the runs of positions
// inside the volume. A cell's x sum is (v[lo] w0 + v[hi] w1); with lo and
// hi among c - 1, c, c + 1 it is ((v[c-1] l + v[c] m) + v[c+1] r) with the
// unused weights 0: the same float, since addition commutes and the extra
// term adds +-0.
struct XLine
{
    const std::vector<AxisCell>* cells = nullptr;
    std::vector<int32_t> centre;
    std::vector<float> left;
    std::vector<float> mid;
    std::vector<float> right;
    std::vector<XRun> runs;
};

// Whether the cell's voxels lie within one of centre c, with both
// neighbours of c in the volume (the lanes read them even at weight 0).
inline bool fitsAround(const AxisCell& cell, int32_t c, int32_t dimX)
{
    if (c < 1 || c > dimX - 2 || cell.lo < c - 1 || cell.lo > c + 1) {
        return false;
    }
    return cell.w1 == 0.0f || (cell.hi != cell.lo && cell.hi >= c - 1 && cell.hi <= c + 1);
}

inline XLine xLineOf(const std::vector<AxisCell>& cells, int32_t dimX)
{
    XLine line;
    const size_t n = cells.size();
    line.cells = &cells;
    line.centre.assign(n, 0);
    line.left.assign(n, 0.0f);
    line.mid.assign(n, 0.0f);
    line.right.assign(n, 0.0f);
    for (size_t s = 0; s < n; ++s) {
        const AxisCell& cell = cells[s];
        const int32_t i = static_cast<int32_t>(s);
        if (!cell.inside) {
            continue;
        }
        XRun* last = line.runs.empty() || line.runs.back().end != i ? nullptr : &line.runs.back();
        const bool lanes = last != nullptr && last->kind != XRunKind::SCALAR;
        int32_t c = lanes ? line.centre[s - 1] + 1 : -1;
        const bool extends = lanes && fitsAround(cell, c, dimX);
        if (!extends) {
            c = cell.w1 > cell.w0 ? cell.hi : cell.lo;
        }
        if (fitsAround(cell, c, dimX)) {
            line.centre[s] = c;
            float* slots[3] = {&line.left[s], &line.mid[s], &line.right[s]};
            *slots[cell.lo - c + 1] = cell.w0;
            if (cell.w1 != 0.0f) {
                *slots[cell.hi - c + 1] = cell.w1;
            }
            const XRunKind kind = cell.lo == c && cell.w1 == 0.0f ? XRunKind::COPY : XRunKind::STENCIL;
            if (extends) {
                last->end = i + 1;
                last->kind = kind == XRunKind::STENCIL ? kind : last->kind;
            } else {
                line.runs.push_back(XRun{i, i + 1, kind});
            }
        } else if (last != nullptr && last->kind == XRunKind::SCALAR) {
            last->end = i + 1;
        } else {
            line.runs.push_back(XRun{i, i + 1, XRunKind::SCALAR});
        }
    }
    return line;
}

// Four floats, one SSE register on x86-64 (plain code elsewhere).
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

template <typename T>
struct Lanes
{
    typedef T Four __attribute__((vector_size(4 * sizeof(T))));
};

template <typename T>
inline Float4 loadFour(const T* p)
{
    typename Lanes<T>::Four v;
    std::memcpy(&v, p, sizeof v);
    // Widened to 32-bit integers first: a direct conversion of four 16-bit
    // lanes to float is compiled to four scalar conversions.
    return __builtin_convertvector(__builtin_convertvector(v, Int4), Float4);
}

inline Float4 loadFour(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeFour(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}

// Eight samples as two lanes of four floats (exact: every sample type
// converts to float without rounding).
inline void widenEight(const short* p, Float4& a, Float4& b)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    b = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
#else
    a = loadFour(p);
    b = loadFour(p + 4);
#endif
}

inline void widenEight(const unsigned short* p, Float4& a, Float4& b)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
    b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero));
#else
    a = loadFour(p);
    b = loadFour(p + 4);
#endif
}

inline void widenEight(const unsigned char* p, Float4& a, Float4& b)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
    b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero));
#else
    a = loadFour(p);
    b = loadFour(p + 4);
#endif
}

// Eight sums into samples, saturated as saturateCast does (no sum of
// finite integer terms is not a number; clamped, every pack is exact).
template <typename T>
inline void narrowEight(Float4 a, Float4 b, T* out)
{
    constexpr float lo = static_cast<float>(std::numeric_limits<T>::lowest());
    constexpr float hi = static_cast<float>(std::numeric_limits<T>::max());
#if defined(__SSE2__)
    const __m128 lo4 = _mm_set1_ps(lo);
    const __m128 hi4 = _mm_set1_ps(hi);
    const __m128i ia = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(a, lo4), hi4));
    const __m128i ib = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(b, lo4), hi4));
    if constexpr (std::is_same_v<T, short>) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(ia, ib));
    } else if constexpr (std::is_same_v<T, unsigned short>) {
        // Shifted into the signed range for the signed pack, then back.
        const __m128i half = _mm_set1_epi32(32768);
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(ia, half), _mm_sub_epi32(ib, half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
    } else {
        const __m128i words = _mm_packs_epi32(ia, ib);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    }
#else
    float sums[8];
    storeFour(sums, a);
    storeFour(sums + 4, b);
    for (int i = 0; i < 8; ++i) {
        out[i] = saturateCast<T>(sums[i]);
    }
#endif
}

// out[0 .. count) = the samples of a run of copies or of three-neighbour
// sums: N voxel rows' x sums times their weights, eight positions at a
// time with the sums in registers.
template <typename T, int N>
void sumRowsInLanes(const T* const* rows, const float* weights, const XLine& line, XRunKind kind, int32_t begin,
                    int32_t count, T* out)
{
    const T* v[N];
    Float4 w4[N];
    for (int t = 0; t < N; ++t) {
        v[t] = rows[t] + line.centre[begin];
        w4[t] = Float4{} + weights[t];
    }
    const float* l = line.left.data() + begin;
    const float* m = line.mid.data() + begin;
    const float* r = line.right.data() + begin;
    const bool copy = kind == XRunKind::COPY;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Float4 sum0 = Float4{};
        Float4 sum1 = Float4{};
        const Float4 l0 = loadFour(l + i);
        const Float4 l1 = loadFour(l + i + 4);
        const Float4 m0 = loadFour(m + i);
        const Float4 m1 = loadFour(m + i + 4);
        const Float4 r0 = loadFour(r + i);
        const Float4 r1 = loadFour(r + i + 4);
        for (int t = 0; t < N; ++t) {
            Float4 x0;
            Float4 x1;
            widenEight(v[t] + i, x0, x1);
            if (!copy) {
                Float4 left0;
                Float4 left1;
                Float4 right0;
                Float4 right1;
                widenEight(v[t] + i - 1, left0, left1);
                widenEight(v[t] + i + 1, right0, right1);
                x0 = (left0 * l0 + x0 * m0) + right0 * r0;
                x1 = (left1 * l1 + x1 * m1) + right1 * r1;
            }
            const Float4 term0 = x0 * w4[t];
            const Float4 term1 = x1 * w4[t];
            sum0 = t == 0 ? term0 : sum0 + term0;
            sum1 = t == 0 ? term1 : sum1 + term1;
        }
        narrowEight(sum0, sum1, out + i);
    }
    for (; i < count; ++i) {
        float sum = 0.0f;
        for (int t = 0; t < N; ++t) {
            const T* p = v[t] + i;
            const float x = copy ? static_cast<float>(p[0])
                                 : (static_cast<float>(p[-1]) * l[i] + static_cast<float>(p[0]) * m[i]) +
                                       static_cast<float>(p[1]) * r[i];
            const float term = x * weights[t];
            sum = t == 0 ? term : sum + term;
        }
        out[i] = saturateCast<T>(sum);
    }
}

// acc[0 .. count) = (first ? 0 : acc) + x(i) weight, x(i) the x sum of
// position begin + i on one voxel row.
template <typename T>
inline void addRowTerm(const T* row, const XLine& line, XRunKind kind, int32_t begin, int32_t count, float weight,
                       bool first, float* acc)
{
    const Float4 w4 = Float4{} + weight;
    int32_t i = 0;
    if (kind == XRunKind::COPY) {
        const T* v = row + line.centre[begin];
        for (; i + 4 <= count; i += 4) {
            const Float4 term = loadFour(v + i) * w4;
            storeFour(acc + i, first ? term : loadFour(acc + i) + term);
        }
        for (; i < count; ++i) {
            const float term = static_cast<float>(v[i]) * weight;
            acc[i] = first ? term : acc[i] + term;
        }
    } else if (kind == XRunKind::STENCIL) {
        const T* v = row + line.centre[begin];
        const float* l = line.left.data() + begin;
        const float* m = line.mid.data() + begin;
        const float* r = line.right.data() + begin;
        for (; i + 4 <= count; i += 4) {
            const Float4 x = (loadFour(v + i - 1) * loadFour(l + i) + loadFour(v + i) * loadFour(m + i)) +
                             loadFour(v + i + 1) * loadFour(r + i);
            const Float4 term = x * w4;
            storeFour(acc + i, first ? term : loadFour(acc + i) + term);
        }
        for (; i < count; ++i) {
            const float x = (static_cast<float>(v[i - 1]) * l[i] + static_cast<float>(v[i]) * m[i]) +
                            static_cast<float>(v[i + 1]) * r[i];
            const float term = x * weight;
            acc[i] = first ? term : acc[i] + term;
        }
    } else {
        const AxisCell* cells = line.cells->data() + begin;
        for (; i < count; ++i) {
            const AxisCell& cell = cells[i];
            const float x = static_cast<float>(row[cell.lo]) * cell.w0 + static_cast<float>(row[cell.hi]) * cell.w1;
            const float term = x * weight;
            acc[i] = first ? term : acc[i] + term;
        }
    }
}

// The sums into samples, saturated as saturateCast does (no sum of finite
// integer terms is not a number).
template <typename T>
inline void samplesOf(const float* acc, int32_t count, T* out)
{
    constexpr float lo = static_cast<float>(std::numeric_limits<T>::lowest());
    constexpr float hi = static_cast<float>(std::numeric_limits<T>::max());
    const Float4 lo4 = Float4{} + lo;
    const Float4 hi4 = Float4{} + hi;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Float4 v = loadFour(acc + i);
        v = v < lo4 ? lo4 : v;
        v = v > hi4 ? hi4 : v;
        const typename Lanes<T>::Four samples =
            __builtin_convertvector(__builtin_convertvector(v, Int4), typename Lanes<T>::Four);
        std::memcpy(out + i, &samples, sizeof samples);
    }
    for (; i < count; ++i) {
        out[i] = saturateCast<T>(acc[i]);
    }
}

// Positions [begin, end) of an x line into out[0 .. end - begin): the sum
// of the terms' voxel rows, background where the line leaves the volume.
// acc holds at least end - begin floats.
template <typename T>
void samplesAlongX(const T* voxels, const Tap* terms, int termCount, const XLine& line, int32_t begin, int32_t end,
                   T background, T* out, float* acc)
{
    int32_t done = begin;
    for (const XRun& run : line.runs) {
        const int32_t a = std::max(run.begin, begin);
        const int32_t b = std::min(run.end, end);
        if (a >= b) {
            continue;
        }
        std::fill(out + (done - begin), out + (a - begin), background);
        const T* rows[4];
        float weights[4];
        for (int t = 0; t < termCount; ++t) {
            rows[t] = voxels + terms[t].offset;
            weights[t] = terms[t].weight;
        }
        T* samples = out + (a - begin);
        if (run.kind == XRunKind::SCALAR || termCount == 3) {
            for (int t = 0; t < termCount; ++t) {
                addRowTerm(rows[t], line, run.kind, a, b - a, weights[t], t == 0, acc);
            }
            samplesOf(acc, b - a, samples);
        } else if (termCount == 1) {
            sumRowsInLanes<T, 1>(rows, weights, line, run.kind, a, b - a, samples);
        } else if (termCount == 2) {
            sumRowsInLanes<T, 2>(rows, weights, line, run.kind, a, b - a, samples);
        } else {
            sumRowsInLanes<T, 4>(rows, weights, line, run.kind, a, b - a, samples);
        }
        done = b;
    }
    std::fill(out + (done - begin), out + (end - begin), background);
}

} // namespace resliceAxisAligned
} // namespace isImageSDK
