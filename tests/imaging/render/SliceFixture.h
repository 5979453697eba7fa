// SliceFixture: slices in memory for the image node tests, with values that
// tell where they came from, and the small ownership helpers around them.
#pragma once

#include "isClut.h"
#include "isImageData.h"
#include "isImageTypes.h"
#include "isSliceInfo.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "math/Mat4.h"

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace slicefixture {

struct Releaser
{
    void operator()(cocos2d::Ref* object) const
    {
        if (object != nullptr) object->release();
    }
};
template <typename T>
using Owned = std::unique_ptr<T, Releaser>;

// A table owned by the test (taken out of the pool).
inline Owned<isImageSDK::isClut> makeClut()
{
    isImageSDK::isClut* clut = isImageSDK::isClut::create();
    clut->retain();
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    return Owned<isImageSDK::isClut>(clut);
}

// Every colour distinct, so a colour gives its index back: (i, 255 - i, i ^ 0x5a).
inline void setDistinctColours(isImageSDK::isClut& clut)
{
    uint32_t* table = clut.getColorTable();
    for (uint32_t i = 0; i < 256; ++i) {
        table[i] = (i << 24) | ((255 - i) << 16) | ((i ^ 0x5a) << 8) | 255;
    }
}

// The index whose colour is (r, g, b) in the distinct table; -1 when none.
inline int distinctIndex(int r, int g, int b)
{
    return g == 255 - r && b == (r ^ 0x5a) ? r : -1;
}

// A series of one slice of w x h x frames; value(x, y, frame) gives each sample
// as a double, converted to the pixel type (RGB: the three low bytes of the
// value as R, G, B).
struct SliceHolder
{
    Owned<isImageSDK::isImageData> data;
    isImageSDK::isSliceInfo* slice = nullptr;
};

inline SliceHolder makeSlice(int pixelType, int w, int h, int frames,
                             const std::function<double(int x, int y, int f)>& value,
                             const cocos2d::Mat4& where = cocos2d::Mat4::IDENTITY, float spacingX = 1.0f,
                             float spacingY = 1.0f)
{
    SliceHolder holder;
    holder.data.reset(isImageSDK::isImageData::create());
    const int size[2] = {w, h};
    const float spacing[2] = {spacingX, spacingY};
    holder.slice = holder.data->addSlice(size, frames, spacing, pixelType, 0, 0, where);
    if (holder.slice == nullptr) throw std::runtime_error("makeSlice: addSlice refused the slice");
    unsigned char* p = holder.slice->pixels;
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t i = (static_cast<size_t>(f) * h + y) * w + x;
                const double v = value(x, y, f);
                switch (pixelType) {
                case isImageSDK::IS_PIXEL_UINT8: p[i] = static_cast<unsigned char>(v); break;
                case isImageSDK::IS_PIXEL_INT16: reinterpret_cast<int16_t*>(p)[i] = static_cast<int16_t>(v); break;
                case isImageSDK::IS_PIXEL_UINT16: reinterpret_cast<uint16_t*>(p)[i] = static_cast<uint16_t>(v); break;
                case isImageSDK::IS_PIXEL_FLOAT32: reinterpret_cast<float*>(p)[i] = static_cast<float>(v); break;
                case isImageSDK::IS_PIXEL_RGB24: {
                    const uint32_t rgb = static_cast<uint32_t>(v);
                    p[i * 3] = static_cast<unsigned char>(rgb >> 16);
                    p[i * 3 + 1] = static_cast<unsigned char>(rgb >> 8);
                    p[i * 3 + 2] = static_cast<unsigned char>(rgb);
                    break;
                }
                default: break;
                }
            }
        }
    }
    return holder;
}

} // namespace slicefixture
