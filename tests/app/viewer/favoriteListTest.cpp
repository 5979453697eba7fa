// test-labels: gl
#include "FavoritesFixture.h"

#include "viewerMenus.h"

#include "dcmSend.h"

#include "statApplication.h"

#include "isActorImage.h"
#include "isActorManager.h"
#include "isActorROI.h"
#include "isActorROIBase.h"
#include "isNodeText.h"
#include "isInteractorImage.h"
#include "isViewerBrowser.h"
#include "isViewerImage.h"
#include "KeyViewProperty.h"

#include "NSMenu.h"
#include "NSTextField.h"
#include "NSSpriteView.h"

#include "StorescpPeer.h"

#include "base/Clock.h"
#include "renderer/Image.h"
#include "ui/CheckBox.h"

using namespace favoritetest;

namespace {

constexpr int kSdlEscape = 27; // SDLK_ESCAPE

isImageSDK::isViewerImage* paneOf(isImageSDK::isViewerMulti* viewer)
{
    if (viewer == nullptr || viewer->getCurrentSlot() == nullptr) {
        return nullptr;
    }
    isImageSDK::isViewerBrowser* browser = isImageSDK::isViewerMulti::browserOf(viewer->getCurrentSlot());
    return browser != nullptr && !browser->getPanes().empty() ? browser->getPanes().front() : nullptr;
}

// The window point of pixel (column, row) of the pane's slice.
Vec2 windowPointOf(isImageSDK::isViewerImage* pane, float column, float row)
{
    const isImageSDK::isSliceInfo* slice = pane->getImageActor()->getSliceInfo();
    cocos2d::Vec3 world;
    slice->sliceToWorld.transformPoint(cocos2d::Vec3(column * slice->spacingX, row * slice->spacingY, 0.0f), &world);
    Vec2 window;
    pane->worldToWindow(world, window);
    // The pane's camera projects into the pane's own rectangle.
    return window + pane->convertToWorldSpace(Vec2::ZERO);
}

std::vector<std::string> menuTitles(cocos2d::Node* menu)
{
    std::vector<std::string> titles;
    auto* nsMenu = dynamic_cast<NSUI::NSMenu*>(menu);
    if (nsMenu == nullptr || nsMenu->getList() == nullptr) {
        return titles;
    }
    for (cocos2d::Ref* data : nsMenu->getList()->rowData) {
        titles.push_back(static_cast<NSUI::NSMenu::menuObject*>(data)->title);
    }
    return titles;
}

} // namespace

class favoriteListTest : public FavoritesFixture
{
protected:
    cocos2d::Node* menu(viewerMenus::Kind kind) const { return view()->findChildByName(viewerMenus::nameOf(kind)); }
    bool menuShown(viewerMenus::Kind kind) const
    {
        cocos2d::Node* found = menu(kind);
        return found != nullptr && found->isVisible();
    }
    // Taps the menu's row whose title is given.
    void tapMenuItem(viewerMenus::Kind kind, const std::string& title)
    {
        auto* nsMenu = dynamic_cast<NSUI::NSMenu*>(menu(kind));
        ASSERT_NE(nsMenu, nullptr);
        const std::vector<std::string> titles = menuTitles(nsMenu);
        const auto at = std::find(titles.begin(), titles.end(), title);
        ASSERT_NE(at, titles.end()) << title << " is not in the menu";
        NSUI::NSTableViewCell* cell = nsMenu->getList()->cellAtIndex(static_cast<int>(at - titles.begin()));
        ASSERT_NE(cell, nullptr);
        input->tap(cell->convertToWorldSpace(Vec2(cell->getSize().width / 2, cell->getSize().height / 2)));
        loop.step(3);
    }
    void waitForThumbnails()
    {
        ASSERT_TRUE(until(
            [this] {
                for (int i = 0; i < rows(); ++i) {
                    if (row(i)->kind == Kind::DICOM &&
                        !std::filesystem::exists(row(i)->image.substr(0, row(i)->image.size() - 3) + "png")) {
                        return false;
                    }
                }
                return true;
            },
            "the DICOM thumbnails to be made"));
        loop.step(10);
    }
};

// The main road: a capture, a CT and an MR favourite; each shown, read,
// measured, captured and sent; then back.
TEST_F(favoriteListTest, AUserReadsMeasuresCapturesAndSendsFavourites)
{
    const std::string capture = addCapture(Color3B(200, 40, 40), 400, 200);
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    const std::string mr = saveFavorite(ctSlice(1), "MR");
    ASSERT_NE(ct, mr);
    ASSERT_EQ(favoriteRows(), 3);

    push();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::MARKER, Kind::CAPTURE, Kind::DICOM, Kind::DICOM}));
    EXPECT_EQ(view()->getViewer(), nullptr) << "nothing is opened before a pick";
    EXPECT_TRUE(view()->isVisible());
    EXPECT_TRUE(picture()->isVisible());
    waitForThumbnails();
    picture("favorites-list.png");
    EXPECT_LT(grey(pixel(Vec2(750, 400))), 40) << "the right-hand area is empty";
    // The list column and the right-hand area do not overlap.
    EXPECT_LE(list()->getBoundingBox().getMaxX(), view()->getBoundingBox().getMinX());

    // The CT favourite: the sphere bright in the middle of the pane.
    pick(ct);
    ASSERT_NE(view()->getViewer(), nullptr);
    EXPECT_TRUE(view()->getViewer()->isVisible());
    EXPECT_TRUE(view()->isVisible());
    EXPECT_FALSE(picture()->isVisible());
    EXPECT_EQ(view()->getCurrentPath(), ct);
    loop.step(5);
    picture("favorites-ct.png");
    const cocos2d::Rect area = view()->viewerArea();
    const Vec2 middle = view()->convertToWorldSpace(Vec2(area.getMidX(), area.getMidY()));
    EXPECT_GT(grey(pixel(middle)), 150) << "the bone sphere mid-pane";
    EXPECT_LT(grey(pixel(Vec2(1240, 20))), 60) << "the tool bar's dark ground at the right edge";

    // Window presets of a CT.
    cocos2d::Node* wl = toolButton("btnCmdWL");
    tap(wl);
    ASSERT_TRUE(menuShown(viewerMenus::Kind::windowLevel));
    EXPECT_EQ(menu(viewerMenus::Kind::windowLevel)->getPosition(), wl->getPosition() + Vec2(-100, -250));
    std::vector<std::string> titles = menuTitles(menu(viewerMenus::Kind::windowLevel));
    ASSERT_EQ(titles.size(), 9u);
    EXPECT_EQ(titles[3], "Abdomen");
    tapMenuItem(viewerMenus::Kind::windowLevel, "Abdomen");
    float width = 0.0f;
    float level = 0.0f;
    ASSERT_TRUE(view()->getViewer()->getWindowLevel(width, level));
    EXPECT_FLOAT_EQ(width, 400.0f);
    EXPECT_FLOAT_EQ(level, 60.0f);

    // The MR favourite: the numeric presets.
    pick(mr);
    EXPECT_EQ(view()->getCurrentPath(), mr);
    tap(wl);
    ASSERT_TRUE(menuShown(viewerMenus::Kind::windowLevel));
    titles = menuTitles(menu(viewerMenus::Kind::windowLevel));
    ASSERT_EQ(titles.size(), 11u);
    EXPECT_EQ(titles[3], "20/40");
    EXPECT_EQ(titles[10], "2560/5120");

    // While a menu is open, a tool button only closes it.
    tap(toolButton("btnCmdLine"));
    EXPECT_FALSE(menuShown(viewerMenus::Kind::windowLevel));

    // A line of 40 pixels of 0.8 mm.
    tap(toolButton("btnCmdLine"));
    loop.step(3);
    isImageSDK::isViewerImage* pane = paneOf(view()->getViewer());
    ASSERT_NE(pane, nullptr);
    const Vec2 from = windowPointOf(pane, 10, 10);
    const Vec2 to = windowPointOf(pane, 10, 50);
    cocos2d::Clock::advance(1.0);
    input->touchDown(from);
    input->touchMove((from + to) * 0.5f);
    input->touchMove(to);
    input->touchUp(to);
    loop.step(5);
    const auto& measured = pane->getManager()->getROILayer()->getActors();
    ASSERT_EQ(measured.size(), 1u) << "the drag made no line";
    ASSERT_NE(measured.back()->getLabelNode(), nullptr);
    EXPECT_EQ(measured.back()->getLabelNode()->getString(), "32.0mm");
    EXPECT_TRUE(measured.back()->getLabelNode()->isVisible());
    tap(wl);
    picture("favorites-measured.png");
    tap(wl); // closes the menu

    // A capture of the pane: one more capture row, a JPEG of the pane's size.
    const int before = favoriteRows();
    const int listed = rows();
    tap(toolButton("btnCmdCapture"));
    ASSERT_TRUE(until([&] { return favoriteRows() == before + 1; }, "the pane's capture to be stored"));
    settleStore();
    const std::string paneCapture = capturePath(lastCapturePath());
    // Listed at once, as on the phone, without reopening the screen.
    ASSERT_EQ(rows(), listed + 1) << "the capture from the favourite view is missing from the list";
    EXPECT_EQ(row(listed)->kind, Kind::CAPTURE);
    EXPECT_EQ(capturePath(row(listed)->image), paneCapture);
    cocos2d::Image captured;
    ASSERT_TRUE(captured.initWithImageFile(paneCapture)) << paneCapture;
    EXPECT_EQ(captured.getWidth(), static_cast<int>(area.size.width));
    EXPECT_EQ(captured.getHeight(), static_cast<int>(area.size.height));
    // The pane itself, not the window's left part: its dark left edge, and
    // the MR's sphere grey in the middle.
    const auto capturedGrey = [&captured](int x, int y) {
        const unsigned char* p = captured.getData() + (static_cast<size_t>(y) * captured.getWidth() + x) *
                                                          static_cast<size_t>(captured.getBytesPerPixel());
        return (int(p[0]) + int(p[1]) + int(p[2])) / 3;
    };
    EXPECT_LT(capturedGrey(20, captured.getHeight() / 2), 40) << "the list column was captured";
    EXPECT_GT(capturedGrey(captured.getWidth() / 2, captured.getHeight() / 2), 60) << "the pane's middle";

    // The capture shown in the picture view, then the CT again in the view.
    pick(capture);
    EXPECT_TRUE(picture()->isVisible());
    EXPECT_FALSE(view()->isVisible());
    EXPECT_EQ(picture()->getImageFile(), capture);
    loop.step(5);
    picture("favorites-capture.png");
    EXPECT_LT(colourDistance(pixel(Vec2(790, 400)), Color4B(200, 40, 40, 255)), 40) << "the capture's red";
    pick(ct);
    EXPECT_TRUE(view()->isVisible());
    EXPECT_FALSE(picture()->isVisible());
    EXPECT_EQ(view()->getCurrentPath(), ct);

    // Send the CT favourite to a storescp through the input row.
    testing_support::StorescpPeer storescp;
    ASSERT_TRUE(storescp.ready);
    tap(toolButton("btnCmdSend"));
    auto* send = dynamic_cast<dcmSend*>(view()->findChildByName(dcmSend::kNodeName));
    ASSERT_NE(send, nullptr) << "no send pop-up";
    // The second row is the typed address.
    NSUI::NSTableViewCell* inputRow = send->getNodeList()->cellAtIndex(1);
    ASSERT_NE(inputRow, nullptr);
    auto* field = dynamic_cast<NSUI::NSTextField*>(inputRow->getChildByTag(dcmSend::kInputFieldTag));
    ASSERT_NE(field, nullptr);
    tap(field);
    while (!field->getString().empty() && field->getCaretIndex() > 0) {
        field->deleteBackward();
    }
    input->view()->handleTextInput(("127.0.0.1:" + std::to_string(storescp.port)).c_str());
    loop.step();
    tap(inputRow->getChildByName(dcmSend::kInputSendName));
    ASSERT_TRUE(until([&] { return storescp.received().size() == 1; }, "storescp to receive the favourite"))
        << storescp.process->log();
    EXPECT_TRUE(storetest::run("/usr/bin/python3 -c " +
                               storetest::quote("import sys,pydicom,numpy;a=pydicom.dcmread(sys.argv[1]).pixel_array;"
                                                "b=pydicom.dcmread(sys.argv[2]).pixel_array;"
                                                "sys.exit(0 if numpy.array_equal(a,b) else 1)") +
                               " " + storetest::quote(storescp.received()[0]) + " " + storetest::quote(ct)))
        << "the received pixels differ from the favourite's";

    // Back: the scene pops to the base scene.
    cocos2d::Node* window = send->getParent();
    window->removeFromParent();
    loop.step(2);
    tap(control("goBack"));
    loop.step(3);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), scene);
}

// Switching between a capture and a DICOM item keeps the DICOM file open;
// entering resets the new-favourites count; one visit writes one "shown"
// row and several "left" rows of the usage statistics.
TEST_F(favoriteListTest, PicksSwitchTheAreaTheCountResetsAndVisitsAreCounted)
{
    statApplication* stats = statApplication::getInstance();
    std::filesystem::create_directories(temp() + "/stat");
    ASSERT_TRUE(stats->openDatabase(temp() + "/stat/"));
    const auto statRows = [this](int type) {
        NSUI::NSDBUtil reader;
        NSUI::NSDBDataModel model;
        EXPECT_TRUE(reader.open((temp() + "/stat/statDB").c_str()));
        EXPECT_TRUE(reader.select("select count(*) from stat where type=" + std::to_string(type), model));
        return std::atoi(model.getValue(0, 0).c_str());
    };
    const std::string capture = addCapture(Color3B(250, 200, 0), 320, 240);
    const std::string ct = saveFavorite(ctSlice(0), "CT");
    store()->setFavoriteCount(2);

    push();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(store()->getFavoriteCount(), 0) << "the badges start from zero again";
    EXPECT_EQ(statRows(13), 1);
    EXPECT_EQ(statRows(14), 0);

    pick(capture);
    EXPECT_TRUE(picture()->isVisible());
    EXPECT_FALSE(view()->isVisible());
    pick(ct);
    EXPECT_FALSE(picture()->isVisible());
    EXPECT_TRUE(view()->isVisible());
    pick(capture);
    EXPECT_FALSE(view()->isVisible());
    EXPECT_EQ(view()->getCurrentPath(), ct) << "hiding the view does not close its file";

    // "chkAll" ticks every item and clears them again.
    auto* all = dynamic_cast<cocos2d::ui::CheckBox*>(control("chkAll"));
    ASSERT_NE(all, nullptr);
    tap(all);
    for (int i = 0; i < rows(); ++i) {
        EXPECT_TRUE(row(i)->ticked || !row(i)->isItem()) << "row " << i;
    }
    tap(all);
    for (int i = 0; i < rows(); ++i) {
        EXPECT_FALSE(row(i)->ticked) << "row " << i;
    }

    // The return key pops the scene as "goBack" does.
    input->keyDown(kSdlEscape);
    input->keyUp(kSdlEscape);
    loop.step(5);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), scene);
    EXPECT_GE(statRows(14), 2) << "on exit and at cleanup";
    stats->close();
    statApplication::destroyInstance();
}
