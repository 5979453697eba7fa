/*
 * Drives a ui::Slider with simulated touches and checks the events it fires, its percentage and
 * where its ball sits. The fixture puts a 200 x 20 bar in a running scene and turns each event
 * into a line of text, so a test compares a whole gesture with an expected list, order included.
 */
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "ui/Slider.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "TestImageFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;
using testing_support::TestImageFiles;
using EventType = ui::Slider::EventType;

namespace {

// The array is indexed by the enum's value, so its order must follow EventType.
std::string describe(EventType type, int percent)
{
    const char* names[] = {"changed", "down", "up", "cancel"};
    return std::string(names[static_cast<int>(type)]) + " " + std::to_string(percent);
}

class SliderTest : public ::testing::Test
{
protected:
    // The director and the input are members, so they exist before this body uses them. A frame is
    // stepped to get the scene running before the slider is added.
    SliderTest()
    {
        Scene* scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        frames.step();
        slider = ui::Slider::create(images.writePng("bar.png", 200, 20), images.writePng("ball.png", 16, 16));
        slider->setPosition(Vec2(200, 200)); // the bar spans x 100..300
        slider->addEventListener([this](Ref*, EventType type) { log.push_back(describe(type, slider->getPercent())); });
        scene->addChild(slider);
    }

    HeadlessDirector frames;
    HeadlessInput input;
    TestImageFiles images;
    ui::Slider* slider = nullptr;
    std::vector<std::string> log;
};

// The percentage is the touch's distance along the bar: x 150 is 50 of 200, or 25, and x 250 gives
// 75. At x 400 it is held at 100 and the ball stays at the bar's end, 200 in the slider's own
// coordinates. The down event already carries the new value.
TEST_F(SliderTest, DragReportsDownChangesAndUp)
{
    input.touchDown(Vec2(150, 200));
    input.touchMove(Vec2(250, 205));
    input.touchMove(Vec2(400, 205));
    input.touchUp(Vec2(400, 205));
    const std::vector<std::string> expected = {"down 25", "changed 25", "changed 75", "changed 100", "up 100"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(slider->getSlidBallRenderer()->getPosition().x, 200.0f);
}

TEST_F(SliderTest, SetPercentClampsAndFiresNothing)
{
    slider->setPercent(140);
    EXPECT_EQ(slider->getPercent(), 100);
    slider->setPercent(-3);
    EXPECT_EQ(slider->getPercent(), 0);
    slider->setPercent(40);
    // 40 percent of the 200-wide bar is 80, and 10 is half its height.
    EXPECT_EQ(slider->getSlidBallRenderer()->getPosition(), Vec2(80, 10));
    EXPECT_TRUE(log.empty());
}

// The bar spans y 190 to 210, so a touch at 215 misses it. Scaled by 2 the grip reaches 220 and
// takes the same touch, whose x is the middle of the bar, hence 50.
TEST_F(SliderTest, TouchScaleWidensTheGrip)
{
    input.tap(Vec2(200, 215)); // above the 20-high bar
    EXPECT_TRUE(log.empty());
    slider->setTouchScaled(2.0f);
    input.tap(Vec2(200, 215));
    const std::vector<std::string> expected = {"down 50", "changed 50", "up 50"};
    EXPECT_EQ(log, expected);
}

} // namespace
