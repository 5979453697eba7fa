// Every screen a phone user reaches, on a 720 x 1280 window with the phone
// flag set and the layouts searched as the launch searches them: the
// patient list with the example study's row, its study list, the viewer
// with its tool panels and menus, the favourites, the picture, the tag list,
// the send and query forms, the window dialog, the account form and the
// feedback page. On each, every shown text and button lies inside the
// window and no two of them overlap.
// test-labels: gl
#include "StudyListFixture.h"

#include "advice.h"
#include "dcmInfoList.h"
#include "dcmSend.h"
#include "dcmSendScene.h"
#include "editWWScene.h"
#include "favoriteListPhone.h"
#include "favoriteViewPhone.h"
#include "imageViewerPC.h"
#include "patientList.h"
#include "spriteViewScene.h"
#include "toolDisk.h"

#include "isActorManager.h"
#include "isViewerMulti.h"
#include "isSharedObjects.h"

#include "NSSpriteView.h"
#include "UILocalConfig.h"

#include "2d/Label.h"
#include "studio/CSLoader.h"
#include "2d/TransitionScene.h"
#include "ui/Button.h"
#include "ui/Layout.h"
#include "renderer/Image.h"
#include "ui/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <typeinfo>
#include <string>
#include <vector>

namespace {

// The same two numbers size the offscreen window, go to config in SetUp and bound the check in
// layoutFaults, so the three agree as long as they all read these constants.
constexpr float kWidth = 720.0f;
constexpr float kHeight = 1280.0f;
// Compared exactly with a row's name in exampleRow and put into the study list's SQL, so it has to
// match the stored patient name to the letter.
constexpr const char* kExampleName = "Example^Phantom";
// The launch's own, which the viewer's shaders and colour tables need.
const std::vector<std::string> kLaunchSearchPaths = {"res/pad", "imageSDK", "dcmtk", "UIRes", "test"};
// Boxes that touch along an edge, or whose glyph boxes graze by a pixel,
// are apart.
constexpr float kOverlapSlack = 1.0f;

// The fixture takes its window as a template argument, so the portrait size sits in a default
// constructor and the type alone carries it.
class PhoneWindow : public testing_support::OffscreenDirector
{
public:
    PhoneWindow() : OffscreenDirector(cocos2d::Size(kWidth, kHeight)) {}
};

// One item that can be seen. The box is already cut to the clipping layouts above the item, so a
// list row half scrolled away counts with its visible half.
struct Shown
{
    std::string what;
    cocos2d::Rect box; // window pixels
};

// Two opposite corners go through the node's whole chain of transforms. Taking the minimum and the
// absolute difference keeps the size positive when a negative scale swaps the corners: corners at
// x 300 and 200 give an origin of 200 and a width of 100.
cocos2d::Rect worldBox(cocos2d::Node* node)
{
    const cocos2d::Size size = node->getContentSize();
    const cocos2d::Vec2 a = node->convertToWorldSpace(cocos2d::Vec2::ZERO);
    const cocos2d::Vec2 b = node->convertToWorldSpace(cocos2d::Vec2(size.width, size.height));
    return cocos2d::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

// Boxes that merely touch, or lie apart, give the zero rectangle, so callers can tell "nothing in
// common" by a size of 0. Spans of 0 to 100 and 90 to 150 in x share 90 to 100, a width of 10.
cocos2d::Rect intersection(const cocos2d::Rect& a, const cocos2d::Rect& b)
{
    const float x0 = std::max(a.getMinX(), b.getMinX());
    const float y0 = std::max(a.getMinY(), b.getMinY());
    const float x1 = std::min(a.getMaxX(), b.getMaxX());
    const float y1 = std::min(a.getMaxY(), b.getMaxY());
    return x1 > x0 && y1 > y0 ? cocos2d::Rect(x0, y0, x1 - x0, y1 - y0) : cocos2d::Rect::ZERO;
}

// Names the node in a fault line by its node name, with the text it shows in brackets. A button
// without a title, or any other kind of node, is given by its name alone.
std::string describe(cocos2d::Node* node)
{
    std::string text;
    if (auto* label = dynamic_cast<cocos2d::ui::Text*>(node)) {
        text = label->getString();
    } else if (auto* button = dynamic_cast<cocos2d::ui::Button*>(node)) {
        text = button->getTitleText();
    } else if (auto* plain = dynamic_cast<cocos2d::Label*>(node)) {
        text = plain->getString();
    }
    return "\"" + node->getName() + "\"" + (text.empty() ? "" : " (" + text + ")");
}

// The texts and buttons a person sees: shown with all their ancestors, with
// a size, and cut to the clipping layouts above them (a list's rows out of
// sight are not seen). A button's title and a text's glyphs belong to it.
void collectShown(cocos2d::Node* node, const cocos2d::Rect& clip, std::vector<Shown>& shown)
{
    // An image pane's corner texts and orientation letters are drawn over
    // the image, which panels and menus may cover.
    if (!node->isVisible() || dynamic_cast<isImageSDK::isViewerMulti*>(node) != nullptr) {
        // Leaving here drops the whole subtree, so children that are themselves flagged visible
        // under a hidden parent are not collected.
        return;
    }
    // A copy, narrowed for this node's subtree only; the node's siblings go on with the clip their
    // parent passed down.
    cocos2d::Rect inside = clip;
    if (auto* layout = dynamic_cast<cocos2d::ui::Layout*>(node); layout != nullptr && layout->isClippingEnabled()) {
        inside = intersection(clip, worldBox(node));
        // An empty intersection has width 0 as well as height 0, so the width alone tells that
        // nothing below this layout can be seen.
        if (inside.size.width <= 0) {
            return;
        }
    }
    const bool text = dynamic_cast<cocos2d::ui::Text*>(node) != nullptr;
    const bool button = dynamic_cast<cocos2d::ui::Button*>(node) != nullptr;
    const bool label = dynamic_cast<cocos2d::Label*>(node) != nullptr;
    if (text || button || label) {
        // The clipped part is what gets recorded. A row scrolled fully out of its list has no size
        // left here and is left out, so it cannot count as overlapping the controls beyond the
        // list's edge.
        const cocos2d::Rect seen = intersection(worldBox(node), inside);
        if (seen.size.width > 0 && seen.size.height > 0) {
            shown.push_back({describe(node), seen});
        }
        return;
    }
    for (cocos2d::Node* child : node->getChildren()) {
        collectShown(child, inside, shown);
    }
}

// What the user works with: the last pop-up window opened over the screen
// (it covers what lies below), else the whole scene.
cocos2d::Node* frontmost(cocos2d::Node* node)
{
    // Children are walked in order and a later find replaces an earlier one, so the last pop-up
    // wins. With a pop-up nested in the first child and another as the second child, the second is
    // returned. Null means that no pop-up is open.
    cocos2d::Node* found = nullptr;
    for (cocos2d::Node* child : node->getChildren()) {
        if (!child->isVisible()) {
            continue;
        }
        if (dynamic_cast<NSUI::NSResponseWindow*>(child) != nullptr) {
            // The search does not go into a pop-up: whatever it holds is walked later as part of
            // it.
            found = child;
        } else if (cocos2d::Node* inner = frontmost(child)) {
            found = inner;
        }
    }
    return found;
}

// Empty when the screen holds; else one line per fault.
std::string layoutFaults(cocos2d::Node* scene)
{
    cocos2d::Node* popUp = frontmost(scene);
    // With a pop-up open, the items below it are left out altogether; otherwise each of its texts
    // would be reported against the screen it covers.
    cocos2d::Node* root = popUp != nullptr ? popUp : scene;
    std::vector<Shown> shown;
    // The first clip is far larger than the window on purpose. Starting from the window itself
    // would cut off whatever sticks out, and the check for items leaving the window could then
    // find nothing.
    const float far = 100000.0f;
    collectShown(root, cocos2d::Rect(-far, -far, 2 * far, 2 * far), shown);
    std::ostringstream faults;
    const cocos2d::Rect window(0, 0, kWidth, kHeight);
    for (const Shown& item : shown) {
        const cocos2d::Rect& b = item.box;
        // Half a pixel of tolerance on each side absorbs rounding in the transforms: a right edge
        // at 720.4 passes, one at 721 is reported.
        if (b.getMinX() < -0.5f || b.getMinY() < -0.5f || b.getMaxX() > kWidth + 0.5f || b.getMaxY() > kHeight + 0.5f) {
            faults << item.what << " at " << b.origin.x << "," << b.origin.y << " " << b.size.width << "x"
                   << b.size.height << " leaves the window\n";
        }
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        // Starting at i + 1 takes each pair once and keeps an item from being compared with
        // itself.
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const cocos2d::Rect both = intersection(shown[i].box, shown[j].box);
            // Both sides must exceed the slack. A shared strip of 30 x 0.8 pixels passes as a
            // graze, while 30 x 2 is a fault.
            if (both.size.width > kOverlapSlack && both.size.height > kOverlapSlack) {
                faults << shown[i].what << " and " << shown[j].what << " overlap by " << both.size.width << "x"
                       << both.size.height << " at " << both.origin.x << "," << both.origin.y << "\n";
            }
        }
    }
    // Without this a screen that failed to load would have no items, hence no faults, and would
    // pass. The type name tells which scene was empty.
    if (shown.empty()) {
        faults << "nothing is shown on the " << typeid(*scene).name() << "\n";
    }
    return faults.str();
}

class phoneScreensTest : public formstest::FormsFixtureOn<PhoneWindow>
{
protected:
    using Base = formstest::FormsFixtureOn<PhoneWindow>;

    void SetUp() override
    {
        Base::SetUp();
        // A failed assertion here skips the test body but TearDown still runs, which is why the
        // helpers it calls cope with a null list.
        ASSERT_TRUE(studylisttest::seriesFolders().made) << "make_ct_series.py failed";
        // The flag has to be set before layoutSearchPaths is asked and before the patient list is
        // created, since both depend on which layouts are in force.
        config->isPhone = true;
        config->setWinSize(cocos2d::Size(kWidth, kHeight)); // as the launch does
        isImageSDK::isActorManager::installMaker();
        cocos2d::FileUtils::getInstance()->setSearchPaths(config->layoutSearchPaths(kLaunchSearchPaths));
        // The first launch's example study gives the patient list its row.
        NSUI::setLocalString(patientList::kInitDbKey, "1");
        list = patientList::create();
        ASSERT_NE(list, nullptr);
        scene->addChild(list);
        // The example study is imported while frames run, so its row appears some time after the
        // list does. The tests look up files and IDs through that row and cannot start without it.
        ASSERT_TRUE(until([this] { return exampleRow() >= 0; }, "the example study's row", kImportWaitMs));
        settle();
    }

    void TearDown() override
    {
        // Screens go first, then the waits for loaders and store jobs, and only then the shared
        // objects and the base fixture. The order keeps background work from outliving what the
        // fixture takes down.
        closeAll();
        EXPECT_TRUE(until([]() { return seriesLoader::getRunningCount() == 0; }, "the viewers' loaders to end"));
        if (dicomDB* db = service()->getDB()) {
            EXPECT_TRUE(until([db]() { return db->isDone(); }, "the store's jobs to end"));
        }
        config->isPhone = false;
        isImageSDK::isSharedObjects::destroyInstance();
        Base::TearDown();
    }

    // Two minutes, in milliseconds, for the import of the example study.
    static constexpr int kImportWaitMs = 120000;

    int exampleRow() const
    {
        // Gives the row's index, or -1 when the name is not listed or the list was not created.
        for (int i = 0; list != nullptr && i < list->rowCount(); ++i) {
            if (list->rowAt(i)->name == kExampleName) {
                return i;
            }
        }
        return -1;
    }

    void settle()
    {
        // The worker and the notification queues can hand work to each other, so one idle look
        // proves little. Four idle looks in a row are needed and a busy one starts the count
        // again: idle, idle, busy, then four times idle ends at the seventh look.
        int quiet = 0;
        ASSERT_TRUE(until(
            [this, &quiet]() {
                dicomDB* db = service()->getDB();
                // Without an open store there is nothing to wait for, so a null database counts as
                // idle.
                const bool idle = (db == nullptr || !db->hasPendingRequests()) &&
                                  NSUI::NSNotificationCenter::getInstance()->getPendingCount() == 0;
                quiet = idle ? quiet + 1 : 0;
                return quiet > 3;
            },
            "the database worker and the notification queues to empty"));
    }

    std::string firstValue(const std::string& sql) { return query(sql).getValue(0, 0); }
    // The first file of the example patient's folder in the store (its
    // one series), and that series' folder.
    std::string exampleFile()
    {
        const int row = exampleRow();
        std::vector<std::string> files;
        std::error_code error;
        const std::string patient = row < 0 ? "" : service()->getDB()->getRootFolder() + list->rowAt(row)->folder;
        // Given an error code, the iterator for an empty or absent folder is simply at its end
        // instead of throwing, so a missing row leads to an empty file name.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(patient, error)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
        // Directory iteration has no fixed order; sorting makes the chosen file the same on each
        // run.
        std::sort(files.begin(), files.end());
        return files.empty() ? std::string() : files.front();
    }
    std::string exampleFolder() // relative to the store, as the lists hand it to the viewer
    {
        // For a store at /store/ and a file /store/p/s/7/a this gives "p/s/7/". The path library
        // leaves off the closing slash, so it is added.
        const std::string root = service()->getDB()->getRootFolder();
        return std::filesystem::relative(std::filesystem::path(exampleFile()).parent_path(), root).string() + "/";
    }

    void push(cocos2d::Scene* pushed)
    {
        ASSERT_NE(pushed, nullptr);
        // The director switches scenes at a frame boundary, so the pushed scene becomes the
        // running one only after the loop has stepped.
        cocos2d::Director::getInstance()->pushScene(pushed);
        loop.step(3);
    }
    ::testing::AssertionResult transitionEnded()
    {
        // During a transition the running scene is the TransitionScene itself, not the screen it
        // leads to, so checks made earlier would look at the wrong scene.
        return until(
            [] {
                return dynamic_cast<cocos2d::TransitionScene*>(cocos2d::Director::getInstance()->getRunningScene()) ==
                       nullptr;
            },
            "the transition to end");
    }

    imageViewerPC* openViewer()
    {
        cocos2d::Scene* pushed = imageViewerPC::createScene(exampleFolder());
        push(pushed);
        auto* viewer = dynamic_cast<imageViewerPC*>(pushed->getChildByName(imageViewerPC::kLayerName));
        EXPECT_NE(viewer, nullptr);
        // The viewer node exists at once but its image viewer comes with the loaded series. The
        // null check inside makes a missing layer fail the wait instead of crashing it.
        EXPECT_TRUE(until([viewer] { return viewer != nullptr && viewer->getViewer() != nullptr; },
                          "the viewer's series"));
        loop.step(3);
        return viewer;
    }

    // Back to the patient list alone.
    void closeAll()
    {
        cocos2d::Director* director = cocos2d::Director::getInstance();
        // A pop takes effect on a later frame. Stepping after each one lets getRunningScene change
        // before it is asked again, so the loop does not pop the patient list's own scene.
        while (director->getRunningScene() != scene && director->getRunningScene() != nullptr) {
            director->popScene();
            loop.step(2);
        }
        // The pop-ups the list's buttons open, and the account form (added
        // to the scene).
        const auto removeOpened = [this](cocos2d::Node* parent) {
            // The children are copied because removeFromParent changes the parent's own list
            // during the walk.
            const cocos2d::Vector<cocos2d::Node*> children = parent->getChildren();
            for (cocos2d::Node* child : children) {
                // Under either parent the pop-ups go. Directly under the scene everything else
                // goes too, except the patient list and colour layers.
                if (dynamic_cast<NSUI::NSResponseWindow*>(child) != nullptr ||
                    (parent == scene && child != list && dynamic_cast<cocos2d::LayerColor*>(child) == nullptr)) {
                    child->removeFromParent();
                }
            }
        };
        if (list != nullptr) {
            removeOpened(list);
        }
        removeOpened(scene);
        loop.step(2);
    }

    // The screen beside the test program, for a person to open:
    // "phone-study-list.png" for "study list".
    void writePicture(const std::string& screen)
    {
        std::string name = "phone-";
        for (char c : screen) {
            // Each character that is not a letter or digit becomes one dash, so "viewer, 2D tools"
            // gives "phone-viewer--2D-tools". The cast matters because isalnum is undefined for
            // negative char values.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        }
        const char* binary = std::getenv("GLENARCH_BINARY_DIR");
        const std::string folder = std::string(binary != nullptr ? binary : "/tmp") + "/tests/app/browse/";
        const std::string path = folder + name + ".png";
        std::unique_ptr<cocos2d::Image> image = loop.drawAndRead();
        EXPECT_TRUE(image != nullptr && image->saveToFile(path)) << path;
    }

    // The scene holds the reference after addChild; this pointer stays valid while the list
    // remains in the scene, which is why closeAll spares it.
    patientList* list = nullptr;
};

struct ScreenRow
{
    const char* screen;
    std::function<void()> open;
};

} // namespace

TEST_F(phoneScreensTest, EveryScreenFitsThePortraitWindowWithoutOverlaps)
{
    const std::string file = exampleFile();
    // Wraps a step on an open viewer into a function for the table. The step is captured by value,
    // because the wrapper runs long after this call has returned. A viewer that failed to open has
    // already been reported, so the step is skipped.
    const auto viewerWith = [this](const std::function<void(imageViewerPC*)>& then) {
        return [this, then] {
            if (imageViewerPC* viewer = openViewer()) {
                then(viewer);
                loop.step(3);
            }
        };
    };
    const auto press = [this](const char* name) {
        return [this, name] {
            // The button is looked up when the row runs, not when the table is built. The
            // assertion leaves just this lambda, so the loop goes on to check whatever screen is
            // shown.
            cocos2d::Node* button = list->findChildByName(name);
            ASSERT_NE(button, nullptr) << name;
            list->onButtonClicked(button);
        };
    };
    // Building the table opens nothing; the loop below calls each row's function in turn. Rows
    // that capture the file by reference rely on it living until the end of the test.
    const ScreenRow rows[] = {
        {"patient list", [] {}},
        {"study list",
         [this] {
             cocos2d::Scene* pushed = studyList::createScene();
             auto* studies = dynamic_cast<studyList*>(pushed->getChildByTag(studyList::kLayerTag));
             ASSERT_NE(studies, nullptr);
             studies->setPatient(firstValue("select ID from patient where name = '" + std::string(kExampleName) + "'"));
             push(pushed);
             // Two waits, because the thumbnails are made by a job of their own after the rows
             // have arrived, and both change what is shown.
             ASSERT_TRUE(until([studies] { return studies->isLoaded() && !studies->isLoading(); }, "the studies"));
             ASSERT_TRUE(until([studies] { return !studies->isThumbnailJobRunning(); }, "the thumbnails"));
             settle();
         }},
        {"viewer, 2D tools", viewerWith([](imageViewerPC*) {})},
        {"viewer, 3D tools", viewerWith([](imageViewerPC* v) { v->loadToolPanel(imageViewerPC::PANEL_3D); })},
        {"viewer, volume tools", viewerWith([](imageViewerPC* v) { v->loadToolPanel(imageViewerPC::PANEL_VR); })},
        {"viewer, capture menu", viewerWith([](imageViewerPC* v) { v->showCaptureMenu(true); })},
        {"viewer, colour menu", viewerWith([](imageViewerPC* v) { v->showClutMenu(true); })},
        {"viewer, DICOM menu", viewerWith([](imageViewerPC* v) { v->showDicomMenu(true); })},
        {"viewer, window menu", viewerWith([](imageViewerPC* v) { v->showWindowLevelMenu(true); })},
        {"viewer, tool disk", viewerWith([](imageViewerPC* v) {
             if (toolDisk* disk = v->getToolDisk()) {
                 disk->showImagePanel();
                 disk->open();
             }
         })},
        {"favourites list", [this] { push(favoriteListPhone::createScene()); }},
        {"favourite view",
         [this, &file] {
             cocos2d::Scene* pushed = favoriteViewPhone::createScene();
             if (auto* view = dynamic_cast<favoriteViewPhone*>(pushed->getChildByTag(favoriteViewPhone::kViewTag))) {
                 view->openFile(file);
             }
             push(pushed);
         }},
        {"picture",
         [this] {
             spriteViewScene* pushed = spriteViewScene::createScene();
             if (auto* picture = dynamic_cast<NSUI::NSSpriteView*>(pushed->findChildByTag(spriteViewScene::kViewTag))) {
                 picture->setImageFile("imgs/logo.png");
             }
             push(pushed);
         }},
        {"tag list",
         [this, &file] {
             cocos2d::Scene* pushed = dcmInfoList::createScene();
             if (auto* tags = dynamic_cast<dcmInfoList*>(pushed->findChildByName(dcmInfoList::kNodeName))) {
                 tags->setFile(file);
             }
             push(pushed);
             loop.step(10);
         }},
        {"send",
         [this, &file] {
             dcmSendScene* pushed = dcmSendScene::createScene();
             if (auto* send = dynamic_cast<dcmSend*>(pushed->findChildByName(dcmSend::kNodeName))) {
                 send->setSource(file, kExampleName);
             }
             push(pushed);
         }},
        {"send from the list", press("wifi")},
        {"query", press("search")},
        {"window/level", [this] { push(editWWScene::createScene()); }},
        {"account", press("logo")},
        {"feedback page", press("writeAdvice")},
    };
    for (const ScreenRow& row : rows) {
        SCOPED_TRACE(row.screen);
        row.open();
        loop.step(2);
        ASSERT_TRUE(transitionEnded());
        loop.step(3);
        // An expectation, not an assertion: a screen with faults still gets its picture and is
        // closed, and the remaining screens are checked too.
        EXPECT_EQ(layoutFaults(cocos2d::Director::getInstance()->getRunningScene()), "") << row.screen;
        writePicture(row.screen);
        // Each row starts from the bare patient list. A scene or pop-up left open would be the one
        // the next row measures.
        closeAll();
    }
}

// The viewer's favourites button takes the phone favourites screen: the
// desktop one, 1280 wide, would not fit the window.
TEST_F(phoneScreensTest, TheViewersFavouritesButtonPushesThePhoneFavourites)
{
    imageViewerPC* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    cocos2d::Node* button = viewer->findNamed("btnCmdFavorite");
    ASSERT_NE(button, nullptr);
    viewer->onButtonClicked(button);
    loop.step(3);
    bool phoneList = false;
    for (cocos2d::Node* child : cocos2d::Director::getInstance()->getRunningScene()->getChildren()) {
        // Looks at the direct children of the running scene, so a push that never happened, or one
        // of another screen, leaves the flag false.
        phoneList = phoneList || dynamic_cast<favoriteListPhone*>(child) != nullptr;
    }
    EXPECT_TRUE(phoneList);
}

// The feedback page's door: a button of the patient list's top bar in both
// layouts; a tap on it pushes the page.
TEST_F(phoneScreensTest, TheAdviceButtonOfTheTopBarOpensTheFeedbackPage)
{
    // Loads each layout folder's file directly, which covers the pad layout too although the
    // fixture runs with the phone one.
    for (const char* folder : {AppConfig::kPadLayoutFolder, AppConfig::kPhoneLayoutFolder}) {
        cocos2d::Node* layout = cocos2d::CSLoader::createNode(AppConfig::layoutIn(folder, patientList::kLayoutFile));
        ASSERT_NE(layout, nullptr) << folder;
        cocos2d::Node* bar = layout->getChildByName("topBar");
        ASSERT_NE(bar, nullptr) << folder;
        EXPECT_NE(dynamic_cast<cocos2d::ui::Button*>(bar->getChildByName("writeAdvice")), nullptr) << folder;
    }
    cocos2d::Scene* listScene = cocos2d::Director::getInstance()->getRunningScene();
    // A scripted tap rather than a call of the handler, so the button also has to be reachable and
    // wired up.
    tap(list->findChildByName("writeAdvice"));
    loop.step(2);
    ASSERT_TRUE(transitionEnded());
    cocos2d::Scene* running = cocos2d::Director::getInstance()->getRunningScene();
    // Checked before looking for the page, so that a tap without effect is told apart from a push
    // of the wrong scene.
    ASSERT_NE(running, listScene) << "nothing was pushed";
    EXPECT_NE(running->findChildByName(advice::kNodeName), nullptr) << "the pushed scene is not the feedback page";
}
