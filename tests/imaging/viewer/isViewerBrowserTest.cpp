// test-labels: gl
// The browser viewer on synthetic volumes: tiling and its layout, paging and
// the middle of the series, the focal point, playback and its speeds, the
// refusal while a pane is maximised, the commands through the notification
// ids, and the grid on screen.
#include "isViewerBrowser.h"

#include "isActorCrossLine.h"
#include "isClut.h"
#include "isPlaybackClock.h"
#include "isSliceInfo.h"

#include "NotificationRecorder.h"
#include "PaneFixture.h"
#include "ViewerSceneFixture.h"

#include "NotificationIds.h"
#include "UIControlBase.h"
#include "UIJson.h"

#include "2d/Layer.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "ui/Slider.h"
#include "ui/Text.h"

#include <cmath>
#include <string>
#include <vector>

using namespace panefixture;
using isImageSDK::isPlaybackClock;
using isImageSDK::isViewerBrowser;
using isImageSDK::isViewerImage;
using cocos2d::Vec2;
using cocos2d::Vec3;
using testing_support::OffscreenDirector;

namespace {

// With a 2 x 2 grid and the 2 unit gaps, a tile of a browser this wide is (800 - 2) / 2 = 399
// units across. The 402 x 302 browsers of most tests fit inside it with room to spare.
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
// Together with the width below this window runs from about -1012 - 12 = -1024 to -1012 + 12 =
// -1000. Air at -1000 therefore lies at the white end, and values just below it spread over the
// grey scale, so small steps between slices show as distinct greys.
constexpr float kMarkerCentre = -1012.0f;
constexpr float kMarkerWidth = 24.0f;

// What the owner (the multi-pane viewer's place) hears from the browser.
using Recorder = testing_support::NotificationRecorder;

// Builds the text a cursor command carries: a world position, not voxel indices, so callers pass
// the result of voxel(). The three calls add to the same string, one key each.
std::string pointJson(const Vec3& p)
{
    std::string json;
    NSUI::UIJson::setFloat(json, "x", p.x);
    NSUI::UIJson::setFloat(json, "y", p.y);
    NSUI::UIJson::setFloat(json, "z", p.z);
    return json;
}

// Hands back an object on which the caller holds the reference from new. Each test releases it
// once its last command or post has been made with it.
NSUI::NSNotificationData* textData(const std::string& text, float value = 0.0f)
{
    auto* data = new NSUI::NSNotificationData();
    data->setStringValue(text);
    data->setFloatValue(value);
    return data;
}

// World point of a voxel (column, row, slice) of a volume.
Vec3 voxel(isImageSDK::isImageData* data, float col, float row, float slice)
{
    // The matrix is applied to distances within the image and not to indices, which is why each
    // index is first multiplied by the spacing of its own axis. Fractions of an index are allowed.
    float spacing[3];
    data->getSpacing(spacing);
    Vec3 out;
    data->getImageToWorld().transformPoint(Vec3(col * spacing[0], row * spacing[1], slice * spacing[2]), &out);
    return out;
}

// Lists the slices in pane order, so a grid starting at slice 48 reads 48, 49, 50, 51. A pane
// without an image actor gives -99, which no test expects, so it shows up as a mismatch instead of
// a null access.
std::vector<int> sliceIndices(isViewerBrowser* browser)
{
    std::vector<int> indices;
    for (isViewerImage* pane : browser->getPanes()) {
        indices.push_back(pane->getImageActor() != nullptr ? pane->getImageActor()->getSliceIndex() : -99);
    }
    return indices;
}

// Asks for the visibility of a pane's content, in the same pane order as sliceIndices(). The two
// are read side by side because a pane past the end of the series stays in the grid and is merely
// not shown.
std::vector<bool> shown(isViewerBrowser* browser)
{
    std::vector<bool> flags;
    for (isViewerImage* pane : browser->getPanes()) {
        flags.push_back(pane->isContentVisible());
    }
    return flags;
}

// Shares one set of series on disk between all the tests, since making them is slow work that no
// test needs to repeat. Each test still loads its own LoadedSeries from the store and builds its
// own browser, so grid, focus and playback do not carry over from one to the next.
class ViewerBrowserTest : public testing_support::ViewerSceneFixture
{
protected:
    ViewerBrowserTest() : ViewerSceneFixture(cocos2d::Size(kWindowWidth, kWindowHeight)) {}

    // Runs once, before the first test. The chain stops at the first series that cannot be made
    // and leaves the flag false, which SetUp() then turns into a failure of each test. The sizes
    // matter to the tests: 100 slices for paging, 7 for a series too short to centre, and 1 for
    // the hidden controls.
    static void SetUpTestSuite()
    {
        store = new Store();
        made = makeSeries(store->sub("s100"), 100, 32, "axial") && makeSeries(store->sub("s7"), 7, 32, "axial") &&
               makeSeries(store->sub("s1"), 1, 32, "axial") &&
               makeSeries(store->sub("s20"), 20, 64, "axial") && makeSeries(store->sub("bead"), 60, 128, "axial", true);
    }
    static void TearDownTestSuite()
    {
        delete store;
        store = nullptr;
    }

    // A fatal failure here keeps GoogleTest from running the test body. The base class's set-up is
    // wrapped because a fatal failure inside a called function returns only from that function,
    // and this one would otherwise carry on.
    void SetUp() override
    {
        ASSERT_TRUE(made) << "the synthetic series could not be made";
        ASSERT_NO_FATAL_FAILURE(ViewerSceneFixture::SetUp());
    }

    // A browser of that size at the origin showing the series, tiled.
    isViewerBrowser* browse(LoadedSeries& series, const std::string& folder, float width, float height, int rows,
                            int columns)
    {
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a pointer. A failed load is therefore recorded, but the steps
        // below still run.
        EXPECT_TRUE(series.load(store->sub(folder), director));
        isViewerBrowser* browser = isViewerBrowser::create();
        browser->setContentSize(cocos2d::Size(width, height));
        scene->addChild(browser);
        browser->setImageData(series.data());
        browser->setViewerType(isImageSDK::isViewer::VIEWER_TYPE_AXIAL);
        browser->setTiles(rows, columns);
        // The grid is laid out and put on slice 0 before the queue is drained, so a test starts
        // from known slices with no set-up message left to arrive in the middle of it.
        browser->layoutPanes();
        browser->setSliceIndex(0, true);
        settle();
        return browser;
    }

    // Every text delivered: the frame queue gives one record a frame.
    void settle() { testing_support::deliverAll(director); }

    // The panes' images alone, without corner texts and cross lines.
    void bareImages(isViewerBrowser* browser)
    {
        // Texts and lines are drawn over the image, so a pixel read where one of them passes would
        // give its colour and not the slice's grey. Tests that read greys call this before drawing
        // the frame they measure.
        for (isViewerImage* pane : browser->getPanes()) {
            pane->getManager()->getOverlayActor()->setTextVisible(false);
            pane->getManager()->getCrossLineActor()->setLinesVisible(false);
        }
    }

    // Looks for the message box as a direct child of the scene and gives its text only while the
    // box is visible. No box, a label of another class and a hidden box all give an empty string,
    // so a message left in a hidden box does not count as shown.
    std::string shownMessage() const
    {
        cocos2d::Node* box = scene->getChildByName(NSUI::UIControlBase::kMessageBoxName);
        auto* label = box != nullptr ? dynamic_cast<cocos2d::ui::Text*>(
                                           box->getChildByName(NSUI::UIControlBase::kMessageTextName))
                                     : nullptr;
        return label != nullptr && box->isVisible() ? label->getString() : std::string();
    }

    // Created in SetUpTestSuite() and deleted in TearDownTestSuite(); the tests take folder paths
    // from it and do not own it.
    static Store* store;
    static bool made;
};

Store* ViewerBrowserTest::store = nullptr;
bool ViewerBrowserTest::made = true;

} // namespace

TEST_F(ViewerBrowserTest, TilesAreLaidOutRowByRowFromTheTopWithTwoUnitGaps)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    ASSERT_EQ(browser->getPanes().size(), 4u);
    // The sizes are chosen to divide evenly: 402 = 200 + 2 + 200 and 302 = 150 + 2 + 150. The y
    // axis of cocos2d points up, so the first row stands at 150 + 2 = 152 and the second at 0, and
    // pane 0 is top left.
    const Vec2 positions[] = {Vec2(0, 152), Vec2(202, 152), Vec2(0, 0), Vec2(202, 0)};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(browser->getPanes()[k]->getPosition(), positions[k]);
        EXPECT_EQ(browser->getPanes()[k]->getContentSize(), cocos2d::Size(200, 150));
        EXPECT_EQ(browser->getPanes()[k]->getLinkedWindow(), static_cast<cocos2d::Node*>(browser));
    }
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{0, 1, 2, 3}));

    browser->resetToMiddle();
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{48, 49, 50, 51})) << "(100 - 4) x 0.5 = 48";
    EXPECT_EQ(browser->getFirstSliceIndex(), 48);

    // The focus on the last pane, then back to one tile: the first pane stays
    // and takes the focus.
    cocos2d::Node* owner = cocos2d::Node::create();
    scene->addChild(owner);
    browser->setOwner(owner);
    // The third argument is the sender. The browser tells a touch on one of its panes from one by
    // its owner this way, and here the touch gives that pane the focus.
    browser->onCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, browser->getPanes()[3]);
    EXPECT_EQ(browser->getFocusedPane(), browser->getPanes()[3]);
    // The pointer is kept from before the retiling to show that the first pane is reused and not
    // built anew. The focus must move as well, because the pane holding it is one of the three
    // that go.
    isViewerImage* first = browser->getPanes()[0];
    browser->setTiles(1, 1);
    ASSERT_EQ(browser->getPanes().size(), 1u);
    EXPECT_EQ(browser->getPanes()[0], first);
    EXPECT_EQ(browser->getFocusedPane(), first);
    // A single tile has no gap to leave, so it takes the browser's whole size.
    EXPECT_EQ(first->getContentSize(), cocos2d::Size(402, 302));
}

// The rule for longer series would give (7 - 4) x 0.5 = 1.5 here and move the grid off slice 0.
// Two full grids of four make 8, and a series that is not longer than that keeps its beginning in
// view.
TEST_F(ViewerBrowserTest, AShortSeriesStaysAtItsStart)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s7", 402, 302, 2, 2);
    browser->resetToMiddle();
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{0, 1, 2, 3})) << "7 is not above 8";
}

TEST_F(ViewerBrowserTest, SteppingWhilePausedWrapsAndHidesPanesPastTheEnd)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    // Slice 99 is the last of 0 to 99, so pane 0 still has a slice while panes 1 to 3 would need
    // 100, 101 and 102.
    browser->setSliceIndex(99, false);
    EXPECT_EQ(shown(browser), (std::vector<bool>{true, false, false, false}));
    // Wrapping goes by the first pane: 99 + 1 reaches the count and becomes 0, although the grid
    // as a whole ran past the end three slices earlier.
    browser->onCommand(NSUI::CMD_PLAY_NEXT, nullptr, nullptr);
    EXPECT_EQ(browser->getFirstSliceIndex(), 0) << "9055 at the end wraps to the start";
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(shown(browser), (std::vector<bool>{true, true, true, true}));
    browser->onCommand(NSUI::CMD_PLAY_PRIOR, nullptr, nullptr);
    EXPECT_EQ(browser->getFirstSliceIndex(), 99) << "9054 at 0 wraps to count - 1";
    EXPECT_EQ(sliceIndices(browser)[0], 99);
    EXPECT_EQ(shown(browser), (std::vector<bool>{true, false, false, false})) << "panes past the end are hidden";

    // The wheel pages the grid, and stepping goes on from there.
    browser->setSliceIndex(10, false);
    // One step of the wheel moves the grid by one slice and not by a whole grid: 10 becomes 11,
    // and the play step that follows goes on to 12.
    browser->onCommand(NSUI::CMD_SLICE_NEXT, nullptr, nullptr);
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{11, 12, 13, 14}));
    browser->onCommand(NSUI::CMD_PLAY_NEXT, nullptr, nullptr);
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{12, 13, 14, 15}));
}

// The focus is put on the third pane so that the result tells which pane was aligned: slice 50 on
// pane 2 puts the first pane on 50 - 2 = 48, whereas aligning pane 0 would give 50 to 53.
TEST_F(ViewerBrowserTest, TheCursorFromTheOwnerPutsTheFocusedPaneOnThePoint)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    cocos2d::Node* owner = cocos2d::Node::create();
    scene->addChild(owner);
    browser->setOwner(owner);
    browser->onCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, browser->getPanes()[2]);
    ASSERT_EQ(browser->getFocusedPane(), browser->getPanes()[2]);
    NSUI::NSNotificationData* data = textData(pointJson(voxel(series.data(), 16, 16, 50)));
    browser->onCommand(NSUI::CMD_CURSOR_POSITION, data, owner);
    data->release();
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{48, 49, 50, 51})) << "the focused third pane on slice 50";
    EXPECT_EQ(browser->getFirstSliceIndex(), 48);
}

// The first index and the slices on screen part here: after the touch the index reads 0 while the
// panes stay where playback left them. Code that wants the slice on screen must ask the pane and
// not derive it from the first index.
TEST_F(ViewerBrowserTest, TouchFromTheOwnerStopsPlaybackAndResetsTheFirstIndexWithoutMovingThePanes)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    cocos2d::Node* owner = cocos2d::Node::create();
    scene->addChild(owner);
    browser->setOwner(owner);
    Recorder* recorder = new Recorder();
    // The recorder listens at the owner before playback starts, so it hears both changes of state:
    // 1 for started and then 0 for stopped, each in the integer value.
    recorder->listen({NSUI::CMD_PLAY_STATE}, owner);
    browser->setSliceIndex(20, false);
    browser->onCommand(NSUI::CMD_PLAY, nullptr, owner);
    ASSERT_TRUE(browser->isPlaying());
    director.stepWithDt(0.2f);
    // Read after the step, since playback may have moved the grid on from 20 by then.
    const std::vector<int> before = sliceIndices(browser);
    browser->onCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, owner);
    EXPECT_FALSE(browser->isPlaying());
    EXPECT_EQ(browser->getFirstSliceIndex(), 0);
    EXPECT_EQ(sliceIndices(browser), before) << "the panes keep their slices";
    deliver(director);
    ASSERT_EQ(recorder->count(NSUI::CMD_PLAY_STATE), 2);
    EXPECT_EQ(recorder->heard[0].intValue, 1);
    EXPECT_EQ(recorder->heard[1].intValue, 0);
    EXPECT_EQ(recorder->heard[1].sender, static_cast<cocos2d::Ref*>(browser));
    EXPECT_EQ(recorder->count(NSUI::CMD_WINDOW_TOUCHED), 0);
    recorder->release();
}

TEST_F(ViewerBrowserTest, PlaybackAdvancesOnEveryDivisorthTickOfFiveMilliseconds)
{
    // Which ticks are due is the playback clock's rule (its own test); here a
    // due tick moves every tile one slice on and the others move none.
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    browser->setSliceIndex(20, false);
    browser->onCommand(NSUI::CMD_PLAY, nullptr, nullptr);
    ASSERT_TRUE(browser->isPlaying());
    // The key carries the browser's reference id, so browsers with different ids have different
    // timer keys. The clean-up test uses it to ask the scheduler for this timer.
    EXPECT_EQ(browser->getPlaybackKey(), "browser:" + std::to_string(browser->getRefID()));
    director.stepWithDt(isPlaybackClock::kFirstTickDelaySeconds);
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{21, 22, 23, 24})) << "the first tick is due";
    // Counting from 1 leaves out the last tick of the interval. With a divisor of 3, for example,
    // the loop would step two ticks that move nothing, and the single step after it would be the
    // third, which advances the grid from 21 to 22.
    for (int i = 1; i < browser->getDivisor(); ++i) {
        director.stepWithDt(isPlaybackClock::kTickSeconds);
    }
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{21, 22, 23, 24})) << "the ticks between wait";
    director.stepWithDt(isPlaybackClock::kTickSeconds);
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{22, 23, 24, 25}));
    EXPECT_EQ(browser->getFirstSliceIndex(), 22);
    // The same command starts and stops: sent while playing, it ends playback.
    browser->onCommand(NSUI::CMD_PLAY, nullptr, nullptr);
    EXPECT_FALSE(browser->isPlaying());
    const int stopped = browser->getFirstSliceIndex();
    // Thirty frames make half a second, longer than the 0.3 s between two advances, so a timer
    // still running would have changed the index.
    director.stepWithDt(1.0f / 60.0f, 30);
    EXPECT_EQ(browser->getFirstSliceIndex(), stopped) << "the timer is gone";
}

TEST_F(ViewerBrowserTest, TileCommandsWhileAPaneIsMaximisedAreRefusedWithAMessage)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    auto* data = textData("{\"x\":\"0\",\"y\":\"0\",\"w\":\"402\",\"h\":\"302\"}");
    // The pane to maximise is named by its reference id, while the text gives the rectangle it is
    // to fill, here the browser's whole 402 x 302.
    data->setUintValue(browser->getPanes()[1]->getRefID());
    // The post is answered in a later frame, so it has to be delivered before the state is asked
    // for. Posting the same data a second time restores the pane, which is why the data is
    // released only after the second post.
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_MAXIMIZE_VIEWER, data, nullptr, true);
    deliver(director);
    ASSERT_TRUE(browser->hasMaximisedPane());
    // A refusal must leave the grid whole, so the pane count is checked after each of the three
    // commands and not just at the end.
    for (unsigned int id : {NSUI::CMD_TILE_1X1, NSUI::CMD_TILE_1X2, NSUI::CMD_TILE_2X1}) {
        browser->onCommand(id, nullptr, nullptr);
        EXPECT_EQ(browser->getPanes().size(), 4u);
    }
    EXPECT_EQ(shownMessage(), isViewerBrowser::kRefuseTiles);
    // Restored, the same command tiles.
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_MAXIMIZE_VIEWER, data, nullptr, true);
    data->release();
    deliver(director);
    ASSERT_FALSE(browser->hasMaximisedPane());
    browser->onCommand(NSUI::CMD_TILE_1X2, nullptr, nullptr);
    EXPECT_EQ(browser->getPanes().size(), 2u);
    EXPECT_EQ(browser->getRows(), 1);
    EXPECT_EQ(browser->getColumns(), 2);
}

TEST_F(ViewerBrowserTest, CommandsFromAPaneGoUpAndCommandsFromTheOwnerReachEveryPane)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    cocos2d::Node* owner = cocos2d::Node::create();
    scene->addChild(owner);
    browser->setOwner(owner);
    Recorder* recorder = new Recorder();
    recorder->listen({NSUI::CMD_SLICE_NEXT, NSUI::CMD_ZOOM_TO, NSUI::CMD_PAN_BY, NSUI::CMD_WL_PRESET,
                      NSUI::CMD_WINDOW_TOUCHED},
                     owner);
    // A copy of the list, kept so that the same panes can be indexed throughout. It holds plain
    // pointers and stays good because this test does not retile.
    const std::vector<isViewerImage*> panes = browser->getPanes();

    // 9001 from a pane's wheel: batched up through the browser, nothing pages.
    panes[1]->onCommand(NSUI::CMD_SLICE_NEXT, nullptr, nullptr);
    deliver(director);
    ASSERT_EQ(recorder->count(NSUI::CMD_SLICE_NEXT), 1);
    // The owner sees the browser as the sender, not the pane, so to the owner the grid acts as one
    // viewer.
    EXPECT_EQ(recorder->last(NSUI::CMD_SLICE_NEXT)->sender, static_cast<cocos2d::Ref*>(browser));
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{0, 1, 2, 3}));

    // 9066 from a pane's zoom: the owner's copy carries no focal point.
    NSUI::NSNotificationData* zoom = textData("", 1.5f);
    panes[0]->onCommand(NSUI::CMD_ZOOM_TO, zoom, nullptr);
    zoom->release();
    // The frame queue gives one record a frame: past those queued before.
    testing_support::deliverAll(director);
    ASSERT_EQ(recorder->count(NSUI::CMD_ZOOM_TO), 1);
    EXPECT_EQ(NSUI::UIJson::getString(recorder->last(NSUI::CMD_ZOOM_TO)->text, "validFocal"), "0");

    // 9061-9064 reach only the sending pane, and go no further.
    std::vector<Vec3> targets;
    // The targets are noted first because the check is on movement: the panes need not share one
    // target.
    for (isViewerImage* pane : panes) {
        targets.push_back(pane->getCameraTarget());
    }
    NSUI::NSNotificationData* pan = textData("{\"x\":\"30\",\"y\":\"0\"}");
    panes[2]->onCommand(NSUI::CMD_PAN_BY, pan, nullptr);
    pan->release();
    deliver(director);
    for (size_t k = 0; k < panes.size(); ++k) {
        SCOPED_TRACE(k);
        // Two truths are compared: the target has moved by more than one world unit exactly where
        // k is 2. This checks in one line that the sending pane moved and the others did not.
        EXPECT_EQ(panes[k]->getCameraTarget().distance(targets[k]) > 1.0f, k == 2);
    }
    EXPECT_EQ(recorder->count(NSUI::CMD_PAN_BY), 0);

    // From the owner a command reaches every pane and is not posted back.
    auto* preset = textData("{\"ww\":\"100\",\"wl\":\"50\"}");
    // The panes are checked right after the call without a delivery, so a command from the owner
    // must take effect within the call.
    browser->onCommand(NSUI::CMD_WL_PRESET, preset, owner);
    preset->release();
    for (isViewerImage* pane : panes) {
        EXPECT_FLOAT_EQ(pane->getImageActor()->getClut()->getWindowWidth(), 100.0f);
    }
    browser->onCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, owner);
    // Delivered before counting, since a copy posted back to the owner would sit in the queue and
    // the zero counts would prove nothing.
    deliver(director);
    EXPECT_EQ(recorder->count(NSUI::CMD_WL_PRESET), 0);
    EXPECT_EQ(recorder->count(NSUI::CMD_WINDOW_TOUCHED), 0);

    // A cursor point from a pane: the panes but the focused one take it on
    // their own slices, and it goes up batched.
    recorder->listen({NSUI::CMD_CURSOR_POSITION}, owner);
    const Vec3 point = voxel(series.data(), 5, 7, 1);
    NSUI::NSNotificationData* cursor = textData(pointJson(point));
    // Pane 0 holds the focus here, as no pane has been touched yet. Its centre is noted so that
    // the check can show it was left alone.
    const Vec3 focusedCentre = panes[0]->getPlaneCentre();
    panes[1]->onCommand(NSUI::CMD_CURSOR_POSITION, cursor, nullptr);
    cursor->release();
    deliver(director);
    EXPECT_EQ(recorder->count(NSUI::CMD_CURSOR_POSITION), 1);
    EXPECT_LT(panes[0]->getPlaneCentre().distance(focusedCentre), 1e-3f) << "the focused pane keeps its point";
    for (size_t k = 1; k < panes.size(); ++k) {
        SCOPED_TRACE(k);
        const Vec3 centre = panes[k]->getPlaneCentre();
        // Only x and z are compared. Axial slices follow one another along world y, and each pane
        // takes the point on its own slice, so y differs from that of the point by design.
        EXPECT_LT(Vec2(centre.x, centre.z).distance(Vec2(point.x, point.z)), 1e-3f) << "the point, on its slice";
    }
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{0, 1, 2, 3})) << "no pane pages";

    // A touch on a pane moves the focus with the frame, and goes up.
    panes[3]->onCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, nullptr);
    deliver(director);
    EXPECT_EQ(browser->getFocusedPane(), panes[3]);
    EXPECT_TRUE(panes[3]->getManager()->getCrossLineActor()->isFrameShown());
    EXPECT_FALSE(panes[0]->getManager()->getCrossLineActor()->isFrameShown());
    EXPECT_EQ(recorder->count(NSUI::CMD_WINDOW_TOUCHED), 1);
    recorder->release();
}

TEST_F(ViewerBrowserTest, TheSliderFollowsTheGridAndOneSliceHidesTheControls)
{
    // Both halves build the controls by hand, and the browser finds them by name under a child
    // called "root". Changing these names in one place only would leave the browser without
    // controls.
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    cocos2d::Node* root = cocos2d::Node::create();
    root->setName("root");
    cocos2d::ui::Slider* slider = cocos2d::ui::Slider::create();
    slider->setName("slider");
    root->addChild(slider);
    browser->addChild(root);
    browser->setSliceIndex(33, true);
    // Slider percentages are whole numbers, and 33 of 99 is 33.3, which reads as 33.
    EXPECT_EQ(slider->getPercent(), 33) << "33 of 0..99";
    browser->hideControls();
    EXPECT_FALSE(slider->isVisible());

    // A series of one slice hides the controls as it is bound.
    LoadedSeries single;
    ASSERT_TRUE(single.load(store->sub("s1"), director));
    isViewerBrowser* other = isViewerBrowser::create();
    cocos2d::Node* otherRoot = cocos2d::Node::create();
    otherRoot->setName("root");
    for (const char* name : {"slider", "addImage", "delImage", "btnNext", "btnPrior"}) {
        // Plain nodes are enough, even for the one called "slider", because hiding needs nothing
        // beyond a node's visibility.
        cocos2d::Node* control = cocos2d::Node::create();
        control->setName(name);
        otherRoot->addChild(control);
    }
    other->addChild(otherRoot);
    scene->addChild(other);
    // The controls are in the tree before the data is bound, since it is the binding that hides
    // them.
    other->setImageData(single.data());
    for (cocos2d::Node* control : otherRoot->getChildren()) {
        EXPECT_FALSE(control->isVisible()) << control->getName();
    }
    other->onCommand(NSUI::CMD_PLAY, nullptr, nullptr);
    EXPECT_FALSE(other->isPlaying()) << "no playback of one slice";
}

TEST_F(ViewerBrowserTest, OnScreenEachTileShowsItsSliceAndPlaybackMovesThemAll)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s20", kWindowWidth, kWindowHeight, 2, 2);
    browser->setWindowLevel(kMarkerWidth, kMarkerCentre);
    settle();
    auto texts = director.drawAndRead();
    ASSERT_NE(texts, nullptr);
    OffscreenDirector::writePng(*texts, "browser-markers.png");
    bareImages(browser);
    const float paneWidth = (kWindowWidth - 2) / 2.0f;
    const float paneHeight = (kWindowHeight - 2) / 2.0f;
    // Gives the grey of the first image pixel of each pane, in pane order. The two checks on
    // position guard the reading itself: if an image were mirrored or turned, the point would
    // leave the top left quarter of its tile.
    const auto markerGreys = [&](const cocos2d::Image& image) {
        std::vector<int> greys;
        for (isViewerImage* pane : browser->getPanes()) {
            const isImageSDK::isSliceInfo* slice = pane->getImageActor()->getSliceInfo();
            // A third of a pixel into the first pixel, which the fit puts
            // half outside the tile.
            const cocos2d::Mat4& m = slice->sliceToWorld;
            // The first column of the matrix is the direction along a row of pixels and the second
            // the direction down the rows. Each is scaled by 0.3 of the spacing on its axis, so
            // the point moves into the image and stays within the first pixel.
            const Vec3 inside = Vec3(m.m[0], m.m[1], m.m[2]) * (0.3f * slice->spacingX) +
                                Vec3(m.m[4], m.m[5], m.m[6]) * (0.3f * slice->spacingY);
            // windowPoint() answers in the pane's own coordinates, and the browser stands at the
            // origin, so adding the pane's position gives a place in the whole window.
            const Vec2 p = pane->getPosition() + windowPoint(pane, slice->getPosition() + inside);
            EXPECT_LT(p.x - pane->getPosition().x, paneWidth * 0.25f) << "the marker lies at the tile's left";
            EXPECT_GT(p.y - pane->getPosition().y, paneHeight * 0.75f) << "and at its top";
            greys.push_back(greyAt(image, p));
        }
        return greys;
    };
    auto image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    const std::vector<int> before = markerGreys(*image);
    for (size_t k = 1; k < before.size(); ++k) {
        EXPECT_GT(before[k], before[k - 1]) << "the marker grey rises with the tile number";
    }
    // Air is white at this window; the gaps show the scene's black ground.
    EXPECT_LT(grey(OffscreenDirector::pixelAt(*image, 200, 300)), 30) << "the gap between the rows";
    EXPECT_GT(grey(OffscreenDirector::pixelAt(*image, 200, 304)), 225) << "air at the top of the tile below";
    EXPECT_GT(grey(OffscreenDirector::pixelAt(*image, 200, 296)), 225) << "air at the bottom of the tile above";

    browser->onCommand(NSUI::CMD_PLAY, nullptr, nullptr);
    // The first advance comes with the first tick, 0.1 s in; the next 0.3 s later.
    director.stepWithDt(1.0f / 60.0f, 9);
    ASSERT_EQ(browser->getFirstSliceIndex(), 1);
    director.stepWithDt(1.0f / 60.0f, 18);
    ASSERT_EQ(browser->getFirstSliceIndex(), 2);
    // Playback is stopped before drawing, so the picture shows the slices just checked and not the
    // next ones.
    browser->onCommand(NSUI::CMD_PLAY, nullptr, nullptr);
    auto after = director.drawAndRead();
    ASSERT_NE(after, nullptr);
    const std::vector<int> moved = markerGreys(*after);
    // Two slices on: the first tiles show what the last two showed.
    EXPECT_NEAR(moved[0], before[2], 2);
    EXPECT_NEAR(moved[1], before[3], 2);
    EXPECT_GT(moved[2], before[3]);
    EXPECT_GT(moved[3], moved[2]);
}

TEST_F(ViewerBrowserTest, WhatAUserSeesFourTilesOfTheBeadVolume)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "bead", kWindowWidth, kWindowHeight, 2, 2);
    browser->setWindowLevel(400.0f, 40.0f);
    // For 60 slices and four tiles the grid starts at (60 - 4) x 0.5 = 28.
    browser->resetToMiddle();
    browser->onCommand(NSUI::CMD_TOOL_SELECT, nullptr, nullptr);
    browser->getFocusedPane()->setToolCursorVisible(true);
    // The corner texts arrive some time after the layout, so the test waits for the last pane to
    // have one before taking the picture.
    ASSERT_TRUE(director.waitUntil(
        [&]() { return overlayItem(browser->getPanes()[3], NSUI::CMD_OVERLAY_EDGE_3)->getString() != ""; }, kWaitMs,
        "the corner texts"));
    settle();
    auto image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "browser-user-view.png");
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{28, 29, 30, 31}));
    EXPECT_TRUE(browser->getFocusedPane()->getManager()->getCrossLineActor()->isLinesShown());
}

// The fault this guards: tiling refits every pane, and the fit aimed the
// camera from beside the volume's centre at the pane's slice: past that
// eye (pane 0, on the slice below the middle) the view turned round, seen
// from the head with the bead top right.
TEST_F(ViewerBrowserTest, TilingAMiddleAxialGridKeepsEveryPaneSeenFromTheFeet)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("bead"), director));
    isImageSDK::isImageData* data = series.data();
    int dims[3];
    data->getDimensions(dims);
    // Column 9 and row 9 lie near the first corner of the image, which is why the bead belongs top
    // left when seen from the feet. In depth it is on slice 60 - 10 = 50, away from the slices
    // first shown.
    const Vec3 bead = voxel(data, 9, 9, float(dims[2] - 10));
    isViewerBrowser* browser = isViewerBrowser::create();
    browser->setContentSize(cocos2d::Size(kWindowWidth, kWindowHeight));
    scene->addChild(browser);
    browser->setImageData(data);
    browser->setViewerType(isImageSDK::isViewer::VIEWER_TYPE_AXIAL);
    // The order is the point of this test and the reason browse() is not used: the grid goes to
    // the middle first and is tiled afterwards, so the refit takes place on slices around the
    // centre.
    browser->resetToMiddle();
    browser->setTiles(2, 1);
    ASSERT_EQ(sliceIndices(browser), (std::vector<int>{29, 30})) << "either side of the middle of 60";
    settle();
    for (isViewerImage* pane : browser->getPanes()) {
        SCOPED_TRACE(pane->getImageActor()->getSliceIndex());
        EXPECT_TRUE(looksRadiologically(pane, isImageSDK::isViewer::VIEWER_TYPE_AXIAL));
        // The bead is not on either of these slices; the quadrant depends on where its point falls
        // in the pane's view, so a view from the other side is noticed without seeing the bead.
        EXPECT_EQ(quadrantOf(pane, bead), "top left");
        EXPECT_EQ(edgeLetters(pane), "A/L/P/R");
    }

    // On screen, the focused pane on the bead's slice (no refit).
    browser->setWindowLevel(400.0f, 40.0f);
    // Brings the focused pane from slice 29 to slice 50, where the bead itself can be read from
    // the picture.
    browser->setFocalPoint(bead);
    settle();
    bareImages(browser);
    auto image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "browser-tiled-bead.png");
    isViewerImage* focused = browser->getFocusedPane();
    ASSERT_EQ(focused, browser->getPanes()[0]);
    EXPECT_EQ(quadrantOf(focused, bead), "top left");
    EXPECT_EQ(greyAt(*image, focused->getPosition() + windowPoint(focused, bead)), 255) << "the bead is white";
}

TEST_F(ViewerBrowserTest, QueriesReadTheFocusedOrTheFirstPane)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    // Moved off the origin so that a rectangle in the browser's own space can be told from one in
    // its parent's: pane 1 stands at (202, 152), and with (50, 60) added that is (252, 212).
    browser->setPosition(Vec2(50, 60));
    cocos2d::Node* owner = cocos2d::Node::create();
    scene->addChild(owner);
    browser->setOwner(owner);
    const std::vector<isViewerImage*> panes = browser->getPanes();

    // The table as the first pane's colour table gives it, R, G, B.
    panes[0]->setColorTable("bwInverse.plist");
    unsigned char copied[isViewerBrowser::kColorTableBytes] = {};
    unsigned char expected[isViewerBrowser::kColorTableBytes] = {};
    browser->copyColorTable(copied);
    panes[0]->getImageActor()->getClut()->getColorTableRGB(expected);
    // The 768 bytes are 256 entries of three. The first byte is 255 because the inverse table
    // begins with white, so the check below would also notice the default table being copied.
    EXPECT_EQ(std::vector<unsigned char>(copied, copied + 768), std::vector<unsigned char>(expected, expected + 768));
    EXPECT_EQ(copied[0], 255);

    // The second pane keeps the focus from here on, and the rectangle, the path, the focal point
    // and the tool cursor are all expected to follow it, while the colour table above came from
    // the first pane.
    browser->onCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, panes[1]);
    cocos2d::Rect rect;
    ASSERT_TRUE(browser->getFocusedPaneRect(rect));
    EXPECT_EQ(rect.origin, Vec2(252, 212)) << "the pane's origin in the browser's parent";
    EXPECT_EQ(rect.size, cocos2d::Size(200, 150));
    std::string path;
    browser->getCurrentImagePath(path);
    EXPECT_EQ(path, panes[1]->getCurrentFilePath());
    EXPECT_FALSE(path.empty());

    browser->setZoomRatio(2.0f);
    for (isViewerImage* pane : panes) {
        EXPECT_NEAR(pane->getZoomRatio(), 2.0f, 1e-3f);
    }
    EXPECT_NEAR(browser->getZoomRatio(), 2.0f, 1e-3f);
    const Vec3 point = voxel(series.data(), 8, 8, 2);
    browser->centerOn(point);
    for (isViewerImage* pane : panes) {
        const Vec2 p = windowPoint(pane, pane->getCameraTarget());
        // Panes are 200 x 150, so a camera target in the middle of its pane falls on (100, 75).
        EXPECT_NEAR(p.x, 100.0f, 0.5f);
        EXPECT_NEAR(p.y, 75.0f, 0.5f);
    }
    EXPECT_LT(Vec2(browser->getCameraTarget().x, browser->getCameraTarget().z).distance(Vec2(point.x, point.z)),
              1e-3f)
        << "the first pane's target, on its own plane";

    // The focal point with a step of two slices: the focused second pane on
    // the point, its neighbours two slices apart.
    Vec3 step;
    panes[0]->getSliceStep(step);
    // The focused pane is at index 1, so the first pane lies one step of two slices before the
    // point: 40 - 2 = 38, and the rest follow two apart.
    browser->setFocalPoint(voxel(series.data(), 16, 16, 40), step * 2.0f);
    EXPECT_EQ(sliceIndices(browser), (std::vector<int>{38, 40, 42, 44}));
    EXPECT_EQ(browser->getFirstSliceIndex(), 38);

    // The locate tool shows the tool cursor on the focused pane only.
    browser->onCommand(NSUI::CMD_TOOL_LOCATE, nullptr, owner);
    for (size_t k = 0; k < panes.size(); ++k) {
        EXPECT_EQ(panes[k]->getManager()->getCrossLineActor()->isLinesShown(), k == 1) << k;
    }

    // The plane rotation reaches no pane; the window/level dialog goes up.
    Recorder* recorder = new Recorder();
    recorder->listen({NSUI::CMD_WL_EDIT, NSUI::CMD_ROTATE_PLANE}, owner);
    auto* rotate = new NSUI::NSNotificationData();
    rotate->setFloatValue(30.0f);
    // Noted before the command so that the plane can be compared exactly; a rotation that reached
    // the pane would change the matrix.
    const cocos2d::Mat4 plane = panes[0]->getPlaneMatrix();
    browser->onCommand(NSUI::CMD_ROTATE_PLANE, rotate, owner);
    rotate->release();
    EXPECT_EQ(panes[0]->getViewerType(), isImageSDK::isViewer::VIEWER_TYPE_AXIAL);
    EXPECT_TRUE(panes[0]->getPlaneMatrix() == plane);
    panes[2]->onCommand(NSUI::CMD_WL_EDIT, nullptr, nullptr);
    testing_support::deliverAll(director);
    EXPECT_EQ(recorder->count(NSUI::CMD_WL_EDIT), 1);
    EXPECT_EQ(recorder->count(NSUI::CMD_ROTATE_PLANE), 0);
    recorder->release();

    // A plane type for the browser is every pane's.
    browser->setViewerType(isImageSDK::isViewer::VIEWER_TYPE_CORONAL);
    EXPECT_EQ(browser->getViewerType(), isImageSDK::isViewer::VIEWER_TYPE_CORONAL);
    for (isViewerImage* pane : panes) {
        EXPECT_EQ(pane->getViewerType(), isImageSDK::isViewer::VIEWER_TYPE_CORONAL);
    }
}

TEST_F(ViewerBrowserTest, CleanupDropsTheTimerTheObserversAndThePanes)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    browser->onCommand(NSUI::CMD_PLAY, nullptr, nullptr);
    ASSERT_TRUE(browser->isPlaying());
    const std::string key = browser->getPlaybackKey();
    // Cast to Node before it becomes a void pointer, because the scope is matched as a bare
    // address and a class with several bases can have a different address for each of them.
    void* scope = static_cast<cocos2d::Node*>(browser);
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    ASSERT_TRUE(centre->hasObserver(NSUI::CMD_TILE_2X2, scope, browser));
    // The scene's reference goes with the removal, so this one keeps the browser alive for the
    // questions that follow; the release at the end balances it.
    browser->retain();
    browser->removeFromParentAndCleanup(true);
    EXPECT_FALSE(cocos2d::Director::getInstance()->getScheduler()->isScheduled(key, browser));
    EXPECT_FALSE(centre->hasObserver(NSUI::CMD_TILE_2X2, scope, browser));
    EXPECT_TRUE(browser->getPanes().empty());
    EXPECT_EQ(browser->getFocusedPane(), nullptr);
    // A command posted to its scope afterwards reaches nothing.
    centre->postNotification(nullptr, NSUI::CMD_SLICE_NEXT, nullptr, scope, true);
    deliver(director);
    browser->release();
}

TEST_F(ViewerBrowserTest, TheColumnButtonsActOnTheRelease)
{
    LoadedSeries series;
    isViewerBrowser* browser = browse(series, "s100", 402, 302, 2, 2);
    const auto touchAt = [](float x, float y) {
        // Autoreleased, so the touches made in passing for each call need no release of their own.
        auto* touch = new cocos2d::Touch();
        touch->autorelease();
        touch->setTouchInfo(0, x, y);
        return touch;
    };
    EXPECT_FALSE(browser->onTouchBegan(touchAt(30, 30), nullptr)) << "no controls, no claim";
    cocos2d::Node* root = cocos2d::Node::create();
    root->setName("root");
    // A plain node is placed by its lower left corner, so with a size of 40 "addImage" covers 10
    // to 50 across and "delImage" 60 to 100. The touches at 30 and 80 hit their middles.
    for (const auto& control : {std::make_pair("addImage", 10.0f), std::make_pair("delImage", 60.0f)}) {
        cocos2d::Node* button = cocos2d::Node::create();
        button->setName(control.first);
        button->setPosition(Vec2(control.second, 10));
        button->setContentSize(cocos2d::Size(40, 40));
        root->addChild(button);
    }
    browser->addChild(root);
    // The rows run in order on one browser, so each count builds on the row before: 2 columns
    // become 3, then 2, then 1, and stay at 1. In the third row the release point decides, not the
    // button pressed first, and in the last the border of a button does not belong to it.
    const struct
    {
        const char* row;
        Vec2 down;
        Vec2 up;
        bool claimed;
        int columns;
    } rows[] = {
        {"add", Vec2(30, 30), Vec2(30, 30), true, 3},
        {"delete", Vec2(80, 30), Vec2(80, 30), true, 2},
        {"down on add, up on delete", Vec2(30, 30), Vec2(80, 30), true, 1},
        {"delete at one column", Vec2(80, 30), Vec2(80, 30), true, 1},
        {"elsewhere", Vec2(200, 200), Vec2(200, 200), false, 1},
        {"on the edge", Vec2(10, 30), Vec2(10, 30), false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(browser->onTouchBegan(touchAt(row.down.x, row.down.y), nullptr), row.claimed);
        // Sent even when the touch was not claimed, which the cocos2d dispatcher would not do; the
        // columns must stay as they are then too.
        browser->onTouchEnded(touchAt(row.up.x, row.up.y), nullptr);
        EXPECT_EQ(browser->getColumns(), row.columns);
        // The buttons change columns and leave the two rows alone, so three columns mean 2 x 3 = 6
        // panes.
        EXPECT_EQ(browser->getPanes().size(), size_t(2 * row.columns));
    }
}
