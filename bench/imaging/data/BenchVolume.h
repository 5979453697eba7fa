// The volume the plane and reslice benchmarks read: 512 x 512 x 500 signed
// 16-bit voxels of 0.7 x 0.7 x 1.25 mm (a typical thin-slice CT), filled
// with a pattern that varies along every axis, made once per program.
//
// Owner: a function-local static, released at program exit.
// Threads: the benchmark's main thread.
#pragma once

#include "isImageData.h"

#include "math/Mat4.h"

#include <memory>

namespace benchVolume {

constexpr int kDims[3] = {512, 512, 500};
constexpr float kSpacing[3] = {0.7f, 0.7f, 1.25f};

struct Releaser
{
    void operator()(cocos2d::Ref* object) const { object->release(); }
};

inline isImageSDK::isImageData* volume()
{
    static std::unique_ptr<isImageSDK::isImageData, Releaser> data = [] {
        std::unique_ptr<isImageSDK::isImageData, Releaser> made(isImageSDK::isImageData::create());
        made->allocateVolume(kDims, kSpacing, isImageSDK::IS_PIXEL_INT16, 0, 0, cocos2d::Mat4::IDENTITY);
        for (int z = 0; z < kDims[2]; ++z) {
            short* p = reinterpret_cast<short*>(made->peekSlice(z)->pixels);
            for (int y = 0; y < kDims[1]; ++y) {
                for (int x = 0; x < kDims[0]; ++x) {
                    p[y * kDims[0] + x] = static_cast<short>(((x * 7 + y * 13 + z * 3) & 2047) - 1024);
                }
            }
        }
        return made;
    }();
    return data.get();
}

} // namespace benchVolume
