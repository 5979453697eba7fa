/*
 * Derives one tick's work from the old counter alone; the caller must store the returned counter,
 * or the next tick repeats this one.
 */
#include "dataServiceTickStep.h"

dataServiceTickStep dataServiceTickStep::next(int counter)
{
    dataServiceTickStep step;
    step.counter = counter + 1;
    if (step.counter > kSweepAfterTicks) {
        step.echoMode = 1; // the sweep itself puts the counter back
        step.counter = 0;
    } else if (step.counter % kEchoEveryTicks == 0) {
        step.echoMode = 2;
    }
    // Tested after the restart at 0, which passes both tests: a counter of 300 gives sweep,
    // discovery and peer count in one tick.
    step.startDiscovery = step.counter % kEchoEveryTicks == 0;
    step.countPeers = step.counter % 2 == 0;
    return step;
}
