/*
 * Checks how a render window turns input and notifications into commands, and how it works with a
 * linked pane, image data and actors. CommandWindow stands in for the real pane and writes down
 * each command before the base class handles it. Mouse tests feed synthetic events and compare
 * that record with the camera; linking tests call onCommand() with a chosen sender and then
 * deliver the queue, since the sender decides between applying and forwarding. The actor tests
 * install a maker whose objects log their calls, so that creation, data changes and destruction
 * can be compared as ordered lists.
 */
#include "isRenderWindow.h"

#include "isCamera.h"
#include "isImageData.h"
#include "isRenderWindowActors.h"

#include "RenderWindowScene.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using isImageSDK::isImageData;
using isImageSDK::isRenderWindow;
using isImageSDK::isRenderWindowActors;
using isImageSDK::isRenderWindowROILayer;
using namespace windowscene;
using cocos2d::Size;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

// A pane that writes down every command its handler sees, observes the
// linking ids in its own scope as a viewer does, and says when it is freed.
class CommandWindow : public isRenderWindow
{
public:
    // Text and numbers are copied when the command arrives, so an entry stays readable after its
    // data has been released. The sender is a bare pointer, kept for comparison only.
    struct Seen
    {
        unsigned int id;
        cocos2d::Ref* sender;
        std::string text;
        float number;
        int integer;
    };

    // init() runs once the constructor is done, so virtual calls made from it reach the overrides
    // of this class.
    static CommandWindow* create()
    {
        auto* window = new CommandWindow();
        window->init();
        window->autorelease();
        return window;
    }
    void registerCommandIds() override
    {
        // This assigns the whole list without calling the base class, so just these four ids are
        // registered here.
        _commandIds = {NSUI::CMD_VIEW_9017, NSUI::CMD_PAN_TO, NSUI::CMD_ZOOM_TO, NSUI::CMD_WINDOW_TOUCHED};
    }
    void onCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender) override
    {
        seen.push_back({id, sender, data != nullptr ? data->getStringValue() : std::string("<none>"),
                        data != nullptr ? data->getFloatValue() : 0.0f, data != nullptr ? data->getIntValue() : 0});
        isRenderWindow::onCommand(id, data, sender);
    }
    std::vector<unsigned int> ids() const
    {
        std::vector<unsigned int> result;
        for (const Seen& s : seen) result.push_back(s.id);
        return result;
    }

    std::vector<Seen> seen;
    // Points to a flag in the test, which has to outlive the window; it stays null where a test
    // does not ask.
    bool* freed = nullptr;

protected:
    ~CommandWindow() override
    {
        if (freed != nullptr) *freed = true;
    }
};

// The object comes from new with one reference, which the caller has to release after its last
// use.
NSUI::NSNotificationData* floatData(float value)
{
    auto* data = new NSUI::NSNotificationData();
    data->setFloatValue(value);
    return data;
}

// Image data of one slice at the identity (or a permuted) placement.
isImageData* makeData(const std::string& key, const cocos2d::Mat4& matrix = cocos2d::Mat4::IDENTITY)
{
    // The reference belongs to the caller: the tests below release the data themselves, after the
    // window has let go of it or has been freed.
    isImageData* data = isImageData::create();
    const int dims[3] = {2, 2, 2};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    data->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_INT16, 0, 0, matrix);
    data->setDataKey(key);
    return data;
}

class isRenderWindowTest : public WindowSceneTest
{
protected:
    // Wide enough for two panes of 300 by 300 side by side.
    isRenderWindowTest() : WindowSceneTest(Size(1024, 768)) {}
    void TearDown() override
    {
        WindowSceneTest::TearDown();
        // The maker is shared by all windows, so one left behind would give actors to the windows
        // of later tests. It is reset after the base class has cleared up.
        isRenderWindowActors::setMaker(nullptr);
    }
};

// ---- Mouse ----------------------------------------------------------------

class isRenderWindowMouseTest : public isRenderWindowTest
{
protected:
    void SetUp() override
    {
        isRenderWindowTest::SetUp();
        // The pane does not start at the scene's corner, so a handler that mixed up scene and
        // window coordinates would be noticed; at(50, 50) is (150, 150) in the scene.
        window = placeWindow<CommandWindow>(scene, Vec2(100, 100), Size(400, 300));
        frames.step();
    }
    // Window point (x, y) in scene coordinates.
    static Vec2 at(float x, float y) { return Vec2(100 + x, 100 + y); }

    testing_support::HeadlessInput input{Size(1024, 768)};
    CommandWindow* window = nullptr;
};

TEST_F(isRenderWindowMouseTest, TheWheelAsksForTheNextSliceWhenScrollingDown)
{
    // wheel() takes no position, so the pointer is first put over the pane.
    input.mouseMove(at(50, 50));
    input.wheel(1.0f); // SDL's wheel away from the user: scrollY -1
    input.wheel(-1.0f);
    // A wheel event without movement asks for no slice.
    input.wheel(0.0f);
    EXPECT_EQ(window->ids(), (std::vector<unsigned int>{NSUI::CMD_SLICE_NEXT, NSUI::CMD_SLICE_PRIOR}));
}

TEST_F(isRenderWindowMouseTest, RightDragsZoomByVerticalStepsAndTheReleaseReplaysTheTotal)
{
    const float zoomBefore = window->getSceneCamera()->getZoom();
    input.mouseMove(at(50, 50));
    input.mouseDown(at(50, 50), testing_support::HeadlessInput::kSdlButtonRight);
    // Each vertical move gives one fixed step, however long it is: 10 units up give 1.05, 10 down
    // 0.95, and 20 up again 1.05.
    input.mouseMove(at(50, 60));  // up: in
    input.mouseMove(at(52, 50));  // down: out
    input.mouseMove(at(52, 70));  // up: in
    // 28 across and 2 up: the larger sideways part makes this no zoom step, although y did change.
    input.mouseMove(at(80, 72));  // sideways: nothing
    input.mouseUp(at(80, 72), testing_support::HeadlessInput::kSdlButtonRight);
    ASSERT_EQ(window->ids(), (std::vector<unsigned int>{NSUI::CMD_ZOOM_BY, NSUI::CMD_ZOOM_BY, NSUI::CMD_ZOOM_BY,
                                                        NSUI::CMD_ZOOM_TO}));
    EXPECT_FLOAT_EQ(window->seen[0].number, 1.05f);
    EXPECT_EQ(window->seen[0].integer, 1);
    EXPECT_FLOAT_EQ(window->seen[1].number, 0.95f);
    // The release carries the product of the steps, 1.05 * 0.95 * 1.05 = 1.047375.
    EXPECT_NEAR(window->seen[3].number, 1.05f * 0.95f * 1.05f, 1e-5f);
    EXPECT_EQ(window->seen[3].sender, window);
    // Divided by the total once. The release's CMD_ZOOM_TO comes from the window itself, not from
    // a linked pane, so it does not zoom this window a second time.
    EXPECT_NEAR(window->getSceneCamera()->getZoom(), zoomBefore / (1.05f * 0.95f * 1.05f), 1e-5f);
    // Back to 1, so that the next drag starts its own product.
    EXPECT_FLOAT_EQ(window->getZoomTotal(), 1.0f);
}

TEST_F(isRenderWindowMouseTest, ASidewaysRightDragNeitherZoomsNorReplays)
{
    input.mouseMove(at(50, 50));
    input.mouseDown(at(50, 50), testing_support::HeadlessInput::kSdlButtonRight);
    // 20 across and 5 up is no zoom step, and a drag without any step has no total to replay on
    // release.
    input.mouseMove(at(70, 55));
    input.mouseUp(at(70, 55), testing_support::HeadlessInput::kSdlButtonRight);
    EXPECT_TRUE(window->seen.empty());
}

TEST_F(isRenderWindowMouseTest, AtRatioTenPointZeroFiveOnlyZoomingOutIsAccepted)
{
    window->setZoomReference(1.0f);
    window->setZoomRatio(10.05f);
    input.mouseMove(at(50, 50));
    input.mouseDown(at(50, 50), testing_support::HeadlessInput::kSdlButtonRight);
    input.mouseMove(at(50, 60));
    // The refusal comes before a command is sent, so not even the handler sees the step inwards.
    EXPECT_TRUE(window->seen.empty()) << "zooming in refused";
    // From y = 60 down to 40. A step outwards leads away from the limit and is taken.
    input.mouseMove(at(50, 40));
    ASSERT_EQ(window->ids(), (std::vector<unsigned int>{NSUI::CMD_ZOOM_BY}));
    EXPECT_FLOAT_EQ(window->seen[0].number, 0.95f);
}

TEST_F(isRenderWindowMouseTest, MiddleDragsPanWithFourDecimalsAndTheReleaseReplaysAfterAMove)
{
    input.mouseMove(at(50, 50));
    input.mouseDown(at(50, 50), testing_support::HeadlessInput::kSdlButtonMiddle);
    input.mouseUp(at(50, 50), testing_support::HeadlessInput::kSdlButtonMiddle);
    EXPECT_TRUE(window->seen.empty()) << "a click without movement";

    // The click before must leave no trace: the total below starts from this second press.
    input.mouseDown(at(50, 50), testing_support::HeadlessInput::kSdlButtonMiddle);
    input.mouseMove(at(53, 52));
    input.mouseMove(at(54, 49));
    input.mouseUp(at(54, 49), testing_support::HeadlessInput::kSdlButtonMiddle);
    ASSERT_EQ(window->ids(), (std::vector<unsigned int>{NSUI::CMD_PAN_BY, NSUI::CMD_PAN_BY, NSUI::CMD_PAN_TO}));
    // The pointer went by (3, 2): x changes its sign and y keeps it. The numbers are sent as
    // strings with four decimals.
    EXPECT_EQ(window->seen[0].text, "{\"x\":\"-3.0000\",\"y\":\"2.0000\"}");
    EXPECT_EQ(window->seen[1].text, "{\"x\":\"-1.0000\",\"y\":\"-3.0000\"}");
    // The sum of both moves, -3 - 1 = -4 and 2 - 3 = -1, which is the whole way from (50, 50) to
    // (54, 49).
    EXPECT_EQ(window->seen[2].text, "{\"x\":\"-4.0000\",\"y\":\"-1.0000\"}");
}

// ---- Commands and linking ----------------------------------------------------

TEST_F(isRenderWindowTest, LinkingReplaysOnlyWhatComesFromTheLinkedPane)
{
    auto* a = placeWindow<CommandWindow>(scene, Vec2(0, 0), Size(300, 300));
    auto* b = placeWindow<CommandWindow>(scene, Vec2(300, 0), Size(300, 300));
    auto* stranger = new Recorder();
    const float zoomA = a->getSceneCamera()->getZoom();
    const float zoomB = b->getSceneCamera()->getZoom();

    // No link: ignored.
    auto* data = floatData(2.0f);
    // Called directly with a sender that is no pane. With no link set there is nobody to obey and
    // nobody to forward to.
    a->onCommand(NSUI::CMD_ZOOM_TO, data, stranger);
    a->onCommand(NSUI::CMD_WINDOW_TOUCHED, data, stranger);
    deliver(frames);
    EXPECT_FLOAT_EQ(a->getSceneCamera()->getZoom(), zoomA);
    EXPECT_EQ(b->seen.size(), 0u);

    // The link is set on both sides, because each pane compares the sender with its own link: b
    // applies what comes from a only because it knows a as its link.
    a->setLinkedWindow(b);
    b->setLinkedWindow(a);
    // From another sender: forwarded to the linked pane, which applies it as
    // coming from its link; this pane does not move.
    a->onCommand(NSUI::CMD_ZOOM_TO, data, stranger);
    deliver(frames);
    EXPECT_FLOAT_EQ(a->getSceneCamera()->getZoom(), zoomA);
    ASSERT_EQ(b->ids(), (std::vector<unsigned int>{NSUI::CMD_ZOOM_TO}));
    EXPECT_EQ(b->seen[0].sender, a);
    // Factor 2 halves the camera's zoom, and b does it once.
    EXPECT_FLOAT_EQ(b->getSceneCamera()->getZoom(), zoomB / 2.0f);
    // The first three entries are the direct calls made above. Had b sent the command back, a
    // fourth would stand here and the two panes could go on answering each other.
    EXPECT_EQ(a->ids(), (std::vector<unsigned int>{NSUI::CMD_ZOOM_TO, NSUI::CMD_WINDOW_TOUCHED,
                                                   NSUI::CMD_ZOOM_TO}))
        << "nothing came back";

    // From the link itself: applied.
    b->onCommand(NSUI::CMD_ZOOM_TO, data, a);
    // No deliver() is needed, as a command from the link is applied within the call: half of a
    // half is a quarter.
    EXPECT_FLOAT_EQ(b->getSceneCamera()->getZoom(), zoomB / 4.0f);
    // The same data served all the commands above, so it is released only after the last of them.
    data->release();
    stranger->release();
}

TEST_F(isRenderWindowTest, TheViewCommandGoesToTheLinkedPaneOrAnnouncesTheCamera)
{
    auto* a = placeWindow<CommandWindow>(scene, Vec2(0, 0), Size(300, 300));
    auto* b = placeWindow<CommandWindow>(scene, Vec2(300, 0), Size(300, 300));
    recorder->listen(NSUI::CMD_CAMERA_CHANGED, a);
    recorder->listen(NSUI::CMD_CAMERA_CHANGED, b);
    deliver(frames);
    // Camera announcements from placing the panes are delivered and dropped, so the counts below
    // belong to the view command alone.
    recorder->heard.clear();

    // This command carries no data, and null is a valid argument for it.
    a->onCommand(NSUI::CMD_VIEW_9017, nullptr, nullptr);
    deliver(frames);
    ASSERT_EQ(recorder->heard.size(), 1u) << "without a link: this pane's camera observers";
    EXPECT_EQ(recorder->heard[0].sender, a);

    recorder->heard.clear();
    a->setLinkedWindow(b);
    b->setLinkedWindow(a);
    a->onCommand(NSUI::CMD_VIEW_9017, nullptr, nullptr);
    deliver(frames);
    ASSERT_EQ(b->ids(), (std::vector<unsigned int>{NSUI::CMD_VIEW_9017}));
    // One entry, not two: a linked pane passes the command on and stays silent itself.
    ASSERT_EQ(recorder->heard.size(), 1u) << "the linked pane announces, having it from its link";
    EXPECT_EQ(recorder->heard[0].sender, b);
}

TEST_F(isRenderWindowTest, CommandsWithoutTheirDataAreIgnored)
{
    auto* window = placeWindow<CommandWindow>(scene, Vec2(0, 0), Size(300, 300));
    auto* other = placeWindow<CommandWindow>(scene, Vec2(300, 0), Size(300, 300));
    window->setLinkedWindow(other);
    // A copy of the state, since a reference would follow the camera and compare equal to itself.
    const isImageSDK::isCameraState before = window->getSceneCamera()->getState();
    for (unsigned int id : {NSUI::CMD_PAN_BY, NSUI::CMD_ZOOM_BY, NSUI::CMD_ZOOM_PINCH, NSUI::CMD_PAN_TO,
                            NSUI::CMD_ZOOM_TO}) {
        // The link as sender takes the path that applies a command, the null sender below the path
        // that forwards it; both have to cope with missing data.
        window->onCommand(id, nullptr, other);
        window->onCommand(id, nullptr, nullptr);
    }
    const isImageSDK::isCameraState after = window->getSceneCamera()->getState();
    // Compared exactly, without a tolerance, because no arithmetic should have touched these
    // values.
    EXPECT_EQ(after.zoom, before.zoom);
    EXPECT_EQ(after.eye, before.eye);
    deliver(frames);
    EXPECT_TRUE(other->seen.empty());
}

// ---- Orientation letters and planes -------------------------------------------

TEST_F(isRenderWindowTest, TheTopLetterNamesTheDirectionPointingUpTheScreen)
{
    auto* window = placeWindow<CommandWindow>(scene, Vec2(0, 0), Size(300, 300));
    recorder->listen(NSUI::CMD_OVERLAY_EDGES, window);
    isImageData* data = makeData("k1");
    window->setImageData(data);
    deliver(frames);
    // Up the screen is world -y (I), right +x (L), down +y (S), left -x (R).
    ASSERT_FALSE(recorder->heard.empty());
    EXPECT_EQ(recorder->heard.back().text, "{\"t\":\"I\",\"r\":\"L\",\"b\":\"S\",\"l\":\"R\"}");

    recorder->heard.clear();
    // Turn the view: world +x now points up the screen.
    window->setCameraLookAt(Vec3::ZERO, Vec3(1, 0, 0));
    // The letters are sent as a notification, so the new set is heard only after the queue has
    // been delivered.
    deliver(frames);
    ASSERT_FALSE(recorder->heard.empty());
    EXPECT_EQ(NSUI::UIJson::getString(recorder->heard.back().text, "t"), "L");
    EXPECT_EQ(NSUI::UIJson::getString(recorder->heard.back().text, "b"), "R");
    // Right is view direction cross up: (0, 0, 1) x (1, 0, 0) = (0, 1, 0), which is world +y and
    // so S.
    EXPECT_EQ(NSUI::UIJson::getString(recorder->heard.back().text, "r"), "S");

    recorder->heard.clear();
    // Aimed from the same eye at a target behind it: the view turns round,
    // right and left change places, and the letters follow.
    const isImageSDK::isCameraState aimed = window->getSceneCamera()->getState();
    // Up stays (1, 0, 0), so the top letter remains L. The view direction changes its sign and
    // right with it, from +y to -y, which turns S into I.
    window->setCameraTarget(aimed.eye - aimed.viewDirection);
    deliver(frames);
    ASSERT_FALSE(recorder->heard.empty()) << "letters for the new aim";
    EXPECT_EQ(NSUI::UIJson::getString(recorder->heard.back().text, "t"), "L");
    EXPECT_EQ(NSUI::UIJson::getString(recorder->heard.back().text, "r"), "I");
    EXPECT_EQ(NSUI::UIJson::getString(recorder->heard.back().text, "l"), "S");
    // The window lets go of the data before the test gives up its own reference.
    window->setImageData(nullptr);
    data->release();
}

TEST_F(isRenderWindowTest, PlaneIndexOfIdentityAndPermutedVolumes)
{
    auto* window = placeWindow<CommandWindow>(scene, Vec2(0, 0), Size(300, 300));
    EXPECT_EQ(window->getPlaneIndex(1), 0) << "no data";
    // With posture 0 and direction 0, x is L/R, y S/I and z A/P: the slices
    // of the identity volume (axes 0 and 1) are coronal.
    isImageData* identity = makeData("identity");
    window->setImageData(identity);
    // The answers are 0 for sagittal, 1 for coronal and 2 for axial. Argument 0 asks about the
    // plane of volume axes 0 and 2, argument 1 about axes 0 and 1, the slices, and argument 2
    // about axes 1 and 2.
    EXPECT_EQ(window->getPlaneIndex(0), 2);
    EXPECT_EQ(window->getPlaneIndex(1), 1);
    EXPECT_EQ(window->getPlaneIndex(2), 0);
    // Columns z, x, y: the slices (axes 0 and 1) are axial now.
    cocos2d::Mat4 permuted;
    // Mat4 is stored by columns, so the first four numbers are the first column: volume axis 0
    // runs along world z, axis 1 along x and axis 2 along y.
    const float columns[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    permuted.set(columns);
    isImageData* turned = makeData("turned", permuted);
    window->setImageData(turned);
    EXPECT_EQ(window->getPlaneIndex(0), 0);
    // Axes 0 and 1 now run along z and x, so the slice normal is y, the S/I direction, which makes
    // them axial.
    EXPECT_EQ(window->getPlaneIndex(1), 2);
    EXPECT_EQ(window->getPlaneIndex(2), 1);
    window->setImageData(nullptr);
    identity->release();
    turned->release();
}

// ---- The seam to the pane's actors ----------------------------------------------

std::vector<std::string>* gActorLog = nullptr;

// Logs the one call the actor test looks for and answers every request for a measurement with
// null. gActorLog has to point to a log whenever setDataName() is called.
class RecordingLayer : public isRenderWindowROILayer
{
public:
    void setDataName(const std::string& name) override { gActorLog->push_back("setDataName " + name); }
    isImageSDK::isMeasurementActor* pickROI(const Vec3&, const Vec3&) override { return nullptr; }
    isImageSDK::isMeasurementActor* addPointROI(const Vec3&) override { return nullptr; }
    isImageSDK::isMeasurementActor* addAngleROI(const Vec3&) override { return nullptr; }
    isImageSDK::isMeasurementActor* addPolygonROI(const Vec3&, const Vec3&) override { return nullptr; }
    isImageSDK::isMeasurementActor* addLineOrCircleROI(isImageSDK::isMeasurementActor::Kind, const Vec3&) override
    {
        return nullptr;
    }
    void removeROI(isImageSDK::isMeasurementActor*) override {}
};

// Stands in for the real manager and logs the calls in the order the window makes them. The
// interface is separate from cocos2d::Ref, so getRef() hands out the counted side of the same
// object. gActorLog has to be set from construction until after the destructor.
class RecordingActors : public cocos2d::Ref, public isRenderWindowActors
{
public:
    RecordingActors() { gActorLog->push_back("create"); }
    ~RecordingActors() override
    {
        gActorLog->push_back("destroyed");
        // Gives back the reference taken in setWindow(); the cast to Node names which base's
        // release() is meant.
        if (_window != nullptr) {
            static_cast<cocos2d::Node*>(_window)->release();
        }
    }
    void releaseActors() override { gActorLog->push_back("releaseActors"); }
    isRenderWindowROILayer* getROIActor() override
    {
        gActorLog->push_back("getROIActor");
        // There is no layer until a window has been set.
        return _window != nullptr ? &_layer : nullptr;
    }
    void setTextVisible(bool visible) override { gActorLog->push_back(visible ? "texts shown" : "texts hidden"); }
    void setWindow(isRenderWindow* window) override
    {
        gActorLog->push_back("setWindow");
        _window = window;
        // The manager keeps the window alive, so the window has to let go of the manager when it
        // is taken down, or neither would ever be freed. Expects a window that is not null.
        static_cast<cocos2d::Node*>(_window)->retain();
    }
    isRenderWindow* getWindow() const override { return _window; }
    cocos2d::Ref* getRef() override { return this; }

private:
    isRenderWindow* _window = nullptr; // retained
    RecordingLayer _layer;
};

TEST_F(isRenderWindowTest, WithoutAMakerTheWindowRunsWithoutActors)
{
    auto* window = placeWindow<CommandWindow>(scene, Vec2(0, 0), Size(300, 300));
    // The fixture clears the maker after each test, so none is set here.
    EXPECT_EQ(window->getActorManager(), nullptr);
    EXPECT_EQ(window->getROIActor(), nullptr);
    isImageData* data = makeData("k1");
    // Data and visibility changes are where the window would otherwise call its actors; they must
    // work without a manager too.
    window->setImageData(data);
    window->setVisible(false);
    window->setVisible(true);
    bool freed = false;
    window->freed = &freed;
    window->removeFromParent();
    // The window is freed by the end of this turn, once the references left over from its creation
    // are gone too.
    frames.step();
    EXPECT_TRUE(freed);
    data->release();
}

// A window freed without cleanup() (taken off without it, then released)
// leaves no observer behind: the next broadcast reaches no freed memory.
TEST_F(isRenderWindowTest, AWindowFreedWithoutCleanupObservesNothing)
{
    auto* window = placeWindow<CommandWindow>(scene, Vec2(0, 0), Size(300, 300));
    frames.step();
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Makes sure that there was an observer to begin with; without it the checks after the release
    // would pass without showing anything.
    ASSERT_TRUE(centre->hasObserver(NSUI::CMD_MAXIMIZE_VIEWER, nullptr, window));
    bool freed = false;
    window->freed = &freed;
    window->retain();
    // false leaves cleanup() out, so the observers have to go when the window is destroyed. The
    // reference taken above keeps the window alive through this call.
    window->removeFromParentAndCleanup(false);
    window->release();
    frames.step();
    ASSERT_TRUE(freed);
    EXPECT_FALSE(centre->hasObserver(NSUI::CMD_MAXIMIZE_VIEWER, nullptr, window));
    EXPECT_FALSE(centre->hasObserver(NSUI::CMD_FAVORITE_VIEWER, nullptr, window));
    centre->postNotification(nullptr, NSUI::CMD_MAXIMIZE_VIEWER, nullptr, nullptr, false);
    centre->postNotification(nullptr, NSUI::CMD_FAVORITE_VIEWER, nullptr, nullptr, false);
    // The posts are only queued, so the broadcast reaches its observers here, after the window has
    // gone.
    deliver(frames);
}

TEST_F(isRenderWindowTest, TheMakersManagerSeesThePartsOrderAndThePairEnds)
{
    std::vector<std::string> log;
    // Set before the window is placed, because the manager's constructor already writes to the
    // log.
    gActorLog = &log;
    isRenderWindowActors::setMaker([]() -> isRenderWindowActors* { return new RecordingActors(); });
    auto* window = placeWindow<CommandWindow>(scene, Vec2(0, 0), Size(300, 300));
    // releaseActors comes before setWindow, so the manager is asked to drop its actors while it
    // does not know a window yet.
    EXPECT_EQ(log, (std::vector<std::string>{"create", "releaseActors", "setWindow"}));
    recorder->listen(NSUI::CMD_OVERLAY_EDGES, window);

    log.clear();
    isImageData* data = makeData("series-key");
    window->setImageData(data);
    // Old actors go first, then the layer is fetched and told the key of the new data.
    EXPECT_EQ(log, (std::vector<std::string>{"releaseActors", "getROIActor", "setDataName series-key"}));
    EXPECT_TRUE(recorder->heard.empty()) << "9070 is queued after the actors were told";
    deliver(frames);
    EXPECT_EQ(recorder->count(NSUI::CMD_OVERLAY_EDGES), 1);

    log.clear();
    window->setImageData(data);
    // Setting the same data again must not drop the actors, as the empty log shows.
    EXPECT_TRUE(log.empty()) << "the same data again";
    window->setVisible(false);
    EXPECT_EQ(log, (std::vector<std::string>{"texts hidden"}));

    log.clear();
    bool freed = false;
    window->freed = &freed;
    window->removeFromParent();
    frames.step();
    // A single entry: the window lets go of its manager without another call, and the manager's
    // destructor then gives back its reference to the window.
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed"}));
    EXPECT_TRUE(freed) << "the window and its manager end together";
    data->release();
    // The log is a local of this test. The pointer is cleared only now, after the manager has
    // written its last entry.
    gActorLog = nullptr;
}

} // namespace
