/*
 * Checks how the director's scene stack changes and which lifecycle calls the scenes receive along
 * the way. A test asks the director for a change, steps a frame so that it takes effect, then
 * compares the journal written by the probe scenes with the exact expected sequence. The journal
 * is cleared between steps so that each comparison covers one change only. Later tests cover
 * transitions, pausing of covered scenes, the return key and scene geometry.
 */
#include "2d/Scene.h"
#include "2d/TransitionFlipX.h"
#include "2d/TransitionMoveInL.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "HeadlessDirector.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;

namespace {

using Journal = std::vector<std::string>;

// A scene that writes each lifecycle call to a journal as "name.call". Several scenes share one
// journal, so it also shows the order of calls between them.
class ProbeScene : public Scene
{
public:
    static ProbeScene* create(Journal* journal, const std::string& name)
    {
        auto* scene = new ProbeScene();
        // Set before init(), since note() uses the pointer without a check.
        scene->_journal = journal;
        scene->setName(name);
        scene->init();
        scene->autorelease();
        return scene;
    }
    void onEnter() override
    {
        // The base class goes first in each override, so an entry means that its part of the call
        // has been done.
        Scene::onEnter();
        note("onEnter");
    }
    void onEnterTransitionDidFinish() override
    {
        Scene::onEnterTransitionDidFinish();
        note("onEnterTransitionDidFinish");
    }
    void onExitTransitionDidStart() override
    {
        Scene::onExitTransitionDidStart();
        note("onExitTransitionDidStart");
    }
    void onExit() override
    {
        Scene::onExit();
        note("onExit");
    }
    void cleanup() override
    {
        Scene::cleanup();
        note("cleanup");
    }

private:
    void note(const char* call) { _journal->push_back(getName() + "." + call); }
    // Not owned: the journal has to outlive every scene that writes to it.
    Journal* _journal = nullptr;
};

// Holds the journal and a headless director for each test. Frames run only when a test steps them,
// which lets it look at the state between a request and its effect.
class SceneStackTest : public ::testing::Test
{
protected:
    Director* director() { return Director::getInstance(); }

    // Declared first, destroyed last: the director's teardown still writes to it.
    Journal journal;
    HeadlessDirector frames;
};

} // namespace

TEST_F(SceneStackTest, EachChangeTakesEffectAtTheNextFrameInLifecycleOrder)
{
    // Scenes are autoreleased: each is made in the frame that hands it over.
    auto* a = ProbeScene::create(&journal, "A");
    director()->runWithScene(a);
    EXPECT_EQ(director()->getRunningScene(), nullptr) << "nothing switches during the call";
    EXPECT_TRUE(journal.empty());
    frames.step();
    EXPECT_EQ(director()->getRunningScene(), a);
    EXPECT_EQ(journal, (Journal{"A.onEnter", "A.onEnterTransitionDidFinish"}));

    journal.clear();
    auto* b = ProbeScene::create(&journal, "B");
    director()->pushScene(b);
    EXPECT_EQ(director()->getRunningScene(), a);
    frames.step();
    EXPECT_EQ(director()->getRunningScene(), b);
    EXPECT_EQ(journal, (Journal{"A.onExitTransitionDidStart", "A.onExit", "B.onEnter",
                                "B.onEnterTransitionDidFinish"}))
        << "a pushed-over scene is exited but not cleaned up";
    // A stays on the stack beneath B.
    EXPECT_EQ(director()->getSceneCount(), 2);

    journal.clear();
    auto* c = ProbeScene::create(&journal, "C");
    director()->replaceScene(c);
    frames.step();
    EXPECT_EQ(director()->getRunningScene(), c);
    EXPECT_EQ(journal, (Journal{"B.onExitTransitionDidStart", "B.onExit", "B.cleanup", "C.onEnter",
                                "C.onEnterTransitionDidFinish"}));
    // A replace swaps only the top entry, so the count stays at 2 with A still at the bottom.
    EXPECT_EQ(director()->getSceneCount(), 2);

    journal.clear();
    director()->popScene();
    frames.step();
    EXPECT_EQ(director()->getRunningScene(), a);
    EXPECT_EQ(journal, (Journal{"C.onExitTransitionDidStart", "C.onExit", "C.cleanup", "A.onEnter",
                                "A.onEnterTransitionDidFinish"}))
        << "the popped scene must be cleaned up: observers are removed only there";
    // Popping ends the program only when no scene is left; here A was.
    EXPECT_FALSE(director()->isEnded());
}

TEST_F(SceneStackTest, PoppingTheLastSceneEndsTheProgram)
{
    // Has to be in place before the pop, whose message is checked below.
    testing_support::LogCapture log;
    auto* only = ProbeScene::create(&journal, "only");
    director()->runWithScene(only);
    frames.step();
    journal.clear();

    director()->popScene(); // a stray "goBack" on the first screen
    frames.step();

    EXPECT_TRUE(director()->isEnded());
    EXPECT_TRUE(log.contains("the last scene was popped"));
    EXPECT_EQ(journal, (Journal{"only.onExitTransitionDidStart", "only.onExit", "only.cleanup"}));
    EXPECT_EQ(director()->getRunningScene(), nullptr);
    // The frame counter is compared across three more steps to show that they do nothing.
    const unsigned int framesBefore = director()->getTotalFrames();
    frames.step(3);
    EXPECT_EQ(director()->getTotalFrames(), framesBefore) << "no frame runs after the end";
}

TEST_F(SceneStackTest, PushAndPopWithinOneFrameLeavesTheRunningSceneAlone)
{
    auto* a = ProbeScene::create(&journal, "A");
    director()->runWithScene(a);
    frames.step();
    journal.clear();

    // Both calls come before the next frame, so they cancel out: the top of the stack is A again
    // when the director looks.
    director()->pushScene(ProbeScene::create(&journal, "B"));
    director()->popScene();
    frames.step();

    EXPECT_EQ(director()->getRunningScene(), a);
    EXPECT_TRUE(journal.empty()) << "A must not be exited (or cleaned up) and B never ran";
    EXPECT_EQ(director()->getSceneCount(), 1);
}

TEST_F(SceneStackTest, ASceneIsCleanedUpExactlyWhenItHasLeftTheStack)
{
    // Two changes within one frame: the last call must not decide for both.
    auto* a = ProbeScene::create(&journal, "A");
    director()->runWithScene(a);
    frames.step();
    director()->pushScene(ProbeScene::create(&journal, "B"));
    frames.step();
    journal.clear();

    // The popped B leaves for good even though a push came after the pop.
    director()->popScene();
    // The stack goes from A, B to A and then A, C within one frame. A is on top only in passing,
    // so it gets no onEnter.
    director()->pushScene(ProbeScene::create(&journal, "C"));
    frames.step();
    EXPECT_EQ(journal, (Journal{"B.onExitTransitionDidStart", "B.onExit", "B.cleanup", "C.onEnter",
                                "C.onEnterTransitionDidFinish"}))
        << "a popped scene must be cleaned up whatever call follows the pop";
    journal.clear();

    // C stays on the stack below D even though a replace came after the push.
    director()->pushScene(ProbeScene::create(&journal, "D"));
    // D is replaced before any frame has run, so it leaves no trace in the journal. The stack ends
    // as A, C, E, which gives the count of 3 below.
    director()->replaceScene(ProbeScene::create(&journal, "E"));
    frames.step();
    EXPECT_EQ(journal, (Journal{"C.onExitTransitionDidStart", "C.onExit", "E.onEnter",
                                "E.onEnterTransitionDidFinish"}))
        << "a scene still on the stack must keep its actions and observers";
    EXPECT_EQ(director()->getSceneCount(), 3);
    journal.clear();

    // At the end every scene still stacked is cleaned up, not only the top.
    director()->end();
    frames.step();
    // The running scene is exited and cleaned up first, then the remaining ones from the bottom
    // up. A and C get no exit calls, as they were already exited when they were covered.
    EXPECT_EQ(journal, (Journal{"E.onExitTransitionDidStart", "E.onExit", "E.cleanup", "A.cleanup", "C.cleanup"}));
}

TEST_F(SceneStackTest, ATransitionHandsOverWithEachLifecycleCallOnce)
{
    // One way of bringing in a scene: how it is requested, which transition wraps it, and the
    // journal and stack size expected once the transition is over.
    struct Case
    {
        const char* name;
        bool push; // else replace
        // A plain function pointer, so the lambdas in the table must not capture anything.
        TransitionScene* (*make)(float, Scene*);
        Journal handover;
        ssize_t sceneCount;
    };
    // The order matters: the push case leaves A on the stack and can return to it, while the
    // replace case cleans A up and so has to come last. That is also why the expected counts are 2
    // and 1.
    const Case cases[] = {
        {"push, slide in from the left", true,
         [](float d, Scene* s) -> TransitionScene* { return TransitionMoveInL::create(d, s); },
         {"A.onExit", "B.onEnterTransitionDidFinish"}, 2},
        {"replace, flip", false,
         [](float d, Scene* s) -> TransitionScene* { return TransitionFlipX::create(d, s); },
         {"A.onExit", "B.onEnterTransitionDidFinish", "A.cleanup"}, 1},
    };
    // The push case ends by popping back to A, where the replace case starts.
    auto* a = ProbeScene::create(&journal, "A");
    director()->runWithScene(a);
    frames.step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();

        auto* b = ProbeScene::create(&journal, "B");
        TransitionScene* transition = c.make(0.5f, b);
        ASSERT_NE(transition, nullptr);
        c.push ? director()->pushScene(transition) : director()->replaceScene(transition);
        frames.step();
        // During the transition the running scene is the wrapper, not B, although B has already
        // been entered.
        EXPECT_EQ(director()->getRunningScene(), transition);
        EXPECT_EQ(journal, (Journal{"A.onExitTransitionDidStart", "B.onEnter"}));
        // Checked again after the transition, where input must be back on.
        EXPECT_FALSE(director()->getEventDispatcher()->isEnabled()) << "no input half-way through";
        if (c.push) {
            // With a window 1024 wide, B starts at x = -1024, just outside the left edge.
            EXPECT_EQ(b->getPositionX(), -director()->getWinSize().width) << "slides in from the left";
        } else {
            EXPECT_FALSE(b->isVisible()) << "turns in only after the old scene has turned away";
        }
        // The calls checked above are dropped, so a repeated B.onEnter or
        // A.onExitTransitionDidStart would stand out in the next comparison.
        journal.clear();

        ASSERT_TRUE(frames.runUntil([&] { return director()->getRunningScene() == b; }, 120,
                                    "the incoming scene to take the stage"));
        EXPECT_EQ(journal, c.handover) << "the director must not enter B a second time";
        EXPECT_EQ(director()->getSceneCount(), c.sceneCount);
        EXPECT_TRUE(director()->getEventDispatcher()->isEnabled());
        // Whatever the effect moved, turned or hid must be back to normal when B takes over.
        EXPECT_EQ(b->getPosition(), Vec2::ZERO);
        EXPECT_EQ(b->getRotation3D().y, 0.0f);
        EXPECT_TRUE(b->isVisible());
        // Only a push leaves A underneath to return to; popping B restores the starting point for
        // the next case.
        if (c.push) {
            journal.clear();
            director()->popScene();
            frames.step();
            EXPECT_EQ(director()->getRunningScene(), a);
            EXPECT_TRUE(a->isVisible()) << "the covered scene comes back visible";
        }
    }
}

TEST_F(SceneStackTest, ATransitionNeedsAnotherSceneThanTheRunningOne)
{
    testing_support::LogCapture log;
    auto* a = ProbeScene::create(&journal, "A");
    director()->runWithScene(a);
    frames.step();
    // Creation fails with a null pointer both for a missing scene and for the one already running;
    // only the latter is checked for its log message.
    EXPECT_EQ(TransitionMoveInL::create(0.5f, nullptr), nullptr);
    EXPECT_EQ(TransitionFlipX::create(0.5f, a), nullptr);
    EXPECT_TRUE(log.contains("already running"));
}

TEST_F(SceneStackTest, APushedOverSceneIsPausedUntilItRunsAgain)
{
    auto* a = ProbeScene::create(&journal, "A");
    int ticks = 0;
    a->schedule([&ticks](float) { ++ticks; }, "tick");
    director()->runWithScene(a);
    frames.step(2);
    EXPECT_GT(ticks, 0);

    director()->pushScene(ProbeScene::create(&journal, "B"));
    frames.step();
    // Read after the frame that makes the switch, so any tick up to that point does not count
    // against the pause.
    const int whilePushed = ticks;
    frames.step(5);
    EXPECT_EQ(ticks, whilePushed);

    director()->popScene();
    // The first frame brings A back, and the second gives its timer time to run.
    frames.step(2);
    EXPECT_GT(ticks, whilePushed);
}

TEST_F(SceneStackTest, TheReturnKeyPopsASceneThatEnabledIt)
{
    auto* a = ProbeScene::create(&journal, "A");
    director()->runWithScene(a);
    frames.step();
    auto* b = ProbeScene::create(&journal, "B");
    // Only B opts in; without this call the key press is not expected to pop it.
    b->enableAndroidReturnKey();
    director()->pushScene(b);
    frames.step();
    ASSERT_EQ(director()->getRunningScene(), b);

    // The false marks the key as released rather than pressed.
    EventKeyboard escape(EventKeyboard::KeyCode::KEY_ESCAPE, false);
    director()->getEventDispatcher()->dispatchEvent(&escape);
    // The key only requests the pop, which, like any other scene change, waits for the next frame.
    frames.step();

    EXPECT_EQ(director()->getRunningScene(), a);
}

TEST_F(SceneStackTest, ScenesFillTheWindowAndKeepTheirCornerAtTheirPosition)
{
    auto* scene = Scene::create();
    EXPECT_EQ(scene->getContentSize(), director()->getWinSize());
    EXPECT_EQ(scene->getContentSize(), Size(1024, 768));
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
    // If an anchor in the middle were applied, the corner of a 1024 by 768 scene would land at
    // (-512, -384) instead.
    EXPECT_EQ(scene->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 0));
    EXPECT_EQ(scene->getScene(), scene);
}
