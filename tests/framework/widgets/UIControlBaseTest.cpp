/*
 * Checks the message box that UIControlBase puts into the running scene, the free function that
 * does the same through a holder node, and two layout helpers of the control. The box tests run a
 * scene in a 1000 x 600 window whose clock moves 0.1 s a frame, so durations are counted in steps.
 * They find the box and its text by node name, which makes those names part of what is tested. The
 * last two tests do without a scene.
 */
#include "UIControlBase.h"
#include "messageView.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "ui/Layout.h"
#include "ui/RelativeLayoutParameter.h"
#include "ui/Text.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

using namespace cocos2d;
using NSUI::UIControlBase;
using testing_support::HeadlessDirector;

namespace {

class Control : public UIControlBase
{
};

class MessageBoxTest : public ::testing::Test
{
protected:
    // The frames member is declared first, so the director is set up before this body uses it, and
    // the control, declared last, is destroyed before it. The step lets the scene become the
    // running one before a test shows a message.
    MessageBoxTest() : frames(Size(1000, 600), 0.1f)
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        frames.step();
    }

    // Gives null while the scene has no such child. text() goes through this result unchecked, so
    // a test has to be sure of the box first.
    ui::Layout* box() const { return dynamic_cast<ui::Layout*>(scene->getChildByName("messageBox")); }
    ui::Text* text() const { return dynamic_cast<ui::Text*>(box()->getChildByName("messageBox.text")); }
    int boxCount() const
    {
        int count = 0;
        for (Node* child : scene->getChildren()) count += child->getName() == "messageBox" ? 1 : 0;
        return count;
    }

    HeadlessDirector frames;
    Scene* scene = nullptr;
    Control control;
};

TEST_F(MessageBoxTest, BoxGeometryNamesAndLook)
{
    control.showMessage("Retrieve finished", 2.0f);
    ASSERT_NE(box(), nullptr);
    // The window is 1000 x 600, so the box is 0.8 of its width and its centre lies at 0.5 and 0.15
    // of the two sides.
    EXPECT_EQ(box()->getContentSize(), Size(800, 80));
    EXPECT_EQ(box()->getPosition(), Vec2(500, 90));
    EXPECT_EQ(box()->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(box()->getLocalZOrder(), 300000);
    EXPECT_EQ(box()->getBackGroundColorType(), ui::Layout::BackGroundColorType::SOLID);
    EXPECT_EQ(box()->getBackGroundColor(), Color3B(88, 88, 88));
    EXPECT_EQ(box()->getBackGroundColorOpacity(), 233);
    ASSERT_NE(text(), nullptr);
    EXPECT_EQ(text()->getString(), "Retrieve finished");
    EXPECT_EQ(text()->getFontSize(), 23);
    EXPECT_EQ(text()->getTextColor(), Color4B::WHITE);
    EXPECT_TRUE(text()->isShadowEnabled());
    EXPECT_EQ(text()->getShadowOffset(), Size(2, -2));
    EXPECT_EQ(text()->getShadowColor(), Color4B::BLACK);
    EXPECT_EQ(text()->getLocalZOrder(), 300010);
    EXPECT_EQ(text()->getPosition(), Vec2(400, 40)) << "centred by percent in the resized box";
    EXPECT_TRUE(box()->isVisible());
}

TEST_F(MessageBoxTest, SecondMessageReusesTheBoxAndRestartsTheTime)
{
    control.showMessage("first", 1.0f);
    frames.step(5); // 0.5 s
    control.showMessage("second", 2.0f);
    EXPECT_EQ(boxCount(), 1);
    EXPECT_EQ(text()->getString(), "second");
    // The second message came at 0.5 s and lasts until 2.5 s. These steps lead to 2.0 s, well past
    // the 1.0 s at which the first would have ended.
    frames.step(15); // 1.5 s: the first duration would have ended
    EXPECT_TRUE(box()->isVisible());
    // Now 2.1 s after the second message: one step more than its 2 s need, so rounding in the
    // summed frame times does not matter.
    frames.step(6);
    EXPECT_FALSE(box()->isVisible());

    control.showMessage("again", 1.0f);
    EXPECT_TRUE(box()->isVisible()) << "a hidden box is shown again";
    EXPECT_EQ(boxCount(), 1);
}

TEST_F(MessageBoxTest, FreeFunctionUsesOneHolderPerScene)
{
    NSUI::showMessageBox("Memory is not enough.", 5.0f);
    auto* holder = dynamic_cast<NSUI::messageView*>(scene->getChildByName("ns_fun_messageBox"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->getOwnerScene(), scene);
    EXPECT_EQ(text()->getString(), "Memory is not enough.");
    NSUI::showMessageBox("again", 5.0f);
    EXPECT_EQ(scene->getChildByName("ns_fun_messageBox"), holder);

    Scene* next = Scene::create();
    Director::getInstance()->replaceScene(next);
    // replaceScene takes effect with the next frame. Without this step the old scene would still
    // be running and would get the message.
    frames.step();
    NSUI::showMessageBox("in the new scene", 1.0f);
    auto* newHolder = dynamic_cast<NSUI::messageView*>(next->getChildByName("ns_fun_messageBox"));
    ASSERT_NE(newHolder, nullptr);
    EXPECT_EQ(newHolder->getOwnerScene(), next);
    // box() looks in the fixture's first scene, so the new scene is asked directly.
    ASSERT_NE(next->getChildByName("messageBox"), nullptr);
    // 12 steps are 1.2 s, enough for the 1 s message to end.
    frames.step(12);
    EXPECT_FALSE(next->getChildByName("messageBox")->isVisible());
}

TEST(MessageBoxNoSceneTest, NothingWithoutARunningScene)
{
    // The director exists here but no scene is run on it, so both ways of showing a message must
    // return without a place to put the box.
    HeadlessDirector frames;
    Control control;
    control.showMessage("nobody sees this", 1.0f);
    NSUI::showMessageBox("nor this", 1.0f);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), nullptr);
    frames.step();
}

TEST(UIControlBaseTest, WindowFractionAndRelativeLayout)
{
    HeadlessDirector frames(Size(1000, 600));
    Control control;
    EXPECT_EQ(control.windowFraction(0.5f, 0.15f), Vec2(500, 90));

    control.setRelativeLayout(3, "", ui::Margin::ZERO); // no root yet: nothing
    ui::Widget* widget = ui::Widget::create();
    control.setControlRoot(widget);
    // With a root set, 10 still leaves the widget without a layout parameter, whereas 7 below
    // creates one.
    control.setRelativeLayout(10, "x", ui::Margin::ZERO);
    EXPECT_EQ(widget->getLayoutParameter(), nullptr);
    control.setRelativeLayout(7, "panel", ui::Margin(1, 2, 3, 4));
    auto* parameter = dynamic_cast<ui::RelativeLayoutParameter*>(widget->getLayoutParameter());
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->getAlign(), ui::RelativeLayoutParameter::RelativeAlign::BOTTOM_LEFT);
    EXPECT_EQ(parameter->getRelativeName(), "panel");
    EXPECT_EQ(parameter->getMargin(), ui::Margin(1, 2, 3, 4));
}

} // namespace
