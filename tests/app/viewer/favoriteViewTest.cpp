// test-labels: gl
#include "FavoritesFixture.h"
#include "NotificationRecorder.h"

#include "editWW.h"
#include "viewerMenus.h"

#include "dcmInfoList.h"
#include "dcmSend.h"

#include "isActorImage.h"
#include "isActorManager.h"
#include "isActorROI.h"
#include "isViewerBrowser.h"
#include "isViewerImage.h"
#include "KeyViewProperty.h"

#include "NSMenu.h"
#include "NSNotificationData.h"
#include "NSResponseWindow.h"
#include "NotificationIds.h"

#include "base/Clock.h"
#include "base/Configuration.h"
#include "renderer/Image.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"

using namespace favoritetest;

namespace {

// Drives the favourites screen with taps, direct handler calls, posted notifications and a popped
// scene, and checks what its viewer area then shows, keeps or removes. A test first saves its
// files, then pushes the screen and selects a file; until one has been shown, the view has no
// viewer. The helpers find menus, pop-ups and the first pane of the current slot from the live
// node tree, and turn slice pixels into window points for touches. Checks follow a few loop steps
// or a wait, because the results of an input arrive over later frames.
isImageSDK::isViewerImage* paneOf(isImageSDK::isViewerMulti* viewer)
{
    if (viewer == nullptr || viewer->getCurrentSlot() == nullptr) {
        return nullptr;
    }
    isImageSDK::isViewerBrowser* browser = isImageSDK::isViewerMulti::browserOf(viewer->getCurrentSlot());
    return browser != nullptr && !browser->getPanes().empty() ? browser->getPanes().front() : nullptr;
}

// Takes a slice pixel to a window point in three steps: column and row times the pixel spacing
// give a point on the slice plane, sliceToWorld puts it in space, and worldToWindow projects it.
// The pane must already show a slice, since the actor and its slice info are used without a check.
Vec2 windowPointOf(isImageSDK::isViewerImage* pane, float column, float row)
{
    const isImageSDK::isSliceInfo* slice = pane->getImageActor()->getSliceInfo();
    cocos2d::Vec3 world;
    slice->sliceToWorld.transformPoint(cocos2d::Vec3(column * slice->spacingX, row * slice->spacingY, 0.0f), &world);
    Vec2 window;
    pane->worldToWindow(world, window);
    // The projected point is relative to the pane, while touches are given in window coordinates,
    // so the pane's own origin is added.
    return window + pane->convertToWorldSpace(Vec2::ZERO);
}

// Windows of a kind directly under node.
template <class T>
int childrenOfType(cocos2d::Node* node)
{
    int count = 0;
    for (cocos2d::Node* child : node->getChildren()) {
        // The cast also counts classes derived from T. Grandchildren are not visited, so a window
        // nested inside another one does not add to the count.
        count += dynamic_cast<T*>(child) != nullptr ? 1 : 0;
    }
    return count;
}

} // namespace

class favoriteViewTest : public FavoritesFixture
{
protected:
    // Posts id to scope as its sender would and waits until it is delivered.
    void post(unsigned int id, void* scope)
    {
        // The listener registers before the post, so it cannot miss the delivery. Waiting for it
        // lets a test read "nothing happened" as a decision of the view and not as a message still
        // on its way.
        testing_support::NotificationRecorder listener;
        listener.listen(id, scope);
        NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, id, nullptr, scope, false);
        ASSERT_TRUE(until([&listener, id] { return listener.count(id) > 0; }, "the post to be delivered"));
        loop.step(2);
    }
    cocos2d::Node* menu(viewerMenus::Kind kind) const { return view()->findChildByName(viewerMenus::nameOf(kind)); }
    // False both for a menu that was never made, which has no node, and for one that is still in
    // the tree but hidden.
    bool menuShown(viewerMenus::Kind kind) const
    {
        cocos2d::Node* found = menu(kind);
        return found != nullptr && found->isVisible();
    }
    void tapMenuItem(viewerMenus::Kind kind, const std::string& title)
    {
        auto* nsMenu = dynamic_cast<NSUI::NSMenu*>(menu(kind));
        ASSERT_NE(nsMenu, nullptr);
        // Finds the row by its title, so tests do not depend on the order of the menu. Without a
        // match the index ends equal to the row count, for example 5 in a menu of 5 rows, and the
        // bounds check below fails with the title.
        int index = 0;
        for (cocos2d::Ref* data : nsMenu->getList()->rowData) {
            if (static_cast<NSUI::NSMenu::menuObject*>(data)->title == title) {
                break;
            }
            ++index;
        }
        ASSERT_LT(index, static_cast<int>(nsMenu->getList()->rowData.size())) << title << " is not in the menu";
        NSUI::NSTableViewCell* cell = nsMenu->getList()->cellAtIndex(index);
        ASSERT_NE(cell, nullptr);
        // The touch goes to the middle of the cell in window coordinates, so it takes the same
        // route as a user's tap and needs the row to be on screen.
        input->tap(cell->convertToWorldSpace(Vec2(cell->getSize().width / 2, cell->getSize().height / 2)));
        loop.step(3);
    }
    void drag(const Vec2& from, const Vec2& to)
    {
        // Moves the clock on by a second, so code that compares touch times sees this press apart
        // from the taps before it.
        cocos2d::Clock::advance(1.0);
        input->touchDown(from);
        // A stop halfway gives the pane a real movement between press and release, not one jump to
        // the end point.
        input->touchMove((from + to) * 0.5f);
        input->touchMove(to);
        input->touchUp(to);
        loop.step(5);
    }
    // Counts the actors in the ROI layer of the first pane. Zero also comes back when there is no
    // pane, so a test expecting 0 should know from elsewhere that a pane exists.
    size_t measurements() const
    {
        isImageSDK::isViewerImage* pane = paneOf(view()->getViewer());
        return pane != nullptr ? pane->getManager()->getROILayer()->getActors().size() : 0;
    }
    // Null when the tap opened no pop-up. No menu may be open at the call, because the tap would
    // then only close that menu.
    dcmSend* openSendPopUp()
    {
        tap(toolButton("btnCmdSend"));
        return dynamic_cast<dcmSend*>(view()->findChildByName(dcmSend::kNodeName));
    }
};

// What the view shows for files it cannot show, and what it keeps.
TEST_F(favoriteViewTest, RefusedFilesShowWhyAndKeepOnlyTheTooLargeOnesPath)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    const std::string capture = addCapture(Color3B(20, 160, 40), 300, 200);
    const int maxTexture = cocos2d::Configuration::getInstance()->getMaxTextureSize();
    ASSERT_GT(maxTexture, 0);
    // The two widths sit on either side of the limit: an image as wide as the largest texture is
    // refused, one pixel less is shown. With a limit of 4096, that is 4096 against 4095.
    const std::string tooWide = wideFile(maxTexture);
    const std::string justFits = wideFile(maxTexture - 1);
    push();
    ASSERT_NE(screen, nullptr);

    struct Case
    {
        std::string path;
        const char* shown;
        std::string keptPath;
        bool viewerShown;
    };
    // The cases share one screen, so each starts from the state the previous one left. The CT must
    // come first, because it makes the viewer that every later case expects to exist. Its second
    // entry shows that the view recovers after a refusal.
    const Case cases[] = {
        {ct, "", ct, true},
        {"", favoriteView::kSelectFile, "", false},
        {ct, "", ct, true},
        {capture, favoriteView::kNotValid, "", false}, // a JPEG handed over as a DICOM file
        {tooWide, favoriteView::kTooLarge, tooWide, false},
        {justFits, "", justFits, true},
        {temp() + "/missing.dcm", favoriteView::kNotValid, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The selection is handed over directly, since an empty or missing path has no row in the
        // list to tap.
        screen->onSelect(c.path, static_cast<int>(Kind::DICOM));
        loop.step(2);
        EXPECT_EQ(message(), c.shown);
        EXPECT_EQ(view()->getCurrentPath(), c.keptPath);
        ASSERT_NE(view()->getViewer(), nullptr) << "the first file made the viewer";
        EXPECT_EQ(view()->getViewer()->isVisible(), c.viewerShown);
    }
    // The table compares against the constants themselves and would pass with any wording, so the
    // literal texts are pinned here.
    EXPECT_EQ(std::string(favoriteView::kSelectFile), " Select a file from the list.");
    EXPECT_EQ(std::string(favoriteView::kTooLarge), "The size of image is tool large");
}

// Before any file: no viewer, the tool buttons do nothing, the send pop-up
// opens without a source and says so when asked to send.
TEST_F(favoriteViewTest, BeforeAnyFileToolsDoNothingAndSendAsksForASource)
{
    saveFavorite(ctSlice(0), "CT");
    push();
    ASSERT_NE(screen, nullptr);
    for (const char* name : {"btnCmdWL", "btnCmdClut", "btnCmdWLOpaticy", "btnCmdLine", "btnCmdCapture",
                             "btnCmdSelection", "btnCmdZoom"}) {
        SCOPED_TRACE(name);
        // Calls the handler itself, so the result does not depend on a touch reaching the button.
        view()->onButtonClicked(toolButton(name));
        loop.step(2);
        EXPECT_EQ(view()->getViewer(), nullptr);
        EXPECT_EQ(menu(viewerMenus::Kind::windowLevel), nullptr);
        EXPECT_EQ(menu(viewerMenus::Kind::clut), nullptr);
        EXPECT_EQ(menu(viewerMenus::Kind::opacity), nullptr);
    }
    // The one row is the CT saved at the start; a capture would make it two.
    EXPECT_EQ(favoriteRows(), 1) << "no capture was made";

    view()->onButtonClicked(toolButton("btnCmdSend"));
    loop.step(2);
    auto* send = dynamic_cast<dcmSend*>(view()->findChildByName(dcmSend::kNodeName));
    ASSERT_NE(send, nullptr) << "the send pop-up opens without a file";
    EXPECT_EQ(send->getSourcePath(), "");
    // The window stands over the whole screen: 300 left of the view.
    EXPECT_FLOAT_EQ(send->getParent()->convertToWorldSpace(Vec2::ZERO).x, 0.0f);
    tap(send->getPanel()->getChildByName("dcmNode_send"));
    // The box is looked up under the running scene, not under the view or the pop-up.
    cocos2d::Node* box = cocos2d::Director::getInstance()->getRunningScene()->getChildByName("messageBox");
    auto* said = box != nullptr ? dynamic_cast<cocos2d::ui::Text*>(box->getChildByName("messageBox.text")) : nullptr;
    ASSERT_NE(said, nullptr) << "no message box on the favourites scene";
    EXPECT_EQ(said->getString(), "Please choose a patient or series, and open again.");
    EXPECT_TRUE(service()->getSendList().empty());
}

// The window dialog from the window menu: prefilled from the pane, one at a
// time, and its answer sets the pane.
TEST_F(favoriteViewTest, WindowDialogIsPrefilledOpensOnceAndSetsThePane)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    push();
    ASSERT_NE(screen, nullptr);
    screen->onSelect(ct, static_cast<int>(Kind::DICOM));
    loop.step(3);
    tap(toolButton("btnCmdWL"));
    // The preset puts the pane at 400/60, the values the dialog's fields must show further down.
    tapMenuItem(viewerMenus::Kind::windowLevel, "Abdomen");
    tap(toolButton("btnCmdWL"));
    // This entry's title is translated, so it is looked up by key, unlike the preset's name.
    tapMenuItem(viewerMenus::Kind::windowLevel, NSUI::UILocalConfig::getLanguageString("tool_ww_Input"));
    ASSERT_EQ(view()->getChildByName(editWW::kWindowName) != nullptr, true) << "no window dialog";
    auto* dialog = dynamic_cast<editWW*>(view()->findChildByName(editWW::kNodeName));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getField(editWW::kWidthField)->getString(), "400");
    EXPECT_EQ(dialog->getField(editWW::kLevelField)->getString(), "60");

    // A second 9023 from the viewer opens no second dialog.
    post(NSUI::CMD_WL_EDIT, view()->getViewer());
    EXPECT_EQ(childrenOfType<NSUI::NSResponseWindow>(view()), 1);

    // 80/40 differs from the 400/60 already set in both numbers, so a pane that ignored the answer
    // fails both checks below.
    dialog->setWindowLevel(80.0f, 40.0f);
    // The back button accepts the values: it closes the dialog and the pane takes the new window.
    tap(dialog->getPanel()->getChildByName(editWW::kBackButton));
    loop.step(3);
    EXPECT_EQ(view()->getChildByName(editWW::kWindowName), nullptr) << "the dialog stays open";
    float width = 0.0f;
    float level = 0.0f;
    ASSERT_TRUE(view()->getViewer()->getWindowLevel(width, level));
    EXPECT_FLOAT_EQ(width, 80.0f);
    EXPECT_FLOAT_EQ(level, 40.0f);
}

// A touch on the pane while a menu is open closes the menu and still draws.
TEST_F(favoriteViewTest, ATouchOnThePaneClosesMenusAndReachesThePane)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    push();
    ASSERT_NE(screen, nullptr);
    screen->onSelect(ct, static_cast<int>(Kind::DICOM));
    loop.step(3);
    // The line tool is chosen before the menu opens, so the one drag below can both close the menu
    // and draw a measurement.
    tap(toolButton("btnCmdLine"));
    tap(toolButton("btnCmdClut"));
    ASSERT_TRUE(menuShown(viewerMenus::Kind::clut));
    // Beside the button, moved back inside the window where it would reach past it.
    auto* clut = dynamic_cast<NSUI::NSMenu*>(menu(viewerMenus::Kind::clut));
    ASSERT_NE(clut, nullptr);
    const Vec2 wanted = toolButton("btnCmdClut")->getPosition() + Vec2(-100, -120);
    EXPECT_EQ(clut->getPosition().y, wanted.y);
    EXPECT_LE(clut->getPosition().x, wanted.x);
    const cocos2d::Rect rows = clut->getList()->getBoundingBox();
    // The right edge of the rows, in window coordinates, may touch the window's edge but not pass
    // it. That is why x above may be smaller than wanted while y must match exactly.
    EXPECT_LE(clut->convertToWorldSpace(Vec2(rows.getMaxX(), 0)).x, cocos2d::Director::getInstance()->getWinSize().width);
    isImageSDK::isViewerImage* pane = paneOf(view()->getViewer());
    ASSERT_NE(pane, nullptr);
    drag(windowPointOf(pane, 10, 10), windowPointOf(pane, 10, 50));
    EXPECT_FALSE(menuShown(viewerMenus::Kind::clut));
    EXPECT_EQ(measurements(), 1u) << "the touch did not reach the pane";

    // Each tool button while a menu is open only closes it.
    for (const char* name : {"btnCmdAngle", "btnCmdCapture", "btnCmdSend", "btnCmdRemoveROI"}) {
        SCOPED_TRACE(name);
        tap(toolButton("btnCmdWLOpaticy"));
        ASSERT_TRUE(menuShown(viewerMenus::Kind::opacity));
        EXPECT_EQ(menu(viewerMenus::Kind::opacity)->getPosition(),
                  toolButton("btnCmdWLOpaticy")->getPosition() + Vec2(-100, 20));
        // Most of these buttons would leave a trace if they acted: a capture adds a favourite row,
        // sending opens its pop-up, and the removal drops the count of measurements from 1 to 0.
        const int rowsBefore = favoriteRows();
        tap(toolButton(name));
        loop.step(3);
        EXPECT_FALSE(menuShown(viewerMenus::Kind::opacity));
        EXPECT_EQ(view()->findChildByName(dcmSend::kNodeName), nullptr);
        EXPECT_EQ(measurements(), 1u);
        EXPECT_EQ(favoriteRows(), rowsBefore);
    }
    // No menu is open now, so the same button that only closed one in the loop does its own work.
    tap(toolButton("btnCmdRemoveROI"));
    EXPECT_EQ(measurements(), 0u) << "the removal button removes the measurement";
}

// Everything ticked and removed: files, thumbnails and rows gone, the
// placeholder, and a view that lets go of the removed file.
TEST_F(favoriteViewTest, RemovingEverythingEmptiesTheList)
{
    const std::string capture = addCapture(Color3B(40, 40, 200), 300, 300);
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    const std::string mr = saveFavorite(ctSlice(2), "MR");
    push();
    ASSERT_NE(screen, nullptr);
    // A thumbnail has the file's path with the last three letters replaced, so "a.dcm" gives
    // "a.png". Without this wait, the later check that the thumbnails are gone could pass because
    // they had never been written.
    ASSERT_TRUE(until([&] { return std::filesystem::exists(ct.substr(0, ct.size() - 3) + "png") &&
                                   std::filesystem::exists(mr.substr(0, mr.size() - 3) + "png"); },
                      "the DICOM thumbnails"));
    pick(mr);
    ASSERT_EQ(view()->getCurrentPath(), mr);

    auto* all = dynamic_cast<cocos2d::ui::CheckBox*>(control("chkAll"));
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->isSelected());
    tap(all);
    EXPECT_TRUE(all->isSelected());
    for (int i = 0; i < rows(); ++i) {
        // Rows that are not items have nothing to tick and are let through.
        EXPECT_TRUE(row(i)->ticked || !row(i)->isItem()) << "row " << i;
    }
    // The first press turns "Remove" into a red "Delete?" and removes nothing.
    auto* remove = dynamic_cast<cocos2d::ui::Button*>(control("btnRemove"));
    ASSERT_NE(remove, nullptr);
    const int stored = favoriteRows();
    tap(remove);
    // The store is settled before looking, so a removal wrongly started by the first press would
    // have shown up by now.
    settleStore();
    EXPECT_EQ(remove->getTitleText(), "Delete?");
    for (const std::string& file : {capture, ct, mr}) {
        EXPECT_TRUE(std::filesystem::exists(file)) << "one press removed " << file;
    }
    EXPECT_EQ(favoriteRows(), stored);
    tap(remove);
    settleStore();
    EXPECT_EQ(remove->getTitleText(), "Remove");
    for (const std::string& file : {capture, ct, mr, ct.substr(0, ct.size() - 3) + "png",
                                    mr.substr(0, mr.size() - 3) + "png"}) {
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    }
    EXPECT_EQ(favoriteRows(), 0);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::PLACEHOLDER}));
    EXPECT_EQ(message(), favoriteView::kSelectFile);
    EXPECT_EQ(view()->getCurrentPath(), "");
    EXPECT_FALSE(view()->getViewer()->isVisible());
    // Only the viewer inside is hidden; the view stays up to carry the message.
    EXPECT_TRUE(view()->isVisible());
    loop.step(3);
    picture("favorites-emptied.png");
    // The message panel centred in the right-hand area.
    cocos2d::Node* panel = view()->getChildByName(favoriteView::kMessageName);
    ASSERT_NE(panel, nullptr);
    const cocos2d::Rect box = panel->getBoundingBox();
    // The area starts at x = 300 and is 980 wide, so its middle is 300 + 490 = 790, with one pixel
    // allowed for rounding.
    EXPECT_NEAR(view()->convertToWorldSpace(Vec2(box.getMidX(), 0)).x, 300.0f + 980.0f / 2, 1.0f);

    dcmSend* send = openSendPopUp();
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->getSourcePath(), "") << "the send offers the removed file";
}

// Popping the scene while a thumbnail converts and the send pop-up is open.
TEST_F(favoriteViewTest, PoppingWhileAThumbnailConvertsAndTheSendIsOpen)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    push();
    ASSERT_NE(screen, nullptr);
    screen->onSelect(ct, static_cast<int>(Kind::DICOM));
    loop.step(2);
    ASSERT_NE(openSendPopUp(), nullptr);
    // A thumbnail made again: its converter runs while the screen goes.
    std::filesystem::remove(ct.substr(0, ct.size() - 3) + "png");
    list()->getListView()->reloadData();
    // The pop-up takes every touch: the scene goes as the return key takes it.
    cocos2d::Director::getInstance()->popScene();
    loop.step(5);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), scene);
    // Waits until nobody uses the DICOM library any more, so no converter runs on past the test.
    // The steps after it give the loop frames to handle whatever the converters left queued.
    ASSERT_TRUE(testing_support::eventually([] { return dcmSDK::dcmLibrary::userCount() == 0; },
                                            "the converters to end"));
    loop.step(5);
}

// 9060 to the view's scope: the tag list of the pane's file, and nothing
// before a file is shown.
TEST_F(favoriteViewTest, MetaInfoOpensTheTagListOfTheShownFile)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    push();
    ASSERT_NE(screen, nullptr);
    post(NSUI::CMD_DCM_META_INFO, view());
    EXPECT_EQ(view()->findChildByName(dcmInfoList::kNodeName), nullptr) << "a tag list without a file";

    screen->onSelect(ct, static_cast<int>(Kind::DICOM));
    loop.step(2);
    post(NSUI::CMD_DCM_META_INFO, view());
    std::string shownPath;
    // Asks the viewer for its path as well, so the tag list is compared with the file the pane
    // really shows.
    view()->getViewer()->getCurrentImagePath(shownPath);
    EXPECT_EQ(shownPath, ct);
    auto* tags = dynamic_cast<dcmInfoList*>(view()->findChildByName(dcmInfoList::kNodeName));
    ASSERT_NE(tags, nullptr) << "no tag list";
    EXPECT_EQ(tags->getFile(), ct);

    // The same by the tool panel's "Tags" button, clicked, once the pop-up
    // (the list's window) is closed.
    cocos2d::Node* popUp = tags;
    // Climbs from the list to the ancestor directly under the view, which is the whole pop-up.
    // Removing just the list would leave its window standing over the tool buttons.
    while (popUp->getParent() != nullptr && popUp->getParent() != view()) {
        popUp = popUp->getParent();
    }
    popUp->removeFromParent();
    loop.step(2);
    // The old list must be gone, or the lookup after the tap could find it and pass without the
    // button doing anything.
    ASSERT_EQ(view()->findChildByName(dcmInfoList::kNodeName), nullptr);
    ASSERT_NE(toolButton("btnCmdTagList"), nullptr) << "no Tags button";
    tap(toolButton("btnCmdTagList"));
    loop.step(3);
    tags = dynamic_cast<dcmInfoList*>(view()->findChildByName(dcmInfoList::kNodeName));
    ASSERT_NE(tags, nullptr) << "the Tags button opened no tag list";
    EXPECT_EQ(tags->getFile(), ct);
}
