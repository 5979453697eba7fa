/*
 * Checks the timed message node of a scene: setMessageNode() shows a node and a timer in the
 * scheduler hides it again. The fixture puts a scene with one child on stage, and the tests move
 * time forward in fixed frames and look at the node's visibility. They also cover what ends,
 * restarts or holds the timer: a second call, another node, cleanup, destruction and being
 * covered.
 */
#include "2d/Node.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "HeadlessDirector.h"

#include <gtest/gtest.h>

using namespace cocos2d;
using testing_support::HeadlessDirector;

namespace {

// Frames of 0.1 s keep the arithmetic of the timings plain.
class SceneMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = Scene::create();
        box = Node::create();
        box->setName("messageBox");
        scene->addChild(box);
        Director::getInstance()->runWithScene(scene);
        // The scene goes on stage only with this frame, so the tests start with it already
        // running.
        frames.step();
    }

    // Turns seconds into whole frames, rounding to the nearest: 0.8 s gives 8. Plain truncation
    // could lose a frame when the product lands just below a whole number.
    void advance(float seconds) { frames.stepWithDt(0.1f, static_cast<int>(seconds * 10.0f + 0.5f)); }

    HeadlessDirector frames{Size(1024, 768), 0.1f};
    Scene* scene = nullptr;
    Node* box = nullptr;
};

} // namespace

TEST_F(SceneMessageTest, TheNodeShowsForItsTimeThenHides)
{
    box->setVisible(false);
    scene->setMessageNode(box, 1.0f);
    EXPECT_TRUE(box->isVisible());
    advance(0.8f);
    EXPECT_TRUE(box->isVisible());
    // 1.2 s in all. The checks stay clear of the exact 1.0 s, where rounding of the summed frame
    // times could decide either way.
    advance(0.4f);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->getParent(), scene) << "hidden, not removed: the next message reuses it";
}

TEST_F(SceneMessageTest, ASecondCallRestartsTheTime)
{
    scene->setMessageNode(box, 1.0f);
    advance(0.8f);
    scene->setMessageNode(box, 1.0f);
    advance(0.6f); // 1.4 s after the first call
    EXPECT_TRUE(box->isVisible()) << "the first call's time must not hide the second message";
    advance(0.6f);
    EXPECT_FALSE(box->isVisible());
}

TEST_F(SceneMessageTest, AnotherNodeTakesOverAndTheFirstIsHidden)
{
    auto* other = Node::create();
    scene->addChild(other);
    scene->setMessageNode(box, 5.0f);
    scene->setMessageNode(other, 0.5f);
    // The first node is hidden at once, without waiting for its 5 s.
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(other->isVisible());
    advance(0.7f);
    EXPECT_FALSE(other->isVisible());
}

TEST_F(SceneMessageTest, TheTimerDiesWithTheScenesCleanup)
{
    // Keeps the box valid for the checks below, after its scene has been released.
    box->retain();
    scene->setMessageNode(box, 1.0f);
    Director::getInstance()->replaceScene(Scene::create());
    frames.step(); // the old scene leaves with cleanup
    EXPECT_FALSE(Director::getInstance()->getScheduler()->isScheduled("_Scene_messageNode", scene));
    advance(2.0f);
    EXPECT_TRUE(box->isVisible()) << "nothing touched the box after its scene was cleaned up";
    box->release();
}

TEST_F(SceneMessageTest, TheTimerDiesWithADestroyedScene)
{
    // Destroyed without cleanup: the timer entry must go with the scene, or
    // the scheduler would keep calling into freed memory (AddressSanitizer).
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    auto* offStage = Scene::create();
    // Takes a reference of our own, so the test decides when the scene dies.
    offStage->retain();
    auto* note = Node::create();
    offStage->addChild(note);
    offStage->setMessageNode(note, 0.2f);
    ASSERT_TRUE(scheduler->isScheduled("_Scene_messageNode", offStage));
    frames.step(); // drains the pool: our reference is the last
    offStage->release();
    scheduler->resumeTarget(offStage); // what a stale entry would need to fire
    // Well past the 0.2 s, so a leftover entry would have come due.
    advance(1.0f);
    SUCCEED();
}

TEST_F(SceneMessageTest, ThePauseOfACoveredSceneHoldsTheTime)
{
    scene->setMessageNode(box, 1.0f);
    advance(0.5f);
    Director::getInstance()->pushScene(Scene::create());
    frames.stepWithDt(0.1f);
    advance(3.0f);
    EXPECT_TRUE(box->isVisible()) << "a covered scene is paused, its timer too";
    Director::getInstance()->popScene();
    frames.stepWithDt(0.1f);
    // Only 0.5 s of the message time was left when the scene was covered, so it runs out within
    // this second.
    advance(1.0f);
    EXPECT_FALSE(box->isVisible());
}
