// test-labels: threads
#include "2d/Scene.h"
#include "base/Clock.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "base/Scheduler.h"
#include "HeadlessDirector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;

namespace {

// Writes "destroyed" into the test's log from its destructor, which makes the moment of the last
// release visible among the other entries. The log is borrowed and has to outlive the object.
class Tracked : public Ref
{
public:
    static Tracked* create(std::vector<std::string>* log)
    {
        auto* object = new Tracked(log);
        object->autorelease();
        return object;
    }
    ~Tracked() override { _log->push_back("destroyed"); }

private:
    explicit Tracked(std::vector<std::string>* log)
        : _log(log)
    {
    }
    std::vector<std::string>* _log;
};

} // namespace

TEST(DirectorTest, FrameRunsEventsTimersFunctionsThenDrainsThePool)
{
    HeadlessDirector headless;
    Director* director = headless.director();
    std::vector<std::string> log;
    // Only the address is used: it identifies the timer together with its key.
    int target = 0;
    director->setPlatformEventHook([&]() { log.push_back("events"); });
    // Interval 0 and repeat count 0 make the timer fire once, in the first frame.
    director->getScheduler()->schedule(
        [&](float) {
            log.push_back("timer");
            Tracked* object = Tracked::create(&log);
            // Queued during the timers: runs in this frame's drain, while
            // the autoreleased object is still alive.
            director->getScheduler()->performFunctionInCocosThread([&log, object]() {
                // The count is 1 while only the pool holds the object. The drain has to come after
                // the queued functions, or this lambda would read a destroyed object.
                log.push_back(object->getReferenceCount() == 1 ? "function" : "function-late");
            });
        },
        &target, 0.0f, 0, 0.0f, false, "once");

    headless.step();
    EXPECT_EQ(log, (std::vector<std::string>{"events", "timer", "function", "destroyed"}));
    EXPECT_EQ(director->getTotalFrames(), 1u);
}

TEST(DirectorTest, PoolIsDrainedAfterEachFrame)
{
    HeadlessDirector headless;
    std::vector<std::string> log;
    // Created outside a frame, the object waits in the pool until the next step drains it.
    Tracked::create(&log);
    EXPECT_TRUE(log.empty());
    headless.step();
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed"}));

    // Kept by a retain, it survives the drain.
    Tracked* kept = Tracked::create(&log);
    // Raises the count to 2; the drain takes it back to 1, and the release below destroys the
    // object at once, without another frame.
    kept->retain();
    headless.step();
    EXPECT_EQ(log.size(), 1u);
    kept->release();
    EXPECT_EQ(log.size(), 2u);
}

TEST(DirectorTest, TotalFramesAndDeltaTime)
{
    HeadlessDirector headless(Size(800, 600), 0.02f);
    Director* director = headless.director();
    EXPECT_EQ(director->getTotalFrames(), 0u);

    std::vector<float> timerDts;
    int target = 0;
    // Scheduled without a repeat count, this timer runs in each frame and records the delta handed
    // to it, which has to match the director's own: 0, 0.02 and 0.035.
    director->getScheduler()->schedule([&](float dt) { timerDts.push_back(dt); }, &target, 0.0f, false, "dt");

    headless.step();
    EXPECT_EQ(director->getDeltaTime(), 0.0f) << "the first frame has no delta";
    headless.step();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.02f);
    headless.stepWithDt(0.035f);
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.035f);
    EXPECT_EQ(director->getTotalFrames(), 3u);
    EXPECT_EQ(timerDts, (std::vector<float>{0.0f, 0.02f, 0.035f}));

    // Stopped: no scheduler, no frame count, but the platform events still come.
    int events = 0;
    director->setPlatformEventHook([&]() { ++events; });
    // Three steps while stopped add three events but leave the frame count and the recorded deltas
    // at 3.
    director->stopAnimation();
    EXPECT_TRUE(director->isAnimationPaused());
    headless.step(3);
    EXPECT_EQ(events, 3);
    EXPECT_EQ(director->getTotalFrames(), 3u);
    EXPECT_EQ(timerDts.size(), 3u);

    director->startAnimation();
    EXPECT_FALSE(director->isAnimationPaused());
    // The restart counts as a first frame, so timers are not handed the paused time as one large
    // delta. The two frames after it bring the total to 5.
    headless.step();
    EXPECT_EQ(director->getDeltaTime(), 0.0f) << "the first frame after startAnimation has no delta";
    headless.step();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.02f);
    EXPECT_EQ(director->getTotalFrames(), 5u);
}

TEST(DirectorTest, FixedStepAdvancesManualTime)
{
    HeadlessDirector headless;
    const double start = Clock::now();
    // Four steps of 0.25 move the manual clock by exactly 1.0, with no dependence on real time.
    headless.stepWithDt(0.25f, 4);
    EXPECT_DOUBLE_EQ(Clock::now() - start, 1.0);
}

TEST(DirectorTest, EndFinishesTheFrameThenStopsTheLoop)
{
    HeadlessDirector headless;
    Director* director = headless.director();
    std::vector<std::string> log;
    int target = 0;
    director->getScheduler()->schedule(
        [&](float) {
            // Called in the middle of a frame, end() does not cut it short: the rest of this
            // callback, the queued function and the pool drain still run, in that order. The steps
            // after this frame change neither the count nor the log.
            director->end();
            log.push_back("timer");
            Tracked::create(&log);
        },
        &target, 0.0f, false, "end");
    director->getScheduler()->performFunctionInCocosThread([&]() { log.push_back("function"); });

    headless.step();
    EXPECT_TRUE(director->isEnded());
    EXPECT_EQ(log, (std::vector<std::string>{"timer", "function", "destroyed"}));
    EXPECT_EQ(director->getTotalFrames(), 1u);
    headless.step(2);
    EXPECT_EQ(director->getTotalFrames(), 1u);
    EXPECT_EQ(log.size(), 3u);
}

TEST(DirectorTest, HeadlessWindowSizeAndSettings)
{
    HeadlessDirector headless(Size(1366, 771));
    Director* director = headless.director();
    EXPECT_TRUE(director->isHeadless());
    EXPECT_EQ(director->getWinSize(), Size(1366, 771));

    director->setAnimationInterval(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 30.0f);
    director->setAnimationInterval(0.0f); // refused
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 30.0f);

    director->setDisplayStats(true);
    EXPECT_TRUE(director->isDisplayStats());
}

// The inner scope ends the first director before the second is made. The old one ran two frames,
// so a count of 0 and the missing timer show that nothing was carried over.
TEST(DirectorTest, DestroyInstanceGivesAFreshDirector)
{
    {
        HeadlessDirector headless;
        int target = 0;
        int calls = 0;
        headless.scheduler()->schedule([&](float) { ++calls; }, &target, 0.0f, false, "left-over");
        headless.step(2);
        EXPECT_EQ(calls, 2);
    }
    HeadlessDirector fresh;
    EXPECT_EQ(fresh.director()->getTotalFrames(), 0u);
    int target = 0;
    EXPECT_FALSE(fresh.scheduler()->isScheduled("left-over", &target));
}

namespace {

// Asks for the director on its way out, as a scene's observers and workers do.
class AskingScene : public Scene
{
public:
    static AskingScene* create(std::vector<Director*>* seen)
    {
        auto* scene = new AskingScene();
        // Set before the scene reaches the director, because onExit and cleanup write through the
        // pointer without testing it.
        scene->_seen = seen;
        scene->init();
        scene->autorelease();
        return scene;
    }
    // getInstance() makes a director when there is none, so a call that came too late would record
    // a different address here. The same holds for cleanup below.
    void onExit() override
    {
        Scene::onExit();
        _seen->push_back(Director::getInstance());
    }
    void cleanup() override
    {
        Scene::cleanup();
        _seen->push_back(Director::getInstance());
    }

private:
    std::vector<Director*>* _seen = nullptr;
};

} // namespace

TEST(DirectorTest, ScenesLeaveBeforeTheDirectorGoesAndBringNoNewOne)
{
    HeadlessDirector headless;
    Director* director = headless.director();
    std::vector<Director*> seen;
    director->runWithScene(AskingScene::create(&seen));
    director->pushScene(AskingScene::create(&seen));
    headless.step();
    // Drops whatever was recorded while the scenes were being set up, so the list holds only what
    // the teardown does.
    seen.clear();

    // From here on the local director pointer is only compared as an address, not followed. The
    // check for null uses getInstanceIfExists() because getInstance() would create a new instance.
    Director::destroyInstance();
    // The running scene's exit and cleanup, then the covered one's cleanup.
    EXPECT_EQ(seen, (std::vector<Director*>{director, director, director}));
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
}

TEST(DirectorTest, NothingQueuesOnADirectorThatIsGone)
{
    {
        HeadlessDirector headless;
        int target = 0;
        int calls = 0;
        EXPECT_EQ(Director::getInstanceIfExists(), headless.director());
        // True means the function was queued; it runs in the next step, not inside this call.
        EXPECT_TRUE(Director::performInMainLoopIfExists(&target, [&calls]() { ++calls; }));
        headless.step();
        EXPECT_EQ(calls, 1);
    }
    int target = 0;
    bool ran = false;
    // With no director the call returns false, drops the function and does not create an instance
    // to hold it.
    EXPECT_FALSE(Director::performInMainLoopIfExists(&target, [&ran]() { ran = true; }));
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
    EXPECT_FALSE(ran);
}

TEST(DirectorTest, MainLoopMeasuresTimeFromTheSteadyClock)
{
    // Removes what an earlier test may have left, so the loop starts on the steady clock with a
    // director that has no frames yet.
    HeadlessDirector::reset();
    ASSERT_FALSE(Clock::isManual());
    Director* director = Director::getInstance();
    // An interval of 2 ms keeps the three real turns short while still leaving a measurable time
    // between them.
    director->setAnimationInterval(1.0f / 500.0f);
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    director->mainLoop();
    director->mainLoop();
    EXPECT_GT(director->getDeltaTime(), 0.0f) << "a paced frame has a measured, positive delta";
    EXPECT_EQ(director->getTotalFrames(), 3u);
    HeadlessDirector::reset();
}

namespace {

// A director on the steady clock, turned as the program turns it, whose
// every turn asks for the next (as a running action does): it paces at the
// interval instead of resting. onTurn runs in each turn's update.
class PacedDirector
{
public:
    // The reset comes first, so getInstance() returns a fresh director on the steady clock. The
    // update callback captures this and uses it as its target, so the object must stay where it is
    // while scheduled.
    explicit PacedDirector(float intervalSeconds)
    {
        HeadlessDirector::reset();
        director = Director::getInstance();
        scheduler = director->getScheduler();
        director->setAnimationInterval(intervalSeconds);
        scheduler->schedulePerFrame(
            [this](float) {
                Director::requestUpdate();
                // A test may leave onTurn unset, and calling an empty std::function would throw.
                if (onTurn) {
                    onTurn();
                }
            },
            this, 0, false);
    }
    // The callback refers to this object, so it is unscheduled first, while the scheduler pointer
    // is still good; the reset follows.
    ~PacedDirector()
    {
        scheduler->unscheduleUpdate(this);
        HeadlessDirector::reset();
    }

    Director* director = nullptr;
    Scheduler* scheduler = nullptr;
    std::function<void()> onTurn;
};

} // namespace

// A worker's answer that comes while the loop waits for its turn's time is
// taken in that wait, before the turn's own work; before, it waited for the
// turn. Long turns, so that the worker queues well inside the wait.
TEST(DirectorTest, AnAnswerHandedBackWhileTheLoopPacesRunsInTheWait)
{
    // The second turn is due 0.2 seconds after the first, which gives the worker time to start and
    // queue its answer inside the wait.
    PacedDirector paced(0.2f);
    ASSERT_FALSE(Clock::isManual());
    std::vector<std::string> log; // main thread only
    std::thread worker;
    int target = 0;
    int turn = 0;
    paced.onTurn = [&] {
        log.push_back("turn " + std::to_string(++turn));
        // Only the first turn starts a worker: assigning to a std::thread that is still joinable
        // would terminate the program.
        if (turn != 1) {
            return;
        }
        // Started by a function of this turn's batch, so that the answer
        // cannot join that batch.
        paced.scheduler->performFunctionInCocosThread(&target, [&] {
            worker = std::thread([&log, &target] {
                // The worker only queues the function. The push into the log happens on the main
                // thread, so the log needs no lock.
                Director::performInMainLoopIfExists(&target, [&log] { log.push_back("answer"); });
            });
        });
    };
    paced.director->mainLoop();
    // This call waits for the second turn's time, takes the answer during that wait and then runs
    // the turn, which gives the expected order.
    paced.director->mainLoop();
    // A std::thread has to be joined before it is destroyed, and this one refers to locals of the
    // test.
    worker.join();
    EXPECT_EQ(log, (std::vector<std::string>{"turn 1", "answer", "turn 2"}));
}

// Only another thread's function ends a paced wait: one the main loop queues
// again each time it runs still runs once a turn, never over and over in
// the wait.
TEST(DirectorTest, AFunctionTheMainLoopQueuesForItselfWaitsForThePacedTurn)
{
    PacedDirector paced(0.05f);
    ASSERT_FALSE(Clock::isManual());
    int target = 0;
    int runs = 0;
    // Declared as a named std::function so that the lambda can refer to itself and queue itself
    // again. If the wait served the main thread's own functions too, runs would climb far past the
    // four turns.
    std::function<void()> again = [&] {
        ++runs;
        paced.scheduler->performFunctionInCocosThread(&target, again);
    };
    paced.scheduler->performFunctionInCocosThread(&target, again);
    constexpr int kTurns = 4;
    for (int i = 0; i < kTurns; ++i) {
        paced.director->mainLoop();
    }
    EXPECT_EQ(runs, kTurns);
    // The last run has queued one more call that refers to runs and again. It is removed before
    // those locals go, since the director outlives them.
    paced.scheduler->removeFunctionInCocosThread(&target);
}

TEST(DirectorTest, RunUntilStopsAtTheFrameLimitWithASentence)
{
    HeadlessDirector headless;
    int frames = 0;
    int target = 0;
    headless.scheduler()->schedule([&](float) { ++frames; }, &target, 0.0f, false, "count");

    // The condition ends the run at 7 frames, well before the limit of 100.
    EXPECT_TRUE(headless.runUntil([&]() { return frames >= 7; }, 100, "seven frames"));
    EXPECT_EQ(frames, 7);

    // The condition cannot hold, so the limit of 5 ends the run. The result is kept instead of
    // asserted, to read the message built from the frame count and the given description.
    const ::testing::AssertionResult result = headless.runUntil([]() { return false; }, 5, "the impossible");
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("after 5 frames, the impossible"), std::string::npos)
        << result.message();
}
