// test-labels: threads
#include "base/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace cocos2d;

namespace {

// Keeps the scheduler a plain stack object: tests own it outright.
class SchedulerTest : public ::testing::Test
{
protected:
    // Runs one update and returns the total time the test has simulated.
    double advance(float dt)
    {
        _now += dt;
        scheduler.update(dt);
        return _now;
    }
    double now() const { return _now; }

    Scheduler scheduler;
    int targetA = 0; // addresses used as targets
    int targetB = 0;

private:
    double _now = 0;
};

struct Call
{
    double at;
    float dt;
};

class UpdateRecorder
{
public:
    UpdateRecorder(std::vector<std::string>* log, std::string name)
        : _log(log)
        , _name(std::move(name))
    {
    }
    void update(float) { _log->push_back(_name); }

private:
    std::vector<std::string>* _log;
    std::string _name;
};

} // namespace

TEST_F(SchedulerTest, ShortIntervalCatchesUpWithinOneFrameAndPassesTheInterval)
{
    std::vector<float> dts;
    scheduler.schedule([&](float dt) { dts.push_back(dt); }, &targetA, 0.005f, false, "cine");

    advance(0.0163f); // 3 intervals, 1.3 ms left over
    ASSERT_EQ(dts.size(), 3u);
    for (float dt : dts) {
        EXPECT_FLOAT_EQ(dt, 0.005f);
    }
    for (int i = 0; i < 9; ++i) {
        advance(0.0163f);
    }
    // 163 ms in all: the leftovers add up instead of being dropped.
    EXPECT_EQ(dts.size(), 32u);

    dts.clear();
    advance(0.1012f); // a slow frame catches up fully
    EXPECT_EQ(dts.size(), 20u);
}

TEST_F(SchedulerTest, IntervalZeroRunsOncePerFrameWithTheFrameTime)
{
    std::vector<float> dts;
    scheduler.schedule([&](float dt) { dts.push_back(dt); }, &targetA, 0.0f, false, "tick");
    advance(0.011f);
    advance(0.5f);
    advance(0.023f);
    ASSERT_EQ(dts.size(), 3u);
    EXPECT_FLOAT_EQ(dts[0], 0.011f);
    EXPECT_FLOAT_EQ(dts[1], 0.5f);
    EXPECT_FLOAT_EQ(dts[2], 0.023f);
}

TEST_F(SchedulerTest, RepeatNMeansNPlusOneCallsThenTheTimerIsGone)
{
    struct Case
    {
        unsigned int repeat;
        size_t calls;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{4, 5}}) {
        SCOPED_TRACE("repeat " + std::to_string(c.repeat));
        Scheduler local;
        int target = 0;
        size_t calls = 0;
        local.schedule([&](float) { ++calls; }, &target, 0.1f, c.repeat, 0.0f, false, "r");
        for (int i = 0; i < 100; ++i) {
            local.update(0.0507f);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(local.isScheduled("r", &target));
    }
}

TEST_F(SchedulerTest, DelayComesBeforeTheFirstCall)
{
    // The cross-line hide: after 5 s, then once more a second later, then gone.
    std::vector<Call> calls;
    scheduler.schedule([&](float dt) { calls.push_back({now(), dt}); }, &targetA, 1.0f, 1, 5.0f, false, "hide");
    while (now() < 10.0) {
        advance(0.25f);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_DOUBLE_EQ(calls[0].at, 5.0);
    EXPECT_FLOAT_EQ(calls[0].dt, 5.0f);
    EXPECT_DOUBLE_EQ(calls[1].at, 6.0);
    EXPECT_FLOAT_EQ(calls[1].dt, 1.0f);
}

TEST_F(SchedulerTest, DelayWithIntervalZeroThenEveryFrame)
{
    // The notification tick: every frame after 0.5 s.
    std::vector<Call> calls;
    scheduler.schedule([&](float dt) { calls.push_back({now(), dt}); }, &targetA, 0.0f, CC_REPEAT_FOREVER, 0.5f,
                       false, "_NSNotificationCenter");
    for (int i = 0; i < 4; ++i) {
        advance(0.11f);
    }
    EXPECT_TRUE(calls.empty());
    advance(0.11f); // 0.55 s: the first call
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0].dt, 0.5f);
    advance(0.013f);
    advance(0.017f);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FLOAT_EQ(calls[1].dt, 0.013f);
    EXPECT_FLOAT_EQ(calls[2].dt, 0.017f);
}

TEST_F(SchedulerTest, DelayedShortIntervalCatchesUpOnTheRemainder)
{
    std::vector<float> dts;
    scheduler.schedule([&](float dt) { dts.push_back(dt); }, &targetA, 0.005f, CC_REPEAT_FOREVER, 0.1f, false,
                       "cine");
    advance(0.05f);
    EXPECT_TRUE(dts.empty());
    advance(0.0613f); // 0.1113 s: the delayed call, then 11.3 ms = 2 intervals
    ASSERT_EQ(dts.size(), 3u);
    EXPECT_FLOAT_EQ(dts[0], 0.1f);
    EXPECT_FLOAT_EQ(dts[1], 0.005f);
    EXPECT_FLOAT_EQ(dts[2], 0.005f);
}

TEST_F(SchedulerTest, SchedulingAnExistingKeyOnlyChangesTheInterval)
{
    int firstCalls = 0;
    int secondCalls = 0;
    scheduler.schedule([&](float) { ++firstCalls; }, &targetA, 1.0f, 2, 0.0f, false, "k");
    scheduler.schedule([&](float) { ++secondCalls; }, &targetA, 0.25f, 0, 0.0f, false, "k");
    // Same key, other target: a timer of its own.
    int otherTargetCalls = 0;
    scheduler.schedule([&](float) { ++otherTargetCalls; }, &targetB, 0.5f, false, "k");

    advance(0.26f);
    EXPECT_EQ(firstCalls, 1) << "the first callback runs at the new interval";
    EXPECT_EQ(secondCalls, 0) << "the second callback never replaces the first";
    advance(0.26f);
    advance(0.26f);
    // The first timer's repeat (2, so 3 calls) still holds: it ends here.
    EXPECT_EQ(firstCalls, 3);
    EXPECT_FALSE(scheduler.isScheduled("k", &targetA));
    EXPECT_TRUE(scheduler.isScheduled("k", &targetB));
    EXPECT_EQ(otherTargetCalls, 1);
}

TEST_F(SchedulerTest, CallbackUnschedulesItselfInTheMiddleOfACatchUp)
{
    int calls = 0;
    scheduler.schedule(
        [&](float) {
            if (++calls == 2) {
                scheduler.unschedule("self", &targetA);
            }
        },
        &targetA, 0.005f, false, "self");
    advance(0.0263f); // five intervals due, but the second call stops it
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(scheduler.isScheduled("self", &targetA));
    advance(0.1f);
    EXPECT_EQ(calls, 2);
}

TEST_F(SchedulerTest, CallbacksChangeTheScheduleSafelyDuringTheUpdate)
{
    std::vector<std::string> log;
    scheduler.schedule(
        [&](float) {
            log.push_back("first");
            // A later timer removed before its turn does not run this pass.
            scheduler.unschedule("second", &targetA);
            // A timer added now first runs at the next update.
            scheduler.schedule([&](float) { log.push_back("added"); }, &targetB, 0.0f, false, "added");
            // Removing itself and scheduling its own key again gives a new timer.
            scheduler.unschedule("first", &targetA);
            scheduler.schedule([&](float) { log.push_back("first-again"); }, &targetA, 0.0f, false, "first");
        },
        &targetA, 0.0f, false, "first");
    scheduler.schedule([&](float) { log.push_back("second"); }, &targetA, 0.0f, false, "second");
    scheduler.schedule([&](float) { log.push_back("third"); }, &targetB, 0.0f, false, "third");

    advance(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
    log.clear();
    advance(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"third", "added", "first-again"}));
}

TEST_F(SchedulerTest, UnscheduleAllForTargetFromInsideACallback)
{
    int aCalls = 0;
    int bCalls = 0;
    scheduler.schedule([&](float) { ++bCalls; }, &targetB, 0.0f, false, "b");
    scheduler.schedule(
        [&](float) {
            ++aCalls;
            scheduler.unscheduleAllForTarget(&targetA);
        },
        &targetA, 0.0f, false, "a1");
    scheduler.schedule([&](float) { ++aCalls; }, &targetA, 0.0f, false, "a2");
    advance(0.016f);
    advance(0.016f);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 2);
    EXPECT_FALSE(scheduler.isScheduled("a2", &targetA));
}

TEST_F(SchedulerTest, PausedTargetDoesNotRunOrAccumulateTime)
{
    int calls = 0;
    scheduler.schedule([&](float) { ++calls; }, &targetA, 0.1f, false, "p");
    scheduler.pauseTarget(&targetA);
    advance(0.5f);
    EXPECT_EQ(calls, 0);
    scheduler.resumeTarget(&targetA);
    advance(0.06f);
    EXPECT_EQ(calls, 0) << "time spent paused must not count";
    advance(0.06f);
    EXPECT_EQ(calls, 1);

    // Scheduled paused, as a node that is not on stage yet does.
    int pausedCalls = 0;
    scheduler.schedule([&](float) { ++pausedCalls; }, &targetB, 0.0f, true, "q");
    advance(0.016f);
    EXPECT_EQ(pausedCalls, 0);
    scheduler.resumeTarget(&targetB);
    advance(0.016f);
    EXPECT_EQ(pausedCalls, 1);
}

TEST_F(SchedulerTest, UpdateCallbacksRunInPriorityOrderBeforeTimers)
{
    std::vector<std::string> log;
    UpdateRecorder five(&log, "5");
    UpdateRecorder minusThreeFirst(&log, "-3a");
    UpdateRecorder zero(&log, "0");
    UpdateRecorder minusThreeSecond(&log, "-3b");
    scheduler.schedule([&](float) { log.push_back("timer"); }, &targetA, 0.0f, false, "t");
    scheduler.scheduleUpdate(&five, 5, false);
    scheduler.scheduleUpdate(&minusThreeFirst, -3, false);
    scheduler.scheduleUpdate(&zero, 0, false);
    scheduler.scheduleUpdate(&minusThreeSecond, -3, false);
    scheduler.performFunctionInCocosThread([&]() { log.push_back("function"); });

    advance(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"-3a", "-3b", "0", "5", "timer", "function"}));

    // Scheduling a target again moves it to its new priority.
    scheduler.scheduleUpdate(&five, -10, false);
    scheduler.unscheduleUpdate(&zero);
    log.clear();
    advance(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"5", "-3a", "-3b", "timer"}));
    EXPECT_FALSE(scheduler.isScheduledUpdate(&zero));
}

TEST_F(SchedulerTest, UpdateCallbacksAddedOrRemovedDuringTheUpdate)
{
    std::vector<std::string> log;
    UpdateRecorder late(&log, "late");
    UpdateRecorder doomed(&log, "doomed");
    std::function<void(float)> first = [&](float) {
        log.push_back("first");
        if (!scheduler.isScheduledUpdate(&late)) {
            scheduler.scheduleUpdate(&late, -100, false);
        }
        scheduler.unscheduleUpdate(&doomed);
    };
    scheduler.schedulePerFrame(first, &targetA, 0, false);
    scheduler.scheduleUpdate(&doomed, 1, false);

    advance(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    log.clear();
    advance(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"late", "first"}));
}

TEST_F(SchedulerTest, FunctionsQueuedDuringTheDrainWaitForTheNextUpdate)
{
    std::vector<int> log;
    scheduler.performFunctionInCocosThread(&targetA, [&]() {
        log.push_back(1);
        scheduler.performFunctionInCocosThread(&targetA, [&]() { log.push_back(3); });
    });
    scheduler.performFunctionInCocosThread(&targetB, [&]() { log.push_back(2); });
    advance(0.016f);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(scheduler.getPendingFunctionCount(), 1u);
    advance(0.016f);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    advance(0.016f);
    EXPECT_EQ(log.size(), 3u) << "a function runs once";
}

TEST_F(SchedulerTest, FunctionsFromEightThreadsRunOnceEachInPostOrder)
{
    constexpr int threadCount = 8;
    constexpr int perThread = 2000;
    std::vector<std::vector<int>> ran(threadCount); // touched on this thread only
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t]() {
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < perThread; ++i) {
                scheduler.performFunctionInCocosThread(&ran[t], [&ran, t, i]() { ran[t].push_back(i); });
            }
        });
    }
    while (ready.load() < threadCount) {
        std::this_thread::yield();
    }
    go.store(true);

    auto total = [&]() {
        size_t sum = 0;
        for (const auto& r : ran) {
            sum += r.size();
        }
        return sum;
    };
    // The main loop drains while the threads are still posting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (total() < size_t(threadCount) * perThread && std::chrono::steady_clock::now() < deadline) {
        advance(0.016f);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    advance(0.016f);
    ASSERT_EQ(total(), size_t(threadCount) * perThread) << "within 60 s not every posted function had run";
    for (int t = 0; t < threadCount; ++t) {
        ASSERT_EQ(ran[t].size(), size_t(perThread)) << "thread " << t;
        for (int i = 0; i < perThread; ++i) {
            ASSERT_EQ(ran[t][i], i) << "thread " << t << " ran out of its post order";
        }
    }
    EXPECT_EQ(scheduler.getPendingFunctionCount(), 0u);
}

TEST_F(SchedulerTest, RemoveFunctionsInsideTheRunningBatchDropsTheTargetsUncalledOnes)
{
    std::vector<std::string> log;
    scheduler.performFunctionInCocosThread(&targetA, [&]() {
        log.push_back("a1");
        // Queued now, so it would run at the next update: dropped too.
        scheduler.performFunctionInCocosThread(&targetB, [&]() { log.push_back("b-late"); });
        scheduler.removeFunctionInCocosThread(&targetB);
        // Queued after the removal: kept.
        scheduler.performFunctionInCocosThread(&targetB, [&]() { log.push_back("b-after"); });
    });
    scheduler.performFunctionInCocosThread(&targetB, [&]() { log.push_back("b1"); });
    scheduler.performFunctionInCocosThread(&targetA, [&]() { log.push_back("a2"); });
    scheduler.performFunctionInCocosThread(&targetB, [&]() { log.push_back("b2"); });
    scheduler.performFunctionInCocosThread([&]() { log.push_back("none"); });

    advance(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "none"}));
    log.clear();
    advance(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"b-after"}));
}

TEST_F(SchedulerTest, RemoveFunctionsBeforeTheUpdate)
{
    std::vector<std::string> log;
    scheduler.performFunctionInCocosThread(&targetA, [&]() { log.push_back("a"); });
    scheduler.performFunctionInCocosThread(&targetB, [&]() { log.push_back("b"); });
    scheduler.performFunctionInCocosThread(&targetA, [&]() { log.push_back("a"); });
    scheduler.removeFunctionInCocosThread(&targetA);
    EXPECT_EQ(scheduler.getPendingFunctionCount(), 1u);
    advance(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

TEST_F(SchedulerTest, DroppedFunctionWhoseCaptureQueuesOnDestructionDoesNotDeadlock)
{
    // A hand-back that holds the last reference to an object whose
    // destructor queues another function: destroying it during the removal
    // must not take the queue's lock twice.
    struct QueuesOnDestruction
    {
        Scheduler* scheduler;
        std::vector<std::string>* log;
        ~QueuesOnDestruction()
        {
            scheduler->performFunctionInCocosThread([log = log]() { log->push_back("from-destructor"); });
        }
    };
    std::vector<std::string> log;
    std::shared_ptr<QueuesOnDestruction> holder(new QueuesOnDestruction{&scheduler, &log});
    scheduler.performFunctionInCocosThread(&targetA, [holder, &log]() { log.push_back("never"); });
    holder.reset();
    scheduler.removeFunctionInCocosThread(&targetA);
    advance(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"from-destructor"}));
}

TEST_F(SchedulerTest, RemoveFunctionsFromAnotherThreadWhileTheMainLoopDrains)
{
    // A worker being stopped drops its hand-backs while the main loop is
    // running them; every one runs at most once and none after the removal
    // has returned.
    constexpr int count = 20000;
    std::atomic<bool> removed{false};
    std::atomic<int> ranAfterRemoval{0};
    int ran = 0;
    for (int i = 0; i < count; ++i) {
        scheduler.performFunctionInCocosThread(&targetA, [&]() {
            ++ran;
            if (removed.load()) {
                ++ranAfterRemoval;
            }
        });
    }
    std::thread stopper([&]() {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        scheduler.removeFunctionInCocosThread(&targetA);
        removed.store(true);
    });
    advance(0.016f);
    stopper.join();
    advance(0.016f);
    EXPECT_LE(ran, count);
    // The one taken from the batch just before the removal may still run.
    EXPECT_LE(ranAfterRemoval.load(), 1);
    EXPECT_EQ(scheduler.getPendingFunctionCount(), 0u);
}

// What a resting main loop sleeps until: the soonest timer with an interval or
// a pending delay; per-frame work, paused and finished timers do not count.
TEST_F(SchedulerTest, SecondsUntilTheNextTimerCountOnlyTimersThatWait)
{
    const auto noop = [](float) {};
    EXPECT_EQ(scheduler.getSecondsUntilNextTimer(), std::numeric_limits<double>::infinity());

    scheduler.schedule(noop, &targetA, 0.0f, false, "every frame");
    scheduler.schedulePerFrame(noop, &targetB, 0, false);
    EXPECT_EQ(scheduler.getSecondsUntilNextTimer(), std::numeric_limits<double>::infinity());

    scheduler.schedule(noop, &targetA, 0.0f, CC_REPEAT_FOREVER, 0.5f, false, "every frame after a delay");
    EXPECT_NEAR(scheduler.getSecondsUntilNextTimer(), 0.5, 1e-6);
    scheduler.schedule(noop, &targetB, 2.0f, false, "every two seconds");
    scheduler.schedule(noop, &targetB, 1.0f, 0, 0.25f, true, "paused");
    advance(0.125f);
    EXPECT_NEAR(scheduler.getSecondsUntilNextTimer(), 0.375, 1e-6);
    advance(0.5f); // the delay is over: only the two-second timer waits
    EXPECT_NEAR(scheduler.getSecondsUntilNextTimer(), 2.0 - 0.625, 1e-6);
    advance(1.5f); // it is due and has run: a whole interval again
    EXPECT_NEAR(scheduler.getSecondsUntilNextTimer(), 2.0 - 0.125, 1e-6);
    scheduler.unschedule("every two seconds", &targetB);
    EXPECT_EQ(scheduler.getSecondsUntilNextTimer(), std::numeric_limits<double>::infinity());
    scheduler.unscheduleUpdate(&targetB);
}

// The hook that wakes a resting main loop runs for each function queued, on
// the queuing thread.
TEST_F(SchedulerTest, QueuingAFunctionCallsTheQueuedHook)
{
    std::atomic<int> hooked{0};
    scheduler.setFunctionQueuedHook([&hooked] { ++hooked; });
    std::thread([this] { scheduler.performFunctionInCocosThread([] {}); }).join();
    scheduler.performFunctionInCocosThread(&targetA, [] {});
    EXPECT_EQ(hooked.load(), 2);
    scheduler.setFunctionQueuedHook(nullptr);
    advance(0.0f);
}
