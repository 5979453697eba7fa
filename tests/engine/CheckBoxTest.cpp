/*
 * Drives a check box with simulated touches and compares its selected state with the events it
 * reports. A tap inside flips the state and logs an event, while a release outside and a direct
 * setSelected log none. The log is compared once at the end, so a stray event from any step would
 * show up there.
 */
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "ui/CheckBox.h"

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

namespace {

TEST(CheckBoxTest, ClicksFlipTheSelectionWithEvents)
{
    HeadlessDirector frames;
    HeadlessInput input;
    TestImageFiles images;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    frames.step();
    ui::CheckBox* box =
        ui::CheckBox::create(images.writePng("box.png", 30, 30), images.writePng("cross.png", 24, 24));
    // The box is centred here and takes its 30 by 30 size from the box image, so it spans 85 to
    // 115 on both axes: (105, 95) hits it and (300, 300) does not.
    box->setPosition(Vec2(100, 100));
    scene->addChild(box);
    std::vector<std::string> log;
    box->addEventListener([&log](Ref*, ui::CheckBox::EventType type) {
        log.push_back(type == ui::CheckBox::EventType::SELECTED ? "selected" : "unselected");
    });
    EXPECT_EQ(box->getContentSize(), Size(30, 30));

    input.tap(Vec2(100, 100));
    EXPECT_TRUE(box->isSelected());
    EXPECT_TRUE(box->getRendererFrontCross()->isVisible());
    input.tap(Vec2(105, 95));
    EXPECT_FALSE(box->isSelected());

    input.touchDown(Vec2(100, 100));
    input.touchMove(Vec2(300, 300));
    input.touchUp(Vec2(300, 300));
    EXPECT_FALSE(box->isSelected()) << "a release outside changes nothing";

    box->setSelected(true);
    EXPECT_TRUE(box->getRendererFrontCross()->isVisible());
    const std::vector<std::string> expected = {"selected", "unselected"};
    EXPECT_EQ(log, expected) << "setSelected fires no event";
}

} // namespace
