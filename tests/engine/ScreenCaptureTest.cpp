// test-labels: gl
#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "HeadlessDirector.h"
#include "OffscreenDirector.h"
#include "renderer/Image.h"
#include "renderer/ScreenCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::OffscreenDirector;

namespace {

// One call of a capture's callback. Keeping the calls in a list lets a test check how often the
// callback ran as well as what it was given.
struct Completion
{
    bool succeed = false;
    std::string path;
};

// Callers append file names directly, so the result has to end in a separator. The temp fallback
// adds one, while a value from the environment is used as it stands. An empty variable counts as
// unset.
std::string writableFolder()
{
    const char* writable = std::getenv("GLENARCH_WRITABLE_PATH");
    const std::string folder = writable != nullptr && writable[0] != '\0'
                                   ? std::string(writable)
                                   : std::filesystem::temp_directory_path().string() + "/";
    std::filesystem::create_directories(folder);
    return folder;
}

// The pixel of a decoded file at window pixel (x, y), y from the bottom.
Color4B filePixel(const Image& image, int x, int y)
{
    return OffscreenDirector::pixelAt(image, x, y);
}

// gtest builds a new fixture for each test, so the window and the director start afresh. The
// members are constructed before SetUp runs, which is why SetUp can already use the director.
class ScreenCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no capture is tried without a
        // window.
        ASSERT_TRUE(frames.isReady()) << "no offscreen GL window";
        // The blue background and the red square share no colour channel, so a single pixel tells
        // whether it lies inside the square.
        Director::getInstance()->setClearColor(Color4F(0, 0, 1, 1));
        Scene* scene = Scene::create();
        // A red square from (10, 20) to (60, 50): bottom-left of the window.
        LayerColor* square = LayerColor::create(Color4B(255, 0, 0, 255), 50, 30);
        square->setPosition(10, 20);
        scene->addChild(square);
        Director::getInstance()->runWithScene(scene);
        frames.step();
    }

    // The callback holds a reference to the vector, so the vector must outlive the capture. The
    // tests declare it before asking for one.
    std::function<void(bool, const std::string&)> recordInto(std::vector<Completion>& completions)
    {
        return [&completions](bool succeed, const std::string& path) { completions.push_back({succeed, path}); };
    }

    OffscreenDirector frames{Size(320, 240)};
    std::string folder = writableFolder();
};

} // namespace

TEST_F(ScreenCaptureTest, ThePngAndTheJpegOfTheWholeWindowDecodeBackToTheFrame)
{
    std::vector<Completion> completions;
    const std::string png = folder + "capture-whole.png";
    const std::string jpeg = folder + "capture-whole.jpg";
    // Both captures are requested before another frame is stepped. The checks below also expect
    // them to complete in the order of the requests.
    utils::captureScreen(recordInto(completions), png);
    utils::captureScreen(recordInto(completions), jpeg, Rect::ZERO);
    // An ASSERT, because the lines below index both completions and would read past the end if one
    // were absent.
    ASSERT_TRUE(frames.runUntil([&] { return completions.size() == 2; }, 5, "both captures completing"));
    EXPECT_TRUE(completions[0].succeed);
    EXPECT_EQ(completions[0].path, png);
    EXPECT_TRUE(completions[1].succeed);
    EXPECT_EQ(completions[1].path, jpeg);

    Image fromPng;
    ASSERT_TRUE(fromPng.initWithImageFile(png));
    EXPECT_EQ(fromPng.getWidth(), 320);
    EXPECT_EQ(fromPng.getHeight(), 240);
    // The square covers y 20 to 50. With the rows upside down, y 30 would read the row at 209,
    // which is blue. The next check, at y 200, covers the opposite mistake.
    EXPECT_EQ(filePixel(fromPng, 30, 30), Color4B(255, 0, 0, 255)) << "rows flipped: the square is at the bottom";
    EXPECT_EQ(filePixel(fromPng, 30, 200), Color4B(0, 0, 255, 255));
    Image fromJpeg;
    ASSERT_TRUE(fromJpeg.initWithImageFile(jpeg));
    // JPEG is lossy, so the channels are held to bounds instead of exact values.
    const Color4B red = filePixel(fromJpeg, 30, 30);
    EXPECT_GT(red.r, 230);
    EXPECT_LT(red.b, 25);
    const Color4B blue = filePixel(fromJpeg, 200, 200);
    EXPECT_LT(blue.r, 25);
    EXPECT_GT(blue.b, 230);
}

TEST_F(ScreenCaptureTest, ARectangleCaptureHasTheRectanglesSize)
{
    std::vector<Completion> completions;
    const std::string png = folder + "capture-rect.png";
    // From (0, 10), 40 x 20: the square fills its right part from x 10, y 20.
    utils::captureScreen(recordInto(completions), png, Rect(0, 10, 40, 20));
    ASSERT_TRUE(frames.runUntil([&] { return !completions.empty(); }, 5, "the capture completing"));
    ASSERT_TRUE(completions[0].succeed);
    Image image;
    ASSERT_TRUE(image.initWithImageFile(png));
    EXPECT_EQ(image.getWidth(), 40);
    EXPECT_EQ(image.getHeight(), 20);
    // The rectangle starts at (0, 10), so image (20, 15) is window (20, 25), inside the square.
    // The second pixel lies left of the square's edge at x 10 and the third below its edge at y
    // 20, so a wrong offset or flipped rows shows up.
    EXPECT_EQ(filePixel(image, 20, 15), Color4B(255, 0, 0, 255)); // window (20, 25)
    EXPECT_EQ(filePixel(image, 5, 15), Color4B(0, 0, 255, 255));  // window (5, 25)
    EXPECT_EQ(filePixel(image, 20, 5), Color4B(0, 0, 255, 255));  // window (20, 15)
}

// Three requests that cannot produce a file: a folder that does not exist, a rectangle wholly
// beyond the 320 x 240 window, and a .bmp extension. Each has its own vector, so the completions
// are counted per request.
TEST_F(ScreenCaptureTest, NothingWrittenCompletesOnceWithFalse)
{
    std::vector<Completion> unwritable;
    std::vector<Completion> outside;
    std::vector<Completion> unknownType;
    const std::string badPath = folder + "no-such-folder/capture.png";
    utils::captureScreen(recordInto(unwritable), badPath);
    utils::captureScreen(recordInto(outside), folder + "outside.png", Rect(400, 300, 20, 20));
    utils::captureScreen(recordInto(unknownType), folder + "capture.bmp");
    // A fixed number of frames instead of runUntil: stopping at the first completion would hide a
    // second call.
    frames.step(5);
    ASSERT_EQ(unwritable.size(), 1u);
    EXPECT_FALSE(unwritable[0].succeed);
    EXPECT_EQ(unwritable[0].path, badPath);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_FALSE(outside[0].succeed);
    ASSERT_EQ(unknownType.size(), 1u);
    EXPECT_FALSE(unknownType[0].succeed);
    EXPECT_FALSE(std::filesystem::exists(folder + "outside.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "capture.bmp"));
}

// A plain TEST, since the fixture would open an offscreen window. The headless director drives the
// frames here, and the callback must still arrive so that a caller waiting for it is not left
// hanging.
TEST(ScreenCaptureNull, WithoutAWindowTheCaptureCompletesOnceWithFalse)
{
    HeadlessDirector frames(Size(320, 240));
    std::vector<Completion> completions;
    utils::captureScreen([&](bool succeed, const std::string& path) { completions.push_back({succeed, path}); },
                         writableFolder() + "headless.png");
    frames.step(3);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions[0].succeed);
    EXPECT_FALSE(std::filesystem::exists(writableFolder() + "headless.png"));
}
