/*
 * Checks that ui::Text and the Label it wraps stay in agreement. Each test builds a widget under a
 * HeadlessDirector, changes it through the widget's own setters, then reads the result back from
 * the widget, from getLabel(), or from the draw commands the renderer recorded. By default the
 * widget takes its size from the text; once a fixed box is set, the label takes its dimensions
 * from the widget.
 */
#include "2d/Label.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "renderer/Renderer.h"
#include "ui/Text.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

using namespace cocos2d;
using testing_support::HeadlessDirector;

namespace {

TEST(TextTest, SizeFollowsTheText)
{
    HeadlessDirector frames;
    ui::Text* text = ui::Text::create("Hello", "", 23);
    EXPECT_EQ(text->getString(), "Hello");
    EXPECT_EQ(text->getFontSize(), 23);
    const Size one = text->getContentSize();
    EXPECT_GT(one.width, 0);
    text->setString("Hello, hello");
    EXPECT_GT(text->getContentSize().width, one.width);
    EXPECT_EQ(text->getContentSize(), text->getLabel()->getContentSize());
    text->setFontSize(46);
    EXPECT_GT(text->getContentSize().height, one.height);
}

TEST(TextTest, ShadowReachesTheLabelAndIsDrawnFirst)
{
    HeadlessDirector frames;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    ui::Text* text = ui::Text::create("Shadowed", "", 23);
    text->setTextColor(Color4B::WHITE);
    text->enableShadow(Color4B::BLACK, Size(2, -2), 0);
    scene->addChild(text);
    EXPECT_TRUE(text->isShadowEnabled());
    EXPECT_EQ(text->getShadowOffset(), Size(2, -2));
    EXPECT_EQ(text->getShadowColor(), Color4B::BLACK);
    EXPECT_EQ(text->getShadowBlurRadius(), 0);
    text->setPosition(Vec2(100, 100));
    frames.step(2);
    std::vector<Renderer::RecordedCommand> mine;
    // The renderer records commands for the whole scene, so those owned by this label are picked
    // out, in drawing order.
    for (const auto& c : Director::getInstance()->getRenderer()->getRecordedCommands()) {
        if (c.owner == text->getLabel()) mine.push_back(c);
    }
    ASSERT_EQ(mine.size(), 2u) << "the shadow, then the text";
    // Red tells the two apart: the black shadow has 0, the white text 255.
    EXPECT_EQ(mine[0].color.a, 255);
    EXPECT_EQ(mine[0].color.r, 0);
    EXPECT_EQ(mine[1].color.r, 255);
}

TEST(TextTest, AlignmentsAndAFixedBox)
{
    HeadlessDirector frames;
    ui::Text* text = ui::Text::create("Right and bottom", "", 20);
    text->setTextHorizontalAlignment(TextHAlignment::RIGHT);
    text->setTextVerticalAlignment(TextVAlignment::BOTTOM);
    EXPECT_EQ(text->getTextHorizontalAlignment(), TextHAlignment::RIGHT);
    EXPECT_EQ(text->getTextVerticalAlignment(), TextVAlignment::BOTTOM);
    EXPECT_EQ(text->getLabel()->getHorizontalAlignment(), TextHAlignment::RIGHT);

    // With adaptation left on, the text would go on deciding the size, so it is turned off before
    // the box is set.
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize(Size(400, 90));
    EXPECT_EQ(text->getContentSize(), Size(400, 90));
    EXPECT_EQ(text->getLabel()->getDimensions(), Size(400, 90)) << "the text is laid out in the widget's box";
    // The label sits in the middle of the box: half of 400 x 90.
    EXPECT_EQ(text->getLabel()->getPosition(), Vec2(200, 45));
    text->setString("Another text");
    EXPECT_EQ(text->getContentSize(), Size(400, 90)) << "a fixed box keeps its size";
}

} // namespace
