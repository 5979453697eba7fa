// test-labels: gl
#include "PhoneFixture.h"

#include "editWW.h"
#include "editWWScene.h"
#include "toolDisk.h"
#include "windowPreset.h"

#include "dcmInfoList.h"
#include "dcmNodeCell.h"
#include "dcmSend.h"
#include "dcmSendScene.h"

#include "isViewerBrowser.h"
#include "isViewerImage.h"

#include "NSListView.h"
#include "NSNotificationData.h"
#include "NSTextField.h"
#include "NotificationIds.h"
#include "StorescpPeer.h"

#include "base/Configuration.h"
#include "renderer/Image.h"
#include "ui/Text.h"

#include <cstring>

using namespace phonetest;

namespace {

const cocos2d::Color4B kBarColour(44, 44, 44, 255);

isImageSDK::isViewerImage* paneOf(isImageSDK::isViewerMulti* viewer)
{
    if (viewer == nullptr || viewer->getCurrentSlot() == nullptr) {
        return nullptr;
    }
    isImageSDK::isViewerBrowser* browser = isImageSDK::isViewerMulti::browserOf(viewer->getCurrentSlot());
    return browser != nullptr && !browser->getPanes().empty() ? browser->getPanes().front() : nullptr;
}

std::vector<std::string> namesOf(const std::vector<windowPreset>& presets)
{
    std::vector<std::string> names;
    for (const windowPreset& preset : presets) {
        names.push_back(preset.name);
    }
    return names;
}

// The first slice's stored values of a DICOM file, as the reader gives them.
std::vector<unsigned char> pixelsOf(const std::string& path, int& width, int& height)
{
    std::vector<unsigned char> values;
    isImageSDK::isDcmReader* reader = isImageSDK::isDcmReader::create();
    reader->setFileName(path);
    reader->update();
    isImageSDK::isImageData* data = reader->getOutputData();
    const isImageSDK::isSliceInfo* slice = data != nullptr ? data->getSlice(0) : nullptr;
    if (slice != nullptr && slice->getLoadedPixels() != nullptr) {
        width = slice->width;
        height = slice->height;
        const size_t bytes = size_t(slice->width) * size_t(slice->height) * isImageSDK::bytesPerSample(slice->pixelType);
        values.assign(slice->getLoadedPixels(), slice->getLoadedPixels() + bytes);
    }
    reader->release();
    return values;
}

} // namespace

class favoriteViewPhoneTest : public PhoneFixture
{
protected:
    cocos2d::Node* button(favoriteViewPhone* view, const char* name) const { return view->findChildByName(name); }

    std::string phoneMessage(favoriteViewPhone* view) const
    {
        cocos2d::Node* panel = view->getChildByName(favoriteViewPhone::kMessageName);
        if (panel == nullptr || !panel->isVisible()) {
            return "";
        }
        auto* text = dynamic_cast<cocos2d::ui::Text*>(panel->findChildByName(favoriteView::kMessageText));
        return text != nullptr ? text->getString() : "";
    }

    // The middle of the pane, in window pixels.
    static Vec2 paneMiddle(favoriteViewPhone* view)
    {
        const cocos2d::Rect area = view->viewerArea();
        return Vec2(area.getMidX(), area.getMidY());
    }

    // A CT slice kept as a favourite, on a pushed view whose pane a touch
    // has activated; null (with the failure) when it is not shown.
    favoriteViewPhone* showTouchedSlice(std::string& path)
    {
        path = saveFavorite(ctSlice(1), "CT");
        favoriteViewPhone* view = pushViewer(path);
        if (view == nullptr || view->getViewer() == nullptr) {
            ADD_FAILURE() << "the phone view shows no pane for " << path;
            return nullptr;
        }
        input->tap(paneMiddle(view));
        if (!until([&] { return view->getActiveViewerId() != 0; }, "the pane to be activated")) {
            ADD_FAILURE() << "the touch activated no pane";
            return nullptr;
        }
        return view;
    }

    int favoritesOfType(int type)
    {
        return std::atoi(
            query("select count(*) from favorite where type=" + std::to_string(type)).getValue(0, 0).c_str());
    }
};

// The file between the bars; a missing file changes nothing on screen but
// clears the path; a too large one says so and shows no image.
TEST_F(favoriteViewPhoneTest, ShowsTheFileBetweenTheBarsAndRefusesQuietly)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    favoriteViewPhone* view = pushViewer(ct);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getViewer(), nullptr) << "the file made no viewer";
    EXPECT_EQ(view->getCurrentPath(), ct);
    EXPECT_EQ(view->getTag(), favoriteViewPhone::kViewTag);
    EXPECT_EQ(view->getContentSize(), cocos2d::Size(720, 1280));
    cocos2d::Rect rect;
    ASSERT_TRUE(view->getViewer()->getCurrentViewerRect(rect));
    EXPECT_EQ(rect, cocos2d::Rect(0, 99, 720, 1280 - 158));
    for (const char* name : {"goBack", "dcmInfo", "arrow", "view", "wwwl", "roi", "favoriteDicom", "captureScreen",
                             "remove", "favorite", "removeImage", "nextImage", "priorImage", "btnCmdSend"}) {
        cocos2d::Node* found = button(view, name);
        ASSERT_NE(found, nullptr) << name << " is not in the phone layout";
        EXPECT_EQ(found->getLocalZOrder(), favoriteViewPhone::kButtonZOrder) << name;
    }

    loop.step(3);
    picture("favorite-view-phone-file.png");
    // The phantom's water body fills the middle of the pane; the bars are
    // outside the pane's area, and the black pane ground just inside it.
    EXPECT_GT(grey(pixel(paneMiddle(view))), 60) << "no image in the middle of the pane";
    EXPECT_LT(colourDistance(pixel(Vec2(5, 50)), kBarColour), 12) << "the bottom bar";
    EXPECT_LT(colourDistance(pixel(Vec2(5, 1280 - 30)), kBarColour), 12) << "the title bar";
    EXPECT_LT(grey(pixel(Vec2(360, 99 + 3))), 20) << "the pane's ground just above the bottom bar";
    EXPECT_LT(grey(pixel(Vec2(360, 1280 - 59 - 3))), 20) << "the pane's ground just below the title bar";

    // A missing file: the image stays, the send button has nothing to send.
    view->openFile(temp() + "/missing.dcm");
    loop.step(2);
    EXPECT_EQ(view->getCurrentPath(), "");
    EXPECT_TRUE(view->getViewer()->isVisible());
    EXPECT_EQ(phoneMessage(view), "");
    cocos2d::Scene* before = running();
    press(button(view, "btnCmdSend"));
    EXPECT_EQ(running(), before) << "the send scene opened without a file";

    // As large as the largest texture: the message and no image.
    const int maxTexture = cocos2d::Configuration::getInstance()->getMaxTextureSize();
    view->openFile(wideFile(maxTexture));
    loop.step(2);
    EXPECT_EQ(phoneMessage(view), "The size of image is tool large");
    EXPECT_EQ(view->getCurrentPath(), "");
    EXPECT_FALSE(view->getViewer()->isVisible());
    EXPECT_EQ(view->getChildByName(favoriteViewPhone::kMessageName)->getLocalZOrder(), favoriteViewPhone::kMessageZOrder);
    picture("favorite-view-phone-too-large.png");
    // The phantom's body would be grey here and black higher up: one ground
    // colour in both places means no image.
    EXPECT_EQ(pixel(Vec2(360, 400)), pixel(Vec2(360, 200))) << "an image is still shown beside the message";

    // Not a DICOM image: nothing changes on screen.
    view->openFile(addCapture(Color3B(20, 160, 40), 100, 100));
    loop.step(2);
    EXPECT_EQ(phoneMessage(view), "The size of image is tool large");
    EXPECT_EQ(view->getCurrentPath(), "");

    press(button(view, "goBack"));
    loop.step(2);
    EXPECT_EQ(running(), scene);
}

// "wwwl" opens the disk's image panel with the first file's presets; a file
// of another modality keeps them; a touch on the view closes the disk and
// still reaches the pane.
TEST_F(favoriteViewPhoneTest, ToolDiskKeepsTheFirstFilesPresetsAndATouchClosesItAndReachesThePane)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    const std::string mr = saveFavorite(ctSlice(2), "MR");
    favoriteViewPhone* view = pushViewer(ct);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getViewer(), nullptr);
    EXPECT_EQ(view->findChildByName(toolDisk::kNodeName), nullptr) << "the disk is made on first use";

    press(button(view, "wwwl"));
    toolDisk* disk = view->getToolDisk();
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->getParent(), view);
    EXPECT_TRUE(disk->isVisible());
    EXPECT_EQ(disk->getPanelMode(), toolDisk::Panel::image);
    EXPECT_EQ(disk->getViewer(), view->getViewer());
    const std::vector<std::string> ctNames = namesOf(windowPreset::forModality(0));
    EXPECT_EQ(namesOf(disk->getPresets()), ctNames);

    view->openFile(mr);
    loop.step(2);
    EXPECT_NE(namesOf(view->getPresets()), ctNames) << "the view took the MR presets";
    press(button(view, "roi"));
    EXPECT_EQ(view->getToolDisk(), disk) << "one disk";
    EXPECT_EQ(disk->getPanelMode(), toolDisk::Panel::roi);
    EXPECT_EQ(namesOf(disk->getPresets()), ctNames) << "the disk kept the first file's presets";

    // A touch on the pane beside the disk's ring.
    ASSERT_EQ(view->getActiveViewerId(), 0u);
    input->tap(Vec2(40, 140));
    ASSERT_TRUE(until([&] { return !disk->isVisible(); }, "the disk to close"));
    ASSERT_TRUE(until([&] { return view->getActiveViewerId() != 0; }, "the pane to be activated by the touch"));
    EXPECT_EQ(view->getActiveViewerId(), paneOf(view->getViewer())->getRefID());
}

// "favoriteDicom": the activated pane hands its record over with 9103; one
// press stores one type-2 favourite whose pixels are the shown slice's.
// "captureScreen" stores the pane as a capture.
TEST_F(favoriteViewPhoneTest, KeepingTheShownSliceStoresOneFavouriteWithItsPixels)
{
    std::string ct;
    favoriteViewPhone* view = showTouchedSlice(ct);
    ASSERT_NE(view, nullptr);
    const int before = favoritesOfType(2);

    press(button(view, "favoriteDicom"));
    ASSERT_TRUE(until([&] { return favoritesOfType(2) == before + 1; }, "the favourite to be stored"));
    settleStore();
    loop.step(10);
    EXPECT_EQ(favoritesOfType(2), before + 1) << "one press, one favourite";

    const std::string stored =
        capturePath(query("select image from favorite where type=2 order by ID desc limit 1").getValue(0, 0));
    ASSERT_NE(stored, ct);
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> shown = pixelsOf(ct, width, height);
    int storedWidth = 0;
    int storedHeight = 0;
    const std::vector<unsigned char> kept = pixelsOf(stored, storedWidth, storedHeight);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(storedWidth, width);
    EXPECT_EQ(storedHeight, height);
    EXPECT_TRUE(kept == shown) << "the stored favourite's values differ from the shown slice's";

    // "captureScreen": the pane's rectangle becomes a stored capture of its size.
    const int captures = favoritesOfType(1);
    press(button(view, "captureScreen"));
    ASSERT_TRUE(until([&] { return favoritesOfType(1) == captures + 1; }, "the capture to be stored"));
    settleStore();
    cocos2d::Image captured;
    ASSERT_TRUE(captured.initWithImageFile(capturePath(lastCapturePath())));
    EXPECT_EQ(captured.getWidth(), 720);
    EXPECT_EQ(captured.getHeight(), 1280 - 158);
}

// "dcmInfo" and "btnCmdSend" push their scene forms with the shown file;
// the send scene sends it to a real storescp.
TEST_F(favoriteViewPhoneTest, TagListAndSendScenesTakeTheShownFile)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    favoriteViewPhone* view = pushViewer(ct);
    ASSERT_NE(view, nullptr);

    press(button(view, "dcmInfo"));
    cocos2d::Scene* tags = running();
    auto* list = named<dcmInfoList>(tags, dcmInfoList::kNodeName);
    ASSERT_NE(list, nullptr) << "no tag list scene";
    EXPECT_EQ(list->getFile(), ct);
    ASSERT_TRUE(until([&] { return list->getList() != nullptr && list->getList()->getRowCount() > 10; },
                      "the file's tags to be listed"));
    backKey();
    EXPECT_EQ(running()->getChildByTag(favoriteViewPhone::kViewTag), view) << "the back key did not pop the tag list";

    testing_support::StorescpPeer storescp;
    ASSERT_TRUE(storescp.ready);
    press(button(view, "btnCmdSend"));
    auto* sendScene = dynamic_cast<dcmSendScene*>(running());
    ASSERT_NE(sendScene, nullptr) << "no send scene";
    auto* send = named<dcmSend>(sendScene, dcmSend::kNodeName);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->getSourcePath(), ct);
    // The typed address row, as a user fills it.
    NSUI::NSTableViewCell* inputRow = send->getNodeList()->cellAtIndex(1);
    ASSERT_NE(inputRow, nullptr);
    auto* field = dynamic_cast<NSUI::NSTextField*>(inputRow->getChildByTag(dcmSend::kInputFieldTag));
    ASSERT_NE(field, nullptr);
    tap(field);
    while (field->getCaretIndex() > 0) {
        field->deleteBackward();
    }
    input->view()->handleTextInput(("127.0.0.1:" + std::to_string(storescp.port)).c_str());
    loop.step();
    press(inputRow->getChildByName(dcmSend::kInputSendName));
    ASSERT_TRUE(until([&] { return storescp.received().size() == 1; }, "storescp to receive the favourite"));

    press(named<cocos2d::Node>(sendScene, "goBack"));
    EXPECT_EQ(running()->getChildByTag(favoriteViewPhone::kViewTag), view) << "goBack did not pop the send scene";
}

// 9023 from the viewer: the window scene prefilled with the pane's window;
// accepting it sets the pane and pops the scene.
TEST_F(favoriteViewPhoneTest, WindowSceneIsPrefilledAndAcceptingSetsThePane)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    favoriteViewPhone* view = pushViewer(ct);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getViewer(), nullptr);
    view->getViewer()->setWindowLevel(400.0f, 60.0f);
    loop.step(2);
    picture("favorite-view-phone-400-60.png");
    // A point of the phantom's water body, grey at 400/60 and black at 80/40.
    const Vec2 water(360, 400);
    const Color4B wide = pixel(water);
    EXPECT_GT(grey(wide), 40);

    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_WL_EDIT, nullptr, view->getViewer(),
                                                                false);
    auto* dialogScene = runningAs<editWWScene>("the window scene");
    ASSERT_NE(dialogScene, nullptr);
    editWW* dialog = dialogScene->getDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogScene->getChildByTag(editWWScene::kFrameTag), dialog->getParent());
    EXPECT_EQ(dialog->getField(editWW::kWidthField)->getString(), "400");
    EXPECT_EQ(dialog->getField(editWW::kLevelField)->getString(), "60");
    EXPECT_EQ(dialog->getField(editWW::kMinField)->getString(), "-140");
    EXPECT_EQ(dialog->getField(editWW::kMaxField)->getString(), "260");
    EXPECT_EQ(dialog->getField(editWW::kWidthField)->fontSize, 30) << "the phone's field font";
    auto* title = named<cocos2d::ui::Text>(dialogScene, "title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), config->getString("editWW_title"));

    dialog->setWindowLevel(80.0f, 40.0f);
    backKey();
    ASSERT_TRUE(until([&] { return running()->getChildByTag(favoriteViewPhone::kViewTag) == view; },
                      "the window scene to be popped"));
    loop.step(3);
    float width = 0.0f;
    float level = 0.0f;
    ASSERT_TRUE(view->getViewer()->getWindowLevel(width, level));
    EXPECT_FLOAT_EQ(width, 80.0f);
    EXPECT_FLOAT_EQ(level, 40.0f);
    picture("favorite-view-phone-80-40.png");
    EXPECT_LT(grey(pixel(water)), 10) << "the pane still draws the old window";
}

// Every scene of the phone viewer pops by "goBack" or the back key, and a
// second visit leaves no more live objects than the first.
TEST_F(favoriteViewPhoneTest, EverySceneGoesAndASecondVisitLeavesNothingBehind)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    const auto visit = [&](bool byKey) {
        favoriteViewPhone* view = pushViewer(ct);
        ASSERT_NE(view, nullptr);
        cocos2d::Scene* viewerScene = running();
        const auto back = [&](cocos2d::Scene* form) {
            if (byKey) {
                backKey();
            } else {
                press(named<cocos2d::Node>(form, "goBack"));
            }
            loop.step(2);
            EXPECT_EQ(running(), viewerScene) << "the scene form was not popped";
        };
        press(button(view, "dcmInfo"));
        ASSERT_NE(named<dcmInfoList>(running(), dcmInfoList::kNodeName), nullptr);
        back(running());
        press(button(view, "btnCmdSend"));
        ASSERT_NE(dynamic_cast<dcmSendScene*>(running()), nullptr);
        back(running());
        NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_WL_EDIT, nullptr,
                                                                    view->getViewer(), false);
        ASSERT_NE(runningAs<editWWScene>("the window scene"), nullptr);
        back(running()); // prefilled values are valid: accepted and popped
        press(button(view, "wwwl"));
        if (byKey) {
            backKey();
        } else {
            press(button(view, "goBack"));
        }
        loop.step(3);
        EXPECT_EQ(running(), scene) << "the viewer scene was not popped";
    };
    cocos2d::Ref::enableCheckMemory();
    visit(false); // the first visit fills the caches (textures, layouts)
    settleStore();
    loop.step(10);
    const size_t live = cocos2d::Ref::getLiveObjectCount();
    visit(true);
    settleStore();
    loop.step(10);
    EXPECT_LE(cocos2d::Ref::getLiveObjectCount(), live) << "the phone forms left objects alive";
}

// What a user sees: a CT favourite at window 400/40 with the tool disk open
// on its image panel.
TEST_F(favoriteViewPhoneTest, PictureOfTheViewWithTheDiskOpen)
{
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    favoriteViewPhone* view = pushViewer(ct);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getViewer(), nullptr);
    view->getViewer()->setWindowLevel(400.0f, 40.0f);
    press(button(view, "wwwl"));
    loop.step(60); // the disk's opening spin
    picture("favorite-view-phone.png");
    toolDisk* disk = view->getToolDisk();
    ASSERT_TRUE(disk->isVisible());
    EXPECT_LT(colourDistance(pixel(Vec2(5, 50)), kBarColour), 12) << "the bottom bar";
    EXPECT_LT(colourDistance(pixel(Vec2(5, 1280 - 30)), kBarColour), 12) << "the title bar";
    // Each ring item of the disk stands inside the pane's area.
    ASSERT_FALSE(disk->getRingItems().empty());
    for (cocos2d::Node* item : disk->getRingItems()) {
        const Vec2 at = item->getParent()->convertToWorldSpace(item->getPosition());
        EXPECT_TRUE(view->viewerArea().containsPoint(at)) << item->getName();
    }

    // Its window item opens the CT presets, by name, on the ring.
    disk->showPresetPanel();
    loop.step(30);
    picture("favorite-view-phone-presets.png");
    ASSERT_EQ(disk->getRingItems().size(), windowPreset::forModality(0).size());
    for (cocos2d::Node* item : disk->getRingItems()) {
        const Vec2 at = item->getParent()->convertToWorldSpace(item->getPosition());
        EXPECT_TRUE(view->viewerArea().containsPoint(at)) << item->getName();
    }
}

// "favorite" pushes the phone favourites screen. A pane activated on a
// screen above (9097 from it) is not the view's: back on the view,
// "favoriteDicom" asks the view's own pane, and a favourite is stored.
TEST_F(favoriteViewPhoneTest, APaneActivatedOnAScreenAboveLeavesTheViewsOwnPaneToKeep)
{
    std::string ct;
    favoriteViewPhone* view = showTouchedSlice(ct);
    ASSERT_NE(view, nullptr);
    const unsigned int own = view->getActiveViewerId();
    cocos2d::Scene* viewScene = running();

    press(button(view, "favorite"));
    ASSERT_NE(running(), viewScene) << "nothing pushed";
    favoriteListPhone* favourites = nullptr;
    for (cocos2d::Node* child : running()->getChildren()) {
        favourites = favourites != nullptr ? favourites : dynamic_cast<favoriteListPhone*>(child);
    }
    EXPECT_NE(favourites, nullptr) << "the phone favourites screen";

    // A pane of the screen above, touched and then gone with its screen.
    cocos2d::Node* otherPane = cocos2d::Node::create();
    auto* activated = new NSUI::NSNotificationData();
    activated->setObject(otherPane);
    NSUI::NSNotificationCenter::getInstance()->postNotification(otherPane, NSUI::CMD_VIEWER_ACTIVATED, activated,
                                                                nullptr, NSUI::kFrameQueue);
    activated->release();
    loop.step(3);
    director()->popScene();
    loop.step(3);
    ASSERT_EQ(running(), viewScene);
    EXPECT_EQ(view->getActiveViewerId(), own);

    const int before = favoritesOfType(2);
    press(button(view, "favoriteDicom"));
    ASSERT_TRUE(until([&] { return favoritesOfType(2) == before + 1; }, "the favourite to be stored"));
}
