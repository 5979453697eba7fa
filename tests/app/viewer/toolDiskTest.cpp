// test-labels: gl
// The tool disk on an offscreen window with a stand-in viewer's scope: the
// ring's geometry, a tap on every item of every panel, the edges, the way
// back to the first panel, the spin away, and touches beside the disk.
#include "toolDisk.h"

#include "windowPreset.h"

#include "AppConfig.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "isImageTypes.h"

#include "FlatJson.h"
#include "HeadlessInput.h"
#include "NotificationRecorder.h"
#include "OffscreenDirector.h"
#include "UserDefaultStoreTest.h"

#include "2d/Label.h"
#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessInput;
using testing_support::OffscreenDirector;

namespace {

// The whole list is swapped in by SetUp and put back by TearDown, because FileUtils is a singleton
// and other tests in the process would otherwise look in these folders too. A name is looked up in
// this order, so a file in "res/pad" wins over one of the same name further on.
const std::vector<std::string> kSearchPaths = {"res/pad", "imageSDK", "dcmtk", "UIRes", "test"};
// The tests count time in frames of this length: 30 steps are 0.5 s and 40 steps are about 0.67 s.
// A different value shifts the margins around the disk's opening and closing.
constexpr float kFrameDt = 1.0f / 60.0f;
// Posted on the frame queue just before a tap: a post of the disk's on the
// frame queue comes a frame after it, one on the batch queue with it.
constexpr unsigned int kMarkerId = NSUI::CMD_VIEW_MIP;

// Every id the disk posts, heard on the stand-in viewer's scope.
const std::vector<unsigned int> kDiskIds = {
    NSUI::CMD_WL_EDIT, NSUI::CMD_WL_DEFAULT, NSUI::CMD_TOOL_WL, NSUI::CMD_SET_CLUT, NSUI::CMD_TILE_1X1,
    NSUI::CMD_TILE_1X2, NSUI::CMD_TILE_2X1, NSUI::CMD_TILE_2X2, NSUI::CMD_ROI_ANGLE, NSUI::CMD_ROI_POINT,
    NSUI::CMD_ROI_POLYGON, NSUI::CMD_ROI_CIRCLE, NSUI::CMD_ROI_LINE, NSUI::CMD_VIEW_AXIAL,
    NSUI::CMD_VIEW_SAGITTAL, NSUI::CMD_VIEW_CORONAL, NSUI::CMD_VIEW_VR, NSUI::CMD_WL_PRESET,
    NSUI::CMD_OPACITY_LINEAR, NSUI::CMD_OPACITY_LOG, NSUI::CMD_OPACITY_LOG_INV, kMarkerId};

using Recorder = testing_support::NotificationRecorder;

// Runs a toolDisk under a bare Node that plays the viewer. The disk posts to that node's scope,
// the recorder listens there, and a test compares what was heard with the item it tapped. Pointers
// to nodes are borrowed from the scene; the config is retained by the fixture.
class toolDiskTest : public testing_support::UserDefaultStoreTest
{
protected:
    toolDiskTest() : frames(Size(1280, 800), kFrameDt), input(frames.view()) {}

    // The base class goes first and the language is loaded before the disk is made, since the
    // picture test expects language texts on the labels. The recorder listens before the disk
    // exists, so no early post is missed. A failed assertion here skips the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->setSearchPaths(kSearchPaths);
        config = AppConfig::getInstance();
        config->retain();
        config->loadLanguage();
        NSUI::NSNotificationCenter::getInstance();
        scene = frames.startScene();
        // A dark backdrop behind the disk. Its channels of 70 and 80 lie well under the limits of
        // 180 and 200 in the pixel counts, so a pixel counted there comes from something drawn
        // over it.
        scene->addChild(LayerColor::create(Color4B(70, 70, 80, 255)), -1);
        viewer = Node::create();
        scene->addChild(viewer);
        recorder = std::make_unique<Recorder>();
        recorder->listen(kDiskIds, viewer);
        disk = toolDisk::create();
        ASSERT_NE(disk, nullptr);
        // The scene now holds the disk; the fixture's pointer adds no reference of its own.
        scene->addChild(disk);
        disk->setName("toolDisk");
        disk->setVisible(false);
        disk->setPosition(Vec2::ZERO);
        disk->setViewer(viewer);
        // The CT presets fill the preset panel, which the picture test expects to hold six items.
        // addPreset takes the level before the width, while the posted text puts the width first.
        for (const windowPreset& preset : windowPreset::forModality(isImageSDK::IS_MODALITY_CT)) {
            disk->addPreset(preset.name, preset.level, preset.width);
        }
        frames.step(40); // past the notification centre's first-delivery delay
    }

    // Undoes SetUp from the nodes outwards. The disk and the viewer leave the scene and the
    // recorder goes while the notification centre still exists; only then is the centre destroyed.
    // The base class comes last, as it came first in SetUp.
    void TearDown() override
    {
        scene->removeAllChildren();
        recorder.reset();
        NSUI::NSNotificationCenter::destroyInstance();
        cocostudio::destroyCocosStudio();
        CC_SAFE_RELEASE_NULL(config);
        FileUtils::getInstance()->setSearchPaths(savedPaths);
        UserDefaultStoreTest::TearDown();
    }

    // Opened and grown to full size, on the given panel.
    void openOn(const std::function<void()>& show)
    {
        // Stops an opening or a spin left over from the previous case, which could otherwise still
        // move or hide the disk during this one. The panel is then chosen while the disk is
        // hidden, so that it opens with the right items.
        disk->stopAllActions();
        disk->setVisible(false);
        show();
        disk->open();
        frames.step(30); // 0.5 s: the 0.3 s opening is over
    }

    // Looked up afresh on each call, so a test that switches panels does not go on using the node
    // of an earlier one. The result is null when the layout did not load, which the ring test
    // checks before measuring.
    Node* panel() const { return disk->getChildByName(toolDisk::kDetailName); }

    // The item's centre relative to the panel's centre.
    Vec2 fromCentre(const Node* item) const
    {
        // An item's position is in its parent's space, measured from the bottom-left corner, so
        // this holds for direct children of the panel. In a panel of 300 by 300, say, an item at
        // (150, 260) comes out as (0, 110).
        const Size size = panel()->getContentSize();
        return item->getPosition() - Vec2(size.width * 0.5f, size.height * 0.5f);
    }

    Vec2 worldCentreOf(const Node* item) const
    {
        // Starts from the item's own middle and goes through the transforms of its parents, so the
        // anchor point does not matter but the disk's current scale and rotation do. Call it once
        // the opening is over, or the tap lands where the item no longer is.
        const Size size = item->getContentSize();
        return item->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f));
    }

    // Half of the 1280 by 800 window made in the constructor; the two must change together.
    Vec2 windowCentre() const { return Vec2(640.0f, 400.0f); }

    // Must stay declared before input, which is built from its view: members are constructed in
    // the order of their declaration.
    OffscreenDirector frames;
    HeadlessInput input;
    std::vector<std::string> savedPaths;
    AppConfig* config = nullptr;
    Scene* scene = nullptr;
    Node* viewer = nullptr;
    toolDisk* disk = nullptr;
    std::unique_ptr<Recorder> recorder;
};

TEST_F(toolDiskTest, ItemsLieOnTheRingEvenlyFromTheTopOrFromTheRight)
{
    ASSERT_TRUE(frames.isReady());
    ASSERT_NE(panel(), nullptr) << "toolDisk.csb or toolImage.csb did not load";
    // No panel has been asked for yet, so this is the one a new disk starts with.
    EXPECT_EQ(disk->getPanelMode(), toolDisk::Panel::image);

    disk->showLayoutPanel();
    ASSERT_EQ(disk->getRingItems().size(), 4u);
    // Counter-clockwise from 90 degrees in steps of 90, at radius 110: item 1 stands at 180
    // degrees, which gives (-110, 0). The tolerance of 1e-3 absorbs the rounding of sine and
    // cosine.
    const std::vector<Vec2> layout = {{0, 110}, {-110, 0}, {0, -110}, {110, 0}}; // top, left, bottom, right
    for (size_t i = 0; i < layout.size(); ++i) {
        EXPECT_NEAR(fromCentre(disk->getRingItems()[i]).x, layout[i].x, 1e-3) << "item " << i;
        EXPECT_NEAR(fromCentre(disk->getRingItems()[i]).y, layout[i].y, 1e-3) << "item " << i;
    }
    EXPECT_EQ(disk->getRingItems()[0]->getName(), "win1x1");

    // Eight presets from angle 0, 45 degrees apart.
    for (const windowPreset& preset : windowPreset::forModality(isImageSDK::IS_MODALITY_MR)) {
        if (disk->getPresetCount() < 8) disk->addPreset(preset.name, preset.level, preset.width);
    }
    // A second disk, because the fixture's already holds the CT presets and would not give a ring
    // of just these eight. It is not opened: showing the panel is enough to place the items.
    toolDisk* eight = toolDisk::create();
    scene->addChild(eight);
    for (const windowPreset& preset : windowPreset::forModality(isImageSDK::IS_MODALITY_MR)) {
        eight->addPreset(preset.name, preset.level, preset.width);
    }
    eight->showPresetPanel();
    ASSERT_EQ(eight->getRingItems().size(), 8u);
    const Node* eightPanel = eight->getChildByName(toolDisk::kDetailName);
    const Vec2 centre(eightPanel->getContentSize().width * 0.5f, eightPanel->getContentSize().height * 0.5f);
    for (int i = 0; i < 8; ++i) {
        // Preset 3, for example, is at 135 degrees, so it is expected at about (-77.78, 77.78)
        // from the centre.
        const double angle = i * M_PI / 4.0;
        const Vec2 at = eight->getRingItems()[static_cast<size_t>(i)]->getPosition() - centre;
        EXPECT_NEAR(at.x, 110.0 * std::cos(angle), 1e-3) << "preset " << i;
        EXPECT_NEAR(at.y, 110.0 * std::sin(angle), 1e-3) << "preset " << i;
    }
    EXPECT_EQ(eight->getRingItems()[3]->getName(), "160/320");
    eight->removeFromParent();

    // Six image items from the right, 60 degrees apart; showing the panel
    // shown keeps its node.
    disk->showImagePanel();
    Node* shown = panel();
    disk->showImagePanel();
    EXPECT_EQ(panel(), shown);
    ASSERT_EQ(disk->getRingItems().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Item 2 is at 120 degrees, which gives about (-55, 95.26).
        const double angle = i * M_PI / 3.0;
        EXPECT_NEAR(fromCentre(disk->getRingItems()[static_cast<size_t>(i)]).x, 110.0 * std::cos(angle), 1e-3);
        EXPECT_NEAR(fromCentre(disk->getRingItems()[static_cast<size_t>(i)]).y, 110.0 * std::sin(angle), 1e-3);
    }
}

// Each case opens the disk afresh on one panel, posts a marker, taps the item and steps frame by
// frame. The frame in which the command arrives tells its queue, and the frames after that show
// the disk closing or, for an item that changes the panel, staying open.
TEST_F(toolDiskTest, ATapOnEachItemOfEachPanelPostsItsCommandToTheViewerAndTheDiskSpinsAway)
{
    ASSERT_TRUE(frames.isReady());
    struct Case
    {
        const char* item;
        std::function<void(toolDisk*)> show;
        unsigned int id;      // 0: the item only changes the panel
        std::string text;
        toolDisk::Panel next; // the panel afterwards
        // True when the command is expected in the same frame as the marker, false when it is
        // expected one frame later.
        bool batch;
    };
    const auto image = [](toolDisk* d) { d->showImagePanel(); };
    const auto clut = [](toolDisk* d) { d->showClutPanel(); };
    const auto layout = [](toolDisk* d) { d->showLayoutPanel(); };
    const auto roi = [](toolDisk* d) { d->showROIPanel(); };
    const auto view = [](toolDisk* d) { d->showViewTypePanel(); };
    const auto presets = [](toolDisk* d) { d->showPresetPanel(); };
    const auto opacity = [](toolDisk* d) { d->showOpacityPanel(); };
    using P = toolDisk::Panel;
    // Input, the sixth item of the image panel, is missing here because it hides the disk at once
    // and would fail the visibility checks; it has a test of its own. A preset's text carries
    // width and level as quoted numbers with six decimals, so Abdomen's 400 and 60 become
    // "400.000000" and "60.000000".
    const std::vector<Case> cases = {
        {"ClutList", image, 0, "", P::clut, false},
        {"WL_WW", image, 0, "", P::preset, false},
        {"Opacity", image, 0, "", P::opacity, false},
        {"Default", image, NSUI::CMD_WL_DEFAULT, "", P::image, false},
        {"ByTouch", image, NSUI::CMD_TOOL_WL, "", P::image, true},
        {"bwInverse", clut, NSUI::CMD_SET_CLUT, "bwInverse.plist", P::clut, true},
        {"hotMetal", clut, NSUI::CMD_SET_CLUT, "HotMetal.plist", P::clut, true},
        {"geColor", clut, NSUI::CMD_SET_CLUT, "GEcolor.plist", P::clut, true},
        {"perfusion", clut, NSUI::CMD_SET_CLUT, "Perfusion.plist", P::clut, true},
        {"noClut", clut, NSUI::CMD_SET_CLUT, "noClut.plist", P::clut, true},
        {"win1x1", layout, NSUI::CMD_TILE_1X1, "", P::layout, false},
        {"win1x2", layout, NSUI::CMD_TILE_1X2, "", P::layout, false},
        {"win2x1", layout, NSUI::CMD_TILE_2X1, "", P::layout, false},
        {"win2x2", layout, NSUI::CMD_TILE_2X2, "", P::layout, false},
        {"angle", roi, NSUI::CMD_ROI_ANGLE, "", P::roi, true},
        {"cross", roi, NSUI::CMD_ROI_POINT, "", P::roi, true},
        {"polygon", roi, NSUI::CMD_ROI_POLYGON, "", P::roi, true},
        {"circle", roi, NSUI::CMD_ROI_CIRCLE, "", P::roi, true},
        {"line", roi, NSUI::CMD_ROI_LINE, "", P::roi, true},
        {"axial", view, NSUI::CMD_VIEW_AXIAL, "", P::viewType, false},
        {"sag", view, NSUI::CMD_VIEW_SAGITTAL, "", P::viewType, false},
        {"cor", view, NSUI::CMD_VIEW_CORONAL, "", P::viewType, false},
        {"vr", view, NSUI::CMD_VIEW_VR, "", P::viewType, false},
        {"Abdomen", presets, NSUI::CMD_WL_PRESET, "{\"ww\":\"400.000000\",\"wl\":\"60.000000\"}", P::preset, true},
        {"Lung", presets, NSUI::CMD_WL_PRESET, "{\"ww\":\"1500.000000\",\"wl\":\"-400.000000\"}", P::preset, true},
        {"Linear", opacity, NSUI::CMD_OPACITY_LINEAR, "", P::opacity, true},
        {"Log10", opacity, NSUI::CMD_OPACITY_LOG, "", P::opacity, true},
        {"Log10Inverse", opacity, NSUI::CMD_OPACITY_LOG_INV, "", P::opacity, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        openOn([&]() { c.show(disk); });
        // Cleared after the disk has opened, so that whatever arrived during those 30 frames is
        // not counted for this tap.
        recorder->heard.clear();
        Node* item = disk->findChildByName(c.item);
        ASSERT_NE(item, nullptr);
        // Has to come before the tap: the marker's place ahead of the disk's post is what tells
        // the two queues apart.
        NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, kMarkerId, nullptr, viewer, false);
        input.tap(worldCentreOf(item));
        EXPECT_TRUE(disk->isVisible());
        frames.step();
        EXPECT_EQ(disk->getPanelMode(), c.next);
        const auto marker = std::find_if(recorder->heard.begin(), recorder->heard.end(),
                                         [](const Recorder::Heard& post) { return post.id == kMarkerId; });
        // Must be fatal, since erasing the end iterator on the next line would be undefined
        // behaviour. With the marker gone, the counts below cover the disk's own posts.
        ASSERT_NE(marker, recorder->heard.end()) << "the marker was not delivered";
        recorder->heard.erase(marker);
        if (c.id == 0) {
            // Longer than the 0.5 s spin, so a disk that had started to close would be hidden by
            // now.
            frames.step(40);
            EXPECT_TRUE(recorder->heard.empty());
            EXPECT_TRUE(disk->isVisible()) << "a panel change closed the disk";
            continue;
        }
        // One frame after the tap, "angle" has already been heard and the count is 1, while
        // "win1x1" is still waiting behind the marker and the count is 0. The next step brings it
        // in, so both end at 1.
        EXPECT_EQ(recorder->heard.size(), c.batch ? 1u : 0u) << "posted on the wrong queue";
        frames.step();
        ASSERT_EQ(recorder->heard.size(), 1u);
        EXPECT_EQ(recorder->heard[0].id, c.id);
        EXPECT_EQ(recorder->heard[0].text, c.text);
        EXPECT_EQ(recorder->heard[0].sender, disk);
        // Spinning away: still shown just before 0.5 s, hidden after it.
        frames.step(26);
        // The steps since the tap add up to 1 + 1 + 26 = 28 frames, about 0.47 s. Five more make
        // 33 frames, 0.55 s, which is past the end of the spin.
        EXPECT_TRUE(disk->isVisible());
        frames.step(5);
        EXPECT_FALSE(disk->isVisible());
        frames.step(3);
        EXPECT_EQ(recorder->heard.size(), 1u) << "posted more than once";
    }
}

// Unlike the other items, this one closes the disk without the spin: it must be hidden straight
// after the tap, before a frame has run.
TEST_F(toolDiskTest, InputHidesTheDiskAtOnceAndAsksForTheDialog)
{
    ASSERT_TRUE(frames.isReady());
    openOn([&]() { disk->showImagePanel(); });
    input.tap(worldCentreOf(disk->findChildByName("Input")));
    EXPECT_FALSE(disk->isVisible());
    // Two frames are enough for a post on either queue, as the cases above show, so this test does
    // not depend on which one is used.
    frames.step(2);
    ASSERT_EQ(recorder->heard.size(), 1u);
    EXPECT_EQ(recorder->heard[0].id, NSUI::CMD_WL_EDIT);
}

TEST_F(toolDiskTest, EdgesCentreAndTouchesBesideThePanel)
{
    ASSERT_TRUE(frames.isReady());
    // Exactly on an item's left edge: no hit, nothing posted, the disk stays.
    openOn([&]() { disk->showLayoutPanel(); });
    Node* right = disk->findChildByName("win2x2");
    ASSERT_NE(right, nullptr);
    const Vec2 middle = right->convertToWorldSpace(Vec2(0.0f, right->getContentSize().height * 0.5f));
    // The tap goes to rounded coordinates. Were the edge at 750.4, say, rounding would move the
    // tap to 750, beside the item, and the test would pass without having touched the edge.
    // Rounding y is harmless, as it only slides the point along the edge.
    ASSERT_EQ(middle.x, std::round(middle.x)) << "the edge is not on a whole pixel";
    const Vec2 edge(middle.x, std::round(middle.y));
    input.tap(edge);
    // Its bottom-left corner too.
    const Vec2 corner = right->convertToWorldSpace(Vec2::ZERO);
    // The corner shares the whole x of the edge, so rounding y leaves the point on the left edge
    // or just below the item, not inside it.
    input.tap(Vec2(std::round(corner.x), std::round(corner.y)));
    // Enough frames for a post to arrive and for a spin to finish, so a hit would show in one of
    // the two checks that follow.
    frames.step(40);
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_TRUE(disk->isVisible());

    // 30 points right of the centre: nothing in the layout panel, back to
    // the image panel from the colour tables.
    input.tap(windowCentre() + Vec2(30, 0));
    frames.step();
    EXPECT_EQ(disk->getPanelMode(), toolDisk::Panel::layout);
    openOn([&]() { disk->showClutPanel(); });
    // The way back needs this node, so its presence is checked first; a failed return then points
    // to the touch and not to the layout.
    ASSERT_NE(panel()->getChildByName(toolDisk::kReturnName), nullptr);
    input.tap(windowCentre() + Vec2(30, 0));
    frames.step();
    EXPECT_EQ(disk->getPanelMode(), toolDisk::Panel::image);
    EXPECT_TRUE(disk->isVisible());
    // Going back is a matter within the disk: the viewer hears nothing of it.
    EXPECT_TRUE(recorder->heard.empty());

    // A touch beside the panel reaches the button under the disk; one inside
    // the panel does not.
    int clicks = 0;
    // Both buttons add to the same counter and lie below the disk in z order. The first tap proves
    // that a button there can be clicked at all, without which the unchanged count after the
    // second would mean nothing.
    for (const Vec2& at : {Vec2(100, 100), windowCentre() + Vec2(0, 30)}) {
        ui::Button* button = ui::Button::create("UIRes/blueBtn.png");
        button->setPosition(at);
        button->addClickEventListener([&clicks](Ref*) { ++clicks; });
        scene->addChild(button, -1);
    }
    frames.step();
    input.tap(Vec2(100, 100));
    frames.step();
    EXPECT_EQ(clicks, 1);
    input.tap(windowCentre() + Vec2(0, 30));
    frames.step();
    EXPECT_EQ(clicks, 1) << "a touch on the disk reached the button under it";
}

TEST_F(toolDiskTest, TheDiskAsAUserSeesIt)
{
    ASSERT_TRUE(frames.isReady());
    openOn([&]() { disk->showImagePanel(); });
    // The disk is not stepped between this picture and the pixel reads below, so the positions
    // asked of the nodes still match what was drawn. The PNG is for looking at; no check compares
    // it.
    std::unique_ptr<Image> image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "toolDisk_imagePanel.png");
    // Six labels, each with its language text, none overlapping another.
    const std::vector<Node*> items = disk->getRingItems();
    ASSERT_EQ(items.size(), 6u);
    // The casts are not checked at run time and rely on the items of this panel being Labels. The
    // indexes follow the ring: 5 is at 300 degrees and 2 at 120.
    EXPECT_EQ(static_cast<Label*>(items[5])->getString(), "Colour\nTables");
    EXPECT_EQ(static_cast<Label*>(items[2])->getString(), "WL\nWW");
    for (size_t i = 0; i < items.size(); ++i) {
        const Rect a = items[i]->getBoundingBox();
        // The distance between two neighbours on a ring of six: at radius 110 it is 2 * 110 *
        // sin(30 degrees) = 110. The items at 60 and 120 degrees stand side by side at one height,
        // so wider labels would run into each other.
        EXPECT_LT(a.size.width, 2 * toolDisk::kRadius * std::sin(M_PI / 6.0)) << items[i]->getName() << " is too wide";
        for (size_t j = i + 1; j < items.size(); ++j) {
            // Bounding boxes are in the parent's space and can be compared because the items share
            // the panel as parent. Boxes that merely touch count as intersecting too.
            EXPECT_FALSE(a.intersectsRect(items[j]->getBoundingBox()))
                << items[i]->getName() << " overlaps " << items[j]->getName();
        }
        // Light text at the label's centre area.
        const Vec2 origin = items[i]->convertToWorldSpace(Vec2::ZERO);
        const Size size = items[i]->getContentSize();
        int light = 0;
        for (int y = 0; y < static_cast<int>(size.height); ++y) {
            for (int x = 0; x < static_cast<int>(size.width); ++x) {
                // World points serve directly as pixel coordinates, which needs a picture of one
                // pixel per point.
                const Color4B c = OffscreenDirector::pixelAt(*image, static_cast<int>(origin.x) + x,
                                                             static_cast<int>(origin.y) + y);
                if (c.r > 180 && c.g > 180 && c.b > 180) ++light;
            }
        }
        // A low bound on purpose: it shows that some text was drawn, whatever the shape or number
        // of its letters.
        EXPECT_GT(light, 15) << items[i]->getName() << " is not drawn";
    }

    openOn([&]() { disk->showPresetPanel(); });
    image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "toolDisk_CT_presets.png");
    // The return arrow pulses in the middle: white near the centre.
    int white = 0;
    for (int y = -20; y <= 20; ++y) {
        for (int x = -20; x <= 20; ++x) {
            // Covers x from 615 to 655 and y from 375 to 415, 1681 pixels in all. More than 20
            // white ones suffice, since the size of the pulsing arrow depends on the moment of the
            // picture.
            const Color4B c = OffscreenDirector::pixelAt(*image, 640 - 5 + x, 400 - 5 + y);
            if (c.r > 200 && c.g > 200 && c.b > 200) ++white;
        }
    }
    EXPECT_GT(white, 20) << "no return arrow at the centre";
    const std::vector<Node*> presets = disk->getRingItems();
    // The six CT presets added in SetUp; their labels must stay apart just as those of the image
    // panel do.
    ASSERT_EQ(presets.size(), 6u);
    for (size_t i = 0; i < presets.size(); ++i) {
        for (size_t j = i + 1; j < presets.size(); ++j) {
            EXPECT_FALSE(presets[i]->getBoundingBox().intersectsRect(presets[j]->getBoundingBox()));
        }
    }

    openOn([&]() { disk->showClutPanel(); });
    image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "toolDisk_colourTables.png");
    // Each item's label stays on its item.
    for (Node* item : disk->getRingItems()) {
        for (Node* child : item->getChildren()) {
            // A child's box is in the item's own space, so staying on the item means lying between
            // 0 and its content size on both axes. An item without children passes unchecked.
            const Rect box = child->getBoundingBox();
            const Size size = item->getContentSize();
            EXPECT_GE(box.getMinX(), 0.0f) << item->getName();
            EXPECT_LE(box.getMaxX(), size.width) << item->getName();
            EXPECT_GE(box.getMinY(), 0.0f) << item->getName();
            EXPECT_LE(box.getMaxY(), size.height) << item->getName();
        }
    }
}

} // namespace
