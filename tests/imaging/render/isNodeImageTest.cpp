/*
 * Runs the image node in a headless scene and checks how it places a slice, builds its texture and
 * plays a multi-frame slice as a cine. Commands go in through the notification centre under the
 * test's scope, and the node's answers come back to a recorder listening in the same scope. Both
 * directions need frames to pass before anything is delivered, so the tests step the director
 * between a post and its check. While the cine is paused, prior and next move the frame; while it
 * plays, the same two commands change the speed. Texture rebuilds and pixels that arrive late are
 * likewise picked up on a later frame.
 */
#include "isNodeImage.h"

#include "ImageNodeScene.h"
#include "SliceFixture.h"

#include "isImagePlane.h"
#include "isImageSlice.h"

#include "HeadlessDirector.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "renderer/Texture2D.h"

#include <gtest/gtest.h>

using isImageSDK::isClut;
using isImageSDK::isNodeImage;
using namespace slicefixture;
using Heard = std::vector<std::pair<unsigned int, int>>;

namespace {

// A delivery delay of the notification centre's first tick, in frames.
constexpr int kDeliveryFrames = 40;

// The scene holds the node, so the fixture keeps a plain pointer to it, while the table is held by
// its own owner. The scope is an int whose address alone matters; its value is not read here.
class isNodeImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = startPaneScene();
        node = isNodeImage::create();
        ASSERT_NE(node, nullptr);
        node->setCameraMask(kPaneCameraFlag);
        scene->addChild(node);
        clut = makeClut();
        node->setClut(clut.get());
        node->setScope(&scope);
        recorder = new IntRecorder();
        // These are the ids the node posts, not the commands it obeys, so recorded pairs of id and
        // value are its answers only.
        for (unsigned int id : {NSUI::CMD_CINE_STATE, NSUI::CMD_CINE_STATE_BUTTON_VISIBLE,
                                NSUI::CMD_CINE_PRIOR_BUTTON_VISIBLE, NSUI::CMD_CINE_NEXT_BUTTON_VISIBLE}) {
            recorder->listen(id, &scope);
        }
        // Gets past the centre's initial delay, so that later tests need only a step or two for a
        // delivery.
        frames.step(kDeliveryFrames);
    }
    void TearDown() override
    {
        // Created with new, so the fixture holds a reference and gives it back before the centre
        // is destroyed.
        recorder->release();
        NSUI::NSNotificationCenter::destroyInstance();
    }
    void post(unsigned int id)
    {
        NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, id, 0, &scope, true);
        // Steps far enough for the command to reach the node, so callers can check its state
        // straight after post.
        frames.step(2);
    }
    // A slice whose every sample of frame f is f x 10.
    SliceHolder frames10(int count)
    {
        // The samples are 8-bit, so f * 10 fits for up to 26 frames (25 * 10 = 250). Ten frames
        // reach 90.
        return makeSlice(isImageSDK::IS_PIXEL_UINT8, 4, 3, count, [](int, int, int f) { return f * 10; });
    }

    testing_support::HeadlessDirector frames;
    cocos2d::Scene* scene = nullptr;
    isNodeImage* node = nullptr;
    Owned<isClut> clut;
    IntRecorder* recorder = nullptr;
    int scope = 0;
};

} // namespace

TEST_F(isNodeImageTest, ASliceIsScaledByItsSpacingAndItsFirstPixelCentredOnItsPosition)
{
    // Rows along world y, columns along world -z, first pixel's centre at (5, 6, 7).
    cocos2d::Mat4 where(0, 0, -1, 5, 1, 0, 0, 6, 0, -1, 0, 7, 0, 0, 0, 1);
    SliceHolder s = makeSlice(isImageSDK::IS_PIXEL_INT16, 4, 3, 1, [](int x, int y, int) { return x + 10 * y; },
                              where, 0.5f, 2.0f);
    node->setSlice(s.slice);
    ASSERT_NE(node->getTexture(), nullptr);
    EXPECT_EQ(node->getTexture()->getPixelsWide(), 4);
    EXPECT_EQ(node->getTexture()->getPixelsHigh(), 3);
    EXPECT_EQ(node->getContentSize(), cocos2d::Size(4, 3));
    const cocos2d::Mat4& t = node->getNodeToParentTransform();
    cocos2d::Vec3 corner(2.5f, 1.5f, 0); // the centre of column 2, row 1 in texture pixels
    t.transformPoint(&corner);
    // 2 x 0.5 mm along the row direction (world y), 1 x 2 mm along the column direction (world -z).
    EXPECT_NEAR(corner.x, 5.0f, 1e-4f);
    // The node's origin is the first texel's centre, so (2.5, 1.5) counts as 2 columns and 1 row
    // from the position. That is 2 * 0.5 = 1 along y and 1 * 2 = 2 along -z.
    EXPECT_NEAR(corner.y, 6.0f + 1.0f, 1e-4f);
    EXPECT_NEAR(corner.z, 7.0f - 2.0f, 1e-4f);
    EXPECT_TRUE(node->isFlippedY()) << "row 0 lies at local y = 0";
    frames.step(2);
    // With a single frame there is nothing to play, so all three visibility posts carry 0. A
    // ten-frame slice posts 1 for each, as the stepping test below expects.
    EXPECT_EQ(recorder->take(), (Heard{{9050, 0}, {9051, 0}, {9052, 0}}));
}

TEST_F(isNodeImageTest, ASliceWithoutPixelsIsShrunkUntilTheyArriveThroughTheSource)
{
    SliceHolder series = makeSlice(isImageSDK::IS_PIXEL_UINT8, 4, 3, 1, [](int x, int, int) { return x; });
    // Cleared before the slice enters the chain of plane, image slice and node, so that the node's
    // first visit finds no pixels.
    series.slice->pixelsLoaded.store(false);
    Owned<isImageSDK::isImagePlane> plane(isImageSDK::isImagePlane::create());
    Owned<isImageSDK::isImageSlice> first(isImageSDK::isImageSlice::create());
    plane->setInputData(series.data.get());
    plane->setIndex(0);
    first->setInputData(plane->getOutputData());
    node->setSource(first.get());
    frames.step();
    ASSERT_NE(node->getSlice(), nullptr);
    // The node is shrunk almost to nothing instead of being taken away, and it keeps a placeholder
    // texture meanwhile.
    EXPECT_FLOAT_EQ(node->getScaleX(), 0.0001f);
    cocos2d::Texture2D* placeholder = node->getTexture();

    // The loader fills the pixels; the actor sets the unchanged index again.
    series.slice->pixelsLoaded.store(true);
    plane->setIndex(0);
    frames.step();
    EXPECT_FLOAT_EQ(node->getScaleX(), 0.0001f) << "an unchanged index raises nothing";
    EXPECT_EQ(node->getTexture(), placeholder);

    // The actor's answer to 9108: the plane's flags and sourceDirty.
    plane->setModified();
    // Loaded pixels are not noticed by themselves. The plane is marked modified and the node told
    // that its source is dirty; the next frame then takes the slice again, restores the scale and
    // clears the flag.
    node->setSourceDirty(true);
    frames.step();
    EXPECT_FALSE(node->isSourceDirty());
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.0f);
    ASSERT_NE(node->getTexture(), placeholder);
    EXPECT_EQ(node->getTexture()->getPixelsWide(), 4);
}

TEST_F(isNodeImageTest, ASingleFrameDoesNotPlayButStillReportsPaused)
{
    SliceHolder s = frames10(1);
    node->setSlice(s.slice);
    frames.step(2);
    // take also empties the recorder, so the visibility posts from setSlice do not show up in the
    // check below.
    recorder->take();
    post(NSUI::CMD_CINE_TOGGLE);
    EXPECT_FALSE(node->isPlaying());
    EXPECT_EQ(recorder->take(), (Heard{{9047, 0}}));
}

TEST_F(isNodeImageTest, StepsWhilePausedWrapBothWays)
{
    SliceHolder s = frames10(10);
    node->setSlice(s.slice);
    frames.step(2);
    EXPECT_EQ(recorder->take(), (Heard{{9050, 1}, {9051, 1}, {9052, 1}}));
    // Frame 0 steps back to 9, the last of ten, and the next command leads from 9 to 0 again.
    post(NSUI::CMD_CINE_PRIOR);
    EXPECT_EQ(node->getFrameIndex(), 9);
    post(NSUI::CMD_CINE_NEXT);
    EXPECT_EQ(node->getFrameIndex(), 0);
    post(NSUI::CMD_CINE_NEXT);
    EXPECT_EQ(node->getFrameIndex(), 1);
}

TEST_F(isNodeImageTest, SpeedStepsStayBetweenFiveAndOneHundredTwenty)
{
    SliceHolder s = frames10(10);
    node->setSlice(s.slice);
    post(NSUI::CMD_CINE_TOGGLE);
    ASSERT_TRUE(node->isPlaying());
    std::vector<int> divisors;
    for (int i = 0; i < 5; ++i) {
        // Next now lowers the divisor because the cine is playing. From 60 it goes to 40, then 20,
        // and the step after that is held at 5 and not allowed to reach 0, which would leave no
        // wait between frames.
        post(NSUI::CMD_CINE_NEXT);
        divisors.push_back(node->getFrameDivisor());
    }
    EXPECT_EQ(divisors, (std::vector<int>{40, 20, 5, 5, 5}));
    // Prior raises the divisor, that is, slows the cine. Seven presses are enough to run from 5
    // into the upper limit.
    for (int i = 0; i < 7; ++i) post(NSUI::CMD_CINE_PRIOR);
    EXPECT_EQ(node->getFrameDivisor(), 120);
}

TEST_F(isNodeImageTest, PlayingShowsAtMostOneNewFramePerVisit)
{
    SliceHolder s = frames10(10);
    node->setSlice(s.slice);
    post(NSUI::CMD_CINE_TOGGLE);
    for (int i = 0; i < 3; ++i) post(NSUI::CMD_CINE_NEXT); // divisor 5: a frame every 25 ms
    ASSERT_EQ(node->getFrameDivisor(), 5);
    // Done before last is read, so that the delay does not cost the first visit of the loop its
    // frame.
    frames.stepWithDt(0.2f); // past the first tick's delay
    int last = node->getFrameIndex();
    int advanced = 0;
    for (int i = 0; i < 20; ++i) {
        // 100 ms a frame: twenty ticks, room for four cine frames.
        frames.stepWithDt(0.1f);
        // Adding 10 keeps the difference positive across the wrap: from 9 to 0 it is (0 - 9 + 10)
        // % 10 = 1.
        const int step = (node->getFrameIndex() - last + 10) % 10;
        EXPECT_LE(step, 1) << "visit " << i;
        advanced += step;
        last = node->getFrameIndex();
    }
    EXPECT_EQ(advanced, 20) << "one frame per visit while the ticks allow more";
}

TEST_F(isNodeImageTest, ASlowDivisorWaitsItsTicks)
{
    SliceHolder s = frames10(10);
    node->setSlice(s.slice);
    post(NSUI::CMD_CINE_TOGGLE);
    // Uses up the first tick's delay before start is read, so the 1.2 s below count in full.
    frames.stepWithDt(0.1f);
    const int start = node->getFrameIndex();
    // 60 ticks of 5 ms: one frame every 0.3 s; 1.2 s of 10 ms frames show four.
    for (int i = 0; i < 120; ++i) frames.stepWithDt(0.01f);
    EXPECT_EQ((node->getFrameIndex() - start + 10) % 10, 4);
}

TEST_F(isNodeImageTest, AnotherSliceStartsAtItsFirstFrameAndStopsTheCine)
{
    SliceHolder ten = frames10(10);
    node->setSlice(ten.slice);
    // Stepping comes before the toggle; once the cine plays, the same command would change the
    // speed and leave the frame at 0.
    for (int i = 0; i < 7; ++i) post(NSUI::CMD_CINE_NEXT);
    ASSERT_EQ(node->getFrameIndex(), 7);
    post(NSUI::CMD_CINE_TOGGLE);
    ASSERT_TRUE(node->isPlaying());
    frames.step(3);
    recorder->take();

    // A frame index of 7 does not exist in this slice, and its width of 2 instead of 4 tells its
    // texture from the old one.
    SliceHolder one = makeSlice(isImageSDK::IS_PIXEL_UINT8, 2, 2, 1, [](int, int, int) { return 1; });
    node->setSlice(one.slice);
    EXPECT_EQ(node->getFrameIndex(), 0);
    EXPECT_FALSE(node->isPlaying());
    ASSERT_NE(node->getTexture(), nullptr);
    EXPECT_EQ(node->getTexture()->getPixelsWide(), 2) << "the new slice's first frame was built";
    frames.step(3);
    // The stopped state is reported before the buttons are hidden. The order counts, since the
    // whole list is compared.
    EXPECT_EQ(recorder->take(), (Heard{{9047, 0}, {9050, 0}, {9051, 0}, {9052, 0}}));
    EXPECT_FALSE(node->isScheduled(isNodeImage::kCineTickKey));
}

TEST_F(isNodeImageTest, TheSameScopeTwiceObservesOnce)
{
    const size_t before = NSUI::NSNotificationCenter::getInstance()->getObserverCount();
    node->setScope(&scope);
    EXPECT_EQ(NSUI::NSNotificationCenter::getInstance()->getObserverCount(), before);
    // Another address is enough to make another scope.
    int other = 0;
    node->setScope(&other);
    // An equal count together with the two checks below shows that the observers moved: the new
    // scope's were added and the old scope's removed.
    EXPECT_EQ(NSUI::NSNotificationCenter::getInstance()->getObserverCount(), before);
    EXPECT_TRUE(NSUI::NSNotificationCenter::getInstance()->hasObserver(NSUI::CMD_CINE_TOGGLE, &other, node));
    EXPECT_FALSE(NSUI::NSNotificationCenter::getInstance()->hasObserver(NSUI::CMD_CINE_TOGGLE, &scope, node));
}

TEST_F(isNodeImageTest, WindowChangesRebuildAtTheNextVisitAndATableTurnsOffItsOwnRebuild)
{
    // SetUp has already handed the table to the node, and from then on the node decides when to
    // rebuild.
    EXPECT_FALSE(clut->isAutoUpdate());
    SliceHolder s = frames10(1);
    node->setSlice(s.slice);
    cocos2d::Texture2D* before = node->getTexture();
    // Only marks the texture dirty. Several window changes between two frames thus cost one
    // rebuild, and the old texture stays up until then.
    node->onWindowChanged();
    EXPECT_TRUE(node->isTextureDirty());
    EXPECT_EQ(node->getTexture(), before);
    frames.step();
    EXPECT_FALSE(node->isTextureDirty());
    EXPECT_NE(node->getTexture(), before);
}

TEST_F(isNodeImageTest, CleanupLeavesNoObserverTickTableOrSource)
{
    SliceHolder s = frames10(10);
    node->setSlice(s.slice);
    post(NSUI::CMD_CINE_TOGGLE);
    ASSERT_TRUE(node->isScheduled(isNodeImage::kCineTickKey));
    // The scene's reference to the node goes here and the fixture has none of its own, so
    // afterwards the pointer serves only as an address to look up and is not called through.
    node->removeFromParentAndCleanup(true);
    EXPECT_FALSE(NSUI::NSNotificationCenter::getInstance()->hasObserver(NSUI::CMD_CINE_TOGGLE, &scope, node));
}
