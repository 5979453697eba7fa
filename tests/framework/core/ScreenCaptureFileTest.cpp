// test-labels: gl
#include "ScreenCaptureFile.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "OffscreenDirector.h"
#include "TrackedRef.h"

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace NSUI;
using testing_support::OffscreenDirector;

namespace {

// Both sizes are even, so the quadrants meet on whole pixels: each is 100 by 50.
constexpr int kWidth = 200;
constexpr int kHeight = 100;

// Four quadrants of distinct colours, so a capture upside down or mirrored
// shows at once. Window pixels, origin bottom-left.
const Color4B kBottomLeft(200, 30, 30, 255);
const Color4B kBottomRight(30, 200, 30, 255);
const Color4B kTopLeft(30, 30, 200, 255);
const Color4B kTopRight(220, 220, 40, 255);

// Shows the four colours in an offscreen window and collects the path of each announced capture in
// saved. A test calls captureScreenToFile and then steps frames, since the file and its
// notification only come with later frames.
class ScreenCaptureFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frames.isReady()) << "no offscreen GL window";
        captureFolder = FileUtils::getInstance()->getWritablePath() + "lh/tmp/capture/";
        // Clears the whole tmp folder, not just capture: an earlier test may have left a plain
        // file in its place, and old captures could change the name a new one gets.
        std::filesystem::remove_all(FileUtils::getInstance()->getWritablePath() + "lh/tmp");
        Scene* scene = Scene::create();
        const float w = kWidth / 2.0f, h = kHeight / 2.0f;
        const std::pair<Color4B, Vec2> quadrants[] = {
            {kBottomLeft, Vec2(0, 0)}, {kBottomRight, Vec2(w, 0)}, {kTopLeft, Vec2(0, h)}, {kTopRight, Vec2(w, h)}};
        for (const auto& [colour, at] : quadrants) {
            LayerColor* layer = LayerColor::create(colour, w, h);
            layer->setPosition(at);
            scene->addChild(layer);
        }
        Director::getInstance()->runWithScene(scene);
        // runWithScene only schedules the scene; it takes a frame to become the running one, and
        // without it a capture could miss the quadrants.
        frames.step();

        observer = new testing_support::TrackedRef(&freed);
        // The callback writes into this fixture, so TearDown has to unregister it before the
        // fixture goes away.
        NSNotificationCenter::getInstance()->addObserver(
            observer, nullptr,
            [this](Ref* sender, unsigned int, NSNotificationData* data) {
                EXPECT_EQ(sender, nullptr);
                saved.push_back(data->getStringValue());
            },
            NOTIFY_CAPTURE_SAVED);
    }
    void TearDown() override
    {
        NSNotificationCenter::getInstance()->removeAllObservers(observer);
        observer->release();
        // The centre's tick lives on this test's director.
        NSNotificationCenter::destroyInstance();
    }

    // Compares colour only, as JPEG stores no alpha. Any two quadrant colours differ by at least
    // 170 in some channel, so a tolerance of 12 cannot take one for another.
    static void expectNear(const Color4B& got, const Color4B& want, const std::string& where)
    {
        const int tolerance = 12; // JPEG at quality 90 on flat colour
        EXPECT_NEAR(got.r, want.r, tolerance) << where;
        EXPECT_NEAR(got.g, want.g, tolerance) << where;
        EXPECT_NEAR(got.b, want.b, tolerance) << where;
    }

    // Declared first and therefore destroyed last, after TearDown has ended the notification
    // centre that ticks on its director.
    OffscreenDirector frames{Size(kWidth, kHeight)};
    std::string captureFolder;
    std::atomic<int> freed{0};
    Ref* observer = nullptr;
    std::vector<std::string> saved;
};

TEST_F(ScreenCaptureFileTest, WholeWindowIsAJpegWithItsQuadrantsInPlaceAndAnnounced)
{
    // Four zeros ask for the whole window, hence the 200 by 100 image expected below.
    captureScreenToFile(0, 0, 0, 0);
    ASSERT_TRUE(frames.runUntil([&] { return saved.size() == 1; }, 120, "the 1004 of the capture"));
    const std::string& path = saved[0];
    EXPECT_EQ(path.rfind(captureFolder, 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".jpg");

    Image image;
    ASSERT_TRUE(image.initWithImageFile(path)) << path;
    ASSERT_EQ(image.getWidth(), kWidth);
    ASSERT_EQ(image.getHeight(), kHeight);
    // The samples are the centres of the quadrants, counted from the bottom left. They keep clear
    // of the borders, where JPEG blends neighbouring colours.
    expectNear(OffscreenDirector::pixelAt(image, 50, 25), kBottomLeft, "bottom left");
    expectNear(OffscreenDirector::pixelAt(image, 150, 25), kBottomRight, "bottom right");
    expectNear(OffscreenDirector::pixelAt(image, 50, 75), kTopLeft, "top left");
    expectNear(OffscreenDirector::pixelAt(image, 150, 75), kTopRight, "top right");
}

TEST_F(ScreenCaptureFileTest, RectangleCaptureHasTheRectanglesSizeAndContent)
{
    // Covers x 100 to 179 and y 50 to 89 from the bottom. Were y counted from the top, the same
    // numbers would land in the bottom-right quadrant and the colour check would fail.
    captureScreenToFile(100, 50, 80, 40); // inside the top-right quadrant
    ASSERT_TRUE(frames.runUntil([&] { return saved.size() == 1; }, 120, "the 1004 of the capture"));
    Image image;
    ASSERT_TRUE(image.initWithImageFile(saved[0]));
    EXPECT_EQ(image.getWidth(), 80);
    EXPECT_EQ(image.getHeight(), 40);
    expectNear(OffscreenDirector::pixelAt(image, 40, 20), kTopRight, "centre");
}

TEST_F(ScreenCaptureFileTest, TwoCapturesInOneFrameGiveTwoFiles)
{
    // No frame runs between the two calls, so both captures are pending together and must not end
    // up under one name.
    captureScreenToFile(0, 0, 0, 0);
    captureScreenToFile(0, 0, 0, 0);
    ASSERT_TRUE(frames.runUntil([&] { return saved.size() == 2; }, 120, "two 1004 posts"));
    EXPECT_NE(saved[0], saved[1]);
    for (const std::string& path : saved) {
        Image image;
        EXPECT_TRUE(image.initWithImageFile(path)) << path;
    }
    // The second name is the first with "_1", still a ".jpg".
    EXPECT_EQ(saved[1], saved[0].substr(0, saved[0].size() - 4) + "_1.jpg");
}

TEST_F(ScreenCaptureFileTest, AnUnwritableCaptureFolderGivesNoFileAndNoPost)
{
    const std::string tmp = FileUtils::getInstance()->getWritablePath() + "lh/tmp";
    std::filesystem::create_directories(tmp);
    // A plain file where the folder should be: permissions do not stop root.
    FILE* blocker = std::fopen((tmp + "/capture").c_str(), "wb");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);

    captureScreenToFile(0, 0, 0, 0);
    // There is no event to wait for when nothing should happen, so a fixed number of frames gives
    // a wrong post time to arrive.
    frames.step(60);
    EXPECT_TRUE(saved.empty());
    // The blocking file must survive: the capture may not delete it to make room for its folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp + "/capture"));
}

} // namespace
