/*
 * Checks a playback clock in two ways. As a plain counter it is driven by direct calls to tick(),
 * faster() and slower(), and a table says which ticks must be due. As a timer it runs on a private
 * cocos2d::Scheduler that is fed chosen frame times, so nothing depends on real time. The two
 * sides meet in the restart test, where start() resets the count but keeps the divisor.
 */
#include "isPlaybackClock.h"

#include "base/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using isImageSDK::isPlaybackClock;

namespace {

enum class Speed { FASTER, SLOWER };

// The divisor also sets how many ticks are counted, so each due list has three entries: divisor 40
// counts ticks 0 to 80 and expects 0, 40 and 80.
struct RuleRow {
    const char* name;
    int ticksBefore; // counted before the speed changes
    std::vector<Speed> changes;
    int divisor;
    std::vector<int> due; // of the 2 x divisor + 1 ticks after the changes
};

// The first tick after a start or a speed change is due, then every
// divisor-th; the divisor moves by 20 and stops at 5 and 120.
const RuleRow kRules[] = {
    {"started", 0, {}, 60, {0, 60, 120}},
    {"faster once", 0, {Speed::FASTER}, 40, {0, 40, 80}},
    {"faster twice", 0, {Speed::FASTER, Speed::FASTER}, 20, {0, 20, 40}},
    {"faster three times", 0, {Speed::FASTER, Speed::FASTER, Speed::FASTER}, 5, {0, 5, 10}},
    {"faster four times", 0, {Speed::FASTER, Speed::FASTER, Speed::FASTER, Speed::FASTER}, 5, {0, 5, 10}},
    {"slower once", 0, {Speed::SLOWER}, 80, {0, 80, 160}},
    {"slower twice", 0, {Speed::SLOWER, Speed::SLOWER}, 100, {0, 100, 200}},
    {"slower three times", 0, {Speed::SLOWER, Speed::SLOWER, Speed::SLOWER}, 120, {0, 120, 240}},
    {"slower four times", 0, {Speed::SLOWER, Speed::SLOWER, Speed::SLOWER, Speed::SLOWER}, 120, {0, 120, 240}},
    {"faster restarts the count", 7, {Speed::FASTER}, 40, {0, 40, 80}},
    {"slower restarts the count", 7, {Speed::SLOWER}, 80, {0, 80, 160}},
    {"a press at the fastest still restarts", 3,
     {Speed::FASTER, Speed::FASTER, Speed::FASTER, Speed::FASTER}, 5, {0, 5, 10}},
    {"a press at the slowest still restarts", 3,
     {Speed::SLOWER, Speed::SLOWER, Speed::SLOWER, Speed::SLOWER}, 120, {0, 120, 240}},
};

TEST(isPlaybackClockTest, WhichTicksAreDueAtEachDivisor)
{
    for (const RuleRow& row : kRules) {
        SCOPED_TRACE(row.name);
        isPlaybackClock clock;
        // These move the count off zero. After 7 ticks and one faster(), a count that carried on
        // would next be due at index 33, not at 0.
        for (int i = 0; i < row.ticksBefore; ++i) {
            clock.tick();
        }
        for (Speed change : row.changes) {
            // From 60, three calls of faster() give 40, 20 and 5, as the next step of 20 would
            // pass the lower stop; three of slower() give 80, 100 and 120.
            if (change == Speed::FASTER) {
                clock.faster();
            } else {
                clock.slower();
            }
        }
        EXPECT_EQ(clock.getDivisor(), row.divisor);
        std::vector<int> due;
        for (int i = 0; i <= 2 * row.divisor; ++i) {
            if (clock.tick()) {
                due.push_back(i);
            }
        }
        EXPECT_EQ(due, row.due);
    }
}

class isPlaybackClockSchedulerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The timer's callback captures this fixture, so it is taken off before the scheduler and
        // the fixture go.
        clock.stop();
        scheduler->release();
    }
    void startCounting(bool paused = false)
    {
        clock.start(scheduler, &target, kKey, [this](float) { ++calls; }, paused);
    }
    static constexpr const char* kKey = "clock-test";
    cocos2d::Scheduler* scheduler = new cocos2d::Scheduler();
    isPlaybackClock clock;
    // Its value is not used; its address, together with kKey, identifies the timer in the
    // scheduler.
    int target = 0;
    int calls = 0;
};

TEST_F(isPlaybackClockSchedulerTest, TicksEveryFiveMillisecondsAfterATenthOfASecondUntilStopped)
{
    startCounting();
    EXPECT_TRUE(clock.isRunning());
    EXPECT_TRUE(scheduler->isScheduled(kKey, &target));
    scheduler->update(0.09f);
    EXPECT_EQ(calls, 0) << "nothing before the first delay";
    scheduler->update(0.01f);
    EXPECT_EQ(calls, 1);
    for (int i = 0; i < 20; ++i) {
        scheduler->update(isPlaybackClock::kTickSeconds);
    }
    EXPECT_EQ(calls, 21);
    // One frame as long as four ticks makes four calls, 21 + 4 = 25, rather than one.
    scheduler->update(4 * isPlaybackClock::kTickSeconds);
    EXPECT_EQ(calls, 25) << "a long frame catches up";

    clock.stop();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_FALSE(scheduler->isScheduled(kKey, &target));
    scheduler->update(0.5f);
    EXPECT_EQ(calls, 25);
    clock.stop();
    EXPECT_FALSE(clock.isRunning()) << "a second stop does nothing";
}

TEST_F(isPlaybackClockSchedulerTest, ARestartCountsAgainAndKeepsTheSpeed)
{
    startCounting();
    clock.faster();
    clock.tick();
    clock.tick();
    clock.stop();
    startCounting();
    EXPECT_EQ(clock.getDivisor(), 40);
    EXPECT_EQ(clock.getTickCount(), 0);
    EXPECT_TRUE(clock.tick()) << "the first tick after a start is due";
}

TEST_F(isPlaybackClockSchedulerTest, APausedStartWaitsForItsTarget)
{
    startCounting(true);
    // Twice the first delay, yet no call. The paused time is not made up later either: after the
    // resume, 0.1 seconds bring just one call.
    scheduler->update(0.2f);
    EXPECT_EQ(calls, 0);
    scheduler->resumeTarget(&target);
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 1);
}

} // namespace
