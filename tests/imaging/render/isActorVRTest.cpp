// test-labels: threads gl
#include "isActorVR.h"

#include "isCamera.h"
#include "isImageData.h"
#include "isRenderWindow.h"
#include "isSliceInfo.h"
#include "isVRRenderRequest.h"

#include "RenderWindowScene.h"

#include "OffscreenDirector.h"

#include "NSNotificationCenter.h"

#include "2d/Sprite.h"
#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using isImageSDK::isActorVR;
using isImageSDK::isImageData;
using isImageSDK::isRenderWindow;
using isImageSDK::isVRRenderRequest;
using namespace windowscene;
using cocos2d::Size;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

// Voxel indices run 0..15 per axis at a spacing of 1, so the point (8, 8, 8) that the fixture's
// camera looks at lies in the middle of the volume.
constexpr int kSide = 16;

// A kSide^3 volume: a bright inner cube in a dark one, or with upperOnly the
// bright voxels only where y < kSide / 2.
isImageData* makeVolume(int pixelType, int modality, bool upperOnly = false)
{
    // The returned object belongs to the caller, which must release it once no actor needs it.
    isImageData* data = isImageData::create();
    const int dims[3] = {kSide, kSide, kSide};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    if (!data->allocateVolume(dims, spacing, pixelType, 0, 0, cocos2d::Mat4::IDENTITY)) {
        return data;
    }
    unsigned char* voxels = data->getScalarPointer();
    for (int z = 0; z < kSide; ++z) {
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // The cube covers indices 5..11 on each axis, 7 voxels wide. The upperOnly slab
                // covers y 0..7 and x 3..12 through all z, which makes the volume differ from top
                // to bottom.
                const bool inner = upperOnly ? (y < kSide / 2 && x > 2 && x < 13)
                                             : (x > 4 && x < 12 && y > 4 && y < 12 && z > 4 && z < 12);
                // x runs fastest, then y, then z: voxel (1, 2, 3) has index (3 * 16 + 2) * 16 + 1
                // = 801. The index counts voxels, so the pointer is cast to the pixel type before
                // it is applied.
                const size_t i = (static_cast<size_t>(z) * kSide + y) * kSide + x;
                if (pixelType == isImageSDK::IS_PIXEL_FLOAT32) {
                    reinterpret_cast<float*>(voxels)[i] = inner ? 1000.0f : 10.0f;
                } else if (pixelType == isImageSDK::IS_PIXEL_INT16) {
                    reinterpret_cast<int16_t*>(voxels)[i] = inner ? 1000 : 10;
                }
            }
        }
    }
    for (int z = 0; z < kSide; ++z) {
        data->getSlice(z)->modality = modality;
    }
    return data;
}

// Gray ramp of 256 RGB triples: entry i fills bytes 3i to 3i + 2 with i, so brightness rises with
// the table index.
std::vector<unsigned char> rampTable()
{
    std::vector<unsigned char> rgb(768);
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = static_cast<unsigned char>(i);
    }
    return rgb;
}

// Fixture with one window and one actor that is not yet attached to it. Tests that need rendering
// call bind, and the hook then records the widths of the frames shown.
class isActorVRTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frames.isReady());
        scene = frames.startScene();
        window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(160, 120));
        // The eye sits at z = -1000 on the volume's axis and looks along +z. The up vector (0, -1,
        // 0) makes world y run down the screen.
        window->setCameraPosition(Vec3(8, 8, -1000));
        window->setCameraLookAt(Vec3(8, 8, 8), Vec3(0, -1, 0));
        actor = isActorVR::create();
        ASSERT_NE(actor, nullptr);
        // The lambda captures the fixture, so the actor must be gone before the two vectors are;
        // TearDown releases it first.
        actor->setShownHook([this](const isVRRenderRequest& frame, bool best) {
            (best ? bestShown : realtimeShown).push_back(frame.getWidth());
        });
        frames.step();
    }
    void TearDown() override
    {
        if (actor != nullptr) {
            actor->release();
        }
        scene->removeAllChildren();
        frames.step();
        NSUI::NSNotificationCenter::destroyInstance();
    }
    void bind(isImageData* data)
    {
        actor->attachToWindow(window);
        actor->setImageData(data);
        const std::vector<unsigned char> table = rampTable();
        actor->setColorTable(table.data());
        actor->adjustWindow(0, 0);
    }

    testing_support::OffscreenDirector frames{Size(160, 120)};
    cocos2d::Scene* scene = nullptr;
    isRenderWindow* window = nullptr;
    isActorVR* actor = nullptr;
    std::vector<int> realtimeShown;
    std::vector<int> bestShown;
};

} // namespace

TEST_F(isActorVRTest, FloatPetRendersAsMipAndOtherVolumesAsTheyAre)
{
    const struct
    {
        const char* what;
        int pixelType;
        int modality;
        bool bound;
        // Render mode 3 is expected just where float pixels and PT meet; either one alone expects
        // 0.
        int mode;
    } rows[] = {
        {"float PT", isImageSDK::IS_PIXEL_FLOAT32, isImageSDK::IS_MODALITY_PT, true, 3},
        {"float MR", isImageSDK::IS_PIXEL_FLOAT32, isImageSDK::IS_MODALITY_OTHER, true, 0},
        {"int16 PT", isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_PT, true, 0},
        {"RGB is refused", isImageSDK::IS_PIXEL_RGB24, isImageSDK::IS_MODALITY_OTHER, false, 0},
    };
    for (const auto& row : rows) {
        isActorVR* fresh = isActorVR::create();
        isImageData* data = makeVolume(row.pixelType, row.modality);
        fresh->setImageData(data);
        EXPECT_EQ(fresh->getImageData() != nullptr, row.bound) << row.what;
        EXPECT_EQ(fresh->getRealtime().getRenderMode(), row.mode) << row.what;
        EXPECT_EQ(fresh->getBest().getRenderMode(), row.mode) << row.what;
        fresh->release();
        data->release();
    }
}

TEST_F(isActorVRTest, TheWindowWidthStaysAtLeastTwo)
{
    isImageData* data = makeVolume(isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_OTHER);
    data->getSlice(0)->windowWidth = 255.0f;
    actor->setImageData(data);
    // 255 - 300 would be -45; both renderers must hold the lower limit of 2 instead.
    actor->adjustWindow(-300.0f, 0.0f);
    EXPECT_FLOAT_EQ(actor->getRealtime().getPendingWidth(), 2.0f);
    EXPECT_FLOAT_EQ(actor->getBest().getPendingWidth(), 2.0f);
    actor->setImageData(nullptr);
    data->release();
}

TEST_F(isActorVRTest, ACameraChangeRendersQuicklyThenAtFullResolution)
{
    isImageData* data = makeVolume(isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_OTHER);
    bind(data);
    window->zoomBy(1.0f);
    ASSERT_TRUE(frames.waitUntil([this]() { return !bestShown.empty(); }, 20000, "a best image"));
    ASSERT_FALSE(realtimeShown.empty());
    EXPECT_EQ(bestShown.back(), 160) << "the best image is the viewport's width";
    EXPECT_TRUE(actor->getSprite()->isVisible());
    actor->setImageData(nullptr);
    data->release();
}

TEST_F(isActorVRTest, ABestFrameAfterAnAllMissFrameIsAtFullResolution)
{
    isImageData* data = makeVolume(isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_OTHER);
    bind(data);
    // Looking away from the volume: every ray misses and the frame is instant.
    window->setCameraPosition(Vec3(5000, 5000, -1000));
    // Eye and target move by the same offset, so the view direction stays +z and the volume leaves
    // the picture: it spans 16 units, and the view is now thousands of units away from it.
    window->setCameraLookAt(Vec3(5000, 5000, 8), Vec3(0, -1, 0));
    ASSERT_TRUE(frames.waitUntil([this]() { return !bestShown.empty(); }, 20000, "a best image"));
    EXPECT_EQ(bestShown.back(), 160);
    actor->setImageData(nullptr);
    data->release();
}

TEST_F(isActorVRTest, SwappingTheVolumeAndCleaningUpMidFrameAreClean)
{
    isImageData* first = makeVolume(isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_OTHER);
    isImageData* second = makeVolume(isImageSDK::IS_PIXEL_FLOAT32, isImageSDK::IS_MODALITY_PT);
    bind(first);
    for (int i = 0; i < 5; ++i) {
        window->zoomBy(1.01f);
        frames.step();
        // Even rounds bind the second volume and odd rounds the first, so int16 and float data
        // alternate with one frame step between swaps; round 4 ends on the second.
        actor->setImageData(i % 2 == 0 ? second : first);
    }
    // The first volume is let go while frames may still be queued for it.
    actor->setImageData(second);
    first->release();
    first = nullptr;
    window->zoomBy(1.01f);
    frames.step();
    actor->release();
    actor = nullptr;
    // Taken after the release: a late completion would still push into one of the vectors through
    // the hook and change the sum in the next five steps.
    const size_t shown = realtimeShown.size() + bestShown.size();
    frames.step(5);
    EXPECT_EQ(realtimeShown.size() + bestShown.size(), shown) << "no completion after cleanup";
    second->release();
}

TEST_F(isActorVRTest, WhatLiesUpTheScreenInTheWorldIsDrawnAtTheTop)
{
    // World y runs down the screen: the bright upper half (y < 8) must be
    // drawn in the pane's upper half.
    isImageData* data = makeVolume(isImageSDK::IS_PIXEL_FLOAT32, isImageSDK::IS_MODALITY_PT, true);
    // Width 1000 around centre 500 covers the values 0 to 1000, so the bright voxels (1000) land
    // at the top of the ramp and the dark ones (10) near its bottom.
    for (int z = 0; z < kSide; ++z) {
        data->getSlice(z)->windowWidth = 1000.0f;
        data->getSlice(z)->windowCenter = 500.0f;
    }
    bind(data);
    window->setZoom(0.2f); // 32 x 24 world units in the pane: the volume fills most of it
    ASSERT_TRUE(frames.waitUntil([this]() { return !bestShown.empty(); }, 20000, "a best image"));
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    testing_support::OffscreenDirector::writePng(*frame, "isActorVRTest-upright.png");
    // Sum of the three channels, 0 to 765. At 5 pixels per world unit, y 80 is 20 pixels above the
    // centre and shows world y 4, while y 40 shows world y 12.
    const auto brightness = [&frame](int x, int y) {
        const cocos2d::Color4B c = testing_support::OffscreenDirector::pixelAt(*frame, x, y);
        return c.r + c.g + c.b;
    };
    // Pane centre (80, 60); the volume spans +-40 by +-40 pixels around it.
    EXPECT_GT(brightness(80, 80), brightness(80, 40) + 100) << "upper half bright, lower half dark";
    actor->setImageData(nullptr);
    data->release();
}
