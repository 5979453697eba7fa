// test-labels: gl
// The five menus drawn on an offscreen window and chosen by taps: each item
// posts its id, text and scope once, one frame later; the window/level menu
// carries the presets of the series' modality, read from real slices.
#include "viewerMenus.h"

#include "windowPreset.h"

#include "AppConfig.h"

#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSTableViewCell.h"
#include "NotificationIds.h"

#include "isDcmReader.h"
#include "isImageData.h"
#include "isImageTypes.h"
#include "isSliceInfo.h"

#include "FlatJson.h"
#include "HeadlessInput.h"
#include "NotificationRecorder.h"
#include "OffscreenDirector.h"
#include "TestPaths.h"
#include "UserDefaultStoreTest.h"

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "studio/CSLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessInput;
using testing_support::OffscreenDirector;

namespace {

// Builds a small scene graph on an offscreen window, opens menus through viewerMenus::show(), taps
// their rows with synthetic input and checks what the notification centre delivers. The suite
// makes one CT file and an MR copy of it once, and SetUp() builds a new scene, recorder and
// notification centre for each test of the fixture. showMenu() and tapRow() carry the flow: show a
// menu, run a frame, tap a cell, then step frames until the recorder hears the post. The last test
// reads pixels back instead, to prove that titles and colour ramps are really drawn.
const std::vector<std::string> kSearchPaths = {"res/pad", "imageSDK", "dcmtk", "UIRes", "test"};

// Hears the menu ids on the scopes given.
using Recorder = testing_support::NotificationRecorder;

// The modality code of the first slice of a DICOM file.
int modalityOf(const std::string& path)
{
    // The caller owns the reader and gives it back with release(), so the modality is copied into
    // an int first. A file without data or without a first slice gives -1.
    isImageSDK::isDcmReader* reader = isImageSDK::isDcmReader::create();
    reader->setFileName(path);
    reader->update();
    isImageSDK::isImageData* data = reader->getOutputData();
    const int modality = data != nullptr && data->getSlice(0) != nullptr ? data->getSlice(0)->modality : -1;
    reader->release();
    return modality;
}

class viewerMenusTest : public testing_support::UserDefaultStoreTest
{
protected:
    // Runs once for the suite because it starts external programs. A failure is only kept in
    // seriesMade; the test that needs the files asserts it, so the others still run without the
    // tools.
    static void SetUpTestSuite()
    {
        // mkdtemp() writes the chosen name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/glenarch-x1-menus-XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made != nullptr ? made : "";
        const std::string tool = testing_support::sourceDir() + "/tools/make_ct_series.py";
        ctFile = folder + "/ct/CT0001.dcm";
        mrFile = folder + "/mr/CT0001.dcm";
        // The && runs the copy and dcmodify only when the generator exits with 0. The quotes cover
        // the paths but leave the last * outside, so that the shell expands it. With -nb dcmodify
        // leaves no backup files, which the directory loop below could otherwise pick up in place
        // of the MR slice.
        seriesMade = std::system(("/usr/bin/python3 '" + tool + "' '" + folder + "/ct' 1 32 >/dev/null").c_str()) == 0 &&
                     std::system(("cp -r '" + folder + "/ct' '" + folder + "/mr' && dcmodify -nb -m '(0008,0060)=MR' '" +
                                  folder + "/mr/'*")
                                     .c_str()) == 0;
        // The real file names replace the defaults set above. With several entries the last one
        // visited would win, which is enough for reading a modality.
        if (seriesMade) {
            for (const auto& entry : std::filesystem::directory_iterator(folder + "/ct")) ctFile = entry.path().string();
            for (const auto& entry : std::filesystem::directory_iterator(folder + "/mr")) mrFile = entry.path().string();
        }
    }
    static void TearDownTestSuite()
    {
        // With an error_code remove_all() reports a failure through it and does not throw out of
        // the tear-down.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    viewerMenusTest() : frames(Size(1280, 800)), input(frames.view()) {}

    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        // The search paths belong to the FileUtils singleton and outlive the test, so they are
        // kept here for TearDown() to put back.
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->setSearchPaths(kSearchPaths);
        config = AppConfig::getInstance();
        // Holds the shared config for the whole test; the matching release is in TearDown().
        config->retain();
        config->loadLanguage();
        scene = frames.startScene();
        // A mid-grey backdrop behind everything else. Its value of 90 lies well below the 160 that
        // the pixel test counts as light, so bare background cannot pass for a title.
        scene->addChild(LayerColor::create(Color4B(90, 90, 90, 255)), -1);
        screen = Node::create();
        scene->addChild(screen);
        viewer = Node::create();
        screen->addChild(viewer);
        toolPanel = Node::create();
        // Moves the panel off the origin, so a position local to the menu differs from its place
        // in the window and taps have to go through convertToWorldSpace().
        toolPanel->setPosition(Vec2(100, 80));
        screen->addChild(toolPanel);
        recorder = std::make_unique<Recorder>();
        NSUI::NSNotificationCenter::getInstance();
        frames.step(40); // past the notification centre's first-delivery delay
    }

    void TearDown() override
    {
        // The nodes are taken down while the notification centre still exists, then the recorder
        // goes, and the centre last. From here on screen, viewer and toolPanel must not be used,
        // since only the scene graph kept them alive.
        scene->removeAllChildren();
        recorder.reset();
        NSUI::NSNotificationCenter::destroyInstance();
        cocostudio::destroyCocosStudio();
        CC_SAFE_RELEASE_NULL(config);
        FileUtils::getInstance()->setSearchPaths(savedPaths);
        UserDefaultStoreTest::TearDown();
    }

    // The two nodes serve as notification scopes: in the cases below capture and meta info post on
    // screen, while opacity, colour table and window/level post on viewer.
    viewerMenus::Scopes scopes() const { return {screen, viewer}; }

    // Shows the menu under toolPanel and runs one frame before returning, so its cells have been
    // through a frame when a test taps or reads them. A null menu is passed on for the caller to
    // assert.
    NSUI::NSMenu* showMenu(viewerMenus::Kind kind, const std::vector<windowPreset>& presets = {})
    {
        NSUI::NSMenu* menu = viewerMenus::show(kind, screen, toolPanel, true, scopes(), presets);
        if (menu != nullptr) menu->setPosition(Vec2(20, 20));
        frames.step();
        return menu;
    }

    // A tap on the middle of the row's cell.
    void tapRow(NSUI::NSMenu* menu, int row)
    {
        NSUI::NSTableViewCell* cell = menu->getList()->cellAtIndex(row);
        // ASSERT_NE leaves only this helper. The calling test goes on, and then fails on the post
        // that was not heard.
        ASSERT_NE(cell, nullptr) << "row " << row << " is not shown";
        const Size size = cell->getSize();
        input.tap(cell->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f)));
    }

    static std::string folder;
    static std::string ctFile;
    static std::string mrFile;
    static bool seriesMade;

    // Must stay declared before input: members are built in declaration order, and input is
    // constructed from frames.view().
    OffscreenDirector frames;
    HeadlessInput input;
    std::vector<std::string> savedPaths;
    AppConfig* config = nullptr;
    Scene* scene = nullptr;
    // These three are plain pointers without a retain; their parents in the scene keep them alive.
    Node* screen = nullptr;
    Node* viewer = nullptr;
    Node* toolPanel = nullptr;
    std::unique_ptr<Recorder> recorder;
};

std::string viewerMenusTest::folder;
std::string viewerMenusTest::ctFile;
std::string viewerMenusTest::mrFile;
bool viewerMenusTest::seriesMade = false;

TEST(windowPresetTest, EachModalityGetsItsPresetsInTableOrder)
{
    auto names = [](int modality) {
        std::vector<std::string> out;
        for (const windowPreset& preset : windowPreset::forModality(modality)) out.push_back(preset.name);
        return out;
    };
    // Comparing whole vectors checks the order too, which matters because a menu row is found by
    // its place in this list.
    EXPECT_EQ(names(isImageSDK::IS_MODALITY_CT),
              (std::vector<std::string>{"Abdomen", "Angio", "Bone", "Brain", "Chest", "Lung"}));
    EXPECT_EQ(names(isImageSDK::IS_MODALITY_PT),
              (std::vector<std::string>{"10K", "20K", "40K", "80K", "160K", "320K"}));
    const std::vector<std::string> numeric = {"20/40",   "40/80",    "80/160",    "160/320",
                                              "320/640", "640/1280", "1280/2560", "2560/5120"};
    for (int modality : {2, 3, 4, 5, 6, 7}) EXPECT_EQ(names(modality), numeric) << "modality " << modality;
    const windowPreset lung = windowPreset::forModality(isImageSDK::IS_MODALITY_CT).back();
    // Lung is the last CT preset. The numbers are written as quoted strings with six decimals,
    // width before level, and the tap test expects the same form.
    EXPECT_EQ(lung.toJson(), "{\"ww\":\"1500.000000\",\"wl\":\"-400.000000\"}");
    // Numeric names read level/width.
    const windowPreset fourth = windowPreset::forModality(isImageSDK::IS_MODALITY_MR)[3];
    // The fourth name is "160/320", so the level is 160 and the width 320. The MR case of the tap
    // test expects the same pair.
    EXPECT_EQ(fourth.width, 320.0f);
    EXPECT_EQ(fourth.level, 160.0f);
}

TEST_F(viewerMenusTest, EachItemChosenByATapPostsItsIdTextAndScopeOnceOneFrameLater)
{
    ASSERT_TRUE(frames.isReady());
    ASSERT_TRUE(seriesMade) << "make_ct_series.py or dcmodify failed";
    // The codes come from the files and not from constants, so the presets in the cases follow
    // from what the reader finds in a real slice.
    const int ct = modalityOf(ctFile);
    const int mr = modalityOf(mrFile);
    ASSERT_EQ(ct, isImageSDK::IS_MODALITY_CT);
    ASSERT_EQ(mr, isImageSDK::IS_MODALITY_MR);
    // One tap and the post it must cause. The row counts from 0 at the top, and an empty ww means
    // that the text is compared exactly.
    struct Case
    {
        const char* what;
        viewerMenus::Kind kind;
        int modality;
        int row;
        unsigned int id;
        void* scope;
        std::string text;   // exact, unless ww/wl are given
        std::string ww;
        std::string wl;
    };
    // In the window/level menu the presets begin at row 3. Row 3 on a CT is therefore preset 0,
    // Abdomen, and row 6 on an MR is preset 3, "160/320", which posts ww 320 and wl 160.
    const std::vector<Case> cases = {
        {"Current View", viewerMenus::Kind::capture, ct, 2, NSUI::CMD_CAPTURE_VIEW, screen, "", "", ""},
        {"third opacity icon", viewerMenus::Kind::opacity, ct, 2, NSUI::CMD_OPACITY_LOG_INV, viewer, "", "", ""},
        {"second colour table", viewerMenus::Kind::clut, ct, 1, NSUI::CMD_SET_CLUT, viewer, "HotMetal.plist", "", ""},
        {"Hide Private Info", viewerMenus::Kind::dicom, ct, 0, NSUI::CMD_DCM_HIDE_PRIVATE, nullptr, "", "", ""},
        {"Dicom Meta Info", viewerMenus::Kind::dicom, ct, 2, NSUI::CMD_DCM_META_INFO, screen, "", "", ""},
        {"Abdomen on a CT", viewerMenus::Kind::windowLevel, ct, 3, NSUI::CMD_WL_PRESET, viewer, "", "400.000000",
         "60.000000"},
        {"fourth preset on an MR", viewerMenus::Kind::windowLevel, mr, 6, NSUI::CMD_WL_PRESET, viewer, "",
         "320.000000", "160.000000"},
        {"tool_ww_Input", viewerMenus::Kind::windowLevel, ct, 0, NSUI::CMD_WL_EDIT, viewer, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what the previous case left, so the counts below belong to this tap alone.
        recorder->heard.clear();
        recorder->listen(c.id, c.scope);
        NSUI::NSMenu* menu = showMenu(c.kind, windowPreset::forModality(c.modality));
        ASSERT_NE(menu, nullptr);
        tapRow(menu, c.row);
        // No frame has run since the tap: the menu must already be hidden, but the post must still
        // be waiting.
        EXPECT_TRUE(recorder->heard.empty()) << "delivered in the frame of the tap";
        EXPECT_FALSE(menu->isVisible());
        frames.step();
        ASSERT_EQ(recorder->heard.size(), 1u);
        // Three more frames give a repeated post time to show up.
        frames.step(3);
        ASSERT_EQ(recorder->heard.size(), 1u) << "delivered more than once";
        const Recorder::Heard& post = recorder->heard[0];
        EXPECT_EQ(post.id, c.id);
        EXPECT_EQ(post.scope, c.scope);
        if (c.ww.empty()) {
            EXPECT_EQ(post.text, c.text);
        } else {
            testing_support::FlatJsonMembers members;
            std::string error;
            ASSERT_TRUE(testing_support::parseFlatJson(post.text, members, error)) << error;
            // Both keys and no others, with ww first.
            EXPECT_EQ(testing_support::flatJsonKeys(members), (std::vector<std::string>{"ww", "wl"}));
            EXPECT_EQ(testing_support::flatJsonValue(members, "ww"), c.ww);
            EXPECT_EQ(testing_support::flatJsonValue(members, "wl"), c.wl);
        }
        // Without this the next case of the same kind would get this menu back with its old
        // presets: row 6 for the MR would then still be the CT's Brain.
        menu->removeFromParent();
        frames.step();
    }
}

TEST_F(viewerMenusTest, AMenuIsMadeOnceUnderItsNameAndShowingAMissingOneHiddenMakesNothing)
{
    ASSERT_TRUE(frames.isReady());
    for (viewerMenus::Kind kind : {viewerMenus::Kind::capture, viewerMenus::Kind::opacity, viewerMenus::Kind::clut,
                                   viewerMenus::Kind::dicom, viewerMenus::Kind::windowLevel}) {
        const std::string name = viewerMenus::nameOf(kind);
        SCOPED_TRACE(name);
        // Hiding a menu that does not exist yet returns null and must not create one as a side
        // effect.
        EXPECT_EQ(viewerMenus::show(kind, screen, toolPanel, false, scopes()), nullptr);
        EXPECT_EQ(screen->findChildByName(name), nullptr);
        NSUI::NSMenu* menu = viewerMenus::show(kind, screen, toolPanel, true, scopes());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getParent(), toolPanel);
        EXPECT_EQ(menu->getLocalZOrder(), viewerMenus::kZOrder);
        // With the anchor at zero, setPosition() places the menu's lower left corner.
        EXPECT_EQ(menu->getAnchorPoint(), Vec2::ZERO);
        EXPECT_TRUE(menu->isVisible());
        // The two menus whose rows show pictures use the icon row height; the text menus use 40.
        const bool icons = kind == viewerMenus::Kind::opacity || kind == viewerMenus::Kind::clut;
        EXPECT_EQ(menu->itemHeight, icons ? viewerMenus::kIconRowHeight : 40.0f);
        // Hiding and showing again must hand back the same object, so a caller may keep the
        // pointer.
        EXPECT_EQ(viewerMenus::show(kind, screen, toolPanel, false, scopes()), menu);
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(viewerMenus::show(kind, screen, toolPanel, true, scopes()), menu);
        EXPECT_TRUE(menu->isVisible());
    }
    // The window/level menu keeps the presets it was made with.
    NSUI::NSMenu* levels = viewerMenus::show(viewerMenus::Kind::windowLevel, screen, toolPanel, true, scopes(),
                                             windowPreset::forModality(isImageSDK::IS_MODALITY_CT));
    // The loop above made this menu without presets, so it has its three fixed rows. The six CT
    // presets passed now do not raise that to nine.
    EXPECT_EQ(levels->getList()->getRowCount(), 3);
}

TEST_F(viewerMenusTest, TheMenusAsAUserSeesThem)
{
    ASSERT_TRUE(frames.isReady());
    NSUI::NSMenu* levels = showMenu(viewerMenus::Kind::windowLevel, windowPreset::forModality(isImageSDK::IS_MODALITY_CT));
    ASSERT_NE(levels, nullptr);
    // Three fixed rows and the six CT presets.
    EXPECT_EQ(levels->getList()->getRowCount(), 9);
    std::unique_ptr<Image> image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "viewerMenus_windowLevel_CT.png");
    // Every row's title is drawn: light text on the dark rows.
    for (int row = 0; row < 9; ++row) {
        NSUI::NSTableViewCell* cell = levels->getList()->cellAtIndex(row);
        ASSERT_NE(cell, nullptr);
        const Vec2 origin = cell->convertToWorldSpace(Vec2::ZERO);
        int light = 0;
        // Scans 30 by 115 pixels inside the 40-high row, keeping 5 pixels away from its lower and
        // upper edges so that a neighbouring row is not counted.
        for (int y = 5; y < 35; ++y) {
            for (int x = 5; x < 120; ++x) {
                const Color4B c = OffscreenDirector::pixelAt(*image, static_cast<int>(origin.x) + x,
                                                             static_cast<int>(origin.y) + y);
                if (c.r > 160 && c.g > 160 && c.b > 160) ++light;
            }
        }
        EXPECT_GT(light, 20) << "row " << row << " shows no title";
    }
    // Both menus are placed at the same spot in toolPanel, so this one must be out of the picture
    // before the colour tables are read.
    levels->setVisible(false);

    NSUI::NSMenu* cluts = showMenu(viewerMenus::Kind::clut);
    ASSERT_NE(cluts, nullptr);
    image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "viewerMenus_colourTables.png");
    // Each row shows its ramp: the colours three quarters along differ row to row.
    std::set<std::vector<int>> colours;
    for (int row = 0; row < 5; ++row) {
        NSUI::NSTableViewCell* cell = cluts->getList()->cellAtIndex(row);
        ASSERT_NE(cell, nullptr);
        // Samples x = 5 + 96 = 101 in the cell, at half the row's height.
        const Vec2 at = cell->convertToWorldSpace(Vec2(5.0f + 128.0f * 0.75f, viewerMenus::kIconRowHeight * 0.5f));
        const Color4B c = OffscreenDirector::pixelAt(*image, static_cast<int>(at.x), static_cast<int>(at.y));
        // Dividing by 16 leaves 16 steps per channel, so near-equal shades count as one: 200 and
        // 207 both give 12, while 208 gives 13. Five entries in the set therefore mean five
        // clearly different colours.
        colours.insert({c.r / 16, c.g / 16, c.b / 16});
    }
    EXPECT_EQ(colours.size(), 5u) << "two colour tables look alike";
}

} // namespace
