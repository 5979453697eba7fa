/*
 * Builds a reduced copy of a volume by keeping regularly spaced voxels, without averaging.
 * allocate has planFactors choose a power-of-two factor per axis, then takes zeroed memory and
 * records the sizes; copySlice relies on these to place each source slice, so it returns -1 until
 * allocate has succeeded. Slices may come in any order, and those not yet copied read as zero.
 */
#include "vrReducedVolume.h"

#include "isImageTypes.h"

#include <cstring>

namespace isImageSDK {

namespace {

// Rounds up, because sample 0 is always kept: 5 samples at factor 2 keep 0, 2 and 4, so 3.
int32_t reducedCount(int32_t count, int32_t factor)
{
    return (count + factor - 1) / factor;
}

uint64_t bytesOf(const int32_t dims[3], const int32_t factors[3], size_t sampleBytes)
{
    // The cast on the first count makes the whole product 64-bit; in 32 bits a large volume would
    // overflow.
    return static_cast<uint64_t>(reducedCount(dims[0], factors[0])) * reducedCount(dims[1], factors[1]) *
           reducedCount(dims[2], factors[2]) * sampleBytes;
}

} // namespace

bool vrReducedVolume::planFactors(const int32_t dims[3], const float spacingMm[3], size_t sampleBytes,
                                  uint64_t limitBytes, int32_t factors[3])
{
    factors[0] = factors[1] = factors[2] = 1;
    if (sampleBytes == 0 || dims[0] < 1 || dims[1] < 1 || dims[2] < 1) {
        return false;
    }
    // A size equal to the limit is still reduced. 512 x 512 x 300 voxels of 2 bytes take
    // 157,286,400 bytes; with a limit of 100,000,000 and spacing 0.5, 0.5, 1, x is halved once,
    // leaving 78,643,200.
    while (bytesOf(dims, factors, sampleBytes) >= limitBytes) {
        // The axis with the finest step after reduction loses half its
        // samples; an axis down to two samples is left as it is (the
        // volume must keep some depth on every axis).
        int axis = -1;
        for (int a = 0; a < 3; ++a) {
            if (reducedCount(dims[a], factors[a]) <= 2) {
                continue;
            }
            // The strict comparison gives a tie to the lower axis, x before y before z.
            if (axis < 0 || spacingMm[a] * factors[a] < spacingMm[axis] * factors[axis]) {
                axis = a;
            }
        }
        if (axis < 0) {
            return false;
        }
        factors[axis] *= 2;
    }
    return true;
}

bool vrReducedVolume::allocate(const int32_t dims[3], const float spacingMm[3], int32_t pixelType,
                               uint64_t limitBytes)
{
    // The old copy goes first, so it is lost even when this call fails, and the two are never held
    // at once.
    release();
    const size_t sampleBytes = bytesPerSample(pixelType);
    int32_t factors[3];
    if (!planFactors(dims, spacingMm, sampleBytes, limitBytes, factors)) {
        return false;
    }
    const uint64_t bytes = bytesOf(dims, factors, sampleBytes);
    _voxels.reset(static_cast<unsigned char*>(std::calloc(static_cast<size_t>(bytes), 1)));
    if (_voxels == nullptr) {
        return false;
    }
    for (int a = 0; a < 3; ++a) {
        _sourceDims[a] = dims[a];
        _factors[a] = factors[a];
        _dims[a] = reducedCount(dims[a], factors[a]);
        _spacingMm[a] = spacingMm[a] * static_cast<float>(factors[a]);
    }
    _sampleBytes = sampleBytes;
    _bytes = bytes;
    return true;
}

void vrReducedVolume::release()
{
    _voxels.reset();
    _bytes = 0;
    for (int a = 0; a < 3; ++a) {
        _dims[a] = 0;
        _factors[a] = 1;
    }
}

int32_t vrReducedVolume::copySlice(int32_t z, const unsigned char* pixels)
{
    // With a z factor of 4, slice 8 becomes slice 2 of the copy and slice 9 is skipped.
    if (_voxels == nullptr || pixels == nullptr || z < 0 || z >= _sourceDims[2] || z % _factors[2] != 0) {
        return -1;
    }
    const int32_t k = z / _factors[2];
    const size_t rowBytes = static_cast<size_t>(_sourceDims[0]) * _sampleBytes;
    unsigned char* out = _voxels.get() + static_cast<size_t>(k) * _dims[0] * _dims[1] * _sampleBytes;
    for (int32_t y = 0; y < _dims[1]; ++y) {
        const unsigned char* row = pixels + static_cast<size_t>(y) * _factors[1] * rowBytes;
        // With no reduction along x the row lengths match, so whole rows are copied at once.
        if (_factors[0] == 1) {
            std::memcpy(out, row, rowBytes);
            out += rowBytes;
            continue;
        }
        for (int32_t x = 0; x < _dims[0]; ++x) {
            std::memcpy(out, row + static_cast<size_t>(x) * _factors[0] * _sampleBytes, _sampleBytes);
            out += _sampleBytes;
        }
    }
    return k;
}

} // namespace isImageSDK
