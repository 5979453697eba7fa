// Small volumes for the ray-caster tests, filled from a function of the
// voxel position, and a caster set up to look at one of them: front view
// along +y with up +z, so buffer x follows volume x and buffer rows run down
// volume z.
//
// One per test, on the test's thread.
#pragma once

#include "RenderPhantom.h"

#include "vrRayCaster.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace renderFixture {

using Rgb = std::array<unsigned char, 3>;

template <typename Voxel>
struct TestVolume
{
    TestVolume(int nx, int ny, int nz, int pixelType, const std::function<double(int, int, int)>& value)
    {
        for (int z = 0; z < nz; ++z) {
            for (int y = 0; y < ny; ++y) {
                for (int x = 0; x < nx; ++x) {
                    voxels.push_back(static_cast<Voxel>(value(x, y, z)));
                }
            }
        }
        info.voxels = voxels.data();
        info.dimensions[0] = nx;
        info.dimensions[1] = ny;
        info.dimensions[2] = nz;
        info.pixelType = pixelType;
        info.name = "test volume";
    }
    std::vector<Voxel> voxels;
    isImageSDK::vrVolumeInfo info;
};

// A colour table: entry i is (i, 3i/4, i/2), except entry 0, the background,
// which is (10, 20, 30) so that it differs from a black composite.
inline std::vector<unsigned char> markedTable()
{
    std::vector<unsigned char> rgb = renderPhantom::warmTable();
    rgb[0] = 10;
    rgb[1] = 20;
    rgb[2] = 30;
    return rgb;
}

inline Rgb tableColour(int index)
{
    const auto table = markedTable();
    return Rgb{table[3 * index], table[3 * index + 1], table[3 * index + 2]};
}

inline const Rgb kBackground{10, 20, 30};

struct Caster
{
    // Sets up mode, window and a viewer camera of the given view.
    void look(const isImageSDK::vrVolumeInfo& info, int32_t mode, float width, float center,
              renderPhantom::View view = renderPhantom::View::Front, int viewport = 32)
    {
        ASSERT_TRUE(caster.setVolume(&info));
        const auto table = markedTable();
        caster.setColorTable(table.data());
        caster.setWindow(width, center);
        caster.setRenderMode(mode);
        caster.setStopRule(isImageSDK::vrStopRule::Exact);
        camera = renderPhantom::makeViewerCamera(info, view, viewport);
        caster.setCamera(camera, true);
    }
    void render()
    {
        caster.setResolutionFactor(1.0f);
        caster.renderFrame();
    }
    Rgb pixel(int x, int row) const
    {
        const unsigned char* p = caster.getImage() + (static_cast<size_t>(row) * caster.getWidth() + x) * 3;
        return Rgb{p[0], p[1], p[2]};
    }
    Rgb centre() const { return pixel(caster.getWidth() / 2, caster.getHeight() / 2); }

    isImageSDK::vrRayCaster caster;
    isImageSDK::isCamera* camera = nullptr;
};

} // namespace renderFixture
