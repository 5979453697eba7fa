// CTriCubic: samples a contiguous voxel volume with Catmull-Rom weights over
// the 4 x 4 x 4 voxels around a point given in the volume's millimetre frame.
//
// Owner: built on the stack of one reslice run; it borrows the voxels and
// frees nothing. Threads: any thread; sampling only reads.
//
// Frame: as CTriLinear (x along columns, y along rows, z along the slice
// stack; voxel (i, j, k) at voxels[i + dimX x (j + dimY x k)]).
//
// Border: the neighbours at offsets -1, 0, +1, +2 are clamped into the volume,
// so next to a face the border voxels repeat; only a point whose truncated
// index leaves the volume gets the background.
//
// Range: Catmull-Rom weights overshoot next to sharp edges (up to 12.5% of
// the step). An integer result outside the sample type's range saturates at
// its end instead of wrapping round to the other end.
//
// Defined for T = unsigned char, short, unsigned short and float; the members
// are instantiated in CTriCubic.cpp.
#pragma once

#include "isSlabCombine.h"

#include <cstdint>

namespace isImageSDK {

template <typename T>
class CTriCubic
{
public:
    CTriCubic();
    // dims x, y, z; spacing and origin in millimetres per axis.
    CTriCubic(const T* voxels, const int dims[3], const float spacing[3], const float origin[3], T background);
    virtual ~CTriCubic() = default;
    // The basis pointer points into the object itself: a copy would point
    // into its source.
    CTriCubic(const CTriCubic&) = delete;
    CTriCubic& operator=(const CTriCubic&) = delete;

    // y and z in mm; xf = (x - originX) x invSpacingX already computed by the
    // caller and xi its truncation toward zero (the caller returns the
    // background for xi < 0 itself; it is tested here again all the same).
    T sample(float y, float z, float xf, int xi) const;
    // The whole step from a point in mm: xf and xi, then sample().
    T sampleAt(float x, float y, float z) const;

    // The Catmull-Rom weight of neighbour k (0..3: offsets -1, 0, +1, +2) at
    // fraction t.
    float weight(int k, float t) const;

    T getBackground() const { return _background; }
    float getOrigin(int axis) const { return _origin[axis]; }
    float getInvSpacing(int axis) const { return _invSpacing[axis]; }

private:
    void setBasis();

    int32_t _dimX = 0;
    int32_t _dimY = 0;
    int32_t _dimZ = 0;
    int32_t _count = 0;
    float _origin[3] = {0.0f, 0.0f, 0.0f};
    float _extent[3] = {0.0f, 0.0f, 0.0f};
    float _spacing[3] = {1.0f, 1.0f, 1.0f};
    float _invSpacing[3] = {1.0f, 1.0f, 1.0f};
    const T* _voxels = nullptr; // borrowed
    T _background = T(0);
    // Row k: w_k(t) = A[k][0] + A[k][1] t + A[k][2] t^2 + A[k][3] t^3.
    float _catmullRom[4][4] = {
        {0.0f, -0.5f, 1.0f, -0.5f},
        {1.0f, 0.0f, -2.5f, 1.5f},
        {0.0f, 0.5f, 2.0f, -1.5f},
        {0.0f, 0.0f, -0.5f, 0.5f},
    };
    const float (*_basis)[4] = nullptr; // points into _catmullRom
};

template <typename T>
inline CTriCubic<T>::CTriCubic()
{
    setBasis();
}

template <typename T>
inline CTriCubic<T>::CTriCubic(const T* voxels, const int dims[3], const float spacing[3], const float origin[3],
                               T background)
    : _dimX(dims[0]), _dimY(dims[1]), _dimZ(dims[2]), _voxels(voxels), _background(background)
{
    setBasis();
    _count = _dimX * _dimY * _dimZ;
    for (int a = 0; a < 3; ++a) {
        _origin[a] = origin[a];
        _spacing[a] = spacing[a];
        // A spacing that is not positive is never divided by: the axis then
        // maps every point to index 0.
        _invSpacing[a] = spacing[a] > 0.0f ? 1.0f / spacing[a] : 0.0f;
        _extent[a] = origin[a] + static_cast<float>(dims[a] - 1) * spacing[a];
    }
}

template <typename T>
inline void CTriCubic<T>::setBasis()
{
    _basis = _catmullRom;
}

template <typename T>
inline float CTriCubic<T>::weight(int k, float t) const
{
    const float* a = _basis[k];
    return a[0] + t * (a[1] + t * (a[2] + t * a[3]));
}

template <typename T>
inline T CTriCubic<T>::sample(float y, float z, float xf, int xi) const
{
    if (xi < 0 || xi > _dimX - 1) {
        return _background;
    }
    const float yf = (y - _origin[1]) * _invSpacing[1];
    const float zf = (z - _origin[2]) * _invSpacing[2];
    // Truncation keeps (-1, dim) inside; the bounds are tested on the float
    // so that a huge or NaN coordinate never reaches the conversion.
    if (!(yf > -1.0f && yf < static_cast<float>(_dimY) && zf > -1.0f && zf < static_cast<float>(_dimZ))) {
        return _background;
    }
    const int yi = static_cast<int>(yf);
    const int zi = static_cast<int>(zf);
    if (yi > _dimY - 1 || zi > _dimZ - 1) {
        return _background;
    }
    const float fx = xf - static_cast<float>(xi);
    const float fy = yf - static_cast<float>(yi);
    const float fz = zf - static_cast<float>(zi);
    float wx[4];
    float wy[4];
    float wz[4];
    int32_t ix[4];
    int64_t rowOffset[4];
    int64_t sliceOffset[4];
    const int64_t plane = static_cast<int64_t>(_dimX) * _dimY;
    for (int k = 0; k < 4; ++k) {
        wx[k] = weight(k, fx);
        wy[k] = weight(k, fy);
        wz[k] = weight(k, fz);
        const int32_t cx = xi - 1 + k;
        const int32_t cy = yi - 1 + k;
        const int32_t cz = zi - 1 + k;
        ix[k] = cx < 0 ? 0 : (cx > _dimX - 1 ? _dimX - 1 : cx);
        rowOffset[k] = static_cast<int64_t>(cy < 0 ? 0 : (cy > _dimY - 1 ? _dimY - 1 : cy)) * _dimX;
        sliceOffset[k] = static_cast<int64_t>(cz < 0 ? 0 : (cz > _dimZ - 1 ? _dimZ - 1 : cz)) * plane;
    }
    float value = 0.0f;
    for (int c = 0; c < 4; ++c) {
        float slab = 0.0f;
        for (int b = 0; b < 4; ++b) {
            const T* row = _voxels + sliceOffset[c] + rowOffset[b];
            const float line = static_cast<float>(row[ix[0]]) * wx[0] + static_cast<float>(row[ix[1]]) * wx[1] +
                               static_cast<float>(row[ix[2]]) * wx[2] + static_cast<float>(row[ix[3]]) * wx[3];
            slab += line * wy[b];
        }
        value += slab * wz[c];
    }
    return saturateCast<T>(value);
}

template <typename T>
inline T CTriCubic<T>::sampleAt(float x, float y, float z) const
{
    const float xf = (x - _origin[0]) * _invSpacing[0];
    if (!(xf > -1.0f && xf < static_cast<float>(_dimX))) {
        return _background;
    }
    return sample(y, z, xf, static_cast<int>(xf));
}

extern template class CTriCubic<unsigned char>;
extern template class CTriCubic<short>;
extern template class CTriCubic<unsigned short>;
extern template class CTriCubic<float>;

} // namespace isImageSDK
