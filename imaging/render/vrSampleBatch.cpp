#include "vrSampleBatch.h"

#include "isImageTypes.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace isImageSDK {

namespace {

// The two voxels of a 32-bit pair (the lower at the lower address) as the
// values they contribute to the sum.
template <bool Signed>
__attribute__((target("avx2"), always_inline)) inline void splitPair(__m256i pair, __m256& lower, __m256& upper)
{
    __m256i lo;
    __m256i hi;
    if (Signed) {
        lo = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
        hi = _mm256_srai_epi32(pair, 16);
    } else {
        // Unsigned voxels above 32767 read as 32767.
        const __m256i top = _mm256_set1_epi32(32767);
        lo = _mm256_min_epi32(_mm256_and_si256(pair, _mm256_set1_epi32(0xFFFF)), top);
        hi = _mm256_min_epi32(_mm256_srli_epi32(pair, 16), top);
    }
    lower = _mm256_cvtepi32_ps(lo);
    upper = _mm256_cvtepi32_ps(hi);
}

// The eight samples at x, y, z, whose base voxels are bx, by, bz.
template <bool Signed>
__attribute__((target("avx2"), always_inline)) inline __m256 sample8(__m256 x, __m256 y, __m256 z, __m256i bx,
                                                                     __m256i by, __m256i bz,
                                                                     const vrSampleVolume& volume)
{
    const __m256 resolution = _mm256_set1_ps(static_cast<float>(vrSampleVolume::kWeightResolution));
    const __m256i ix = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(x, _mm256_cvtepi32_ps(bx)), resolution));
    const __m256i iy = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(y, _mm256_cvtepi32_ps(by)), resolution));
    const __m256i iz = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(z, _mm256_cvtepi32_ps(bz)), resolution));
    const int32_t dy = volume.dimensions[0];
    const int32_t dz = static_cast<int32_t>(volume.sliceSize);
    const __m256i base = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(bz, _mm256_set1_epi32(dz)), _mm256_mullo_epi32(by, _mm256_set1_epi32(dy))),
        bx);

    // The weight-table entry of (ix, iy, iz), worked out with the table's own
    // float operations (fraction (i + 0.5) / resolution, then the products
    // left to right) instead of read: the same bits without eight scattered
    // reads and their transposition. ix, iy, iz are below the resolution, as
    // (p - floor p) x 50 stays below 50 in float.
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 fx = _mm256_div_ps(_mm256_add_ps(_mm256_cvtepi32_ps(ix), half), resolution);
    const __m256 fy = _mm256_div_ps(_mm256_add_ps(_mm256_cvtepi32_ps(iy), half), resolution);
    const __m256 fz = _mm256_div_ps(_mm256_add_ps(_mm256_cvtepi32_ps(iz), half), resolution);
    const __m256 gx = _mm256_sub_ps(one, fx);
    const __m256 gy = _mm256_sub_ps(one, fy);
    const __m256 gz = _mm256_sub_ps(one, fz);
    const __m256 zy00 = _mm256_mul_ps(gz, gy);
    const __m256 zy01 = _mm256_mul_ps(gz, fy);
    const __m256 zy10 = _mm256_mul_ps(fz, gy);
    const __m256 zy11 = _mm256_mul_ps(fz, fy);
    __m256 w[8];
    w[0] = _mm256_mul_ps(zy00, gx);
    w[1] = _mm256_mul_ps(zy00, fx);
    w[2] = _mm256_mul_ps(zy01, gx);
    w[3] = _mm256_mul_ps(zy01, fx);
    w[4] = _mm256_mul_ps(zy10, gx);
    w[5] = _mm256_mul_ps(zy10, fx);
    w[6] = _mm256_mul_ps(zy11, gx);
    w[7] = _mm256_mul_ps(zy11, fx);

    // Each 32-bit read holds a corner and its +x neighbour; the caller keeps
    // every base voxel below the last on each axis, so both are inside.
    const char* voxels = static_cast<const char*>(volume.voxels);
    alignas(32) int32_t bases[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bases), base);
    const std::ptrdiff_t byteDy = 2 * static_cast<std::ptrdiff_t>(dy);
    const std::ptrdiff_t byteDz = 2 * static_cast<std::ptrdiff_t>(dz);
    alignas(32) int32_t pairs[4][8];
    for (int lane = 0; lane < 8; ++lane) {
        const char* p = voxels + 2 * static_cast<std::ptrdiff_t>(bases[lane]);
        std::memcpy(&pairs[0][lane], p, 4);
        std::memcpy(&pairs[1][lane], p + byteDy, 4);
        std::memcpy(&pairs[2][lane], p + byteDz, 4);
        std::memcpy(&pairs[3][lane], p + byteDz + byteDy, 4);
    }
    const __m256i g0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(pairs[0]));
    const __m256i g1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(pairs[1]));
    const __m256i g2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(pairs[2]));
    const __m256i g3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(pairs[3]));
    __m256 v[8];
    splitPair<Signed>(g0, v[0], v[1]);
    splitPair<Signed>(g1, v[2], v[3]);
    splitPair<Signed>(g2, v[4], v[5]);
    splitPair<Signed>(g3, v[6], v[7]);

    // Written out corner by corner, so that w and v stay in registers.
    __m256 sum = _mm256_mul_ps(w[0], v[0]);
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w[1], v[1]));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w[2], v[2]));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w[3], v[3]));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w[4], v[4]));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w[5], v[5]));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w[6], v[6]));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w[7], v[7]));
    // shortOfWide: clamped to the int16 range, then truncated. A sum of
    // finite weights and 16-bit values is never NaN.
    sum = _mm256_min_ps(_mm256_max_ps(sum, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    return _mm256_cvtepi32_ps(_mm256_cvttps_epi32(sum));
}

template <bool Signed>
__attribute__((target("avx2"))) void sampleBatch16(const float* xs, const float* ys, const float* zs,
                                                   const vrSampleVolume& volume, float* values)
{
    const __m256 x = _mm256_loadu_ps(xs);
    const __m256 y = _mm256_loadu_ps(ys);
    const __m256 z = _mm256_loadu_ps(zs);
    // Positions are >= 0, so truncation is the scalar static_cast<int>.
    const __m256i bx = _mm256_cvttps_epi32(x);
    const __m256i by = _mm256_cvttps_epi32(y);
    const __m256i bz = _mm256_cvttps_epi32(z);
    _mm256_storeu_ps(values, sample8<Signed>(x, y, z, bx, by, bz, volume));
}

// The largest of the eight lanes.
__attribute__((target("avx2"), always_inline)) inline float largestLane(__m256 v)
{
    const __m128 half = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 quarter = _mm_max_ps(half, _mm_movehl_ps(half, half));
    return _mm_cvtss_f32(_mm_max_ss(quarter, _mm_shuffle_ps(quarter, quarter, 1)));
}

// Eight positions along one axis from p on, each one step after the last
// (the floats single steps reach); p moves past them.
__attribute__((target("avx2"), always_inline)) inline __m256 eightSteps(float& p, float step)
{
    const float a0 = p;
    const float a1 = a0 + step;
    const float a2 = a1 + step;
    const float a3 = a2 + step;
    const float a4 = a3 + step;
    const float a5 = a4 + step;
    const float a6 = a5 + step;
    const float a7 = a6 + step;
    p = a7 + step;
    return _mm256_setr_ps(a0, a1, a2, a3, a4, a5, a6, a7);
}

template <bool Signed>
__attribute__((target("avx2"))) float maximumAlong16(const float position[3], const float step[3], int steps,
                                                     const vrSampleVolume& volume, const vrBlockBounds& bounds,
                                                     float windowLower, float windowScale, int& samples)
{
    alignas(32) float xs[kSampleBatchLanes];
    alignas(32) float ys[kSampleBatchLanes];
    alignas(32) float zs[kSampleBatchLanes];
    alignas(32) int32_t blocks[kSampleBatchLanes];
    const __m256i blocksX = _mm256_set1_epi32(bounds.blocksX);
    const __m256i sliceStride = _mm256_set1_epi32(bounds.sliceStride);
    float px = position[0];
    float py = position[1];
    float pz = position[2];
    float maximum = kSampleBatchEmptyMaximum;
    while (steps > 0) {
        const int filled = steps < kSampleBatchLanes ? steps : kSampleBatchLanes;
        __m256 x;
        __m256 y;
        __m256 z;
        if (filled == kSampleBatchLanes) {
            // Built in registers: a vector read of eight scalar stores would
            // wait for the stores to retire.
            x = eightSteps(px, step[0]);
            y = eightSteps(py, step[1]);
            z = eightSteps(pz, step[2]);
        } else {
            for (int lane = 0; lane < filled; ++lane) {
                xs[lane] = px;
                ys[lane] = py;
                zs[lane] = pz;
                px += step[0];
                py += step[1];
                pz += step[2];
            }
            // Unused lanes repeat the first position, which is inside: their
            // bound and value are the first lane's.
            for (int lane = filled; lane < kSampleBatchLanes; ++lane) {
                xs[lane] = xs[0];
                ys[lane] = ys[0];
                zs[lane] = zs[0];
            }
            x = _mm256_load_ps(xs);
            y = _mm256_load_ps(ys);
            z = _mm256_load_ps(zs);
        }
        steps -= filled;
        // Positions are >= 0, so truncation is the scalar static_cast<int>.
        const __m256i bx = _mm256_cvttps_epi32(x);
        const __m256i by = _mm256_cvttps_epi32(y);
        const __m256i bz = _mm256_cvttps_epi32(z);
        const __m256i block = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(bz, 2), sliceStride),
                             _mm256_mullo_epi32(_mm256_srli_epi32(by, 2), blocksX)),
            _mm256_srli_epi32(bx, 2));
        _mm256_store_si256(reinterpret_cast<__m256i*>(blocks), block);
        int bound = bounds.maxima[blocks[0]];
        for (int lane = 1; lane < kSampleBatchLanes; ++lane) {
            const int b = bounds.maxima[blocks[lane]];
            bound = b > bound ? b : bound;
        }
        // Plus one for the truncation of a negative sum.
        if (!(static_cast<float>(bound) + 1.0f > maximum)) {
            continue;
        }
        const float largest = largestLane(sample8<Signed>(x, y, z, bx, by, bz, volume));
        maximum = largest > maximum ? largest : maximum;
        samples += filled;
        // The colour is the window's top from here on.
        if ((maximum - windowLower) * windowScale >= 255.0f) {
            break;
        }
    }
    return maximum;
}

} // namespace

vrSampleBatchFunction sampleBatchFor(const vrSampleVolume& volume)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (!avx2 || volume.weights == nullptr || volume.voxels == nullptr ||
        volume.voxelCount > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    switch (volume.pixelType) {
    case IS_PIXEL_INT16: return sampleBatch16<true>;
    case IS_PIXEL_UINT16: return sampleBatch16<false>;
    default: return nullptr;
    }
}

vrMaximumAlongFunction maximumAlongFor(const vrSampleVolume& volume)
{
    if (sampleBatchFor(volume) == nullptr) {
        return nullptr;
    }
    return volume.pixelType == IS_PIXEL_INT16 ? maximumAlong16<true> : maximumAlong16<false>;
}

} // namespace isImageSDK
