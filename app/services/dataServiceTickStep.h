// dataServiceTickStep: what one second of the data service's tick does,
// from the counter it finds. The counter goes up by one; past 300 the subnet
// sweep runs and the count restarts at 0, otherwise every 5th tick echoes
// the known nodes; discovery starts whenever the new count is a multiple of
// 5 (so also on the restart), and the peer count is posted on even counts.
// A pure value, any thread.
#pragma once

struct dataServiceTickStep
{
    static constexpr int kSweepAfterTicks = 300;
    static constexpr int kEchoEveryTicks = 5;

    int counter = 0;   // the counter after the tick
    int echoMode = 0;  // 0 none, else the dataService echo mode
    bool startDiscovery = false;
    bool countPeers = false;

    static dataServiceTickStep next(int counter);
};
