// Builds image data in memory for the plane, reslice and slice tests: volumes
// whose voxel values are given by a function of their coordinates (so a value
// read back tells where it came from) and series of independent slices.
#pragma once

#include "isImageData.h"
#include "isImageTypes.h"

#include "math/Mat4.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace synthetic {

struct Releaser
{
    void operator()(cocos2d::Ref* object) const
    {
        if (object != nullptr) {
            object->release();
        }
    }
};

template <typename T>
using Owned = std::unique_ptr<T, Releaser>;

template <typename T>
struct PixelTypeOf;
template <>
struct PixelTypeOf<unsigned char>
{
    static constexpr int value = isImageSDK::IS_PIXEL_UINT8;
};
template <>
struct PixelTypeOf<short>
{
    static constexpr int value = isImageSDK::IS_PIXEL_INT16;
};
template <>
struct PixelTypeOf<float>
{
    static constexpr int value = isImageSDK::IS_PIXEL_FLOAT32;
};
template <>
struct PixelTypeOf<unsigned short>
{
    static constexpr int value = isImageSDK::IS_PIXEL_UINT16;
};

struct VolumeShape
{
    int dims[3] = {4, 3, 5};
    float spacing[3] = {1.0f, 1.0f, 1.0f};
    cocos2d::Mat4 imageToWorld;
    // Below the volume's size, the volume is stored slice by slice.
    uint64_t bufferLimitBytes = isImageSDK::isImageData::kMaxBufferBytes;
};

// A volume of T whose voxel (x, y, z) holds value(x, y, z).
template <typename T>
Owned<isImageSDK::isImageData> makeVolume(const VolumeShape& shape, const std::function<T(int, int, int)>& value)
{
    Owned<isImageSDK::isImageData> data(isImageSDK::isImageData::create());
    data->setName("synthetic volume");
    data->setBufferLimitBytes(shape.bufferLimitBytes);
    if (!data->allocateVolume(shape.dims, shape.spacing, PixelTypeOf<T>::value, 0, 0, shape.imageToWorld)) {
        return nullptr;
    }
    for (int z = 0; z < shape.dims[2]; ++z) {
        T* pixels = reinterpret_cast<T*>(data->peekSlice(z)->pixels);
        for (int y = 0; y < shape.dims[1]; ++y) {
            for (int x = 0; x < shape.dims[0]; ++x) {
                pixels[y * shape.dims[0] + x] = value(x, y, z);
            }
        }
    }
    return data;
}

// Rotation by angleRad about the unit axis, then a translation.
inline cocos2d::Mat4 placement(const cocos2d::Vec3& axis, float angleRad, const cocos2d::Vec3& translation)
{
    cocos2d::Mat4 rotation;
    cocos2d::Mat4::createRotation(axis, angleRad, &rotation);
    cocos2d::Mat4 shift;
    cocos2d::Mat4::createTranslation(translation, &shift);
    return shift * rotation;
}

inline cocos2d::Vec3 transformPoint(const cocos2d::Mat4& m, float x, float y, float z)
{
    cocos2d::Vec3 out;
    m.transformPoint(cocos2d::Vec3(x, y, z), &out);
    return out;
}

} // namespace synthetic
