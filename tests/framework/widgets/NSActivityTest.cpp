/*
 * Checks the one shared activity indicator: where it sits, its spinner and labels, its button, the
 * touches it blocks and how it goes away. The fixture runs a 1000 by 600 scene with two sibling
 * nodes to show it on, and the tests step frames by hand. Texts and progress are posted to the
 * notification centre and read back from the indicator after a step. The indicator, the centre and
 * the file search paths are shared by the whole process, so the destructor removes or restores
 * them before the next test.
 */
#include "NSActivity.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "2d/Label.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "ui/Button.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "LogCapture.h"
#include "TestImageFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace cocos2d;
using NSUI::NSActivity;
using NSUI::NSNotificationCenter;
using NSUI::NSNotificationData;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;
using testing_support::TestImageFiles;

namespace {

constexpr float kFrameDt = 0.1f;

// A screen stands in for whatever the indicator is shown on.
class NSActivityTest : public ::testing::Test
{
protected:
    NSActivityTest() : frames(Size(1000, 600), kFrameDt), input(Size(1000, 600))
    {
        std::filesystem::create_directories(images.folder() + "/UIRes");
        // The folder has to exist before the picture is written into it.
        images.writePng("UIRes/rotation.png", 64, 64);
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        // The true puts this folder ahead of the other search paths, so the picture written above
        // is the one found.
        FileUtils::getInstance()->addSearchPath(images.folder(), true);
        center(); // its first delivery comes 0.5 s after it is made
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        screenA = Node::create();
        screenB = Node::create();
        scene->addChild(screenA);
        scene->addChild(screenB);
        // Six frames of 0.1 s make 0.6 s, which is more than the 0.5 s delay.
        frames.step(6); // past the notification centre's first-delivery delay
        center()->addObserver(screenB, nullptr,
                              [this](Ref* sender, unsigned int id, NSNotificationData*) {
                                  // Logs the id only if the shown indicator sent it, and 0
                                  // otherwise, so one comparison of the list checks sender, id and
                                  // count together.
                                  heard.push_back(sender == NSActivity::getInstanceIfShown() ? id : 0);
                              },
                              NSUI::NOTIFY_SHARE_STATE);
    }
    ~NSActivityTest() override
    {
        // This body runs before the members are destroyed, so the director behind frames is still
        // there for these calls.
        NSActivity::removeInstance();
        NSNotificationCenter::destroyInstance();
        FileUtils::getInstance()->setSearchPaths(savedPaths);
    }

    static NSNotificationCenter* center() { return NSNotificationCenter::getInstance(); }
    // Gives null both when no child has the tag and when the child is not a Label.
    Label* labelOf(NSActivity* activity, int tag) { return dynamic_cast<Label*>(activity->getChildByTag(tag)); }

    HeadlessDirector frames;
    HeadlessInput input;
    TestImageFiles images;
    std::vector<std::string> savedPaths;
    Scene* scene = nullptr;
    Node* screenA = nullptr;
    Node* screenB = nullptr;
    std::vector<unsigned int> heard;
};

TEST_F(NSActivityTest, OneIndicatorThatStaysOnItsFirstParent)
{
    NSActivity* first = NSActivity::getInstance(screenA);
    ASSERT_NE(first, nullptr);
    // Asking again with another parent gives back the same object and does not move it.
    EXPECT_EQ(NSActivity::getInstance(screenB), first);
    EXPECT_EQ(first->getParent(), screenA);
    EXPECT_EQ(first->getName(), "activity");
    EXPECT_EQ(first->getLocalZOrder(), 10500);
    EXPECT_EQ(first->getContentSize(), Size(1000, 600));
    EXPECT_EQ(first->getAnchorPoint(), Vec2::ZERO);
    EXPECT_TRUE(first->isTouchEnabled());
    EXPECT_EQ(first->getBackGroundColor(), Color3B::WHITE);
    // 179 of 255 is about 70 percent.
    EXPECT_EQ(first->getBackGroundColorOpacity(), 179);
    EXPECT_EQ(first->getTextColor(), Color4B::BLUE);
    Node* spinner = first->getChildByTag(NSActivity::kSpinnerTag);
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->getPosition(), Vec2(500, 300));
    frames.step(11); // about 1 s: about half a turn, clockwise
    // Positive rotation is clockwise in cocos2d. The range is 180 degrees give or take 30, so the
    // check does not hang on exact frame timing.
    EXPECT_GT(spinner->getRotation(), 150.0f);
    EXPECT_LT(spinner->getRotation(), 210.0f);
}

TEST_F(NSActivityTest, ProgressAndTextLabelsAreReused)
{
    NSActivity* activity = NSActivity::getInstance(screenA);
    center()->postIntNotification(nullptr, NSUI::NOTIFY_ACTIVITY_PROGRESS, 7, nullptr, true);
    frames.step();
    Label* progress = labelOf(activity, NSActivity::kProgressTag);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->getString(), "7");
    EXPECT_EQ(progress->getPosition(), Vec2(500, 300));
    center()->postIntNotification(nullptr, NSUI::NOTIFY_ACTIVITY_PROGRESS, 8, nullptr, true);
    frames.step();
    // The same pointer as before means the second value went into the existing label and no new
    // one was made.
    EXPECT_EQ(labelOf(activity, NSActivity::kProgressTag), progress);
    EXPECT_EQ(progress->getString(), "8");

    // The colour is set before the text, and the text label is then expected to carry it.
    activity->setTextColor(Color4B::WHITE);
    activity->setText("Scan Dicoms");
    Label* text = labelOf(activity, NSActivity::kTextTag);
    ASSERT_NE(text, nullptr);
    // The text stands 100 above the centre, where the progress label is.
    EXPECT_EQ(text->getPosition(), Vec2(500, 400));
    EXPECT_EQ(text->getTextColor(), Color4B::WHITE);
    center()->postStringNotification(nullptr, NSUI::NOTIFY_ACTIVITY_TEXT, "Loading dicoms", nullptr, true);
    frames.step();
    EXPECT_EQ(labelOf(activity, NSActivity::kTextTag), text);
    EXPECT_EQ(text->getString(), "Loading dicoms");
    EXPECT_EQ(activity->getText(), "Loading dicoms");
}

TEST_F(NSActivityTest, ButtonPressPostsShareStateOnce)
{
    NSActivity* activity = NSActivity::getInstance(screenA);
    activity->addButton("Cancel", Color3B(21, 170, 254));
    ui::Button* button = nullptr;
    for (Node* child : activity->getChildren()) {
        // The button is found by its type. With several buttons this would keep the last, so it
        // relies on the single addButton above.
        if (auto* b = dynamic_cast<ui::Button*>(child)) button = b;
    }
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTitleText(), "Cancel");
    EXPECT_EQ(button->getTitleFontSize(), 25);
    EXPECT_EQ(button->getLocalZOrder(), 10501);
    EXPECT_EQ(button->getPosition(), Vec2(500, 150));
    frames.step();
    input.tap(Vec2(500, 150));
    frames.step(2);
    // One entry means one post. An entry of 0 would mean that something other than the indicator
    // sent it.
    EXPECT_EQ(heard, std::vector<unsigned int>{NSUI::NOTIFY_SHARE_STATE});
}

TEST_F(NSActivityTest, SwallowsTouchesMeantForWhatLiesBelow)
{
    ui::Button* below = ui::Button::create(images.writePng("b.png", 100, 40));
    int clicks = 0;
    below->addClickEventListener([&clicks](Ref*) { ++clicks; });
    below->setPosition(Vec2(200, 200));
    screenA->addChild(below);
    frames.step();
    input.tap(Vec2(200, 200));
    // Shows that the tap does reach the button while nothing covers it; without this the next
    // count would prove little.
    EXPECT_EQ(clicks, 1);
    // The indicator goes on screenB, which was added after screenA and so lies above the button.
    NSActivity::getInstance(screenB);
    frames.step();
    input.tap(Vec2(200, 200));
    EXPECT_EQ(clicks, 1);
    NSActivity::hideIfShown();
    // No frame is stepped after hiding, so the indicator has to let touches through at once.
    input.tap(Vec2(200, 200));
    EXPECT_EQ(clicks, 2);
}

TEST_F(NSActivityTest, RemovingWithNoIndicatorDoesNothing)
{
    NSActivity::hideIfShown();
    NSActivity::removeInstance();
    EXPECT_EQ(NSActivity::getInstanceIfShown(), nullptr);
    NSActivity* activity = NSActivity::getInstance(screenA);
    // The indicator may be freed here, so the local pointer must not be followed afterwards.
    NSActivity::removeInstance();
    EXPECT_EQ(NSActivity::getInstanceIfShown(), nullptr);
    EXPECT_EQ(screenA->getChildrenCount(), 0);
    NSActivity::removeInstance();
    (void)activity;
}

TEST_F(NSActivityTest, AnOrphanIsReplacedOnTheNewParent)
{
    NSActivity* orphan = NSActivity::getInstance(screenA);
    orphan->setText("old work");
    screenA->removeFromParent(); // the screen left while its work ran
    frames.step();
    NSActivity* fresh = NSActivity::getInstance(screenB);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getParent(), screenB);
    // The empty text tells the new indicator from the old one. Comparing the pointers would not
    // do, since a freed address can be used again.
    EXPECT_EQ(fresh->getText(), "");
    EXPECT_EQ(NSActivity::getInstanceIfShown(), fresh);
    center()->postStringNotification(nullptr, NSUI::NOTIFY_ACTIVITY_TEXT, "new work", nullptr, true);
    frames.step();
    // The new indicator must also be the one that hears the posts.
    EXPECT_EQ(fresh->getText(), "new work");
}

TEST_F(NSActivityTest, MissingSpinnerImageLeavesItOut)
{
    FileUtils* files = FileUtils::getInstance();
    files->setSearchPaths(savedPaths);
    // The build's resources hold the spinner: look in a root without it.
    const std::string savedRoot = files->getDefaultResourceRootPath();
    std::filesystem::create_directories(images.folder() + "/noPictures");
    files->setDefaultResourceRootPath(images.folder() + "/noPictures");
    // Given an empty list, cocos2d searches just the default root, which is now an empty folder,
    // so the spinner picture is found nowhere.
    files->setSearchPaths({});
    testing_support::LogCapture logs;
    NSActivity* activity = NSActivity::getInstance(screenA);
    // The root is put back before the paths, because setSearchPaths adds the current root to its
    // list. Both come before the first assertion, so a failure cannot leave later tests with the
    // empty folder.
    files->setDefaultResourceRootPath(savedRoot);
    files->setSearchPaths(savedPaths);
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->getChildByTag(NSActivity::kSpinnerTag), nullptr);
    activity->setText("still shown");
    EXPECT_NE(labelOf(activity, NSActivity::kTextTag), nullptr);
}

} // namespace
