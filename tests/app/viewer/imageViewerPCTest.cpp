// test-labels: gl
// The image viewer screen over a real store: a CT volume imported by the
// import worker, indexed by the data service's database, pushed as a scene on
// an offscreen 1280 x 800 window and driven by taps and keys as a user would;
// what it shows is read back from the drawn frame.
#include "favoriteList.h"
#include "imageViewerPC.h"
#include "quickTool.h"
#include "seriesLoader.h"
#include "toolDisk.h"

#include "../services/DataServiceFixture.h"

#include "AppConfig.h"
#include "dataService.h"
#include "dicomDB.h"

#include "KeyViewProperty.h"
#include "isActorManager.h"
#include "appManager.h"
#include "isBinReader.h"
#include "isImageData.h"
#include "isSharedObjects.h"
#include "isViewer.h"
#include "isViewerMulti.h"
#include "isViewerVR.h"
#include "isCamera.h"
#include "isActorImage.h"
#include "isActorManager.h"
#include "isActorOverlay.h"
#include "isActorROI.h"
#include "base/Clock.h"
#include "isNodeOverlayText.h"
#include "isSlabCombine.h"
#include "isViewerBrowser.h"
#include "isViewerImage.h"
#include "isInteractorImage.h"

#include "editWW.h"
#include "statApplication.h"

#include "NSActivity.h"
#include "NSListView.h"
#include "NSMenu.h"
#include "NSNotificationCenter.h"
#include "NSTableViewCell.h"
#include "NotificationIds.h"
#include "UILocalConfig.h"
#include "UIScrollViewBase.h"

#include "Gate.h"
#include "HeadlessInput.h"
#include "OffscreenDirector.h"
#include "TestPaths.h"

#include "2d/Camera.h"
#include "2d/Label.h"
#include "2d/Scene.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Slider.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using cocos2d::Rect;
using cocos2d::Size;
using cocos2d::Vec2;
using testing_support::OffscreenDirector;

namespace {

// Key code handed to the headless input when a test leaves the screen by keyboard. 27 is both the
// ASCII code of Escape and SDL's key code for it.
constexpr int kSdlEscape = 27;
// Size of the offscreen window. The fixed positions in the tests depend on it, such as the pane
// corners at x 300 and 792, the panel pixel at 248, 647 and the tap at 1250, 30, so they have to
// change together with it.
const Size kWindow(1280, 800);
// Relative entries, which cocos resolves against its default resource root and searches in this
// order. The fixture puts them in place for each test and restores the earlier list afterwards.
const std::vector<std::string> kSearchPaths = {"res/pad", "imageSDK", "dcmtk", "UIRes", "test"};

// Binds the window size in a default constructor, because the fixture template is given the loop
// as a type and not as an object.
struct ViewerLoop : OffscreenDirector
{
    ViewerLoop() : OffscreenDirector(kWindow) {}
};

// The pictures a person opens go to the test's own folder, read before the
// fixture points the writable path at its temporary store.
const std::string kPictureFolder = [] {
    // getenv returns null for an unset variable, and building a std::string from null is
    // undefined, hence the fallback. The folder is joined to file names without a separator, so a
    // value set from outside has to end in a slash: "/tmp/" + "viewer_mpr3d.png".
    const char* folder = std::getenv("GLENARCH_WRITABLE_PATH");
    return std::string(folder != nullptr ? folder : "/tmp/");
}();

// Pictures are for a person to look at; no test compares them with a stored one. A failed save
// marks the test as failed but lets it go on, since the later checks do not need the file.
void savePicture(const cocos2d::Image& image, const std::string& name)
{
    std::filesystem::create_directories(kPictureFolder);
    EXPECT_TRUE(image.saveToFile(kPictureFolder + name)) << name;
}

// Runs a shell command and returns what it wrote to standard output. The exit status is dropped,
// and a pipe that cannot be opened gives an empty string, so callers judge by the text. Error
// output is included when the command itself ends in 2>&1.
std::string outputOf(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, read);
    pclose(pipe);
    return out;
}

// The line "key=value" of a script's output, or "" when absent.
std::string field(const std::string& output, const std::string& key)
{
    // Searching for a newline plus "key=" makes the match start at a line's beginning, and rfind
    // lets the last such line win. The very first line has no newline before it, so it is compared
    // separately at position 0.
    const std::string start = key + "=";
    size_t at = output.rfind("\n" + start);
    at = at == std::string::npos ? (output.compare(0, start.size(), start) == 0 ? 0 : std::string::npos) : at + 1;
    if (at == std::string::npos) return "";
    const size_t end = output.find('\n', at);
    // Worked through for "geometry=ok\npixels=ok\n" and the key pixels: the newline is found at
    // 11, so the line starts at 12 and ends at 21; the value starts at 12 + 7 = 19 and is 21 - 12
    // - 7 = 2 characters long, "ok". A last line without a newline is taken to the end of the
    // text.
    return output.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
}

// Integer mean of the three colour channels, rounded down, with alpha left out. On the grey parts
// of an image this is the displayed grey level itself, 0 to 255, which the pixel checks compare.
int grey(const cocos2d::Color4B& c)
{
    return (c.r + c.g + c.b) / 3;
}

// The source series are generated once for the whole suite, while the window loop, the input, the
// configuration and the store belong to each test. A test imports a folder, pushes a screen on the
// series folder it got back, drives it with taps and stepped frames, and takes the screen off
// again before the fixture is torn down.
class imageViewerPCTest : public storetest::DataServiceFixtureOn<ViewerLoop>
{
protected:
    // Generating the series is slow and their files are only read by the tests, so it is done once
    // for the suite. A failure is kept in seriesMade instead of being asserted here; the tests
    // that need the phantom assert the flag first and stop with a clear message.
    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/glenarch-x2-viewer-XXXXXX";
        const char* made = mkdtemp(pattern);
        sourceFolder = made != nullptr ? made : "";
        const std::string tool = testing_support::sourceDir() + "/tools/make_ct_series.py";
        seriesMade = std::system(("/usr/bin/python3 '" + tool + "' '" + sourceFolder + "/ct' 60 128 >/dev/null").c_str()) == 0;
        // The same phantom with the bead, for what a slab gathers.
        seriesMade = seriesMade && std::system(("/usr/bin/python3 '" + tool + "' '" + sourceFolder +
                                                "/bead' 60 128 Scout^Bead SCOUTBEAD axial bead >/dev/null")
                                                   .c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing, so
        // leftovers in the temporary folder cannot fail the suite.
        std::filesystem::remove_all(sourceFolder, ignored);
    }

    // Checks here use EXPECT because GoogleTest's fatal assertions contain a return statement and
    // do not compile in a constructor. The input is made after the loop since it needs the loop's
    // view, and the old search paths are saved before they are replaced.
    imageViewerPCTest()
    {
        EXPECT_TRUE(loop.isReady()) << "no offscreen GL window";
        input = std::make_unique<testing_support::HeadlessInput>(loop.view());
        savedPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->setSearchPaths(kSearchPaths);
        config = AppConfig::getInstance();
        // Keeps the shared configuration alive for the length of the test. The matching release is
        // in the destructor, after the wait for the loaders.
        config->retain();
        config->loadLanguage();
        config->setWinSize(kWindow); // as the launch does
        isImageSDK::isActorManager::installMaker();
        // The bottom scene, over which the tests push the screen. The Escape tests compare the
        // running scene with it to see that the screen has really gone.
        base = loop.startScene();
    }
    // The order matters: first the hook is taken out, then the running loaders are waited for,
    // then a few frames let their last posts be handled, and after that the shared objects and the
    // configuration go. Destroying the registry earlier would pull it from under a loader that is
    // still working.
    ~imageViewerPCTest() override
    {
        // A hook set by a test refers to that test's local variables, which are already gone when
        // the destructor runs, so it must not be called again.
        seriesLoader::setStartHook(nullptr);
        EXPECT_TRUE(loop.waitUntil([] { return seriesLoader::getRunningCount() == 0; }, 30000, "the loaders to end"));
        loop.step(5);
        isImageSDK::isSharedObjects::destroyInstance();
        cocostudio::destroyCocosStudio();
        CC_SAFE_RELEASE_NULL(config);
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedPaths);
    }

    dicomDB* store() { return service()->getDB(); }

    // Folders below the store root that hold files.
    std::set<std::string> storedFolders()
    {
        std::set<std::string> folders;
        std::error_code ignored;
        // Before the first import the store root may not exist yet; this counts as an empty set.
        if (!std::filesystem::exists(storeRoot(), ignored)) return folders;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(storeRoot(), ignored)) {
            // The store root ends in a slash, so its parent_path is the root without the slash,
            // which is also the parent of a file lying directly in the root. Such files are left
            // out. With the root /s/, the file /s/a/b/1.dcm yields "a/b/", while /s/x.txt yields
            // nothing.
            if (entry.is_regular_file() && entry.path().parent_path() != std::filesystem::path(storeRoot()).parent_path()) {
                // The trailing slash gives the form in which the tests hand a series path to
                // createScene, as in "nothing/here/". Several files in one folder collapse into
                // one entry of the set.
                folders.insert(std::filesystem::relative(entry.path().parent_path(), storeRoot()).string() + "/");
            }
        }
        return folders;
    }

    // Imports the folder and returns the series folder it made below the store root.
    std::string importSeries(const std::string& folder)
    {
        // The new series folder is found by comparing the folders before and after the import. If
        // the files land in folders that were there already, the difference is empty and the
        // result is "". If several folders are new, the first in alphabetical order is returned.
        const std::set<std::string> before = storedFolders();
        bool done = false;
        importer()->import(folder, [&done](const importResult&) { done = true; });
        EXPECT_TRUE(loop.waitUntil([&done] { return done; }, 30000, "the import to finish"));
        // The import's callback tells only that the import has ended. Indexing has its own queue
        // of requests, which has to drain before a screen is opened on the series.
        EXPECT_TRUE(loop.waitUntil([this] { return !store()->hasPendingRequests(); }, 30000, "the database to index"));
        for (const std::string& made : storedFolders()) {
            if (before.count(made) == 0) return made;
        }
        return "";
    }

    // Pushes the screen for a series folder given relative to the store root. The mode is set
    // between creating and pushing the scene, so it is already known when the scene is entered.
    // The result is null if the scene has no layer of the expected name or type, and callers
    // assert on that.
    imageViewerPC* push(const std::string& seriesPath, const std::string& mode)
    {
        cocos2d::Scene* scene = imageViewerPC::createScene(seriesPath);
        screen = dynamic_cast<imageViewerPC*>(scene->getChildByName(imageViewerPC::kLayerName));
        if (screen != nullptr) {
            screen->setViewMode(mode);
        }
        cocos2d::Director::getInstance()->pushScene(scene);
        loop.step(2);
        return screen;
    }

    ::testing::AssertionResult shown()
    {
        // The screen has no viewer until its series is loaded, and a failed load leaves it null,
        // so a viewer is the sign that something is on show. The screen has to be pushed first.
        // Further panes may still be made after this returns.
        return loop.waitUntil([this] { return screen->getViewer() != nullptr; }, 60000, "the series to be shown");
    }

    // The series of the source folder's `sub` imported and opened in mode 3
    // (MPR + 3D), its four panes made and settled.
    ::testing::AssertionResult openInMpr3d(const std::string& sub)
    {
        // Failures are returned as an AssertionResult because a fatal assertion in a helper leaves
        // just the helper. The caller's ASSERT_TRUE around the call is what ends the test, and it
        // prints the reason given here.
        const std::string volume = importSeries(sourceFolder + "/" + sub);
        if (push(volume, "mpr3d") == nullptr) {
            return ::testing::AssertionFailure() << "no viewer screen for " << sub;
        }
        if (::testing::AssertionResult seen = shown(); !seen) {
            return seen;
        }
        // A viewer alone is not enough: the screen can start with one pane and tile to four once
        // the volume is complete, so the number of panes is waited for as well.
        if (::testing::AssertionResult tiled =
                loop.waitUntil([this] { return panes().size() == 4; }, 60000, "mode 3's four panes");
            !tiled) {
            return tiled;
        }
        loop.step(5);
        return ::testing::AssertionSuccess();
    }

    // The middle is taken in the node's own space and then transformed, so the position, scale and
    // scrolling of its parents are accounted for and the result can be used directly as a touch
    // point.
    Vec2 centreOf(cocos2d::Node* node)
    {
        const Size size = node->getContentSize();
        return node->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f));
    }

    // Taps the middle of the named node and runs two frames so that the click is handled. A
    // missing node records a failure and returns from here, but the calling test continues, so its
    // next checks may fail as a consequence.
    void tapNamed(const std::string& name)
    {
        cocos2d::Node* node = screen->findNamed(name);
        ASSERT_NE(node, nullptr) << name;
        input->tap(centreOf(node));
        loop.step(2);
    }

    // Rows count from 0, so row 3 is the fourth. The menu has to be open already, which is why
    // visibility is asserted: a tap on a hidden menu would reach whatever lies beneath. One frame
    // is run before the cell is asked for, so the list of a menu just opened has had a chance to
    // build its rows.
    void tapMenuRow(const char* menuName, int row)
    {
        auto* menu = dynamic_cast<NSUI::NSMenu*>(screen->findNamed(menuName));
        ASSERT_NE(menu, nullptr) << menuName;
        ASSERT_TRUE(menu->isVisible()) << menuName;
        loop.step(1);
        NSUI::NSTableViewCell* cell = menu->getList()->cellAtIndex(row);
        ASSERT_NE(cell, nullptr) << menuName << " row " << row;
        const Size size = cell->getSize();
        input->tap(cell->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f)));
        loop.step(3);
    }

    // The panes of the viewer: rect in window space and type.
    struct Pane
    {
        Rect rect;
        int type;
    };
    // Walks the viewer's slots and keeps those whose viewer is a cocos node; an empty slot is
    // passed over. The origin is in window space while the size is the node's own content size, so
    // the rectangle holds for unscaled panes. The order is that of the slot container, and callers
    // look panes up by type.
    std::vector<Pane> panes()
    {
        std::vector<Pane> out;
        isImageSDK::isViewerMulti* viewer = screen->getViewer();
        for (const auto& entry : viewer->getSlots()) {
            for (isImageSDK::KeyViewProperty* slot : entry.second) {
                auto* node = dynamic_cast<cocos2d::Node*>(slot->getViewer());
                if (node == nullptr) continue;
                const Vec2 origin = node->convertToWorldSpace(Vec2::ZERO);
                out.push_back({Rect(origin, node->getContentSize()), slot->getViewerType()});
            }
        }
        return out;
    }

    // Every text shown below node (labels and text widgets), deep.
    static void collectTexts(cocos2d::Node* node, std::vector<std::string>& out)
    {
        // Both types are checked because a text widget draws through an inner label that cocos
        // keeps as a protected child, which getChildren does not list. Visibility is not examined,
        // so the text of a hidden node is collected too.
        if (auto* label = dynamic_cast<cocos2d::Label*>(node)) out.push_back(label->getString());
        if (auto* text = dynamic_cast<cocos2d::ui::Text*>(node)) out.push_back(text->getString());
        for (cocos2d::Node* child : node->getChildren()) collectTexts(child, out);
    }
    // Exact comparison with a whole text in the running scene. showsTextContaining is the one for
    // a part of a longer text, such as a patient's name within a row.
    bool showsText(const std::string& wanted)
    {
        std::vector<std::string> texts;
        collectTexts(cocos2d::Director::getInstance()->getRunningScene(), texts);
        return std::find(texts.begin(), texts.end(), wanted) != texts.end();
    }

    bool showsTextContaining(const std::string& part)
    {
        std::vector<std::string> texts;
        collectTexts(cocos2d::Director::getInstance()->getRunningScene(), texts);
        for (const std::string& text : texts) {
            if (text.find(part) != std::string::npos) return true;
        }
        return false;
    }

    // The director exchanges scenes on the following frame, so frames are run before the pointer
    // is cleared. The screen may be freed with its scene, and clearing the pointer keeps a later
    // step of the test from using it.
    void pop()
    {
        cocos2d::Director::getInstance()->popScene();
        loop.step(5);
        screen = nullptr;
    }

    // The types of the shown panes, sorted.
    std::vector<int> paneTypes()
    {
        // Sorted so that expected lists can be written down without knowing the slot order.
        // Duplicates stay, so the list also tells how many panes there are.
        std::vector<int> types;
        for (const Pane& pane : panes()) types.push_back(pane.type);
        std::sort(types.begin(), types.end());
        return types;
    }

    // Shared by the tests of the suite, which add subfolders such as single, multi and wide to it.
    // It is removed as a whole when the suite ends.
    static std::string sourceFolder;
    static bool seriesMade;
    std::unique_ptr<testing_support::HeadlessInput> input;
    std::vector<std::string> savedPaths;
    AppConfig* config = nullptr;
    cocos2d::Scene* base = nullptr;
    // Not owned: it belongs to the scene pushed last and is valid only as long as that scene
    // lives. pop() clears it.
    imageViewerPC* screen = nullptr;
};

std::string imageViewerPCTest::sourceFolder;
bool imageViewerPCTest::seriesMade = false;

// One long visit to the screen, in the order a user would make it. The steps build on each other:
// the capture makes the first favourite and the quick tool the second, so the badge goes 1, 2, and
// the pixel check of the body relies on the Abdomen window chosen just before.
TEST_F(imageViewerPCTest, MainRoadOnACtVolumeInMpr3d)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    const std::string seriesPath = importSeries(sourceFolder + "/ct");
    ASSERT_FALSE(seriesPath.empty());
    statApplication* stats = statApplication::getInstance();
    std::filesystem::create_directories(writable() + "stat");
    ASSERT_TRUE(stats->openDatabase(writable() + "stat/"));
    // A local object, so that the statistics database is closed even when a fatal assertion leaves
    // the test early. Locals are destroyed before the fixture, hence the database is closed before
    // the fixture is torn down.
    struct StatsClosed
    {
        ~StatsClosed()
        {
            statApplication::getInstance()->close();
            statApplication::destroyInstance();
        }
    } statsClosed;
    // Opens the statistics file through a reader of its own at every call and counts the rows of
    // one event type. It therefore sees what has been written to the file and not what the
    // application object holds in memory.
    const auto statRows = [this](int type) {
        NSUI::NSDBUtil reader;
        NSUI::NSDBDataModel model;
        EXPECT_TRUE(reader.open((writable() + "stat/statDB").c_str()));
        EXPECT_TRUE(reader.select("select count(*) from stat where type=" + std::to_string(type), model));
        return std::atoi(model.getValue(0, 0).c_str());
    };
    ASSERT_NE(push(seriesPath, "mpr3d"), nullptr);
    EXPECT_NE(NSUI::NSActivity::getInstanceIfShown(), nullptr) << "no indicator while loading";

    // First one pane (no pixel cache yet), then the four of mode 3 once the volume is in.
    ASSERT_TRUE(shown());
    EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
    ASSERT_TRUE(loop.waitUntil([this] { return screen->getViewer()->getSlotCount() >= 1 && panes().size() == 4; },
                               60000, "mode 3's four panes"));
    loop.step(10);
    // Mode 3 in the image area right of the 300-wide panel: 980 x 800, panes 488 x 398.
    {
        const std::vector<Pane> shownPanes = panes();
        ASSERT_EQ(shownPanes.size(), 4u);
        // The corners follow from a 4-unit gap between panes: 300 + 488 + 4 = 792 and 398 + 4 =
        // 402, and the far edges 792 + 488 = 1280 and 402 + 398 = 800 meet the window's. y grows
        // upwards, so the entries at 402 are the top row. The search is by type and place, since
        // the slot order is not fixed here.
        const struct { int type; float x, y; } want[] = {{1, 300, 402}, {3, 792, 402}, {5, 792, 0}, {2, 300, 0}};
        for (const auto& w : want) {
            bool found = false;
            for (const Pane& pane : shownPanes) {
                found = found || (pane.type == w.type && pane.rect.origin.distance(Vec2(w.x, w.y)) < 0.5f &&
                                  std::fabs(pane.rect.size.width - 488) < 0.5f && std::fabs(pane.rect.size.height - 398) < 0.5f);
            }
            EXPECT_TRUE(found) << "no pane of type " << w.type << " at " << w.x << ", " << w.y;
        }
    }
    EXPECT_EQ(screen->getToolPanelKind(), imageViewerPC::PANEL_3D);
    {
        auto frame = loop.drawAndRead();
        ASSERT_NE(frame, nullptr);
        savePicture(*frame, "viewer_mpr3d.png");
        // The panel's ground left of the image area, where the second row of
        // views has no third button.
        EXPECT_LT(grey(OffscreenDirector::pixelAt(*frame, 248, 647)), 60) << "the tool panel's ground";
        for (const Pane& pane : panes()) {
            // Types 1 to 3 are the three slice panes. The pane of type 5 shows the volume in 3D
            // and has no flat cut through the sphere to sample.
            if (pane.type < 1 || pane.type > 3) continue;
            // Inside the sphere off the cross lines, and the water of the body beside it.
            const int cx = static_cast<int>(pane.rect.getMidX()) + 12;
            const int cy = static_cast<int>(pane.rect.getMidY()) + 12;
            // For a pane of 488 x 398 this is 398 x 0.3 = 119 pixels to the right of the first
            // sample. The two samples are compared with each other, not with fixed greys, because
            // the window the series opens with is not prescribed here.
            const int off = static_cast<int>(std::min(pane.rect.size.width, pane.rect.size.height) * 0.3f);
            EXPECT_GT(grey(OffscreenDirector::pixelAt(*frame, cx, cy)),
                      grey(OffscreenDirector::pixelAt(*frame, cx + off, cy)) + 40)
                << "the sphere is not bright in the pane of type " << pane.type;
        }
    }

    // Window/level menu, then "Abdomen" (fourth row).
    tapNamed("btnCmdWL");
    {
        auto frame = loop.drawAndRead();
        if (frame) savePicture(*frame, "viewer_wl_menu.png");
    }
    tapMenuRow("windowLevelMenu", 3);
    loop.step(5);
    float width = 0, level = 0;
    // Reads the values back from the viewer, which proves that the menu row reached the panes and
    // not just the menu.
    ASSERT_TRUE(screen->getViewer()->getWindowLevel(width, level));
    EXPECT_FLOAT_EQ(width, 400.0f);
    EXPECT_FLOAT_EQ(level, 60.0f);
    {
        // Water (0 HU) in the body beside the sphere: (0 - (60 - 200)) / 400 x 255.
        auto frame = loop.drawAndRead();
        ASSERT_NE(frame, nullptr);
        for (const Pane& pane : panes()) {
            if (pane.type != 1) continue;
            const int x = static_cast<int>(pane.rect.getMidX() + std::min(pane.rect.size.width, pane.rect.size.height) * 0.3f);
            const int y = static_cast<int>(pane.rect.getMidY()) + 12;
            // The formula gives 140 / 400 x 255 = 89.25; the tolerance of 2 leaves room for
            // rounding on the way through the texture and the frame.
            EXPECT_NEAR(grey(OffscreenDirector::pixelAt(*frame, x, y)), 89, 2) << "the body at the abdomen window";
        }
    }

    // Capture of the current view: a JPEG of the pane's size, a type-1 favourite, badge 1.
    const std::string captureFolder = writable() + "lh/tmp/capture/";
    // Taken before the capture, because the stored picture is later compared with the size of the
    // pane that was current at this moment.
    Rect current;
    ASSERT_TRUE(screen->getViewer()->getCurrentViewerRect(current));
    tapNamed("btnCmdCapture");
    tapMenuRow("captureMenu", 2);
    // The store commits a marker row (type 3) before the first capture's own row,
    // so the wait is for the capture's own type.
    ASSERT_TRUE(loop.waitUntil([this] { return query("select count(*) from favorite where type=1").getValue(0, 0) != "0"; },
                               30000, "the capture to be stored"));
    EXPECT_EQ(query("select count(*) from favorite where type=1").getValue(0, 0), "1");
    ASSERT_TRUE(loop.waitUntil(
        [this] {
            auto* label = dynamic_cast<cocos2d::Label*>(screen->findChildByName("favoriteNodes"));
            return label != nullptr && label->isVisible() && label->getString() == "1";
        },
        5000, "badge 1"));
    bool sized = false;
    for (const auto& entry : std::filesystem::directory_iterator(captureFolder)) {
        cocos2d::Image image;
        // A file that does not decode as an image is passed over. Each readable one overwrites the
        // verdict, so the check relies on the folder holding just the capture made above.
        if (image.initWithImageFile(entry.path().string())) {
            sized = image.getWidth() == static_cast<int>(current.size.width) &&
                    image.getHeight() == static_cast<int>(current.size.height);
        }
    }
    EXPECT_TRUE(sized) << "no capture of " << current.size.width << " x " << current.size.height;

    // A tap on the axial pane brings the quick tool onto it.
    Rect axial;
    for (const Pane& pane : panes()) {
        if (pane.type == 1) axial = pane.rect;
    }
    // An unset Rect is empty, so a positive width shows that the loop found the axial pane.
    ASSERT_GT(axial.size.width, 0.0f);
    input->tap(Vec2(axial.getMidX() + 20, axial.getMidY() + 20));
    loop.step(5);
    quickTool* bar = screen->getQuickTool();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    // The bar hangs on the right side of the pane: its first button starts at the pane's width
    // less the bar's reach, cut to a whole number, and the others follow in steps of 30. The reach
    // comes from quickTool itself, so a wider bar moves the expected places with it.
    const float x0 = std::trunc(axial.size.width - quickTool::kRightReach);
    const struct { const char* name; float x; } places[] = {{"max", 0}, {"capture", 30}, {"favorite", 60}, {"info", 90}};
    for (const auto& place : places) {
        cocos2d::Node* button = bar->getChildByName(place.name);
        ASSERT_NE(button, nullptr) << place.name;
        // A node's own zero point is its lower left corner, so this compares corners and not
        // middles. The bar's buttons sit 5 units above the pane's lower edge.
        const Vec2 at = button->convertToWorldSpace(Vec2::ZERO);
        EXPECT_NEAR(at.x, axial.origin.x + x0 + place.x, 0.5f) << place.name;
        EXPECT_NEAR(at.y, axial.origin.y + 5.0f, 0.5f) << place.name;
    }

    // The quick tool's favourite: a DICOM file, a type-2 row, badge 2.
    // Taps on the bar wait out the panes' double-tap time (181 ms): the pane
    // below sees the touch too, and a quick second one is its double tap.
    loop.step(15);
    input->tap(centreOf(bar->getChildByName("favorite")));
    ASSERT_TRUE(loop.waitUntil([this] { return query("select count(*) from favorite where type=2").getValue(0, 0) == "1"; },
                               30000, "the favourite to be stored"));
    // The entries are relative to the favourites folder, which is why the folder is put in front
    // again for the script below. Exactly one file is expected, since the capture before it went
    // to another folder.
    const std::vector<std::string> favourites = storetest::filesBelow(writable() + "lh/favorite/");
    ASSERT_EQ(favourites.size(), 1u);
    {
        // Read back by pydicom beside the source slice at the same Image Position.
        const std::string script = testing_support::sourceDir() + "/tests/app/viewer/favorite_check.py";
        // Error output is merged in so that a Python traceback appears in the failure message; the
        // message is cut to 400 characters. If the script dies, both fields are missing, field()
        // returns "", and the two checks fail.
        const std::string out = outputOf("/usr/bin/python3 " + storetest::quote(script) + " " +
                                         storetest::quote(writable() + "lh/favorite/" + favourites[0]) + " " +
                                         storetest::quote(sourceFolder + "/ct") + " 2>&1");
        EXPECT_EQ(field(out, "geometry"), "ok") << out.substr(0, 400);
        EXPECT_EQ(field(out, "pixels"), "ok") << out.substr(0, 400);
    }
    ASSERT_TRUE(loop.waitUntil(
        [this] {
            auto* label = dynamic_cast<cocos2d::Label*>(screen->findChildByName("favoriteNodes"));
            return label != nullptr && label->getString() == "2";
        },
        5000, "badge 2"));

    // 9023 opens the window dialog once: a second asks for no second one.
    {
        // Counts the direct children of the screen that carry the dialog's name; each comparison
        // adds 1 or 0.
        const auto dialogs = [this] {
            int found = 0;
            for (cocos2d::Node* child : screen->getChildren()) found += child->getName() == editWW::kWindowName;
            return found;
        };
        auto* center = NSUI::NSNotificationCenter::getInstance();
        center->postNotification(nullptr, NSUI::CMD_WL_EDIT, nullptr, screen->getViewer(), false);
        ASSERT_TRUE(loop.runUntil([&dialogs] { return dialogs() == 1; }, 300, "the window dialog"));
        // The second request is sent when the first dialog is known to be up. That nothing happens
        // cannot be waited for, so ten frames are run to give a second dialog time to appear, and
        // then the count is taken.
        center->postNotification(nullptr, NSUI::CMD_WL_EDIT, nullptr, screen->getViewer(), false);
        loop.step(10);
        EXPECT_EQ(dialogs(), 1) << "a second 9023 opened a second dialog";
        // Removed by hand so that the dialog does not cover the quick tool and take the taps that
        // follow.
        screen->getChildByName(editWW::kWindowName)->removeFromParent();
        loop.step(2);
    }

    // "max" twice: the pane fills the image area, then goes back.
    const Rect area = screen->imageArea();
    loop.step(15);
    input->tap(centreOf(bar->getChildByName("max")));
    loop.step(15);
    ASSERT_TRUE(screen->getViewer()->getCurrentViewerRect(current));
    // The enlarged pane may fall short of the image area by a small border, hence the tolerance of
    // 4. On the way back the old width is expected to within 1.
    EXPECT_NEAR(current.size.width, area.size.width, 4.0f);
    EXPECT_NEAR(current.size.height, area.size.height, 4.0f);
    input->tap(centreOf(bar->getChildByName("max")));
    loop.step(15);
    ASSERT_TRUE(screen->getViewer()->getCurrentViewerRect(current));
    EXPECT_NEAR(current.size.width, axial.size.width, 1.0f);
    {
        auto frame = loop.drawAndRead();
        if (frame) savePicture(*frame, "viewer_mpr3d_quicktool.png");
    }

    // The slider dragged to its end: the last slice.
    auto* slider = dynamic_cast<cocos2d::ui::Slider*>(screen->findNamed("sliderSlice"));
    ASSERT_NE(slider, nullptr);
    const Size sliderSize = slider->getContentSize();
    // The knob's place is its percentage of the slider's width, so the drag takes hold of the knob
    // wherever the current slice has put it. The end point lies 20 units past the right end, which
    // the slider limits to 100 percent, so the exact end need not be hit.
    const Vec2 from = slider->convertToWorldSpace(Vec2(sliderSize.width * slider->getPercent() / 100.0f, sliderSize.height * 0.5f));
    const Vec2 to = slider->convertToWorldSpace(Vec2(sliderSize.width + 20.0f, sliderSize.height * 0.5f));
    input->touchDown(from);
    loop.step(1);
    input->touchMove((from + to) * 0.5f);
    loop.step(1);
    input->touchMove(to);
    loop.step(2);
    input->touchUp(to);
    loop.step(3);
    isImageSDK::isViewerMulti::SliceInfo info;
    ASSERT_TRUE(screen->getViewer()->getSliceInfo(info));
    // Slice indices run from 0, so full travel has to give count - 1.
    EXPECT_EQ(info.index, info.count - 1);

    // Escape: the scene pops and the series leaves the registry.
    input->keyDown(kSdlEscape);
    input->keyUp(kSdlEscape);
    loop.step(5);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), base);
    // The registry keeps series under their path. Finding nothing there shows that the closed
    // screen gave up its volume instead of holding it in memory.
    EXPECT_EQ(isImageSDK::isSharedObjects::getInstance()->getObjectByName(seriesPath), nullptr);
    // Exactly one opening has to be counted for the visit, although the series went from one pane
    // to four in between.
    EXPECT_EQ(statRows(static_cast<int>(statApplication::EventType::VIEWER_SHOWN)), 1);
    EXPECT_GE(statRows(static_cast<int>(statApplication::EventType::VIEWER_LEFT)), 1);
}

// Closes the screen while its loader is held at the start. The loader then runs with no screen to
// deliver to: it must leave no object in the registry and must not announce the series as loaded.
TEST_F(imageViewerPCTest, EscapeDuringTheScanLeavesNothingRegisteredAndNo2000)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    const std::string seriesPath = importSeries(sourceFolder + "/ct");
    testing_support::Gate gate;
    std::atomic<bool> held{false};
    // The hook runs on the loader's side and blocks there until the gate opens, while the test
    // goes on stepping frames. The flag is atomic because the two run at the same time, and it is
    // set before the block so that the test knows the loader has arrived.
    seriesLoader::setStartHook([&] {
        held = true;
        gate.pass();
    });
    // Set up before the push, so that no announcement can slip by unheard.
    storetest::NotificationLog heard({NSUI::NOTIFY_SERIES_LOADED});
    ASSERT_NE(push(seriesPath, "mpr3d"), nullptr);
    ASSERT_TRUE(loop.waitUntil([&] { return held.load(); }, 10000, "the loader to reach the gate"));
    input->keyDown(kSdlEscape);
    input->keyUp(kSdlEscape);
    loop.step(3);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), base);
    screen = nullptr;
    // The loader is released after the screen has gone. Its end is waited for, and ten more frames
    // deliver anything it may have posted; checking earlier could pass simply because a late
    // notification had not arrived.
    gate.open();
    ASSERT_TRUE(loop.waitUntil([] { return seriesLoader::getRunningCount() == 0; }, 30000, "the loader to end"));
    loop.step(10);
    EXPECT_EQ(isImageSDK::isSharedObjects::getInstance()->getObjectCount(), 0u);
    EXPECT_EQ(heard.count(NSUI::NOTIFY_SERIES_LOADED), 0u);
}

TEST_F(imageViewerPCTest, ViewModesOnAVolumeWithItsCacheAndOnASingleFile)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    const std::string volume = importSeries(sourceFolder + "/ct");
    // The first opening writes the pixel cache; the ones below find it.
    ASSERT_NE(push(volume, "compare2d"), nullptr);
    ASSERT_TRUE(shown());
    pop();

    // Each row gives the mode's name, the number the screen makes of it and the sorted pane types.
    // The last two rows show that names are matched by case and that an unknown or empty name
    // falls back to mode 1: "mpr" is 4, "MPR" is 1.
    const struct
    {
        const char* mode;
        int viewMode;
        std::vector<int> types;
    } cases[] = {
        {"compare2d", 1, {1}},       {"browser2d", 2, {1}}, {"mpr3d", 3, {1, 2, 3, 5}},
        {"mpr", 4, {1, 2, 3}},       {"mpr2", 5, {1, 2, 3}}, {"MPR", 1, {1}},
        {"", 1, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mode \"") + c.mode + "\"");
        ASSERT_NE(push(volume, c.mode), nullptr);
        EXPECT_EQ(screen->getViewMode(), c.viewMode);
        ASSERT_TRUE(shown());
        loop.step(5);
        EXPECT_EQ(paneTypes(), c.types);
        EXPECT_EQ(screen->getToolPanelKind(), imageViewerPC::PANEL_3D);
        pop();
    }

    // A study list without a display protocol sets no mode: a volume opens in mode 4.
    {
        // Built without push(), because push() sets a mode every time and the point here is a
        // screen on which setViewMode was not called. That differs from setting an empty mode,
        // which gives 1 and a single pane.
        cocos2d::Scene* scene = imageViewerPC::createScene(volume);
        screen = dynamic_cast<imageViewerPC*>(scene->getChildByName(imageViewerPC::kLayerName));
        cocos2d::Director::getInstance()->pushScene(scene);
        loop.step(2);
        ASSERT_TRUE(shown());
        EXPECT_EQ(paneTypes(), (std::vector<int>{1, 2, 3}));
        pop();
    }

    // One file: one plain pane and the 2D panel.
    std::filesystem::create_directories(sourceFolder + "/single");
    // The source folder outlives the single test, so a repeated run within the same suite meets
    // the file again; overwriting keeps the copy from failing then.
    std::filesystem::copy_file(storetest::pydicomFile("CT_small.dcm"), sourceFolder + "/single/CT_small.dcm",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string single = importSeries(sourceFolder + "/single");
    ASSERT_FALSE(single.empty());
    ASSERT_NE(push(single, "compare2d"), nullptr);
    ASSERT_TRUE(shown());
    loop.step(10);
    EXPECT_EQ(paneTypes().size(), 1u);
    auto frame = loop.drawAndRead();
    ASSERT_NE(frame, nullptr);
    savePicture(*frame, "viewer_single_compare2d.png");
    pop();
}

// Two ways for a load to end without a picture: nothing readable in the folder, and an image the
// graphics card cannot hold. In both the message appears and no viewer is made; the first also
// checks the tool panel and the indicator, the second the registry.
TEST_F(imageViewerPCTest, LoadFailuresShowTheirMessageAndKeepNothing)
{
    // A folder without DICOM files.
    std::filesystem::create_directories(storeRoot() + "nothing/here/");
    // Written straight into the store, without the importer. The stream is a temporary, so the
    // file is flushed and closed at the end of the statement, before the screen looks for it.
    std::ofstream(storeRoot() + "nothing/here/readme.txt") << "not a DICOM file";
    ASSERT_NE(push("nothing/here/", "mpr3d"), nullptr);
    const std::string failed = NSUI::UILocalConfig::getLanguageString("failed_loadSeries");
    ASSERT_TRUE(loop.waitUntil([&] { return showsText(failed); }, 30000, "the failure message"));
    EXPECT_EQ(screen->getViewer(), nullptr);
    EXPECT_EQ(screen->getToolScroll(), nullptr);
    EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
    pop();

    // A one-row slice exactly as wide as the largest texture.
    const int widest = cocos2d::Configuration::getInstance()->getMaxTextureSize();
    ASSERT_GT(widest, 0);
    const std::string wide = sourceFolder + "/wide";
    std::filesystem::create_directories(wide);
    const std::string script =
        "import sys, pydicom\n"
        "ds = pydicom.dcmread(sys.argv[1])\n"
        "n = int(sys.argv[2])\n"
        "ds.Rows = 1; ds.Columns = n\n"
        "ds.PixelData = bytes(2 * n)\n"
        "ds.SeriesInstanceUID = pydicom.uid.generate_uid()\n"
        "ds.SOPInstanceUID = pydicom.uid.generate_uid()\n"
        "ds.save_as(sys.argv[3])\n";
    // The script turns a sample slice into a single row of n pixels with 2 x n zero bytes, as the
    // sample stores 16 bits a pixel. Fresh series and instance identifiers make it a series of its
    // own. The temporary stream closes here, so Python finds the complete script.
    std::ofstream(wide + "/make.py") << script;
    ASSERT_TRUE(storetest::run("/usr/bin/python3 " + storetest::quote(wide + "/make.py") + " " +
                               storetest::quote(storetest::pydicomFile("CT_small.dcm")) + " " +
                               std::to_string(widest) + " " + storetest::quote(wide + "/wide.dcm")));
    // Leaves the folder with just the DICOM file, so that the import has nothing else to look at.
    std::filesystem::remove(wide + "/make.py");
    const std::string wideSeries = importSeries(wide);
    ASSERT_FALSE(wideSeries.empty());
    ASSERT_NE(push(wideSeries, "compare2d"), nullptr);
    const std::string tooLarge = NSUI::UILocalConfig::getLanguageString("noSupportSize");
    ASSERT_TRUE(loop.waitUntil([&] { return showsText(tooLarge); }, 30000, "the size message"));
    cocos2d::Node* panel = screen->getChildByName(imageViewerPC::kMessageName);
    ASSERT_NE(panel, nullptr);
    const Rect area = screen->imageArea();
    const Vec2 middle = panel->getPosition() + Vec2(panel->getContentSize().width, panel->getContentSize().height) * 0.5f;
    EXPECT_NEAR(middle.x, area.getMidX(), 1.0f) << "centred across the image area";
    // The message is centred in what remains above a strip of 100 units at the bottom. For an area
    // 800 high this is (800 - 100) / 2 + 100 = 450, not the plain middle of 400.
    EXPECT_NEAR(middle.y, (area.size.height - 100.0f) * 0.5f + 100.0f, 1.0f);
    EXPECT_EQ(screen->getViewer(), nullptr);
    EXPECT_EQ(isImageSDK::isSharedObjects::getInstance()->getObjectCount(), 0u);
    auto frame = loop.drawAndRead();
    ASSERT_NE(frame, nullptr);
    savePicture(*frame, "viewer_failed_load.png");
    pop();
}

TEST_F(imageViewerPCTest, ATypedWindowActsOnlyOnTheScreenOnShow)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    const std::string volume = importSeries(sourceFolder + "/ct");
    ASSERT_NE(push(volume, "compare2d"), nullptr);
    ASSERT_TRUE(shown());
    float width = 0, level = 0;
    ASSERT_TRUE(screen->getViewer()->getWindowLevel(width, level));
    const float before = width;
    // The typed window below has the width 80. If the series opened with that width already,
    // neither the ignored nor the accepted entry could be told from no change.
    ASSERT_NE(before, 80.0f);
    // Posts what the window dialog posts when values are entered: width and level as strings in a
    // small JSON text. The data object starts with one reference from new, which is given back as
    // soon as it has been posted.
    const auto typed = [] {
        auto* data = new NSUI::NSNotificationData();
        data->setStringValue("{\"ww\":\"80\",\"wl\":\"40\"}");
        NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_WL_ENTERED, data, nullptr, false);
        data->release();
    };
    auto* director = cocos2d::Director::getInstance();
    cocos2d::Scene* viewerScene = director->getRunningScene();
    // A listener of our own tells when a typed window has been handed out,
    // to the screen as to everyone else.
    cocos2d::Node* listener = cocos2d::Node::create();
    // A node from create() is released at the end of the frame unless something holds it. This one
    // is not put in a scene, so it needs a reference of its own.
    listener->retain();
    // Takes the listener off even when an assertion leaves the test early. The observer refers to
    // a local counter, so it must not stay registered beyond the test. The centre is asked for
    // only if it exists, which avoids creating a new one just to unregister.
    struct Unlisten
    {
        cocos2d::Node* node;
        ~Unlisten()
        {
            if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
                center->removeAllObservers(node);
            }
            node->release();
        }
    } unlisten{listener};
    int heard = 0;
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        listener, nullptr, [&heard](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData*) { ++heard; },
        NSUI::CMD_WL_ENTERED);
    // Waits until the count has risen above its value before the post. Only then does an unchanged
    // window mean that the screen ignored the entry; without the wait it could simply not have
    // been delivered yet.
    const auto typeAndWait = [this, &heard, &typed] {
        const int before = heard;
        typed();
        return loop.waitUntil([&] { return heard > before; }, 10000, "the typed window to be delivered");
    };
    // A plain scene over the screen (the favourite view, say): its dialog's 9024 is not ours.
    cocos2d::Scene* over = cocos2d::Scene::create();
    // The director changes scenes on the next frame, so the test waits until the new scene is
    // really the running one before it types.
    director->pushScene(over);
    ASSERT_TRUE(loop.waitUntil([&] { return director->getRunningScene() == over; }, 10000, "the scene over the screen"));
    ASSERT_TRUE(typeAndWait());
    loop.step(3);
    // The covered screen stays on the scene stack with its viewer alive, so its window can be read
    // while another scene is on show.
    ASSERT_TRUE(screen->getViewer()->getWindowLevel(width, level));
    EXPECT_EQ(width, before);
    director->popScene();
    ASSERT_TRUE(loop.waitUntil([&] { return director->getRunningScene() == viewerScene; }, 10000, "the screen back"));
    loop.step(3);
    ASSERT_TRUE(typeAndWait());
    // The condition also refreshes width and level at each try, so the two checks after it compare
    // the values read last.
    EXPECT_TRUE(loop.waitUntil(
        [&] { return screen->getViewer()->getWindowLevel(width, level) && width == 80.0f; }, 10000,
        "the typed window on the screen"));
    EXPECT_EQ(width, 80.0f);
    EXPECT_EQ(level, 40.0f);
    pop();
}

TEST_F(imageViewerPCTest, TheFavouritesButtonOpensTheFavouritesOverTheScreen)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    const std::string volume = importSeries(sourceFolder + "/ct");
    ASSERT_NE(push(volume, "compare2d"), nullptr);
    ASSERT_TRUE(shown());
    cocos2d::Scene* viewerScene = cocos2d::Director::getInstance()->getRunningScene();
    // The favourites view is recognised by its type among the direct children of the running
    // scene. The null test covers a moment in which the director has no running scene.
    const auto favouritesShown = [] {
        cocos2d::Scene* running = cocos2d::Director::getInstance()->getRunningScene();
        if (running == nullptr) return false;
        for (cocos2d::Node* child : running->getChildren()) {
            if (dynamic_cast<favoriteList*>(child) != nullptr) return true;
        }
        return false;
    };
    EXPECT_FALSE(favouritesShown());
    tapNamed("btnCmdFavorite");
    ASSERT_TRUE(loop.waitUntil(favouritesShown, 10000, "the favourites screen to be pushed"));
    cocos2d::Director::getInstance()->popScene();
    ASSERT_TRUE(loop.waitUntil([viewerScene] { return cocos2d::Director::getInstance()->getRunningScene() == viewerScene; },
                               10000, "the viewer screen to come back"));
    EXPECT_NE(screen->getViewer(), nullptr) << "the screen keeps its series under the favourites";
    pop();
}

// Heard in one scope (the screen's): what the multi-pane viewer re-posts there.
class ScopeLog : public cocos2d::Ref
{
public:
    // Counts the notifications of one id in one scope; a null scope is used for those posted
    // without one. The callback holds a pointer to this object, so the destructor unregisters it,
    // and the log can be a local that listens exactly as long as it lives.
    ScopeLog(unsigned int id, void* scope)
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, scope, [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData*) { ++heard; }, id);
    }
    ~ScopeLog() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }
    int heard = 0;
};

TEST_F(imageViewerPCTest, AVolumeViewSwapsThePanelForTheRenderingOne)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    ASSERT_TRUE(openInMpr3d("ct"));
    ASSERT_EQ(screen->getToolPanelKind(), imageViewerPC::PANEL_3D);
    cocos2d::Node* line = screen->findNamed("btnCmdLine");
    ASSERT_NE(line, nullptr);
    // The place is kept as a point because the button is freed with the old panel, and a later tap
    // has to go to where it used to be.
    const Vec2 lineAt = centreOf(line);
    // Held, so that the new panel cannot be made at the freed panel's address.
    cocos2d::Node* oldScroll = screen->getToolScroll();
    ASSERT_NE(oldScroll, nullptr);
    oldScroll->retain();

    screen->getViewer()->sendCommand(NSUI::CMD_VIEW_VR, nullptr);
    // 9112 waits its turn in the one-record-per-frame queue.
    EXPECT_TRUE(loop.runUntil([this] { return screen->getToolPanelKind() == imageViewerPC::PANEL_VR; }, 600,
                              "the rendering panel"));
    loop.step(5);
    EXPECT_NE(screen->getToolScroll(), oldScroll);
    EXPECT_EQ(oldScroll->getParent(), nullptr) << "the 3D panel left the screen";
    oldScroll->release();
    EXPECT_EQ(screen->findNamed("btnCmdLine"), nullptr) << "the 3D panel is gone";
    // A tool panel is a scroll view two levels below the screen, so the count goes through the
    // children of the children. Two would mean that the old panel stayed behind the new one.
    int panels = 0;
    for (cocos2d::Node* child : screen->getChildren()) {
        for (cocos2d::Node* inner : child->getChildren()) {
            panels += dynamic_cast<NSUI::UIScrollViewBase*>(inner) != nullptr;
        }
    }
    EXPECT_EQ(panels, 1) << "one tool panel on the screen";

    // The reader's 9111 coming after the view mode's panes are up (as when the
    // volume was complete before the opening) tiles nothing again: the
    // switched pane stays the rendering.
    {
        ScopeLog volumeLoaded(NSUI::CMD_VOLUME_LOADED, nullptr);
        NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_VOLUME_LOADED, nullptr, nullptr,
                                                                    NSUI::kFrameQueue);
        ASSERT_TRUE(loop.runUntil([&volumeLoaded] { return volumeLoaded.heard > 0; }, 600, "the late 9111"));
        // The log tells that the notification was handed out; two more frames give the screen the
        // chance to tile again before the panel is looked at.
        loop.step(2);
        EXPECT_EQ(screen->getToolPanelKind(), imageViewerPC::PANEL_VR);
    }

    // Where the line tool stood, a tap does nothing.
    ScopeLog lines(NSUI::CMD_ROI_LINE, screen);
    input->tap(lineAt);
    loop.step(5);
    EXPECT_EQ(lines.heard, 0);

    // The new panel's menus hang from it.
    tapNamed("btnCmdWL");
    auto* menu = screen->findNamed("windowLevelMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // A menu that belonged to the freed panel would hang from another parent. As a child of the
    // inner container it also scrolls along with its button.
    EXPECT_EQ(menu->getParent(), screen->getToolScroll()->getInnerContainer());
    tapNamed("btnCmdWL"); // a click with a menu open only closes it
    EXPECT_FALSE(menu->isVisible());

    // The slider turns the rendering and springs back to the middle.
    auto* slider = dynamic_cast<cocos2d::ui::Slider*>(screen->findNamed("sliderSlice"));
    ASSERT_NE(slider, nullptr);
    slider->setPercent(50);
    loop.step(1);
    isImageSDK::isViewerVR* rendering = isImageSDK::isViewerMulti::volumeOf(screen->getViewer()->getCurrentSlot());
    ASSERT_NE(rendering, nullptr) << "the current pane is not the rendering";
    // Kept as a copy, so that it still holds the old view after the camera has moved.
    const isImageSDK::isCameraState before = rendering->getSceneCamera()->getState();
    const Size size = slider->getContentSize();
    const Vec2 from = slider->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f));
    // The drag goes from 50 over 55 to 60 percent. The two moves arrive without a frame between
    // them: if only the last counted, or each were measured from the wrong start, the turn would
    // not add up to a tenth of the slider.
    const Vec2 half = slider->convertToWorldSpace(Vec2(size.width * 0.55f, size.height * 0.5f));
    const Vec2 to = slider->convertToWorldSpace(Vec2(size.width * 0.6f, size.height * 0.5f));
    input->touchDown(from);
    loop.step(1);
    // Two moves within one frame: both steps of the turn count.
    input->touchMove(half);
    input->touchMove(to);
    loop.step(2);
    EXPECT_EQ(slider->getPercent(), 60);
    {
        // The eye turned about the up axis by a tenth of six half turns.
        const isImageSDK::isCameraState after = rendering->getSceneCamera()->getState();
        // Rounding can push the product of two unit vectors slightly beyond 1, for which acos
        // returns NaN, so it is limited first.
        const float cosine = std::clamp(before.viewDirection.dot(after.viewDirection), -1.0f, 1.0f);
        // A tenth of the slider's width times six half turns is 0.6 x pi, about 1.885 radians or
        // 108 degrees. This is below a half turn, so acos can return it without ambiguity.
        EXPECT_NEAR(std::acos(cosine), 0.1f * 6.0f * 3.1415926f, 0.01f);
        // acos gives the size of the angle but not its direction, so the sense of the turn is read
        // from the side towards which the new view direction leans. The check after this one makes
        // sure that the camera's target stayed in place.
        EXPECT_LT(after.viewDirection.dot(before.right), 0.0f) << "turned the wrong way";
        EXPECT_NEAR(after.target.distance(before.target), 0.0f, 1e-3f);
    }
    input->touchUp(to);
    loop.step(2);
    // The slider is a relative control here: after release it stands in the middle again, ready
    // for the next turn either way.
    EXPECT_EQ(slider->getPercent(), 50);
    auto frame = loop.drawAndRead();
    ASSERT_NE(frame, nullptr);
    savePicture(*frame, "viewer_vr_panel.png");
    pop();
}

TEST_F(imageViewerPCTest, TheToolDiskAndTheTagListFromTheQuickTool)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    const std::string volume = importSeries(sourceFolder + "/ct");
    ASSERT_NE(push(volume, "compare2d"), nullptr);
    ASSERT_TRUE(shown());
    loop.step(10);

    // The toolbox opens the disk on its image panel; its presets ring gives Lung.
    tapNamed("btnCmdToolbox");
    // The disk needs a number of frames to open, and longer waits are used after it closes.
    // Tapping too soon would hit items that are still on their way.
    loop.step(30);
    auto* disk = dynamic_cast<toolDisk*>(screen->getChildByName(imageViewerPC::kToolDiskName));
    ASSERT_NE(disk, nullptr);
    EXPECT_TRUE(disk->isVisible());
    EXPECT_EQ(disk->getPresetCount(), 6);
    {
        auto frame = loop.drawAndRead();
        ASSERT_NE(frame, nullptr);
        savePicture(*frame, "viewer_tool_disk.png");
    }
    cocos2d::Node* presets = disk->findChildByName("WL_WW");
    ASSERT_NE(presets, nullptr);
    input->tap(centreOf(presets));
    loop.step(3);
    cocos2d::Node* lung = disk->findChildByName("Lung");
    ASSERT_NE(lung, nullptr);
    input->tap(centreOf(lung));
    loop.step(40);
    float width = 0, level = 0;
    ASSERT_TRUE(screen->getViewer()->getWindowLevel(width, level));
    EXPECT_FLOAT_EQ(width, 1500.0f);
    EXPECT_FLOAT_EQ(level, -400.0f);
    EXPECT_FALSE(disk->isVisible()) << "an item that posts closes the disk";

    // Opened again and closed by a tap outside it; asked for again, it keeps its presets.
    tapNamed("btnCmdToolbox");
    loop.step(30);
    EXPECT_TRUE(disk->isVisible());
    // A point in the lower right corner of the window, away from the disk and the tool panel.
    input->tap(Vec2(1250, 30));
    loop.step(40);
    EXPECT_FALSE(disk->isVisible());
    // The disk is made once and hidden on closing. The same object with still six presets shows
    // that opening it again does not add its presets a second time.
    EXPECT_EQ(screen->getToolDisk(), disk);
    EXPECT_EQ(disk->getPresetCount(), 6);

    // The quick tool's "info", then "Dicom Meta Info": the tag list of the shown file.
    Rect pane;
    // A screen in this mode has one pane, so the last rectangle taken is the one needed.
    for (const Pane& p : panes()) pane = p.rect;
    loop.step(15);
    input->tap(Vec2(pane.getMidX() + 30, pane.getMidY() + 30));
    loop.step(15);
    ASSERT_NE(screen->getQuickTool(), nullptr);
    input->tap(centreOf(screen->getQuickTool()->getChildByName("info")));
    loop.step(15);
    tapMenuRow("dcmMenu", 2);
    // The phantom carries this patient's name, so finding it shows that the list was read from the
    // file on show. Part of a text is searched for because the name may stand in a longer row.
    ASSERT_TRUE(loop.waitUntil([this] { return showsTextContaining("Scout^Phantom"); }, 20000,
                               "the tag list with the patient's name"));
    pop();
}

// A multi-frame file under the 2D panel: while its cine loop plays (the
// viewer's 9056 sets the play tag) tiles and measurements wait, moving does not.
TEST_F(imageViewerPCTest, APlayingMultiFrameHoldsTilesAndMeasuresButNotMoving)
{
    const std::string tool = testing_support::sourceDir() + "/tools/make_multiframe.py";
    std::filesystem::create_directories(sourceFolder + "/multi");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + tool + "' '" + sourceFolder + "/multi/cine.dcm' 12 64 >/dev/null").c_str()), 0);
    const std::string multi = importSeries(sourceFolder + "/multi");
    ASSERT_FALSE(multi.empty());
    ASSERT_NE(push(multi, "compare2d"), nullptr);
    ASSERT_TRUE(shown());
    loop.step(10);
    ASSERT_EQ(screen->getToolPanelKind(), imageViewerPC::PANEL_2D);
    isImageSDK::isViewerMulti* viewer = screen->getViewer();
    // Reads the tool in use from the focused pane itself and not from the buttons. -1 means there
    // is no such pane; it is ruled out first, since otherwise every "not this mode" check below
    // would pass for no reason.
    const auto mode = [viewer] {
        isImageSDK::isViewerBrowser* browser = isImageSDK::isViewerMulti::browserOf(viewer->getCurrentSlot());
        if (browser == nullptr || browser->getFocusedPane() == nullptr) return -1;
        return static_cast<int>(browser->getFocusedPane()->getImageInteractor()->getInteractionMode());
    };
    ASSERT_NE(mode(), -1) << "no focused image pane";
    // Puts the pane into a mode other than moving. Without this the later check that the move
    // button works could pass on a mode that had been set from the start.
    tapNamed("btnCmdSelection");
    loop.step(3);
    ASSERT_NE(mode(), static_cast<int>(isImageSDK::isInteractorImage::kPan));

    // Stands in for the viewer's own report that playback has begun: 1 for playing, 0 for stopped,
    // posted in the viewer's scope. The play button's tag follows it, and the tag is what holds
    // back the other buttons.
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::CMD_PLAY_STATE, 1, viewer, false);
    ASSERT_TRUE(loop.runUntil([this] { return screen->findNamed("btnCmdPlay")->getTag() == imageViewerPC::kPlaying; },
                              300, "the playing tag"));
    // Both logs listen in the viewer's scope, where a button's command would arrive, and they are
    // made before the taps so that nothing is missed.
    ScopeLog tiles(NSUI::CMD_TILE_1X2, viewer);
    ScopeLog lines(NSUI::CMD_ROI_LINE, viewer);
    tapNamed("btnTile1x2");
    tapNamed("btnCmdLine");
    loop.step(5);
    EXPECT_EQ(tiles.heard, 0) << "a tile button acted while the cine loop played";
    EXPECT_EQ(lines.heard, 0) << "a measurement button acted while the cine loop played";
    EXPECT_NE(mode(), static_cast<int>(isImageSDK::isInteractorImage::kLine));
    tapNamed("btnCmdMove");
    loop.step(5);
    EXPECT_EQ(mode(), static_cast<int>(isImageSDK::isInteractorImage::kPan)) << "moving waits for nothing";
    EXPECT_EQ(screen->findNamed("btnCmdPlay")->getTag(), imageViewerPC::kPlaying);

    // Stopped, the same measurement button acts.
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::CMD_PLAY_STATE, 0, viewer, false);
    ASSERT_TRUE(loop.runUntil([this] { return screen->findNamed("btnCmdPlay")->getTag() == imageViewerPC::kStopped; },
                              300, "the stopped tag"));
    tapNamed("btnCmdLine");
    loop.step(5);
    // Exactly one: the tap made during playback was dropped and not kept for later, or this count
    // would be 2.
    EXPECT_EQ(lines.heard, 1);
    pop();
}

// A screen driven without a loader: a pane without data (the multi-pane
// viewer reports a slice count of -1 for it) under the 2D panel.
TEST_F(imageViewerPCTest, ASliderOnAPaneWithoutDataAsksForNoSliceAndPlayingHoldsTheTiles)
{
    cocos2d::Scene* scene = imageViewerPC::createScene("");
    screen = dynamic_cast<imageViewerPC*>(scene->getChildByName(imageViewerPC::kLayerName));
    ASSERT_NE(screen, nullptr);
    cocos2d::Director::getInstance()->pushScene(scene);
    loop.step(3);
    // The test owns the reference that create() returns and gives it back at the end, after the
    // screen has been popped.
    isImageSDK::isImageData* empty = isImageSDK::isImageData::create();
    screen->getAppManager()->openImageData(empty, screen->imageArea(), isImageSDK::appManager::LAYOUT_MODE_ORIGINAL);
    // Does by hand what otherwise follows a finished load: the application manager makes the
    // viewer for the data, the screen is given it, and then the tool panel is built.
    screen->setViewer(screen->getAppManager()->getViewer());
    screen->loadToolPanel(imageViewerPC::PANEL_2D);
    loop.step(3);
    isImageSDK::isViewerMulti::SliceInfo info;
    ASSERT_TRUE(screen->getViewer()->getSliceInfo(info));
    // The condition the test is about: fewer than one slice, so a percentage cannot be turned into
    // a slice index.
    ASSERT_LT(info.count, 1);

    auto* slider = dynamic_cast<cocos2d::ui::Slider*>(screen->findNamed("sliderSlice"));
    ASSERT_NE(slider, nullptr);
    slider->setPercent(100);
    // The handler is called directly, as a drag to the right end would do. -1 in the pending slice
    // means that none is waiting; any other value would be a request to a pane that has no slices.
    screen->onSliderEvent(slider, cocos2d::ui::Slider::EventType::ON_PERCENTAGE_CHANGED);
    EXPECT_EQ(screen->getPendingSlice(), -1) << "no slice asked of a pane without data";

    // 9056 from the viewer: the play button shows pause and holds the tiles.
    ScopeLog tiles(NSUI::CMD_TILE_1X1, screen->getViewer());
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::CMD_PLAY_STATE, 1,
                                                                   screen->getViewer(), false);
    ASSERT_TRUE(loop.runUntil([this] { return screen->findNamed("btnCmdPlay")->getTag() == imageViewerPC::kPlaying; },
                              300, "the playing tag"));
    screen->onButtonClicked(screen->findNamed("btnTile1x1"));
    loop.step(3);
    EXPECT_EQ(tiles.heard, 0) << "tiling waits while a cine loop plays";
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::CMD_PLAY_STATE, 0,
                                                                   screen->getViewer(), false);
    ASSERT_TRUE(loop.runUntil([this] { return screen->findNamed("btnCmdPlay")->getTag() == imageViewerPC::kStopped; },
                              300, "the stopped tag"));
    screen->onButtonClicked(screen->findNamed("btnTile1x1"));
    loop.step(3);
    // The count covers both clicks, so 1 shows that the first was discarded during playback and
    // the second went through.
    EXPECT_EQ(tiles.heard, 1);
    pop();
    empty->release();
}

} // namespace

namespace {

// Paging by the wheel over the axial pane of mode 3: the knob follows every
// step and never asks for a slice of its own.
TEST_F(imageViewerPCTest, TheSliderFollowsTheWheelWithoutAskingForASlice)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    ASSERT_TRUE(openInMpr3d("ct"));
    ASSERT_EQ(screen->getToolPanelKind(), imageViewerPC::PANEL_3D);
    auto* slider = dynamic_cast<cocos2d::ui::Slider*>(screen->findNamed("sliderSlice"));
    ASSERT_NE(slider, nullptr);
    Rect axial;
    ASSERT_TRUE(screen->getViewer()->getCurrentViewerRect(axial));
    isImageSDK::isViewerMulti::SliceInfo info;
    ASSERT_TRUE(screen->getViewer()->getSliceInfo(info));
    // Room for the 20 steps back from the last slice, so that the wheel cannot run into the first
    // one and end at another index than the one computed below.
    ASSERT_GE(info.count, 40);

    // To the last slice by the screen's own command, as the knob does.
    auto* last = new NSUI::NSNotificationData();
    last->setIntValue(info.count - 1);
    screen->getViewer()->sendCommand(NSUI::CMD_SET_SLICE, last);
    last->release();
    loop.step(5);
    ASSERT_TRUE(screen->getViewer()->getSliceInfo(info));
    ASSERT_EQ(info.index, info.count - 1);
    EXPECT_EQ(slider->getPercent(), 100);

    // Made after the jump to the last slice has been carried out, so that the test's own command
    // is not counted. From here on a slice command could come only from the slider reacting to its
    // own movement.
    ScopeLog asked(NSUI::CMD_SET_SLICE, screen->getViewer());
    // The wheel acts on the pane under the pointer, so the pointer is first brought over the axial
    // one.
    input->mouseMove(Vec2(axial.getMidX(), axial.getMidY()));
    for (int step = 0; step < 20; ++step) {
        input->wheel(-1.0f);
        loop.step(2);
        // Checked at each step and not just at the end, because a request may be carried out and
        // cleared again within a few frames.
        EXPECT_EQ(screen->getPendingSlice(), -1) << "step " << step;
    }
    loop.step(5);
    ASSERT_TRUE(screen->getViewer()->getSliceInfo(info));
    EXPECT_EQ(info.index, info.count - 1 - 20);
    // The percentage is cut to a whole number, as the slider holds integers. With 60 slices the
    // index goes from 59 to 39, and 39 / 59 x 100 = 66.1 gives 66.
    EXPECT_EQ(slider->getPercent(), int(double(info.index) / double(info.count - 1) * 100.0));
    EXPECT_EQ(asked.heard, 0);
    pop();
}

} // namespace

namespace {

// Two "+15" clicks turn the axial plane: the knob stands at the turned
// plane's place along its normal (not at 0 %); "Axial" puts it back on the
// slice.
TEST_F(imageViewerPCTest, TheSliderStandsAtATurnedPlanesPlace)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    ASSERT_TRUE(openInMpr3d("ct"));
    isImageSDK::isViewerMulti* viewer = screen->getViewer();
    auto* slider = dynamic_cast<cocos2d::ui::Slider*>(screen->findNamed("sliderSlice"));
    ASSERT_NE(slider, nullptr);
    // Dimensions and spacing are read from the loaded volume, so the expected knob place follows
    // the data and not the arguments given to the generator.
    isImageSDK::isImageData* data = isImageSDK::isViewerMulti::browserOf(viewer->getCurrentSlot())->getImageData();
    ASSERT_NE(data, nullptr);
    int dims[3];
    float spacing[3];
    data->getDimensions(dims);
    data->getSpacing(spacing);
    const int slice = 52;
    viewer->sendCommandInt(NSUI::CMD_SET_SLICE, slice);
    loop.step(5);
    // The place of a stored slice: with 60 slices, 52 / 59 x 100 = 88.1, cut to 88. The same value
    // is expected again after the return to the axial plane.
    const int onSlice = int(double(slice) / double(dims[2] - 1) * 100.0);
    ASSERT_EQ(slider->getPercent(), onSlice);

    tapNamed("btnCmdObliquePlus");
    tapNamed("btnCmdObliquePlus");
    loop.step(10);
    // Along the normal turned by 30 degrees the voxel centres span cos 30 x
    // the volume's height and sin 30 x its width about the middle, where the
    // phantom's axis crosses the plane.
    const double turn = 3.14159265358979 / 6.0;
    // Distance of the slice from the volume's middle along the stack. With 60 slices 2.5 mm apart
    // it is (52 - 29.5) x 2.5 = 56.25 mm.
    const double height = (slice - (dims[2] - 1) / 2.0) * spacing[2];
    const double span = std::cos(turn) * (dims[2] - 1) * spacing[2] + std::sin(turn) * (dims[0] - 1) * spacing[0];
    // The plane turns about the point where the central axis crosses it, so its distance from the
    // middle, measured along the new normal, shrinks to cos 30 x height: 56.25 mm becomes 48.7 mm.
    // Divided by the span and counted from the half, this is the knob's place. The tolerance of 1
    // covers the whole-number percentage.
    EXPECT_NEAR(slider->getPercent(), (0.5 + std::cos(turn) * height / span) * 100.0, 1.0);

    tapNamed("btnViewAxial");
    loop.step(10);
    EXPECT_EQ(slider->getPercent(), onSlice);
    pop();
}

} // namespace

namespace {

// The capture button sits near the window's left edge: every row of its
// menu stands inside the window.
TEST_F(imageViewerPCTest, TheCaptureMenuStaysInsideTheWindow)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    ASSERT_TRUE(openInMpr3d("ct"));
    tapNamed("btnCmdCapture");
    auto* menu = dynamic_cast<NSUI::NSMenu*>(screen->findNamed("captureMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    const cocos2d::Node* list = menu->getList();
    ASSERT_NE(list, nullptr);
    // A bounding box is given in the space of the node's parent, so its two corners are converted
    // by the menu and not by the list.
    const Rect box = list->getBoundingBox();
    const Vec2 low = menu->convertToWorldSpace(box.origin);
    const Vec2 high = menu->convertToWorldSpace(box.origin + Vec2(box.size.width, box.size.height));
    const Size window = cocos2d::Director::getInstance()->getWinSize();
    EXPECT_GE(low.x, 0.0f);
    EXPECT_GE(low.y, 0.0f);
    EXPECT_LE(high.x, window.width);
    EXPECT_LE(high.y, window.height);
    {
        auto frame = loop.drawAndRead();
        if (frame) savePicture(*frame, "viewer_capture_menu.png");
    }
    pop();
}

} // namespace

namespace {

// What the pane's overlay shows for an id (its first item of it), without
// the prefix and suffix around it.
std::string overlayValue(isImageSDK::isViewerImage* pane, unsigned int id)
{
    // The first item with the id decides. "?" stands for no such item and so differs from an item
    // whose text is empty. Texts come as they are stored, which is why the plane names compared
    // below begin with a space.
    for (cocos2d::Node* item : pane->getManager()->getOverlayActor()->getItems()) {
        auto* text = dynamic_cast<isImageSDK::isNodeOverlayText*>(item);
        if (text != nullptr && text->getContentId() == id) {
            return text->getString();
        }
    }
    return "?";
}

// The plane buttons of the 3D panel, clicked on mode 3's axial pane: the
// oblique turns and back, the slab and its mode, cine, then MIP.
TEST_F(imageViewerPCTest, ThePlaneButtonsReachTheCurrentPane)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py failed";
    ASSERT_TRUE(openInMpr3d("bead"));
    ASSERT_EQ(screen->getToolPanelKind(), imageViewerPC::PANEL_3D);
    isImageSDK::isViewerMulti* viewer = screen->getViewer();
    ASSERT_EQ(viewer->getCurrentViewerType(), isImageSDK::isViewer::VIEWER_TYPE_AXIAL);
    isImageSDK::isViewerImage* pane = isImageSDK::isViewerMulti::browserOf(viewer->getCurrentSlot())->getFocusedPane();
    ASSERT_NE(pane, nullptr);
    // cocos matrices are stored by columns, so elements 8 to 10 are the third axis of the plane's
    // matrix, its normal. It is read anew at each call and therefore follows the turns.
    const auto normal = [pane] {
        const cocos2d::Mat4& m = pane->getPlaneMatrix();
        return cocos2d::Vec3(m.m[8], m.m[9], m.m[10]);
    };
    const cocos2d::Vec3 axialNormal = normal();
    // The frame queue hands the plane's name over a frame at a time.
    EXPECT_TRUE(loop.waitUntil([pane] { return overlayValue(pane, NSUI::CMD_OVERLAY_PLANE_NAME) == " Axial"; }, 5000,
                               "the axial pane's name"))
        << overlayValue(pane, NSUI::CMD_OVERLAY_PLANE_NAME);

    // A line on the axial slice belongs to it: not shown on the turned plane,
    // back with the axial one.
    const auto measurements = [pane] {
        // 99 marks a missing measurement layer. The test expects 0 or 1, so a missing layer cannot
        // be mistaken for an empty one.
        auto* layer = dynamic_cast<isImageSDK::isActorROI*>(pane->getManager()->getROIActor());
        return layer != nullptr ? layer->getActors().size() : size_t(99);
    };
    {
        tapNamed("btnCmdLine");
        Rect drawn;
        for (const Pane& p : panes()) {
            if (p.type == isImageSDK::isViewer::VIEWER_TYPE_AXIAL) drawn = p.rect;
        }
        // The stroke runs across the middle 40 percent of the pane, a good way above its centre:
        // 0.3 x 398 is about 119 units up. This keeps it clear of the cross lines, which meet at
        // the centre.
        const Vec2 from(drawn.getMinX() + drawn.size.width * 0.3f, drawn.getMidY() - drawn.size.height * 0.3f);
        const Vec2 to(drawn.getMinX() + drawn.size.width * 0.7f, drawn.getMidY() - drawn.size.height * 0.3f);
        // A second after the last tap, so the stroke is no double tap.
        cocos2d::Clock::advance(1.0);
        input->touchDown(from);
        // Eight moves of an eighth of the way each, 0.05 seconds apart with a frame between them,
        // so the stroke looks like a hand's drag and not like a jump.
        for (int k = 1; k <= 8; ++k) {
            cocos2d::Clock::advance(0.05);
            input->touchMove(from + (to - from) * (float(k) / 8.0f));
            loop.step(1);
        }
        input->touchUp(to);
        loop.step(5);
        ASSERT_EQ(measurements(), 1u) << "the line drawn on the axial slice";
        // Back to the selection tool, so that the later taps in the panes do not draw further
        // lines.
        tapNamed("btnCmdSelection");
    }

    const int turnedAt = pane->getImageActor()->getSliceIndex();
    tapNamed("btnCmdObliquePlus");
    tapNamed("btnCmdObliquePlus");
    loop.step(30);
    EXPECT_EQ(measurements(), 0u) << "the axial line on the turned plane";
    // The angle between the present normal and the one kept from the start, in degrees. Limiting
    // the product keeps acos from returning NaN on a rounding error.
    EXPECT_NEAR(std::acos(std::clamp(normal().dot(axialNormal), -1.0f, 1.0f)) * 180.0f / 3.1415926f, 30.0f, 0.1f)
        << "two 15 degree turns";
    EXPECT_EQ(overlayValue(pane, NSUI::CMD_OVERLAY_PLANE_NAME), " Oblique");
    {
        auto frame = loop.drawAndRead();
        if (frame) savePicture(*frame, "viewer_oblique.png");
    }
    tapNamed("btnViewAxial");
    loop.step(30);
    EXPECT_GT(normal().dot(axialNormal), 0.9999f) << "back to the stored plane";
    EXPECT_EQ(overlayValue(pane, NSUI::CMD_OVERLAY_PLANE_NAME), " Axial");
    EXPECT_EQ(pane->getImageActor()->getSliceIndex(), turnedAt) << "the slice shown before the turn";
    // On the line's own slice the line shows again.
    {
        auto* lineSlice = new NSUI::NSNotificationData();
        lineSlice->setIntValue(turnedAt);
        viewer->sendCommand(NSUI::CMD_SET_SLICE, lineSlice);
        lineSlice->release();
        loop.step(5);
        ASSERT_EQ(pane->getImageActor()->getSliceIndex(), turnedAt);
        EXPECT_EQ(measurements(), 1u) << "the line back with its slice";
    }

    // Slab: four spacings of 2.5 mm on the slice's own, then more off than
    // there are: never below 0.
    // Slice 52 (S 56.25 mm) lies one slice above the bead (slices 49-51):
    // alone it shows air there, a 10 mm maximum slab gathers the bead.
    auto* aboveBead = new NSUI::NSNotificationData();
    aboveBead->setIntValue(52);
    viewer->sendCommand(NSUI::CMD_SET_SLICE, aboveBead);
    aboveBead->release();
    loop.step(5);
    Rect axialPane;
    for (const Pane& p : panes()) {
        if (p.type == isImageSDK::isViewer::VIEWER_TYPE_AXIAL) axialPane = p.rect;
    }
    ASSERT_GT(axialPane.size.width, 0.0f);
    // Reference picture of the slice before the slab is thickened. The count below compares the
    // two frames pixel by pixel, so nothing else in the pane may be changed between them.
    auto single = loop.drawAndRead();
    ASSERT_TRUE(single);

    const float start = pane->getImageActor()->getSlabThickness();
    const std::string shownBefore = overlayValue(pane, NSUI::CMD_OVERLAY_THICKNESS);
    for (int k = 0; k < 4; ++k) tapNamed("btnCmdSlabThicker");
    loop.step(5);
    // Measured from the thickness found at the start, so the check does not depend on that being
    // 0: four clicks of 2.5 mm add 10.
    EXPECT_NEAR(pane->getImageActor()->getSlabThickness(), start + 10.0f, 1e-3f);
    EXPECT_NE(overlayValue(pane, NSUI::CMD_OVERLAY_THICKNESS), shownBefore) << "Thk: follows";
    {
        auto frame = loop.drawAndRead();
        ASSERT_TRUE(frame);
        savePicture(*frame, "viewer_slab_max.png");
        // Pixels dark (air) on the single slice and white in the slab: the
        // bead, in the pane's right-anterior (upper left) quarter.
        int gathered = 0, elsewhere = 0;
        for (int y = int(axialPane.getMinY()); y < int(axialPane.getMaxY()); ++y) {
            for (int x = int(axialPane.getMinX()); x < int(axialPane.getMaxX()); ++x) {
                // A pixel counts only if it is nearly white now and was nearly black before. Bone
                // or labels that were bright already drop out, and so does anything that
                // brightened only a little.
                if (grey(OffscreenDirector::pixelAt(*frame, x, y)) < 240 ||
                    grey(OffscreenDirector::pixelAt(*single, x, y)) >= 40) {
                    continue;
                }
                // y grows upwards in the pixel coordinates used here, so the upper half is the one
                // with the larger values.
                const bool upperLeft = x < axialPane.getMidX() && y > axialPane.getMidY();
                ++(upperLeft ? gathered : elsewhere);
            }
        }
        EXPECT_GE(gathered, 9) << "the bead brightened by the maximum slab";
        // A newly white pixel in another quarter would mean that the slab gathered something other
        // than the bead, or that the picture shifted.
        EXPECT_EQ(elsewhere, 0);
    }
    for (int k = 0; k < 8; ++k) tapNamed("btnCmdSlabThinner");
    loop.step(5);
    // Eight clicks take off up to 20 mm where about 10 had been added, so the last ones meet an
    // empty slab and must leave it at 0 and not go negative.
    EXPECT_FLOAT_EQ(pane->getImageActor()->getSlabThickness(), 0.0f);

    auto* mode = dynamic_cast<cocos2d::ui::Button*>(screen->findNamed("btnCmdSlabMode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getTitleText(), "Max");
    // The button goes round from its first title, Max, through Avg and Min and back. Title and
    // mode are both checked at each stop, since a button could change its text without reaching
    // the pane.
    const struct { const char* title; int mode; } cycle[] = {
        {"Avg", isImageSDK::IS_SLAB_MEAN}, {"Min", isImageSDK::IS_SLAB_MIN}, {"Max", isImageSDK::IS_SLAB_MAX}};
    for (const auto& step : cycle) {
        tapNamed("btnCmdSlabMode");
        loop.step(3);
        EXPECT_EQ(mode->getTitleText(), step.title);
        EXPECT_EQ(pane->getImageActor()->getResliceMode(), step.mode) << step.title;
    }

    // Cine: one click on Next is one slice on, straight away and after
    // another viewer was current (which stops its playback) and the plane
    // was chosen again.
    Rect axialRect, sagittalRect;
    for (const Pane& p : panes()) {
        if (p.type == isImageSDK::isViewer::VIEWER_TYPE_AXIAL) axialRect = p.rect;
        if (p.type == isImageSDK::isViewer::VIEWER_TYPE_SAGITTAL) sagittalRect = p.rect;
    }
    // The second pass first makes the sagittal pane current and then returns to the axial one. A
    // step that was lost or doubled by the change of panes would show up as an index other than
    // one further on.
    const struct { const char* when; bool elsewhereFirst; } steps[] = {{"at once", false}, {"after sagittal", true}};
    for (const auto& step : steps) {
        if (step.elsewhereFirst) {
            input->tap(Vec2(sagittalRect.getMidX(), sagittalRect.getMidY()));
            loop.step(5);
            input->tap(Vec2(axialRect.getMidX(), axialRect.getMidY()));
            loop.step(5);
            ASSERT_EQ(viewer->getCurrentViewerType(), isImageSDK::isViewer::VIEWER_TYPE_AXIAL);
        }
        isImageSDK::isViewerMulti::SliceInfo info;
        ASSERT_TRUE(viewer->getSliceInfo(info));
        // Taken anew in each pass, so each click is measured from where the pane stands and not
        // from a fixed slice.
        const int before = info.index;
        tapNamed("btnCmdNext");
        loop.step(5);
        ASSERT_TRUE(viewer->getSliceInfo(info));
        EXPECT_EQ(info.index, before + 1) << step.when;
    }

    tapNamed("btnViewMIP");
    // The maximum projection is a volume view, so the current pane changes to the VR type. It
    // takes the place of the slice pane, which is why this step comes last: the pane pointer is
    // not used after it.
    ASSERT_TRUE(loop.waitUntil([viewer] { return viewer->getCurrentViewerType() == isImageSDK::isViewer::VIEWER_TYPE_VR; },
                               10000, "the MIP"));
    pop();
}

} // namespace
