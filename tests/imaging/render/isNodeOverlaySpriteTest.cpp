/*
 * Drives the cine buttons drawn over a pane: the picture they show, their size and what a press
 * posts. The pane node itself is the notification scope, so a button hears and posts only for its
 * own pane. A command id given to setCommand selects both the id posted on a press and the
 * visibility id the button listens to. Notifications are posted, then delivered by stepping
 * frames, and only then checked.
 */
#include "isNodeOverlaySprite.h"

#include "OverlayScene.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"

#include "NotificationIds.h"

#include "2d/Sprite.h"
#include "renderer/TextureCache.h"

#include <gtest/gtest.h>

using isImageSDK::isNodeOverlaySprite;
using namespace overlayscene;
using namespace windowscene;

namespace {

class isNodeOverlaySpriteTest : public WindowSceneTest
{
protected:
    void SetUp() override
    {
        // The base class sets up the scene, so it has to run before the pane is added.
        WindowSceneTest::SetUp();
        pane = cocos2d::Node::create();
        scene->addChild(pane);
        button = isNodeOverlaySprite::create();
        button->setScope(pane);
        pane->addChild(button);
        frames.step();
    }
    cocos2d::Texture2D* texture(const char* file)
    {
        // The texture cache returns the same object for the same file, so comparing pointers tells
        // which picture a button shows.
        return cocos2d::Director::getInstance()->getTextureCache()->addImage(file);
    }

    cocos2d::Node* pane = nullptr;
    isNodeOverlaySprite* button = nullptr;
};

} // namespace

TEST_F(isNodeOverlaySpriteTest, ThePlayButtonFollowsTheCineStateAndItsVisibility)
{
    button->setCommand(isNodeOverlaySprite::kPlayImage, isNodeOverlaySprite::kPlayImage, NSUI::CMD_CINE_STATE, "");
    EXPECT_EQ(button->getCommandId(), NSUI::CMD_CINE_STATE);
    postInt(NSUI::CMD_CINE_STATE, 1, pane);
    deliver(frames);
    // The button shows what a press would do: pause while playing, play while paused.
    EXPECT_EQ(button->getRendererNormal()->getTexture(), texture(isNodeOverlaySprite::kPauseImage));
    postInt(NSUI::CMD_CINE_STATE, 0, pane);
    deliver(frames);
    EXPECT_EQ(button->getRendererNormal()->getTexture(), texture(isNodeOverlaySprite::kPlayImage));
    postInt(NSUI::CMD_CINE_STATE_BUTTON_VISIBLE, 0, pane);
    deliver(frames);
    EXPECT_FALSE(button->isVisible());
    postInt(NSUI::CMD_CINE_STATE_BUTTON_VISIBLE, 1, pane);
    deliver(frames);
    EXPECT_TRUE(button->isVisible());
}

TEST_F(isNodeOverlaySpriteTest, IconSizeScalesTheTextureAndReportsTheRowBox)
{
    button->setCommand(isNodeOverlaySprite::kPlayImage, "", NSUI::CMD_CINE_NEXT, "");
    EXPECT_EQ(button->getTextureHeight(), 64);
    button->setIconSize(40.0f);
    // A picture 64 high is scaled as size / 80, so 40 / 80 = 0.5. The touch factor below is the
    // inverse, 1 / 0.5 = 2, and the reported box is one and a half times as wide as the icon size.
    EXPECT_FLOAT_EQ(button->getScale(), 0.5f);
    EXPECT_EQ(button->getContentSize(), cocos2d::Size(60, 40));
    EXPECT_FLOAT_EQ(button->getTouchScaled(), 2.0f);

    // A size under 1 and a missing picture keep the scale finite.
    button->setIconSize(0.4f);
    EXPECT_EQ(button->getIconSize(), 1);
    button->setCommand("imageSDK/no-such-picture.png", "", NSUI::CMD_CINE_NEXT, "");
    // A missing picture still reports a height of 64, so the scale below is 32 / 80 = 0.4 and
    // there is no division by zero.
    EXPECT_EQ(button->getTextureHeight(), 64);
    button->setIconSize(32.0f);
    EXPECT_FLOAT_EQ(button->getScale(), 0.4f);
}

TEST_F(isNodeOverlaySpriteTest, PressingPostsTheCineCommandInThePanesScope)
{
    testing_support::HeadlessInput input{cocos2d::Size(400, 300)};
    const struct
    {
        unsigned int command;
        unsigned int posted;
        // The play button is the odd one out: it is set up with the state id but posts the toggle.
        // The other two post the id they were given.
        unsigned int visibility;
    } rows[] = {{NSUI::CMD_CINE_STATE, NSUI::CMD_CINE_TOGGLE, NSUI::CMD_CINE_STATE_BUTTON_VISIBLE},
                {NSUI::CMD_CINE_PRIOR, NSUI::CMD_CINE_PRIOR, NSUI::CMD_CINE_PRIOR_BUTTON_VISIBLE},
                {NSUI::CMD_CINE_NEXT, NSUI::CMD_CINE_NEXT, NSUI::CMD_CINE_NEXT_BUTTON_VISIBLE}};
    button->setPosition(cocos2d::Vec2(200, 100)); // anchored bottom-right
    for (const auto& row : rows) {
        recorder->heard.clear();
        recorder->listen(row.posted, pane);
        button->setCommand(isNodeOverlaySprite::kPlayImage, "", row.command, "");
        EXPECT_TRUE(NSUI::NSNotificationCenter::getInstance()->hasObserver(row.visibility, pane, button));
        frames.step();
        // With the bottom-right corner at (200, 100), 30 to the left and 30 up lies inside the
        // button.
        input.tap(cocos2d::Vec2(170, 130));
        deliver(frames);
        EXPECT_EQ(recorder->count(row.posted), 1) << row.command;
        EXPECT_EQ(recorder->heard.size(), 1u) << row.command;
        // The recorder would otherwise stay subscribed to this row's id while later rows check
        // that exactly one post was heard.
        NSUI::NSNotificationCenter::getInstance()->removeAllObservers(recorder);
    }
}
