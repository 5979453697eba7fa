/*
 * Checks a popup menu built from a linked chain of items: how its list is sized, what its cells
 * hold and what a tap on a row sends. The fixture makes a folder of small pictures, puts it on the
 * search path, runs a scene and links first to second; a test may alter the chain before handing
 * it to setItems. Layout can be read straight after that call. A tap's notification arrives with a
 * later frame, so that test also has to step the director.
 */
#include "NSMenu.h"

#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NSTableViewCell.h"

#include "2d/Label.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "platform/FileUtils.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "TestImageFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::NSListView;
using NSUI::NSMenu;
using NSUI::NSNotificationCenter;
using NSUI::NSNotificationData;
using NSUI::NSTableViewCell;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;
using testing_support::TestImageFiles;

namespace {

// Node::create gives an autoreleased node, which a stepped frame could free. The extra retain
// keeps it alive, and the caller must release it.
Ref* retainedNode()
{
    Node* node = Node::create();
    node->retain();
    return node;
}

constexpr unsigned int kFirstId = 4001;
constexpr unsigned int kSecondId = 4002;

class NSMenuTest : public ::testing::Test
{
public:
    NSMenuTest()
    {
        std::filesystem::create_directories(images.folder() + "/UIRes");
        images.writePng("UIRes/greyHigh.png", 10, 10);
        images.writePng("small.png", 24, 24);
        images.writePng("large.png", 48, 48);
        // The search paths belong to the shared FileUtils instance. They are saved before the
        // folder goes in and put back by the destructor, or later tests would search this folder
        // too.
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath(images.folder(), true);
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        menu = NSMenu::create();
        scene->addChild(menu);
        first = item("Window presets.", "", "first", kFirstId); // 15 bytes
        second = item("Layout", "", "second", kSecondId);
        first->next = second;
    }
    ~NSMenuTest() override
    {
        // A destructor's body runs before the members are destroyed, so the centre goes while the
        // director and the input still exist.
        NSNotificationCenter::destroyInstance();
        first->release();
        second->release();
        FileUtils::getInstance()->setSearchPaths(savedPaths);
    }

    // The caller owns the one reference that new gives. The fixture releases first and second; a
    // test that makes another item must release it itself.
    static NSMenu::menuObject* item(const std::string& title, const std::string& icon, const std::string& text,
                                    unsigned int id)
    {
        auto* object = new NSMenu::menuObject();
        object->title = title;
        object->iconFile = icon;
        object->text = text;
        object->notificationId = id;
        return object;
    }

    TestImageFiles images;
    std::vector<std::string> savedPaths;
    HeadlessDirector frames;
    HeadlessInput input;
    Scene* scene = nullptr;
    NSMenu* menu = nullptr;
    NSMenu::menuObject* first = nullptr;
    NSMenu::menuObject* second = nullptr;
};

TEST_F(NSMenuTest, TwoItemsWithoutIconsSizeTheList)
{
    menu->setItems(first);
    ASSERT_NE(menu->list, nullptr);
    // 15 title bytes * 20 * 0.5 + 30 gives the width of 180, and two rows of 40 give the height of
    // 80.
    EXPECT_EQ(menu->list->getContentSize(), Size(180, 80));
    EXPECT_EQ(menu->list->getRowCount(), 2);
    EXPECT_EQ(menu->iconWidth, 0);
    EXPECT_TRUE(menu->highlightEnabled);
    auto* title = dynamic_cast<Label*>(menu->list->cellAtIndex(1)->getChildByTag(NSMenu::kTitleTag));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "Layout");
    EXPECT_FALSE(menu->list->cellAtIndex(1)->getChildByTag(NSMenu::kIconTag)->isVisible());
}

TEST_F(NSMenuTest, ItemHeightSetBeforeTheItemsIsKept)
{
    menu->itemHeight = 60;
    menu->setItems(first);
    EXPECT_EQ(menu->list->getContentSize().height, 120);
}

TEST_F(NSMenuTest, IconWidthComesFromTheFirstItemWithAnIcon)
{
    // The two pictures differ in width, 24 and 48, so a result of 24 shows that the first icon
    // found decides. The list is then 150 + 24 + 30 = 204 wide.
    second->iconFile = images.folder() + "/small.png";
    NSMenu::menuObject* third = item("Tools", images.folder() + "/large.png", "third", 4003);
    second->next = third;
    menu->setItems(first);
    EXPECT_EQ(menu->iconWidth, 24);
    EXPECT_EQ(menu->list->getContentSize().width, 15 * 20 * 0.5f + 24 + 30);
    // An item without an icon still leaves the icon's space.
    auto* title = menu->list->cellAtIndex(0)->getChildByTag(NSMenu::kTitleTag);
    EXPECT_EQ(title->getPositionX(), 24 + 10);
    EXPECT_TRUE(menu->list->cellAtIndex(2)->getChildByTag(NSMenu::kIconTag)->isVisible());
    third->release();
}

TEST_F(NSMenuTest, AMissingFirstIconCountsAsNoIcon)
{
    // first names a file that does not exist, and that settles the width as 0. The search does not
    // go on to the 48-pixel picture of second, though that icon is still shown.
    first->iconFile = "UIRes/missing.png";
    second->iconFile = images.folder() + "/large.png";
    menu->setItems(first);
    EXPECT_EQ(menu->iconWidth, 0);
    EXPECT_FALSE(menu->list->cellAtIndex(0)->getChildByTag(NSMenu::kIconTag)->isVisible());
    EXPECT_TRUE(menu->list->cellAtIndex(1)->getChildByTag(NSMenu::kIconTag)->isVisible());
}

TEST_F(NSMenuTest, WithoutTheBackgroundImageCellsAreBare)
{
    // The build ships the picture: a resource root without it stands for a
    // resource folder that lost it.
    FileUtils* files = FileUtils::getInstance();
    const std::string root = files->getDefaultResourceRootPath();
    std::filesystem::create_directories(images.folder() + "/bare");
    files->setDefaultResourceRootPath(images.folder() + "/bare/");
    // The fixture's own folder holds UIRes/greyHigh.png, so the search paths have to be cleared as
    // well as the root moved. The two children left are the title and the icon.
    files->setSearchPaths({});
    menu->setItems(first);
    EXPECT_EQ(menu->list->cellAtIndex(0)->getChildrenCount(), 2);
    files->setDefaultResourceRootPath(root);
}

TEST_F(NSMenuTest, ASecondSetItemsReplacesTheList)
{
    menu->setItems(first);
    // second is the tail of the same chain, so starting from it gives one row. A single child
    // shows that the old list was removed.
    menu->setItems(second);
    EXPECT_EQ(menu->getChildrenCount(), 1);
    EXPECT_EQ(menu->list->getRowCount(), 1);
}

TEST_F(NSMenuTest, ATapPostsOneBatchNotificationSeenAfterOneFrame)
{
    NSNotificationCenter* center = NSNotificationCenter::getInstance();
    frames.step(40); // past the centre's start delay
    std::vector<std::string> heard;
    Ref* observer = retainedNode();
    center->addObserver(observer, nullptr,
                        [&heard](Ref* sender, unsigned int id, NSNotificationData* data) {
                            heard.push_back(std::to_string(id) + " " + data->getStringValue());
                        },
                        kSecondId);
    menu->setItems(first);
    menu->setPosition(Vec2(100, 100));
    // The second item is the lower row: (100..280, 100..140) on screen.
    input.tap(Vec2(150, 120));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(menu->getParent(), scene);
    // The tap hides the menu at once but leaves it in the scene, and the observer has heard
    // nothing yet. The next frame delivers the item's id and text.
    EXPECT_TRUE(heard.empty());
    frames.step();
    EXPECT_EQ(heard, std::vector<std::string>({"4002 second"}));
    frames.step(5);
    EXPECT_EQ(heard.size(), 1u);
    // The observer's lambda refers to the local variable heard, so it is removed before the test
    // returns.
    center->removeObserver(kSecondId, observer);
    observer->release();
}

} // namespace
