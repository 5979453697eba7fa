// One second of the data service's tick, as a table: the counter it finds,
// and what the tick does.
#include "dataServiceTickStep.h"

#include <gtest/gtest.h>

TEST(dataServiceTickStepTest, EchoesDiscoveryAndPeerCountOverTheCount)
{
    struct Case
    {
        int counterIn;
        int counterOut;
        int echoMode;
        bool discovery;
        bool peers;
    };
    const Case cases[] = {
        {0, 1, 0, false, false},   {1, 2, 0, false, true},    {3, 4, 0, false, true},
        {4, 5, 2, true, false},    {9, 10, 2, true, true},    {298, 299, 0, false, false},
        {299, 300, 2, true, true}, {300, 0, 1, true, true},   {301, 0, 1, true, true},
        {14, 15, 2, true, false},  {5, 6, 0, false, true},
    };
    for (const Case& c : cases) {
        const dataServiceTickStep step = dataServiceTickStep::next(c.counterIn);
        EXPECT_EQ(step.counter, c.counterOut) << "counter " << c.counterIn;
        EXPECT_EQ(step.echoMode, c.echoMode) << "counter " << c.counterIn;
        EXPECT_EQ(step.startDiscovery, c.discovery) << "counter " << c.counterIn;
        EXPECT_EQ(step.countPeers, c.peers) << "counter " << c.counterIn;
    }
}

// Over a whole cycle: 60 echoes of the known nodes, then one sweep, and the
// count starts again at 1.
TEST(dataServiceTickStepTest, OneSweepEvery301Ticks)
{
    int counter = 0;
    int knownNodeEchoes = 0;
    int sweeps = 0;
    int discoveries = 0;
    for (int tick = 1; tick <= 301; ++tick) {
        const dataServiceTickStep step = dataServiceTickStep::next(counter);
        counter = step.counter;
        knownNodeEchoes += step.echoMode == 2;
        sweeps += step.echoMode == 1;
        discoveries += step.startDiscovery;
        if (tick < 301) {
            EXPECT_EQ(step.echoMode == 1, false) << "tick " << tick;
        }
    }
    EXPECT_EQ(knownNodeEchoes, 60);
    EXPECT_EQ(sweeps, 1);
    EXPECT_EQ(discoveries, 61);
    EXPECT_EQ(dataServiceTickStep::next(counter).counter, 1);
}
