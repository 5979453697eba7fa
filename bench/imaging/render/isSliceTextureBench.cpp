// The image nodes' pixel work. Processor path: buildTexture per pixel type
// (512 x 512 for each type, 3000 x 3000 for unsigned 16-bit) in pixels a
// second, beside a memcpy of its output, the floor any per-pixel mapping
// must pay. Per interaction: the processor rebuild and upload of a window
// change beside the GPU node's upload of a slice change (a window change
// costs the GPU node no pixel work at all), in an offscreen GL context when
// one can be made.
#include "isClut.h"
#include "isImageData.h"
#include "isSliceInfo.h"
#include "isSliceTexture.h"

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "platform/GLViewImpl.h"
#include "renderer/Texture2D.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using isImageSDK::isClut;
using isImageSDK::isImageData;
using isImageSDK::isSliceInfo;
using isImageSDK::isSliceTexture;

struct Releaser
{
    void operator()(cocos2d::Ref* object) const { object->release(); }
};

// A slice of noise-free but varied values: a diagonal ramp folded by a prime.
struct BenchSlice
{
    BenchSlice(int pixelType, int size)
    {
        data.reset(isImageData::create());
        const int dims[2] = {size, size};
        const float spacing[2] = {1.0f, 1.0f};
        slice = data->addSlice(dims, 1, spacing, pixelType, 0, 0, cocos2d::Mat4::IDENTITY);
        const size_t count = static_cast<size_t>(size) * size;
        for (size_t i = 0; i < count; ++i) {
            const int v = static_cast<int>((i * 7919) % 4001);
            switch (pixelType) {
            case isImageSDK::IS_PIXEL_UINT8: slice->pixels[i] = static_cast<unsigned char>(v); break;
            case isImageSDK::IS_PIXEL_INT16: reinterpret_cast<int16_t*>(slice->pixels)[i] = static_cast<int16_t>(v - 1024); break;
            case isImageSDK::IS_PIXEL_UINT16: reinterpret_cast<uint16_t*>(slice->pixels)[i] = static_cast<uint16_t>(v); break;
            case isImageSDK::IS_PIXEL_FLOAT32: reinterpret_cast<float*>(slice->pixels)[i] = v * 0.25f; break;
            case isImageSDK::IS_PIXEL_RGB24: std::memset(slice->pixels + i * 3, v & 255, 3); break;
            default: break;
            }
        }
    }
    std::unique_ptr<isImageData, Releaser> data;
    isSliceInfo* slice = nullptr;
};

std::unique_ptr<isClut, Releaser> makeClut(int pixelType)
{
    isClut* clut = isClut::create();
    clut->retain();
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    clut->setAutoUpdate(false);
    if (pixelType == isImageSDK::IS_PIXEL_FLOAT32) clut->setMode(isClut::kFloatMode);
    clut->setWindow(400.0f, 40.0f);
    return std::unique_ptr<isClut, Releaser>(clut);
}

// An offscreen GL context for the uploads; false when none can be made
// (the upload benchmarks then measure the null renderer, and say so).
bool glContext()
{
    static const bool ready = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        cocos2d::GLViewImpl* view = cocos2d::GLViewImpl::createWithRect("bench", cocos2d::Rect(0, 0, 64, 64));
        if (view == nullptr) return false;
        cocos2d::Director::getInstance()->setOpenGLView(view);
        return true;
    }();
    return ready;
}

void BM_BuildTexture(benchmark::State& state)
{
    const int pixelType = static_cast<int>(state.range(0));
    const int size = static_cast<int>(state.range(1));
    BenchSlice s(pixelType, size);
    auto clut = makeClut(pixelType);
    std::vector<unsigned char> rgb;
    for (auto _ : state) {
        isSliceTexture::buildTexture(s.slice, 0, clut.get(), rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(static_cast<double>(size) * size / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MemcpyOfTheOutput(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(size) * size * 3;
    std::vector<unsigned char> from(bytes, 7);
    std::vector<unsigned char> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(static_cast<double>(size) * size / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void applyBuildArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"type", "size"});
    for (int type : {isImageSDK::IS_PIXEL_UINT8, isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_PIXEL_FLOAT32,
                     isImageSDK::IS_PIXEL_RGB24}) {
        b->Args({type, 512});
    }
    b->Args({isImageSDK::IS_PIXEL_UINT16, 512});
    b->Args({isImageSDK::IS_PIXEL_UINT16, 3000});
    b->Unit(benchmark::kMicrosecond);
}

// A window drag on the processor node: the grey map and the RGB frame
// rebuilt, then uploaded.
void BM_ProcessorWindowChange(benchmark::State& state)
{
    const bool gl = glContext();
    const int size = static_cast<int>(state.range(0));
    BenchSlice s(isImageSDK::IS_PIXEL_INT16, size);
    auto clut = makeClut(isImageSDK::IS_PIXEL_INT16);
    std::vector<unsigned char> rgb;
    int step = 0;
    for (auto _ : state) {
        clut->setWindow(400.0f + static_cast<float>(step++ % 50), 40.0f);
        isSliceTexture::buildTexture(s.slice, 0, clut.get(), rgb);
        cocos2d::Texture2D texture;
        texture.initWithData(rgb.data(), rgb.size(), cocos2d::Texture2D::PixelFormat::RGB888, size, size,
                             cocos2d::Size(size, size));
    }
    state.SetLabel(gl ? "GL upload" : "null renderer");
}

// A slice change on the GPU node: the 16-bit frame split and uploaded.
void BM_GpuSliceChange(benchmark::State& state)
{
    const bool gl = glContext();
    const int size = static_cast<int>(state.range(0));
    BenchSlice s(isImageSDK::IS_PIXEL_INT16, size);
    isSliceTexture::Upload upload;
    for (auto _ : state) {
        isSliceTexture::buildUpload(*s.slice, 0, upload);
        cocos2d::Texture2D texture;
        texture.initWithData(upload.bytes.data(), upload.bytes.size(), cocos2d::Texture2D::PixelFormat::AI88, size,
                             size, cocos2d::Size(size, size));
    }
    state.SetLabel(gl ? "GL upload" : "null renderer");
}

} // namespace

BENCHMARK(BM_BuildTexture)->Apply(applyBuildArgs);
BENCHMARK(BM_MemcpyOfTheOutput)->Apply(applyBuildArgs);
BENCHMARK(BM_ProcessorWindowChange)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GpuSliceChange)->Arg(512)->Unit(benchmark::kMicrosecond);
