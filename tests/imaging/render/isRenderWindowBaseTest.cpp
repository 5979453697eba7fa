/*
 * Checks the camera side of a render window without drawing to a real screen: pane projection,
 * camera flags, zoom, pan, orbit, centring and overlay nodes. Tests place windows in the fixture's
 * scene, change them through their public calls, then read the scene and overlay cameras or the
 * recorder. Notifications are queued, so a test runs deliver() or a frame step before it counts
 * them. Where placing a window may already have announced something, the queue is delivered, and
 * if need be the recorder emptied, before the part under test.
 */
#include "isRenderWindow.h"

#include "isCamera.h"
#include "isNodeOverlayText.h"
#include "isNodeSprite.h"

#include "RenderWindowScene.h"

#include "HeadlessDirector.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "math/Vec4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using isImageSDK::isRenderWindow;
using namespace windowscene;
using cocos2d::Size;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

constexpr float kPi = 3.14159265358979f;


using isRenderWindowBaseTest = WindowSceneTest;

void expectNear(const Vec3& a, const Vec3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-2f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-2f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-2f) << what;
}

} // namespace

TEST_F(isRenderWindowBaseTest, ThePaneProjectionMapsTheCameraOntoTheWindowRectangle)
{
    // The expected values fit a scene of 400 by 300: the left edge 100 gives 100 / 400 * 2 - 1 =
    // -0.5, the bottom edge 50 gives 50 / 300 * 2 - 1 = -2/3, and the top edge 150 gives 0.
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(100, 50), Size(200, 100));
    const cocos2d::Mat4& a = window->getPaneProjection();
    const struct
    {
        Vec2 clip;
        Vec2 ndc;
    } corners[] = {{Vec2(-1, -1), Vec2(-0.5f, -2.0f / 3.0f)},
                   {Vec2(1, 1), Vec2(0.5f, 0.0f)},
                   {Vec2(-1, 1), Vec2(-0.5f, 0.0f)},
                   {Vec2(1, -1), Vec2(0.5f, -2.0f / 3.0f)}};
    for (const auto& corner : corners) {
        const cocos2d::Vec4 mapped = a * cocos2d::Vec4(corner.clip.x, corner.clip.y, 0.0f, 1.0f);
        EXPECT_NEAR(mapped.x, corner.ndc.x, 1e-5f);
        EXPECT_NEAR(mapped.y, corner.ndc.y, 1e-5f);
    }
    // Scene and overlay share one projection, so overlay nodes stay in line with the pane.
    EXPECT_EQ(window->getSceneCamera()->getAdditionalProjection(), a);
    EXPECT_EQ(window->getOverlayCamera()->getAdditionalProjection(), a);
}

TEST_F(isRenderWindowBaseTest, ASizeChangeAnnouncesTheViewerAndATinyOneSetsNoProjection)
{
    // No window exists yet, so the recorder listens without a scope; the sender is checked at the
    // end instead.
    recorder->listen(NSUI::CMD_VIEWER_CHANGED, nullptr);
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 100));
    deliver(frames);
    recorder->heard.clear();
    // A copy, not a reference, so that a change inside the window would show in the comparison.
    const cocos2d::Mat4 before = window->getPaneProjection();
    // One unit of width is too little even though the height would do: the old projection stays
    // and nothing is announced.
    window->setContentSize(Size(1, 50));
    deliver(frames);
    EXPECT_EQ(window->getPaneProjection(), before);
    EXPECT_EQ(recorder->count(NSUI::CMD_VIEWER_CHANGED), 0);
    window->setContentSize(Size(120, 80));
    deliver(frames);
    ASSERT_EQ(recorder->count(NSUI::CMD_VIEWER_CHANGED), 1);
    EXPECT_EQ(recorder->heard[0].sender, window);
}

TEST_F(isRenderWindowBaseTest, TwoWindowsTakeFourDistinctFlagsFromTwoSkippingFlagsInUse)
{
    // Flag 3 is in use before either window is made. Counting up from 2 and skipping it, the left
    // window takes 2 and 4 and the right one 5 and 6.
    auto* taken = cocos2d::Camera::create();
    taken->setCameraFlag(static_cast<cocos2d::CameraFlag>(3));
    scene->addChild(taken);
    auto* left = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 300));
    auto* right = placeWindow<isRenderWindow>(scene, Vec2(200, 0), Size(200, 300));
    const unsigned short flags[] = {static_cast<unsigned short>(left->getSceneCamera()->getCameraFlag()),
                                    static_cast<unsigned short>(left->getOverlayCamera()->getCameraFlag()),
                                    static_cast<unsigned short>(right->getSceneCamera()->getCameraFlag()),
                                    static_cast<unsigned short>(right->getOverlayCamera()->getCameraFlag())};
    EXPECT_EQ(flags[0], 2);
    EXPECT_EQ(flags[1], 4);
    EXPECT_EQ(flags[2], 5);
    EXPECT_EQ(flags[3], 6);
    // The background carries the scene camera's flag, not the overlay camera's, so it belongs to
    // the scene pass of its own window.
    EXPECT_EQ(left->getBackground()->getCameraMask(), 2);
    EXPECT_EQ(right->getBackground()->getCameraMask(), 5);
}

TEST_F(isRenderWindowBaseTest, ZoomRatioAgainstTheReferenceAndUnusableFactorsIgnored)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 100));
    // The camera's zoom is the reference divided by the ratio: 3 / 1 = 3, then 3 / 2 = 1.5. A
    // larger ratio therefore means a smaller camera zoom and a closer view.
    window->setZoomReference(3.0f);
    window->setZoomRatio(1.0f);
    EXPECT_FLOAT_EQ(window->getZoomRatio(), 1.0f);
    EXPECT_FLOAT_EQ(window->getSceneCamera()->getZoom(), 3.0f);
    window->setZoomRatio(2.0f);
    EXPECT_FLOAT_EQ(window->getSceneCamera()->getZoom(), 1.5f);
    EXPECT_FLOAT_EQ(window->getOverlayCamera()->getZoom(), 1.5f);

    recorder->listen(NSUI::CMD_CAMERA_CHANGED, window);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each factor goes through all three ways in. NaN needs its own care, since every ordered
    // comparison with it is false and a plain test for "zero or less" lets it through.
    for (float bad : {0.0f, -2.0f, inf, nan}) {
        window->setZoomRatio(bad);
        window->zoomBy(bad);
        window->setZoom(bad);
        EXPECT_FLOAT_EQ(window->getSceneCamera()->getZoom(), 1.5f) << bad;
    }
    deliver(frames);
    // A refused factor does not even announce: twelve calls leave nothing queued.
    EXPECT_EQ(recorder->count(NSUI::CMD_CAMERA_CHANGED), 0);
}

TEST_F(isRenderWindowBaseTest, SeveralZoomsInOneFrameLeaveOnePendingAnnouncementPerObserver)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 100));
    // A second observer of the same window shows that announcements are merged for each observer,
    // not once for all of them.
    auto* other = new Recorder();
    recorder->listen(NSUI::CMD_CAMERA_CHANGED, window);
    other->listen(NSUI::CMD_CAMERA_CHANGED, window);
    deliver(frames);
    window->zoomBy(2.0f);
    window->zoomBy(2.0f);
    window->zoomBy(0.5f);
    // zoomBy() divides the camera's zoom: from 1, the factors 2, 2 and 0.5 give 1 / 2 = 0.5. All
    // three count, though only one announcement remains.
    EXPECT_FLOAT_EQ(window->getSceneCamera()->getZoom(), 0.5f);
    deliver(frames);
    EXPECT_EQ(recorder->count(NSUI::CMD_CAMERA_CHANGED), 1);
    EXPECT_EQ(other->count(NSUI::CMD_CAMERA_CHANGED), 1);
    other->release();
}

TEST_F(isRenderWindowBaseTest, PanningNeedsAFocalPlaneAndAZeroPanStillAnnounces)
{
    auto* plain = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 150));
    auto* focal = placeWindow<FocalWindow>(scene, Vec2(200, 0), Size(200, 150));
    recorder->listen(NSUI::CMD_CAMERA_CHANGED, plain);
    recorder->listen(NSUI::CMD_CAMERA_CHANGED, focal);
    const Vec3 plainEye = plain->getSceneCamera()->getState().eye;
    plain->panBy(10.0f, 0.0f);
    expectNear(plain->getSceneCamera()->getState().eye, plainEye, "a window without a focal plane does not move");

    focal->panBy(0.0f, 0.0f);
    expectNear(focal->getSceneCamera()->getState().eye, Vec3(0, 0, -kEyeDistance), "zero pan");
    deliver(frames);
    // One entry for two calls of panBy(): the focal window announces even a pan of zero, while the
    // plain window, which did not move, stays silent.
    ASSERT_EQ(recorder->heard.size(), 1u);
    EXPECT_EQ(recorder->heard[0].sender, focal);

    // Zoom 2: ten screen units are twenty world units; the view follows the
    // finger, so the eye goes the other way along right and with up.
    focal->setZoom(2.0f);
    focal->panBy(10.0f, 5.0f);
    const isImageSDK::isCameraState& state = focal->getSceneCamera()->getState();
    expectNear(state.eye, Vec3(20.0f, 10.0f, -kEyeDistance), "pan moves the eye");
    // Eye and target shift by the same amount, so view direction and distance are unchanged.
    expectNear(state.target, Vec3(20.0f, 10.0f, 0.0f), "and the target with it");
}

TEST_F(isRenderWindowBaseTest, OrbitingKeepsDistanceAndUpAndStateHasTheEye)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 100));
    // The target is the origin and the turn is about the up axis, so the eye goes from (0, 0,
    // -kEyeDistance) to (kEyeDistance, 0, 0).
    window->rotateAroundTarget(kPi / 2.0f);
    const isImageSDK::isCameraState& state = window->getSceneCamera()->getState();
    EXPECT_NEAR(state.targetDistance, kEyeDistance, 1e-2f);
    expectNear(state.up, Vec3(0, -1, 0), "up kept");
    expectNear(state.eye, Vec3(kEyeDistance, 0, 0), "a quarter turn towards the right");
    float out[17];
    window->getCameraState(out);
    // After the quarter turn, entries 3 and 5 agree with the eye's x and z, and entry 15 with the
    // distance to the target.
    EXPECT_NEAR(out[3], kEyeDistance, 1e-2f);
    EXPECT_NEAR(out[5], 0.0f, 1e-2f);
    EXPECT_NEAR(out[15], kEyeDistance, 1e-2f);
}

TEST_F(isRenderWindowBaseTest, CenteringPutsThePointOnTheFocalPlaneAtTheCentre)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 100));
    // Not const: centerOn() writes the moved point back. Here only z changes, from 400 to 0, as
    // the view runs along z.
    Vec3 point(30.0f, -20.0f, 400.0f);
    window->centerOn(point);
    expectNear(point, Vec3(30.0f, -20.0f, 0.0f), "moved onto the focal plane");
    expectNear(window->getCameraTarget(), point, "the new target");
    Vec2 onScreen;
    window->worldToWindow(point, onScreen);
    // Window coordinates start at the window's own corner, so the centre of 200 by 100 is (100,
    // 50).
    EXPECT_NEAR(onScreen.x, 100.0f, 1e-2f);
    EXPECT_NEAR(onScreen.y, 50.0f, 1e-2f);
}

TEST_F(isRenderWindowBaseTest, ThreeCameraPassesQueueOneVisitAnnouncementPerFrame)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 100));
    recorder->listen(NSUI::CMD_WINDOW_VISITED, window);
    deliver(frames);
    // Drops what placing the window has queued, so that only the four frames below are counted.
    recorder->heard.clear();
    // Each frame's draw queues one record, delivered by the next frame's tick.
    // A still window is drawn only when a frame is asked for: ask for four,
    // then one more turn delivers the last one's record.
    for (int frame = 0; frame < 4; ++frame) {
        cocos2d::Director::requestRedraw();
        frames.step();
    }
    frames.step();
    // One record for each frame; if every camera pass left its own, there would be several times
    // as many.
    EXPECT_EQ(recorder->heard.size(), 4u);
    for (const Recorder::Heard& heard : recorder->heard) {
        EXPECT_EQ(heard.sender, window);
        EXPECT_FALSE(heard.hasData);
    }
}

TEST_F(isRenderWindowBaseTest, AnOverlayTextInTheOverlayListStillUpdatesAfterTenFrames)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 100));
    auto* text = isImageSDK::isNodeOverlayText::create();
    // The test keeps its own reference, because it still reads the text between draws and removes
    // it at the end.
    text->retain();
    text->setScope(window);
    text->setContent("", "plane ", "", NSUI::CMD_OVERLAY_PLANE_NAME, false);
    window->addOverlayNode(text);
    // Over these turns the text is attached for drawing and taken off again. If it lost its
    // observer on being taken off, the post below would not reach it.
    frames.step(10);
    EXPECT_EQ(text->getParent(), nullptr) << "a child only while the window is drawn";
    // The scope passed here is the same window that setScope() was given, which is what leads the
    // name to this text.
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::CMD_OVERLAY_PLANE_NAME,
                                                                      "Axial", window, true);
    deliver(frames);
    EXPECT_EQ(text->getString(), "plane Axial");
    window->removeOverlayNode(text);
    EXPECT_TRUE(window->getOverlayNodes().empty());
    text->release();
}
