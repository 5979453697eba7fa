/*
 * Drags a touch-enabled label with synthetic touches and checks where it ends up and what it
 * announces. The label sits in a parent that is both shifted and scaled, so world and parent
 * coordinates differ. Its notification is queued: the recorder hears it only once deliver() has
 * run.
 */
#include "isNodeText.h"

#include "RenderWindowScene.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"

#include "NotificationIds.h"

#include "ui/Layout.h"

#include <gtest/gtest.h>

using isImageSDK::isNodeText;
using namespace windowscene;

TEST(isNodeTextTest, DraggingMovesTheLabelInItsParentsSpaceAndAnnouncesIt)
{
    testing_support::HeadlessDirector frames{cocos2d::Size(400, 300)};
    testing_support::HeadlessInput input{cocos2d::Size(400, 300)};
    cocos2d::Scene* scene = startScene();
    auto* parent = cocos2d::Node::create();
    // With a scale of two, a label that added the raw screen distance would land at x = 30 instead
    // of 25.
    parent->setPosition(cocos2d::Vec2(50, 40));
    parent->setScale(2.0f);
    scene->addChild(parent);
    auto* recorder = new Recorder();
    recorder->listen(NSUI::CMD_ROI_LABEL_MOVED, parent);

    isNodeText* label = isNodeText::create();
    label->setString("12.5 mm");
    label->setPosition(cocos2d::Vec2(20, 20));
    label->setTouchEnabled(true);
    parent->addChild(label);
    EXPECT_EQ(label->getBackground()->getContentSize(), label->getContentSize());
    EXPECT_FLOAT_EQ(label->getTouchScaled(), isNodeText::kTouchScale);
    frames.step();
    EXPECT_FALSE(label->isMoved());

    // Half a label size from its position, then taken to world units: a label of 40 by 10 gives
    // (40, 25) in the parent and (130, 90) in the world.
    const cocos2d::Vec2 grab = parent->convertToWorldSpace(cocos2d::Vec2(20, 20) + label->getContentSize() / 2);
    input.touchDown(grab);
    input.touchMove(grab + cocos2d::Vec2(10, 6));
    input.touchUp(grab + cocos2d::Vec2(10, 6));
    EXPECT_TRUE(label->isMoved());
    // Ten screen units are five in a parent scaled by two.
    EXPECT_NEAR(label->getPosition().x, 25.0f, 1e-3f);
    // Six units up become three, so 20 goes to 23.
    EXPECT_NEAR(label->getPosition().y, 23.0f, 1e-3f);
    deliver(frames);
    ASSERT_EQ(recorder->count(NSUI::CMD_ROI_LABEL_MOVED), 1);
    EXPECT_EQ(recorder->heard[0].sender, label);

    // Released: a further move of the finger leaves it.
    input.touchMove(grab + cocos2d::Vec2(30, 30));
    EXPECT_NEAR(label->getPosition().x, 25.0f, 1e-3f);
    scene->removeAllChildren();
    recorder->release();
    frames.step();
    NSUI::NSNotificationCenter::destroyInstance();
}
