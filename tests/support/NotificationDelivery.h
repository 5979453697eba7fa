// deliver(): runs a headless main loop until what was posted before it has
// reached its observers. The notification centre holds back its first
// delivery for a while after it is made; later deliveries come a frame after
// their post, and a queue that hands out one record a frame needs a frame per
// record. Header only: the centre lives in framework/core, which test_support
// does not link.
#pragma once

#include "HeadlessDirector.h"

#include "NSNotificationCenter.h"

namespace testing_support {

// Past the centre's first-tick delay, then moreFrames frames.
inline void deliver(HeadlessDirector& frames, int moreFrames = 3)
{
    frames.stepWithDt(NSUI::NSNotificationCenter::kFirstDeliveryDelaySeconds + 0.1f);
    frames.step(moreFrames);
}

// Past the centre's first-tick delay, then until nothing is pending and one
// frame more (for what the last delivery drew or scheduled), at most maxFrames
// frames in all: for a queue that may hold many records, without stepping the
// frames a full one would need every time.
inline void deliverAll(HeadlessDirector& frames, int maxFrames = 61)
{
    frames.stepWithDt(NSUI::NSNotificationCenter::kFirstDeliveryDelaySeconds + 0.1f);
    int stepped = 1;
    while (stepped < maxFrames && NSUI::NSNotificationCenter::getInstance()->getPendingCount() > 0) {
        frames.step();
        ++stepped;
    }
    if (stepped < maxFrames) {
        frames.step();
    }
}

} // namespace testing_support
