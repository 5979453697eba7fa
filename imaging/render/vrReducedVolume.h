// vrReducedVolume: a smaller copy of a volume the ray caster cannot take
// whole (its slices are stored one buffer each because together they pass
// the per-buffer limit). It keeps every fx-th column, fy-th row and fz-th
// slice; each factor starts at 1 and the finest axis (in millimetres after
// reduction) is halved first until the copy stays under the limit. The copy
// covers the same millimetres: its spacing is the source's times the
// factor, so the volume-to-world matrix stays.
//
// Filled slice by slice as the source's slices arrive.
//
// Owner: the volume actor. Main loop only; the casters read the voxels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace isImageSDK {

class vrReducedVolume
{
public:
    // The factors that bring a dims volume of sampleBytes voxels under
    // limitBytes; false when even one voxel per axis would not.
    static bool planFactors(const int32_t dims[3], const float spacingMm[3], size_t sampleBytes,
                            uint64_t limitBytes, int32_t factors[3]);

    // A zeroed copy for the source's size; false (nothing held) when no
    // factors fit or the memory cannot be had.
    bool allocate(const int32_t dims[3], const float spacingMm[3], int32_t pixelType, uint64_t limitBytes);
    void release();

    // Copies source slice z (its width x height voxels) when the copy keeps
    // it; the copy's slice index, or -1 for a slice it skips.
    int32_t copySlice(int32_t z, const unsigned char* pixels);
    // The source slice the copy's slice k comes from.
    int32_t sourceSliceOf(int32_t k) const { return k * _factors[2]; }

    const void* getVoxels() const { return _voxels.get(); }
    const int32_t* getDimensions() const { return _dims; }
    const float* getSpacingMm() const { return _spacingMm; }
    const int32_t* getFactors() const { return _factors; }
    uint64_t getByteCount() const { return _bytes; }

private:
    struct Free
    {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    std::unique_ptr<unsigned char, Free> _voxels; // calloc: untouched pages cost nothing
    int32_t _sourceDims[3] = {0, 0, 0};
    int32_t _dims[3] = {0, 0, 0};
    int32_t _factors[3] = {1, 1, 1};
    float _spacingMm[3] = {1.0f, 1.0f, 1.0f};
    size_t _sampleBytes = 0;
    uint64_t _bytes = 0;
};

} // namespace isImageSDK
