// isImageReslice2D: the filter behind the oblique 2D plane. From a volume in
// one contiguous buffer and a reslice matrix it makes a one-slice image that
// covers the whole volume as seen on that plane, sampled trilinearly or
// tricubically, optionally as a slab of parallel samples combined by
// minimum, maximum, mean or sum.
//
// Reslice matrix: its first two columns are the output's x and y directions,
// the third the slab direction (the plane's normal), the fourth the plane's
// origin, all in the input's millimetre frame (voxel index x spacing, not
// world). Setting it moves the origin to the lower left corner of the
// rectangle the volume's box covers on the plane and sizes the output to
// that rectangle. A singular matrix, or a volume whose spacing is not
// positive, is refused: the previous matrix and geometry stay.
//
// Flags: a new reslice matrix raises both flags; a new slab thickness, slab
// mode or interpolation only the data flag (the output keeps its size).
//
// Refused inputs: a series, an RGB volume (empty output) and a volume stored
// slice by slice without one buffer (zero-filled output). A volume still
// being filled by the background loader leaves the output as it was, marked
// not loaded, until every slice has arrived.
//
// Owner: create() hands the filter to the caller with one reference and
// WITHOUT autorelease (the image actor owns one per 2D pane).
// Threads: the thread that pulls its chain (the main loop).
#pragma once

#include "isImageFilter.h"
#include "isSlabCombine.h"

#include "math/Mat4.h"

#include <cstdint>

namespace isImageSDK {

class isImageData;

enum isInterpolation : int32_t {
    IS_INTERPOLATION_TRILINEAR = 1,
    IS_INTERPOLATION_TRICUBIC = 2,
};

class isImageReslice2D : public isImageFilter
{
public:
    // Owned by the caller, not autoreleased; null when init fails.
    static isImageReslice2D* create();

    bool init() override;
    // The filter's link; with an input, the background of its pixel type
    // (-1024 for signed 16-bit, 0 for the others but RGB) and an identity
    // reslice matrix.
    void setInputData(isImageData* in) override;
    void updateGeometry() override;
    void copyData(isImageData* in, isImageData* out) override;

    // 16 floats, column-major; see the header for what is refused.
    void setResliceMatrix(const float m[16]);
    // Slab samples 2 x trunc(mm / (2 x normal spacing)) + 1, spread evenly
    // over the thickness; a normal spacing that is not positive gives 1.
    void setSlabThickness(float mm);
    void setSlabMode(int mode);
    void setInterpolation(int interpolation);

    const cocos2d::Mat4& getResliceMatrix() const { return _resliceMatrix; }
    int getOutputWidth() const { return _outputWidth; }
    int getOutputHeight() const { return _outputHeight; }
    // x and y of the output pixels, then the step between slab samples.
    const float* getOutputSpacing() const { return _outputSpacing; }
    int getInterpolation() const { return _interpolation; }
    float getBackground() const { return _background; }
    int getSlabMode() const { return _slabMode; }
    int getSlabSamples() const { return _slabSamples; }
    float getNormalSpacing() const { return _normalSpacing; }
    float getSlabThickness() const { return _slabThickness; }

protected:
    isImageReslice2D() = default;
    ~isImageReslice2D() override = default;

private:
    // Sizes the output from the volume's box as seen by the current matrix;
    // false (nothing changed) without a volume input or for a geometry that
    // cannot be.
    bool updateOutputGeometry();

    int32_t _outputWidth = 1;
    int32_t _outputHeight = 1;
    float _outputSpacing[3] = {1.0f, 1.0f, 1.0f};
    int32_t _interpolation = IS_INTERPOLATION_TRILINEAR;
    cocos2d::Mat4 _resliceMatrix;
    float _background = 0.0f;
    int32_t _slabMode = IS_SLAB_MAX;
    int32_t _slabSamples = 1;
    float _normalSpacing = 1.0f;
    float _slabThickness = 0.01f;
};

} // namespace isImageSDK
