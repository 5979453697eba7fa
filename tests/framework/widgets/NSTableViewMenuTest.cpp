// NSTableViewMenu::fillFromLayout on a real list: a swipe opens the menu the
// delegate fills from a small layout file of two buttons and a label.
#include "NSLanguage.h"
#include "NSListView.h"
#include "NSTableView.h"
#include "NSTableViewCell.h"
#include "NSTableViewDelegate.h"
#include "NSTableViewMenu.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "ui/Button.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "TestImageFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::NSListView;
using NSUI::NSTableView;
using NSUI::NSTableViewCell;
using NSUI::NSTableViewMenu;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;
using testing_support::TestImageFiles;

namespace {

// 240 wide (not the table's 150), two buttons side by side and a label.
const char* const kLayout = R"({"format": "csb-json", "version": 1, "root": {
  "type": "Layout", "name": "rowTools", "size": [240, 40],
  "children": [
    {"type": "Button", "name": "erase", "title": "Erase", "size": [100, 40], "anchor": [0, 0], "position": [0, 0]},
    {"type": "Button", "name": "keep", "title": "Keep", "size": [100, 40], "anchor": [0, 0], "position": [120, 0]},
    {"type": "Text", "name": "note", "text": "row", "anchor": [0, 0], "position": [225, 0]}
  ]}})";

// Holds a text for "erase" and none for "keep", so a single table serves both the translated
// button and the one that falls back on its layout title.
const char* const kLanguage = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>english</key><dict><key>erase</key><string>Delete</string></dict>"
                              "</dict></plist>\n";

// The delegate gives a fixed size and never reads the row data, so an empty Ref is enough to make
// a row.
class MenuRow : public Ref
{
};

// Fills every left menu from the layout, as the screens do.
class LayoutMenuDelegate : public NSUI::NSTableViewDelegate
{
public:
    Size tableCellSizeForIndex(NSTableView*, int, Ref*) override { return Size(200, 40); }
    NSTableViewCell* tableCellAtIndex(NSTableView* table, int index, const Size&) override
    {
        // A row that already has a cell keeps it. Otherwise a recycled cell is taken, and a new
        // one is made when dequeueCell gives null.
        if (NSTableViewCell* cell = table->cellAtIndex(index)) {
            return cell;
        }
        NSTableViewCell* cell = table->dequeueCell();
        return cell != nullptr ? cell : NSTableViewCell::create();
    }
    void tableCellLeftMenu(NSTableView*, NSTableViewMenu* menu) override
    {
        // "absent" names no child of the layout, so every fill from a readable file also meets a
        // name it cannot find. The handler captures this, so the delegate must outlive the buttons
        // that may call it.
        menu->fillFromLayout(file, {"erase", "absent", "keep"}, [this](Ref* sender) { clicked.push_back(sender); },
                             language);
    }

    // Read at the time a menu is filled, so a test can still change it after the fixture is built,
    // as long as it does so before the swipe.
    std::string file;
    // Null leaves the titles as the layout has them.
    const NSUI::NSLanguage* language = nullptr;
    // Plain pointers without a retain: compare them while the menu still exists.
    std::vector<Ref*> clicked;
};

// Three rows of 40 in a list 200 x 120 at (100, 100): row 0 spans y 180-220.
class NSTableViewMenuTest : public ::testing::Test
{
public:
    // The order matters. The language file is written before load reads it, and the delegate and
    // the rows are in place before reloadData asks for sizes and cells.
    NSTableViewMenuTest()
    {
        delegate.file = files.writeBytes("rowTools.csb", kLayout);
        language.setFileName(files.writeBytes("language.plist", kLanguage));
        language.load(LanguageType::ENGLISH);
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        table = NSListView::create();
        table->setPosition(Vec2(100, 100));
        table->setContentSize(Size(200, 120));
        // Any value but the default 0 would do. With 7 the buttons must come out at 8, which a
        // fixed z order of 1 would not match.
        table->setLocalZOrder(7);
        table->delegate = &delegate;
        scene->addChild(table);
        for (int i = 0; i < 3; ++i) {
            table->rowData.push_back(new MenuRow());
        }
        table->reloadData();
        frames.step();
    }
    // The members die after this body, the delegate before frames, while the running scene may
    // still hold the table. Clearing the pointer keeps the table from calling a dead delegate.
    ~NSTableViewMenuTest() override { table->delegate = nullptr; }

    // Row 0 dragged from its left part far enough to stay open.
    NSTableViewMenu* swipeOpen()
    {
        input.touchDown(Vec2(150, kRow0));
        input.touchMove(Vec2(152, kRow0));
        input.touchMove(Vec2(350, kRow0));
        input.touchUp(Vec2(350, kRow0));
        frames.step(60);
        return dynamic_cast<NSTableViewMenu*>(table->cellAtIndex(0)->getChildByName(NSTableView::kLeftMenuName));
    }
    // The layout's root is taken to be the menu's first child. The result is null for an empty
    // menu, an unknown name or a child that is no Button, such as "note".
    ui::Button* button(NSTableViewMenu* menu, const char* name) const
    {
        Node* layout = menu->getChildren().empty() ? nullptr : menu->getChildren().front();
        return layout != nullptr ? dynamic_cast<ui::Button*>(layout->getChildByName(name)) : nullptr;
    }

    static constexpr float kRow0 = 200;
    TestImageFiles files;
    HeadlessDirector frames;
    HeadlessInput input;
    NSUI::NSLanguage language;
    LayoutMenuDelegate delegate;
    Scene* scene = nullptr;
    NSListView* table = nullptr;
};

TEST_F(NSTableViewMenuTest, TheNamedButtonsCarryTheCellAboveTheTableAndReachTheHandler)
{
    // Set before the swipe, because the titles are translated while the menu is being filled.
    delegate.language = &language;
    NSTableViewMenu* menu = swipeOpen();
    ASSERT_NE(menu, nullptr);
    NSTableViewCell* cell = table->cellAtIndex(0);
    EXPECT_EQ(menu->getContentSize(), Size(240, 40)) << "the layout's width, the cell's height";
    EXPECT_EQ(cell->getPositionX(), 240) << "the cell slid by the layout's width";
    for (const char* name : {"erase", "keep"}) {
        SCOPED_TRACE(name);
        ui::Button* one = button(menu, name);
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->getUserObject(), cell);
        EXPECT_EQ(one->getLocalZOrder(), 8) << "table z + 1";
        // (50, 20) is the middle of a 100 x 40 button. Converting it through the button keeps the
        // tap right wherever the slid cell has put the menu.
        input.tap(one->convertToWorldSpace(Vec2(50, 20)));
        frames.step();
        // Stops the test here when no click arrived, since back() on an empty vector is undefined.
        ASSERT_FALSE(delegate.clicked.empty());
        EXPECT_EQ(delegate.clicked.back(), one);
    }
    EXPECT_EQ(delegate.clicked.size(), 2u);
    EXPECT_EQ(button(menu, "erase")->getTitleText(), "Delete") << "translated by the table given";
    EXPECT_EQ(button(menu, "keep")->getTitleText(), "Keep") << "a key the table lacks keeps the layout's text";
}

TEST_F(NSTableViewMenuTest, WithoutALanguageTheLayoutTextsStay)
{
    NSTableViewMenu* menu = swipeOpen();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(button(menu, "erase"), nullptr);
    EXPECT_EQ(button(menu, "erase")->getTitleText(), "Erase");
}

TEST_F(NSTableViewMenuTest, AMissingLayoutOpensNoMenu)
{
    delegate.file = files.folder() + "/noSuchTools.csb";
    EXPECT_EQ(swipeOpen(), nullptr);
    EXPECT_FALSE(table->isLeftMenuOpen());
    EXPECT_EQ(table->cellAtIndex(0)->getPositionX(), 0);
}

// The buttons hold their cell: once the table recycles it, nothing of the
// menu may still point to it (a cycle would keep the cell forever). Row 1's
// cell, which never had a menu, shows what the table alone holds.
TEST_F(NSTableViewMenuTest, ARecycledCellKeepsNoMenuNorButtonPointingToIt)
{
    NSTableViewCell* withMenu = table->cellAtIndex(0);
    NSTableViewCell* without = table->cellAtIndex(1);
    // Equal counts before the swipe make row 1's cell a fair measure: a later difference comes
    // from the menu, whatever number of references the table itself holds.
    ASSERT_EQ(withMenu->getReferenceCount(), without->getReferenceCount());
    ASSERT_NE(swipeOpen(), nullptr);
    EXPECT_GT(withMenu->getReferenceCount(), without->getReferenceCount()) << "its buttons hold it";
    table->reloadData();
    frames.step(2);
    EXPECT_EQ(withMenu->getChildByName(NSTableView::kLeftMenuName), nullptr);
    EXPECT_EQ(withMenu->getReferenceCount(), without->getReferenceCount());
}

} // namespace
