/*
 * Drives ui::Button through simulated touches in a running scene and checks what it shows, how
 * large it is and when it reports a click. The fixture writes the images, starts a scene and
 * counts the clicks of the buttons made by addButton. Tests then change a button's state and look
 * at its normal, pressed and disabled renderers and its title. The last test puts a subclass with
 * a size of its own into a layout.
 */
#include "2d/Label.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "ui/Button.h"
#include "ui/Layout.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "TestImageFiles.h"

#include <gtest/gtest.h>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;
using testing_support::TestImageFiles;

namespace {

// GoogleTest builds a new fixture for each test, so clicks starts at zero every time. The members
// are ready before the constructor body runs, which needs the director and the image folder.
class ButtonTest : public ::testing::Test
{
protected:
    ButtonTest()
    {
        // The three images differ by one pixel in each direction, so a size tells which of them
        // was used.
        normal = images.writePng("normal.png", 120, 40);
        pressed = images.writePng("pressed.png", 121, 41);
        disabled = images.writePng("disabled.png", 122, 42);
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // runWithScene only queues the scene; the director makes it the running one during a
        // frame, and touches need it running.
        frames.step();
    }

    // An empty image name means that state has no image. The scene owns the returned button, and
    // all buttons made here add to the same click counter.
    ui::Button* addButton(const std::string& pressedImage, const std::string& disabledImage)
    {
        ui::Button* button = ui::Button::create(normal, pressedImage, disabledImage);
        button->setPosition(Vec2(200, 200)); // spans [140, 260] x [180, 220]
        button->addClickEventListener([this](Ref*) { ++clicks; });
        scene->addChild(button);
        return button;
    }

    HeadlessDirector frames;
    HeadlessInput input;
    TestImageFiles images;
    std::string normal, pressed, disabled;
    Scene* scene = nullptr;
    int clicks = 0;
};

TEST_F(ButtonTest, SizeIsTheNormalImageAndTouchIsOn)
{
    ui::Button* button = addButton(pressed, disabled);
    EXPECT_EQ(button->getContentSize(), Size(120, 40));
    EXPECT_EQ(button->getNormalTextureSize(), Size(120, 40));
    EXPECT_TRUE(button->isTouchEnabled());
    // Five units inside the right and top edges, so the touch area has to cover the whole image
    // and not just its middle.
    input.tap(Vec2(255, 215));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, TitleTextColourAndSize)
{
    ui::Button* button = addButton("", "");
    button->setTitleText("Cancel");
    button->setTitleColor(Color3B(21, 170, 254));
    button->setTitleFontSize(25);
    EXPECT_EQ(button->getTitleText(), "Cancel");
    EXPECT_EQ(button->getTitleColor(), Color3B(21, 170, 254));
    EXPECT_EQ(button->getTitleFontSize(), 25);
    // Half of the 120 x 40 button, in the button's own coordinates.
    EXPECT_EQ(button->getTitleRenderer()->getPosition(), Vec2(60, 20)) << "the title sits in the middle";

    // Without a parent this button lives only until the autorelease pool is drained, which is long
    // enough because no frame is stepped here.
    ui::Button* titleOnly = ui::Button::create();
    titleOnly->setTitleText("OK");
    EXPECT_EQ(titleOnly->getContentSize(), titleOnly->getTitleRenderer()->getContentSize())
        << "a button without an image is as large as its title";
}

TEST_F(ButtonTest, PressedImageAndPressedAction)
{
    ui::Button* button = addButton(pressed, disabled);
    button->setPressedActionEnabled(true);
    // Touch down and touch up are sent apart so that the pressed state can be examined in between.
    input.touchDown(Vec2(200, 200));
    EXPECT_TRUE(button->getRendererClicked()->isVisible());
    EXPECT_FALSE(button->getRendererNormal()->isVisible());
    EXPECT_FLOAT_EQ(button->getRendererClicked()->getScaleX(), 1.1f);
    input.touchUp(Vec2(200, 200));
    EXPECT_TRUE(button->getRendererNormal()->isVisible());
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.0f);
    EXPECT_EQ(clicks, 1);

    // Without a pressed image the normal one is shown, grown.
    ui::Button* plain = addButton("", "");
    // The first button is still at (200, 200) and reaches to x = 260. This one spans 540 to 660,
    // so the touches below hit it alone.
    plain->setPosition(Vec2(600, 200));
    plain->setPressedActionEnabled(true);
    input.touchDown(Vec2(600, 200));
    EXPECT_TRUE(plain->getRendererNormal()->isVisible());
    EXPECT_FLOAT_EQ(plain->getRendererNormal()->getScaleX(), 1.1f);
    input.touchUp(Vec2(600, 200));
}

TEST_F(ButtonTest, DisabledButtonShowsItsImageAndTakesNoTouch)
{
    ui::Button* button = addButton(pressed, disabled);
    button->setEnabled(false);
    EXPECT_TRUE(button->getRendererDisabled()->isVisible());
    EXPECT_FALSE(button->getRendererNormal()->isVisible());
    input.tap(Vec2(200, 200));
    EXPECT_EQ(clicks, 0);
    // Enabling has to restore both the picture and the touch handling; the count goes from 0 to 1
    // only through the second tap.
    button->setEnabled(true);
    EXPECT_TRUE(button->getRendererNormal()->isVisible());
    input.tap(Vec2(200, 200));
    EXPECT_EQ(clicks, 1);

    ui::Button* noImage = addButton(pressed, "");
    noImage->setEnabled(false);
    EXPECT_TRUE(noImage->getRendererNormal()->isVisible());
    EXPECT_EQ(noImage->getRendererNormal()->getColor(), Color3B(128, 128, 128)) << "greyed without its own image";
}

TEST_F(ButtonTest, OpacityAndColourReachTheImagesAndTitle)
{
    ui::Button* button = addButton(pressed, disabled);
    button->setTitleText("Go");
    button->setOpacity(100);
    button->setColor(Color3B(255, 0, 0));
    // The displayed values include what a node inherits from its parent; the renderers' own
    // opacity and colour are not set here.
    EXPECT_EQ(button->getRendererNormal()->getDisplayedOpacity(), 100);
    EXPECT_EQ(button->getRendererNormal()->getDisplayedColor(), Color3B(255, 0, 0));
    EXPECT_EQ(button->getTitleRenderer()->getDisplayedOpacity(), 100);
}

TEST_F(ButtonTest, CustomSizeStretchesTheImages)
{
    ui::Button* button = addButton(pressed, disabled);
    // Has to come before setContentSize: while the widget adapts to its content, it keeps the size
    // of its image instead of the one given.
    button->ignoreContentAdaptWithSize(false);
    button->setContentSize(Size(240, 20));
    // 240 / 120 = 2 across and 20 / 40 = 0.5 down; the image is then centred at half the new size.
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleY(), 0.5f);
    EXPECT_EQ(button->getRendererNormal()->getPosition(), Vec2(120, 10));
}

// A button that reports a size of its own, as overlay buttons do; layouts
// arrange it by what it reports.
class ReportedSizeButton : public ui::Button
{
public:
    // The new button goes to the autorelease pool, so a caller has to add it to a parent or retain
    // it before the pool is drained.
    static ReportedSizeButton* create(const std::string& image)
    {
        auto* button = new ReportedSizeButton();
        button->init(image, "", "", TextureResType::LOCAL);
        button->autorelease();
        return button;
    }
    // Returns a reference to the member, so it is valid only as long as the button lives.
    const Size& getContentSize() const override { return _reported; }

private:
    Size _reported{30, 20};
};

TEST_F(ButtonTest, LayoutsUseTheReportedSize)
{
    ui::Layout* row = ui::Layout::create();
    row->setContentSize(Size(200, 40));
    row->setLayoutType(ui::Layout::Type::ROW_FROM_LEFT);
    ReportedSizeButton* first = ReportedSizeButton::create(normal);
    ReportedSizeButton* second = ReportedSizeButton::create(normal);
    row->addChild(first);
    row->addChild(second);
    row->doLayout();
    // The reported width of 30 puts the first centre at 15 and the second at 30 + 15 = 45; the
    // image width of 120 would have given 60 and 180. The y of 20 is the middle of the 40 high
    // row.
    EXPECT_EQ(first->getPosition(), Vec2(15, 20));
    EXPECT_EQ(second->getPosition(), Vec2(45, 20));
}

} // namespace
