/*
 * Checks what the image interactor posts, or does to the camera, for strokes and pinches in its
 * different modes. A test sets a mode, makes a stroke, and compares the lines from heard(), which
 * delivers the waiting notifications, turns each into an id and its payload, and empties the
 * recorder for the next stroke. Modes last until changed, so the order of strokes and mode changes
 * within a test matters.
 */
#include "isInteractorImage.h"

#include "isCamera.h"
#include "isInteractorTrackVR.h"
#include "isRenderWindow.h"

#include "ImagePaneScene.h"

#include "NotificationIds.h"

#include "base/Clock.h"
#include "base/Touch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using isImageSDK::isInteractorBase;
using isImageSDK::isInteractorImage;
using namespace windowscene;
using cocos2d::Size;
using cocos2d::Touch;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

// The recorder hears only these ids, so an empty heard() proves silence for them alone.
constexpr unsigned int kCommands[] = {
    NSUI::CMD_SLICE_NEXT, NSUI::CMD_SLICE_PRIOR, NSUI::CMD_PAN_BY,      NSUI::CMD_ZOOM_BY,
    NSUI::CMD_ZOOM_PINCH, NSUI::CMD_WL_BY_DRAG,  NSUI::CMD_PAN_TO,      NSUI::CMD_ZOOM_TO,
    NSUI::CMD_WL_SYNC,    NSUI::CMD_ROI_CHANGED, NSUI::CMD_CURSOR_VALUE, NSUI::CMD_CURSOR_POSITION};

class isInteractorImageTest : public ImagePaneTest
{
protected:
    void SetUp() override
    {
        ImagePaneTest::SetUp();
        for (unsigned int id : kCommands) {
            recorder->listen(id, window);
        }
        // Flushes whatever setting up the pane posted, so that a test starts with an empty record.
        deliver(frames);
        recorder->heard.clear();
    }
    std::vector<std::string> heard()
    {
        deliver(frames);
        std::vector<std::string> lines;
        for (const Recorder::Heard& h : recorder->heard) {
            // A post without text shows its float with six decimals, so one that carries neither
            // reads as "9067 0.000000".
            lines.push_back(std::to_string(h.id) + " " + (h.text.empty() ? std::to_string(h.floatValue) : h.text));
            EXPECT_EQ(h.sender, interactor);
        }
        recorder->heard.clear();
        return lines;
    }
};

using Lines = std::vector<std::string>;

} // namespace

// x is negated and y is not: from (10, 10) to (13, 12) gives -3 and 2. The steps add up to -5 and
// 1, the closing 9065; a total of zero posts none.
TEST_F(isInteractorImageTest, PanDragsPostEachStepAndTheTotalOnce)
{
    stroke({Vec2(10, 10), Vec2(13, 12), Vec2(15, 11)});
    EXPECT_EQ(heard(), (Lines{"9061 {\"x\":\"-3.0000\",\"y\":\"2.0000\"}", "9061 {\"x\":\"-2.0000\",\"y\":\"-1.0000\"}",
                              "9065 {\"x\":\"-5.0000\",\"y\":\"1.0000\"}"}));
    stroke({Vec2(10, 10), Vec2(13, 12), Vec2(10, 10)});
    const Lines back = heard();
    ASSERT_EQ(back.size(), 2u) << "a drag back to its start replays nothing";
    EXPECT_EQ(back[1].substr(0, 4), "9061");
}

TEST_F(isInteractorImageTest, ZoomDragsCountOnlyVerticalStepsAndPinchesStopAtTheLimits)
{
    interactor->setInteractionMode(isInteractorImage::kZoom);
    stroke({Vec2(10, 10), Vec2(30, 12)});
    EXPECT_TRUE(heard().empty()) << "sideways: nothing, no 9066";
    // The distance does not count, only the direction: 20 up gives 1.05 and 10 back gives 0.95,
    // and 9066 carries their product, 0.9975.
    stroke({Vec2(10, 10), Vec2(11, 30), Vec2(11, 20)});
    EXPECT_EQ(heard(), (Lines{"9062 1.050000", "9062 0.950000", "9066 0.997500"}));

    window->setZoomReference(1.0f);
    // At 10.05 times the reference, enlarging by 1.2 is dropped while shrinking by 0.8 still goes
    // through.
    window->setZoomRatio(10.05f);
    interactor->pinch(1.2f);
    interactor->pinch(0.8f);
    EXPECT_EQ(heard(), (Lines{"9063 0.800000"}));
}

TEST_F(isInteractorImageTest, WindowLevelDragsAndTheirSync)
{
    interactor->setInteractionMode(isInteractorImage::kWindowLevel);
    stroke({Vec2(10, 10), Vec2(14, 7)});
    EXPECT_EQ(heard(), (Lines{"9064 {\"ww\":\"4.00\",\"wl\":\"-3.00\"}", "9067 0.000000"}));
}

TEST_F(isInteractorImageTest, CursorPostsKeepOnlyTheNewestOfAFrame)
{
    interactor->setInteractionMode(isInteractorImage::kSelect);
    stroke({Vec2(150, 100), Vec2(160, 100), Vec2(170, 90)});
    // Window (170, 90) is world (20, 10): the window's centre shows the
    // origin, and world y runs down the screen.
    EXPECT_EQ(heard(), (Lines{"9085 {\"x\":\"20.00\",\"y\":\"10.00\",\"z\":\"0.00\"}",
                              "9071 {\"x\":\"20.00\",\"y\":\"10.00\",\"z\":\"0.00\"}", "9068 0.000000"}));
}

TEST_F(isInteractorImageTest, HorizontalFlicksStepSlicesAndVerticalOnesDoNot)
{
    interactor->setInteractionMode(isInteractorImage::kSelect);
    stroke({Vec2(10, 100), Vec2(230, 100)}, 60);
    stroke({Vec2(250, 100), Vec2(30, 100)}, 60);
    stroke({Vec2(100, 5), Vec2(100, 195)}, 60);
    Lines slices;
    for (const std::string& line : heard()) {
        // This mode posts cursor lines as well, so only the slice steps are picked out.
        if (line.substr(0, 4) == "9001" || line.substr(0, 4) == "9002") slices.push_back(line.substr(0, 4));
    }
    EXPECT_EQ(slices, (Lines{"9001", "9002"}));
}

TEST_F(isInteractorImageTest, The122UnitTrackBallDragTurnsTheViewAQuarter)
{
    interactor->setInteractionMode(isInteractorImage::kTrackBall);
    stroke({Vec2(50, 50), Vec2(172, 50)});
    const isImageSDK::isCameraState& state = window->getSceneCamera()->getState();
    EXPECT_NEAR(state.targetDistance, kEyeDistance, 0.5f);
    // The absolute value accepts either side; the horizontal drag must leave the up vector and the
    // distance as they were.
    EXPECT_NEAR(std::fabs(state.eye.x), kEyeDistance, 0.5f) << "the eye went a quarter round";
    EXPECT_NEAR(state.eye.z, 0.0f, 0.5f);
    EXPECT_NEAR(state.up.y, -1.0f, 1e-3f);
}

TEST_F(isInteractorImageTest, MeasurementToolsWithoutALayerPostNothing)
{
    // Relies on the measurement modes being consecutive numbers from kLine to kPolygon.
    for (int mode = isInteractorImage::kLine; mode <= isInteractorImage::kPolygon; ++mode) {
        interactor->setInteractionMode(mode);
        stroke({Vec2(10, 10), Vec2(40, 40)}, 300);
    }
    EXPECT_TRUE(heard().empty());
}

TEST(isInteractorTrackVRTest, StartsInTrackBallMode)
{
    testing_support::HeadlessDirector frames;
    auto* interactor = isImageSDK::isInteractorTrackVR::create();
    EXPECT_EQ(interactor->getInteractionMode(), isInteractorImage::kTrackBall);
    EXPECT_EQ(interactor->getKind(), 2);
}
