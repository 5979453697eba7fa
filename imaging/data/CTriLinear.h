// CTriLinear: samples a contiguous voxel volume at a point given in the
// volume's millimetre frame, weighting the eight surrounding voxels linearly.
//
// Owner: built on the stack of one reslice run; it borrows the voxels and
// frees nothing. Threads: any thread; sample() only reads.
//
// Frame: a point (x, y, z) lies at voxel index ((x - originX) / spacingX, ...)
// with voxel (i, j, k) stored at voxels[i + dimX x (j + dimY x k)]: x along
// columns, y along rows, z along the slice stack.
//
// Defined for T = unsigned char, short, unsigned short and float (pixel types
// 0, 1, 3 and 2); the members are instantiated in CTriLinear.cpp.
#pragma once

#include "isSlabCombine.h"

#include <cstdint>

namespace isImageSDK {

template <typename T>
class CTriLinear
{
public:
    CTriLinear() = default;
    // dims x, y, z; spacing and origin in millimetres per axis.
    CTriLinear(const T* voxels, const int dims[3], const float spacing[3], const float origin[3], T background);
    virtual ~CTriLinear() = default;

    // The value at (x, y, z) mm, or background outside origin .. extent on
    // any axis (a coordinate that is not a number is outside). The reslice
    // kernels test the low x bound before calling as well; testing it here
    // again keeps a direct caller from reading before the first column.
    T sample(float x, float y, float z) const;

    T getBackground() const { return _background; }
    float getExtent(int axis) const { return _extent[axis]; }

private:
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
    // w0(t) = 1 - t and w1(t) = t, as (constant, slope) pairs.
    float _basis[2][2] = {{1.0f, -1.0f}, {0.0f, 1.0f}};
};

template <typename T>
inline CTriLinear<T>::CTriLinear(const T* voxels, const int dims[3], const float spacing[3], const float origin[3],
                          T background)
    : _dimX(dims[0]), _dimY(dims[1]), _dimZ(dims[2]), _voxels(voxels), _background(background)
{
    _count = _dimX * _dimY * _dimZ;
    for (int a = 0; a < 3; ++a) {
        _origin[a] = origin[a];
        _spacing[a] = spacing[a];
        // A spacing that is not positive makes every point outside (the
        // extent collapses below the origin) instead of dividing by it.
        const bool usable = spacing[a] > 0.0f && dims[a] > 0;
        _invSpacing[a] = usable ? 1.0f / spacing[a] : 0.0f;
        _extent[a] = usable ? origin[a] + static_cast<float>(dims[a] - 1) * spacing[a] : origin[a] - 1.0f;
    }
}

template <typename T>
inline T CTriLinear<T>::sample(float x, float y, float z) const
{
    if (!(x >= _origin[0] && x <= _extent[0] && y >= _origin[1] && y <= _extent[1] && z >= _origin[2] &&
          z <= _extent[2])) {
        return _background;
    }
    const float u[3] = {(x - _origin[0]) * _invSpacing[0], (y - _origin[1]) * _invSpacing[1],
                        (z - _origin[2]) * _invSpacing[2]};
    const int32_t dims[3] = {_dimX, _dimY, _dimZ};
    int32_t lo[3];
    int32_t hi[3];
    float f[3];
    for (int a = 0; a < 3; ++a) {
        int32_t i = static_cast<int32_t>(u[a]);
        i = i < 0 ? 0 : (i > dims[a] - 1 ? dims[a] - 1 : i);
        lo[a] = i;
        hi[a] = i + 1 < dims[a] ? i + 1 : dims[a] - 1;
        f[a] = u[a] - static_cast<float>(i);
    }
    const float wx[2] = {_basis[0][0] + _basis[0][1] * f[0], _basis[1][0] + _basis[1][1] * f[0]};
    const float wy[2] = {_basis[0][0] + _basis[0][1] * f[1], _basis[1][0] + _basis[1][1] * f[1]};
    const float wz[2] = {_basis[0][0] + _basis[0][1] * f[2], _basis[1][0] + _basis[1][1] * f[2]};
    const int64_t plane = static_cast<int64_t>(_dimX) * _dimY;
    const int32_t xs[2] = {lo[0], hi[0]};
    float value = 0.0f;
    for (int c = 0; c < 2; ++c) {
        const int64_t zOffset = static_cast<int64_t>(c == 0 ? lo[2] : hi[2]) * plane;
        for (int b = 0; b < 2; ++b) {
            const T* row = _voxels + zOffset + static_cast<int64_t>(b == 0 ? lo[1] : hi[1]) * _dimX;
            const float wyz = wy[b] * wz[c];
            value += (static_cast<float>(row[xs[0]]) * wx[0] + static_cast<float>(row[xs[1]]) * wx[1]) * wyz;
        }
    }
    return saturateCast<T>(value);
}

extern template class CTriLinear<unsigned char>;
extern template class CTriLinear<short>;
extern template class CTriLinear<unsigned short>;
extern template class CTriLinear<float>;

} // namespace isImageSDK
