// The phantoms the ray-caster tests and benchmarks render: nested ellipsoids
// (air, body, soft tissue, bone) over the voxel-centre box of a volume, a
// noisy copy, a float PET-like volume, and the views and windows they are
// seen through. Shared by tests/imaging/render and bench/imaging/render, so
// that the benchmark's workload is the one the tests check.
//
// Voxel order: x fastest, then y, then z. Spacing 0.8 x 0.8 x 1.0 mm.
//
// Threads: plain values; build on one thread, read from any.
#pragma once

#include "isCamera.h"
#include "isImageTypes.h"
#include "vrRayCaster.h"
#include "vrVolumeInfo.h"

#include "math/Vec3.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace renderPhantom {

struct Ellipsoid
{
    float semiAxis[3]; // fractions of the box's half-extents
    float value;
};

// Body 0, soft tissue 40, bone 1000, in air of -1000 (CT numbers).
inline const Ellipsoid kLayers[] = {
    {{0.90f, 0.70f, 0.95f}, 0.0f},
    {{0.60f, 0.45f, 0.75f}, 40.0f},
    {{0.22f, 0.18f, 0.60f}, 1000.0f},
};
constexpr float kAir = -1000.0f;
constexpr float kSpacing[3] = {0.8f, 0.8f, 1.0f};
constexpr int kNoise = 30;
constexpr uint32_t kNoiseSeed = 20250101u;

template <typename Voxel>
struct Volume
{
    int32_t dims[3] = {0, 0, 0};
    std::vector<Voxel> voxels;
    isImageSDK::vrVolumeInfo info;

    void describe(int32_t pixelType)
    {
        info.voxels = voxels.data();
        for (int axis = 0; axis < 3; ++axis) {
            info.dimensions[axis] = dims[axis];
            info.spacingMm[axis] = kSpacing[axis];
        }
        info.pixelType = pixelType;
        info.name = "phantom";
    }
    Voxel& at(int x, int y, int z) { return voxels[(static_cast<size_t>(z) * dims[1] + y) * dims[0] + x]; }
};

// The value of the innermost layer holding voxel (x, y, z).
inline float layerValueAt(const int32_t dims[3], int x, int y, int z)
{
    const float p[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    float value = kAir;
    for (const Ellipsoid& layer : kLayers) {
        float sum = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float half = (dims[axis] - 1) * 0.5f;
            const float d = (p[axis] - half) / (layer.semiAxis[axis] * half);
            sum += d * d;
        }
        if (sum <= 1.0f) {
            value = layer.value;
        }
    }
    return value;
}

// The CT phantom; noisy adds a fixed-seed integer in [-30, 30] per voxel.
inline Volume<int16_t> makeCtPhantom(int nx, int ny, int nz, bool noisy)
{
    Volume<int16_t> volume;
    volume.dims[0] = nx;
    volume.dims[1] = ny;
    volume.dims[2] = nz;
    volume.voxels.resize(static_cast<size_t>(nx) * ny * nz);
    std::mt19937 random(kNoiseSeed);
    std::uniform_int_distribution<int> noise(-kNoise, kNoise);
    // The layers are the same on every slice's rows up to z: compute per voxel
    // anyway; 100 M voxels take a few seconds, once per benchmark program.
    for (int z = 0; z < nz; ++z) {
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                const int value = static_cast<int>(layerValueAt(volume.dims, x, y, z)) + (noisy ? noise(random) : 0);
                volume.at(x, y, z) = static_cast<int16_t>(value);
            }
        }
    }
    volume.describe(isImageSDK::IS_PIXEL_INT16);
    return volume;
}

// A PET-like float volume: uptake of 0.5 in the body, 2 in soft tissue and
// 8 in the "bone" core (values that stay far below 200).
inline Volume<float> makePetPhantom(int n)
{
    Volume<float> volume;
    volume.dims[0] = volume.dims[1] = volume.dims[2] = n;
    volume.voxels.resize(static_cast<size_t>(n) * n * n);
    for (int z = 0; z < n; ++z) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const float layer = layerValueAt(volume.dims, x, y, z);
                volume.at(x, y, z) = layer >= 1000.0f ? 8.0f : (layer >= 40.0f ? 2.0f : (layer >= 0.0f ? 0.5f : 0.0f));
            }
        }
    }
    volume.describe(isImageSDK::IS_PIXEL_FLOAT32);
    return volume;
}

// A grey ramp: colour table entry i is (i, i, i).
inline std::vector<unsigned char> greyTable()
{
    std::vector<unsigned char> rgb(768);
    for (int i = 0; i < 256; ++i) {
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<unsigned char>(i);
    }
    return rgb;
}

// A colour table whose channels differ, so a swapped channel shows.
inline std::vector<unsigned char> warmTable()
{
    std::vector<unsigned char> rgb(768);
    for (int i = 0; i < 256; ++i) {
        rgb[3 * i] = static_cast<unsigned char>(i);
        rgb[3 * i + 1] = static_cast<unsigned char>(i * 3 / 4);
        rgb[3 * i + 2] = static_cast<unsigned char>(i / 2);
    }
    return rgb;
}

enum class View
{
    Front,   // along +y, up +z
    Oblique, // the front view turned 45 degrees about z
    Close,   // perspective, the eye close in front of the volume
};

// The box of voxel centres in millimetres.
inline cocos2d::Vec3 boxExtent(const isImageSDK::vrVolumeInfo& info)
{
    return cocos2d::Vec3((info.dimensions[0] - 1) * info.spacingMm[0], (info.dimensions[1] - 1) * info.spacingMm[1],
                         (info.dimensions[2] - 1) * info.spacingMm[2]);
}

// A viewer camera on the volume (model matrix identity: world = volume mm):
// parallel views at the box centre with the scale that fits the box's
// corners, or a close perspective view.
inline isImageSDK::isCamera* makeViewerCamera(const isImageSDK::vrVolumeInfo& info, View view, int viewport)
{
    using cocos2d::Vec3;
    isImageSDK::isCamera* camera = isImageSDK::isCamera::create();
    const Vec3 extent = boxExtent(info);
    const Vec3 centre = extent * 0.5f;
    const float diagonal = extent.length();
    Vec3 direction(0.0f, 1.0f, 0.0f);
    if (view == View::Oblique) {
        direction = Vec3(std::sqrt(0.5f), std::sqrt(0.5f), 0.0f);
    }
    const Vec3 up(0.0f, 0.0f, 1.0f);
    if (view == View::Close) {
        camera->setPerspective(true);
        camera->setProjection(60.0f, static_cast<float>(viewport), static_cast<float>(viewport), 1.0f,
                              4.0f * diagonal, cocos2d::Mat4::IDENTITY);
        camera->moveTo(centre - Vec3(0.15f, 1.0f, 0.1f).getNormalized() * (0.75f * diagonal), centre, up);
        return camera;
    }
    camera->setProjection(60.0f, static_cast<float>(viewport), static_cast<float>(viewport), 1.0f, 4.0f * diagonal,
                          cocos2d::Mat4::IDENTITY);
    camera->moveTo(centre - direction * (1.5f * diagonal), centre, up);
    // The zoom at which every corner of the box fits the viewport.
    float maxRight = 0.0f;
    float maxUp = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        Vec3 p((corner & 1) ? extent.x : 0.0f, (corner & 2) ? extent.y : 0.0f, (corner & 4) ? extent.z : 0.0f);
        camera->toCameraSpace(p);
        maxRight = std::fmax(maxRight, std::fabs(p.x));
        maxUp = std::fmax(maxUp, std::fabs(p.y));
    }
    camera->setZoom(std::fmax(maxRight, maxUp) * 2.0f / static_cast<float>(viewport));
    return camera;
}

} // namespace renderPhantom
