// test-labels: gl
// What the image actor puts on screen, read back from a real OpenGL frame,
// on the GPU image node and on the processor one: window and level, a
// colour table, an index out of range, and where a slice's pixels land.
#include "isActorImage.h"

#include "ImageActorFixture.h"

#include "isNodeImage.h"
#include "isNodeImageByShader.h"
#include "isRenderWindow.h"
#include "isShaderSwitch.h"

#include "OffscreenDirector.h"

#include "NSNotificationCenter.h"

#include "2d/Scene.h"
#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using isImageSDK::isActorImage;
using isImageSDK::isImageData;
using isImageSDK::isRenderWindow;
using isImageSDK::isShaderSwitch;
using testing_support::OffscreenDirector;
using namespace imageactor;

namespace {

constexpr int kWindow = 256;
constexpr int kRamp = 64;

struct Path
{
    const char* name;
    isShaderSwitch::Mode mode;
    bool gpu;
};
const Path kPaths[] = {{"GPU", isShaderSwitch::Mode::PINNED_GPU, true},
                       {"processor", isShaderSwitch::Mode::PINNED_CPU, false}};

// A slice lying in the world's z = 0 plane, rows along +x and columns along
// +y, its first pixel's centre at (x, y).
cocos2d::Mat4 flatAt(float x, float y)
{
    cocos2d::Mat4 m;
    cocos2d::Mat4::createTranslation(x, y, 0.0f, &m);
    return m;
}

class isActorImageDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frames.isReady());
        scene = frames.startScene();
    }
    void TearDown() override
    {
        dropActor();
        isShaderSwitch::getInstance()->reset();
        NSUI::NSNotificationCenter::destroyInstance();
    }

    // A fresh window and actor on the chosen image path; the camera looks
    // along +z at the origin with world -y up, zoom pixels a unit.
    void start(const Path& path, float pixelsPerUnit)
    {
        dropActor();
        isShaderSwitch::getInstance()->reset(path.mode);
        window = isRenderWindow::create();
        window->setContentSize(cocos2d::Size(kWindow, kWindow));
        scene->addChild(window);
        window->setCameraPosition(cocos2d::Vec3(0.0f, 0.0f, -1000.0f));
        window->setCameraLookAt(cocos2d::Vec3::ZERO, cocos2d::Vec3(0.0f, -1.0f, 0.0f));
        window->setZoom(1.0f / pixelsPerUnit);
        actor = isActorImage::create();
        actor->retain();
        actor->attachToWindow(window);
        const bool onGpu = dynamic_cast<isImageSDK::isNodeImageByShader*>(actor->getImageNode()) != nullptr &&
                           !static_cast<isImageSDK::isNodeImageByShader*>(actor->getImageNode())->isCpuMode();
        EXPECT_EQ(onGpu, path.gpu) << "the actor's node runs on the chosen path";
    }

    void dropActor()
    {
        if (actor != nullptr) {
            actor->release();
            actor = nullptr;
        }
        if (scene != nullptr) {
            scene->removeAllChildren();
            frames.step();
        }
    }

    // The frame's pixel under the world point (its window position, rounded down).
    cocos2d::Color4B under(const cocos2d::Image& frame, const cocos2d::Vec3& world, float dx = 0.0f, float dy = 0.0f)
    {
        cocos2d::Vec2 at;
        window->worldToWindow(world, at);
        return OffscreenDirector::pixelAt(frame, static_cast<int>(std::floor(at.x + dx)),
                                          static_cast<int>(std::floor(at.y + dy)));
    }

    OffscreenDirector frames{cocos2d::Size(kWindow, kWindow)};
    cocos2d::Scene* scene = nullptr;
    isRenderWindow* window = nullptr;
    isActorImage* actor = nullptr;
};

// The window's grey level of a stored value at width w and centre c.
double windowGrey(double v, double w, double c)
{
    return std::clamp((v - (c - w / 2.0)) * 255.0 / w, 0.0, 255.0);
}

} // namespace

TEST_F(isActorImageDrawTest, ARampDrawnOneToOneFollowsTheWindowAndTheColourTable)
{
    SliceSpec ramp;
    ramp.width = kRamp;
    ramp.height = kRamp;
    // Under, across and over the 400/40 window, and different along rows and columns.
    ramp.value = [](int x, int y) { return -300 + 10 * x + y; };
    ramp.where = flatAt(-31.5f, -31.5f);
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name);
        start(path, 1.0f);
        Owned<isImageData> data = makeSeries({ramp});
        actor->setImageData(data.get());
        actor->setWindow(400.0f, 40.0f);
        auto frame = frames.drawAndRead();
        ASSERT_NE(frame, nullptr);
        OffscreenDirector::writePng(*frame, std::string("isActorImageDrawTest-ramp-") + path.name + ".png");
        double worst = 0.0;
        for (int y = 0; y < kRamp; ++y) {
            for (int x = 0; x < kRamp; ++x) {
                const cocos2d::Color4B c = under(*frame, cocos2d::Vec3(x - 31.5f, y - 31.5f, 0.0f));
                worst = std::max(worst, std::abs(c.r - windowGrey(ramp.value(x, y), 400.0, 40.0)));
                ASSERT_EQ(c.r, c.g) << "grey at " << x << "," << y;
            }
        }
        EXPECT_LE(worst, 1.0) << "every pixel within one grey level of the window";
        const cocos2d::Color4B topLeft = under(*frame, cocos2d::Vec3(-31.5f, -31.5f, 0.0f));
        EXPECT_EQ(topLeft.r, 0) << "value -300 lies under the window";
        EXPECT_EQ(under(*frame, cocos2d::Vec3(31.5f, 31.5f, 0.0f)).r, 255) << "value 393 over it";

        unsigned char red[isActorImage::kColorTableBytes] = {};
        for (int i = 0; i < 256; ++i) {
            red[i * 3] = static_cast<unsigned char>(i);
        }
        actor->setColorTable(red);
        frame = frames.drawAndRead();
        ASSERT_NE(frame, nullptr);
        int coloured = 0;
        for (int y = 0; y < kRamp; ++y) {
            for (int x = 0; x < kRamp; ++x) {
                const cocos2d::Color4B c = under(*frame, cocos2d::Vec3(x - 31.5f, y - 31.5f, 0.0f));
                ASSERT_EQ(c.g, 0) << x << "," << y;
                ASSERT_EQ(c.b, 0) << x << "," << y;
                coloured += c.r > 0 ? 1 : 0;
            }
        }
        EXPECT_GT(coloured, kRamp * kRamp / 2) << "the red ramp shows";

        actor->setSliceIndex(1);
        frame = frames.drawAndRead();
        ASSERT_NE(frame, nullptr);
        const cocos2d::Color4B centre = under(*frame, cocos2d::Vec3(10.5f, 10.5f, 0.0f));
        EXPECT_EQ(centre, cocos2d::Color4B(0, 0, 0, 255)) << "an index out of range shows the background";
    }
}

// Image Position is the first pixel's centre. One bright pixel drawn eight
// screen pixels a millimetre (the texture filtered linearly) lights a spot
// whose brightest point is where its centre lands and which falls off alike
// on both sides; placed by its corner it would peak half a pixel (four
// screen pixels) down and right of it.
TEST_F(isActorImageDrawTest, APixelIsCentredOnItsWorldPosition)
{
    SliceSpec dot;
    dot.width = 5;
    dot.height = 5;
    dot.pixelType = isImageSDK::IS_PIXEL_UINT8;
    dot.windowWidth = 255.0f;
    dot.windowCenter = 128.0f;
    dot.value = [](int x, int y) { return x == 2 && y == 1 ? 255 : 0; };
    dot.where = flatAt(-2.0f, -1.0f);
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name);
        start(path, 8.0f);
        Owned<isImageData> data = makeSeries({dot});
        actor->setImageData(data.get());
        auto frame = frames.drawAndRead();
        ASSERT_NE(frame, nullptr);
        OffscreenDirector::writePng(*frame, std::string("isActorImageDrawTest-dot-") + path.name + ".png");
        const cocos2d::Vec3 centre(0.0f, 0.0f, 0.0f); // pixel (2, 1)
        // Window pixels k and -1 - k from the centre's lie alike on either side of it.
        const int peak = under(*frame, centre, 0.5f, 0.5f).r;
        EXPECT_GT(peak, 200) << "the spot's centre";
        EXPECT_LE(std::abs(under(*frame, centre, -0.5f, -0.5f).r - peak), 8);
        for (float d : {1.5f, 3.5f, 5.5f, 7.5f}) {
            SCOPED_TRACE("at +-" + std::to_string(d));
            const int left = under(*frame, centre, -d, 0.5f).r;
            const int right = under(*frame, centre, d, 0.5f).r;
            const int below = under(*frame, centre, 0.5f, -d).r;
            const int above = under(*frame, centre, 0.5f, d).r;
            EXPECT_LE(std::abs(left - right), 8) << left << " left, " << right << " right";
            EXPECT_LE(std::abs(below - above), 8) << below << " below, " << above << " above";
            EXPECT_LT(std::max({left, right, below, above}), peak);
        }
        EXPECT_LT(under(*frame, centre, 12.5f, 0.5f).r, 10) << "dark a pixel and a half away";
        EXPECT_LT(under(*frame, centre, -12.5f, 0.5f).r, 10);
    }
}
