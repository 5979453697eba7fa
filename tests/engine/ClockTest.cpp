/*
 * Checks both modes of the clock: manual time that moves only by advance(), and steady time that
 * ignores it. The mode is static, so each test selects its own first.
 */
#include "base/Clock.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace cocos2d;

TEST(ClockTest, ManualTimeMovesOnlyWhenAdvanced)
{
    Clock::useManualTime(250.0);
    EXPECT_TRUE(Clock::isManual());
    EXPECT_DOUBLE_EQ(Clock::now(), 250.0);
    EXPECT_DOUBLE_EQ(Clock::now(), 250.0);
    Clock::advance(0.125);
    Clock::advance(1.5);
    // 250 + 0.125 + 1.5; these fractions are exact in binary, so no rounding enters.
    EXPECT_DOUBLE_EQ(Clock::now(), 251.625);

    testing_support::LogCapture capture;
    Clock::advance(-3.0);
    EXPECT_DOUBLE_EQ(Clock::now(), 251.625) << "manual time never goes backwards";
    EXPECT_TRUE(capture.contains("does not go backwards"));
    Clock::useSteadyTime();
}

TEST(ClockTest, SteadyTimeNeverGoesBackAndCannotBeAdvanced)
{
    Clock::useSteadyTime();
    EXPECT_FALSE(Clock::isManual());
    double previous = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        const double current = Clock::now();
        ASSERT_GE(current, previous);
        previous = current;
    }
    testing_support::LogCapture capture;
    Clock::advance(100.0);
    // The bound of 50 seconds lies far above the loop's run time and below the refused 100.
    EXPECT_LT(Clock::now(), previous + 50.0);
    EXPECT_TRUE(capture.contains("not in manual mode"));
}
