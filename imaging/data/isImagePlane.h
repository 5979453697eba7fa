// isImagePlane: the filter behind the orthogonal views. From a volume it
// produces a one-slice image holding one plane across the slice stack
// (orientation 0), across x (1) or across y (2), optionally a slab of
// neighbouring planes combined by minimum, maximum, mean or sum. A series
// input (independent slices) passes slice `index` through, for orientation 0
// only. RGB volumes give plain planes, never slabs.
//
// Orientations (X, Y, Z and sx, sy, sz: the input's dimensions and spacing):
//   0: the input slice itself: X by Y, spacing (sx, sy, 1).
//   1: Z by Y, spacing (sz, sy, sx); output x along input z, output y along
//      input y, normal along input -x. Index i is the voxel column X - 1 - i:
//      planes are counted from the HIGH end of x, so the image is mirrored
//      against a naive column pick.
//   2: Z by X, spacing (sz, sx, sy); output x along input z, output y along
//      input x, normal along input y. Index i is row i.
//
// Flags: setOrientation, setIndex and setSlabMode compare with the stored
// value and raise nothing when it is unchanged (the image actor calls
// setIndex on every pixel arrival; it raises both flags itself, with
// setModified(), when arrived pixels must be redrawn). A new orientation or
// index raises both flags; a new slab mode or slab count only the data flag.
//
// Owner: create() hands the filter to the caller with one reference and
// WITHOUT autorelease (the image actor owns one per 2D pane).
// Threads: the thread that pulls its chain (the main loop). Input slices that
// the background loader has not filled yet are read as zeros, never while
// they are written (see isSliceInfo::pixelsLoaded).
#pragma once

#include "isImageFilter.h"
#include "isSlabCombine.h"

#include <cstdint>

namespace isImageSDK {

class isImageData;

enum isPlaneOrientation : int32_t {
    IS_PLANE_ACROSS_Z = 0,
    IS_PLANE_ACROSS_X = 1,
    IS_PLANE_ACROSS_Y = 2,
};

class isImagePlane : public isImageFilter
{
public:
    // Owned by the caller, not autoreleased; null when init fails.
    static isImagePlane* create();

    bool init() override;
    // The filter's link, then index 0 (both flags raised when that moves it,
    // even for the input already linked).
    void setInputData(isImageData* in) override;
    void updateGeometry() override;
    void copyData(isImageData* in, isImageData* out) override;

    void setOrientation(int orientation);
    void setIndex(int index);
    void setSlabMode(int mode);
    // Nothing without an input. Otherwise n = 2 x trunc(mm / (2 x s)) + 1
    // planes, s the input's spacing along the normal; a spacing that is not
    // positive, or a negative n, gives a slab of 1.
    void setSlabThickness(double mm);

    int getOrientation() const { return _orientation; }
    int getIndex() const { return _index; }
    int getSlabMode() const { return _slabMode; }
    int getSlabCount() const { return _slabCount; }

    // The number of planes along the normal; -1 without an input.
    int getSliceCount();
    // The index of the plane through a world point, not clamped to the valid
    // range; -1 without an input, for a singular image matrix or a spacing
    // that is not positive along the normal.
    int getIndexOfPoint(double x, double y, double z);

protected:
    isImagePlane() = default;
    ~isImagePlane() override = default;

private:
    // The input's dimension along the current orientation's normal.
    int planeCount(const int dims[3]) const;
    void buildVolumePlane(isImageData* in, isImageData* out);
    void copyVolumePixels(isImageData* in, isImageData* out);

    int32_t _slabCount = 1;
    int32_t _slabMode = IS_SLAB_MAX;
    int32_t _orientation = IS_PLANE_ACROSS_Z;
    int32_t _index = -1;
};

} // namespace isImageSDK
