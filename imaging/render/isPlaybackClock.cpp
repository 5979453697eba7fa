/*
 * Thins a fixed scheduler timer down to playback steps: the owner's callback calls tick(), whose
 * answer says whether to advance.
 */
#include "isPlaybackClock.h"

#include "base/Scheduler.h"

#include <algorithm>

namespace isImageSDK {

void isPlaybackClock::start(cocos2d::Scheduler* scheduler, void* target, const std::string& key,
                            const std::function<void(float)>& onTick, bool paused)
{
    // Removes the old timer while its key and target are still known.
    stop();
    _scheduler = scheduler;
    _target = target;
    _key = key;
    _tickCount = 0;
    _scheduler->schedule(onTick, _target, kTickSeconds, cocos2d::CC_REPEAT_FOREVER, kFirstTickDelaySeconds, paused,
                         _key);
}

void isPlaybackClock::stop()
{
    if (_scheduler == nullptr) {
        return;
    }
    _scheduler->unschedule(_key, _target);
    _scheduler = nullptr;
    _target = nullptr;
}

bool isPlaybackClock::tick()
{
    const bool due = _tickCount % _divisor == 0;
    ++_tickCount;
    return due;
}

void isPlaybackClock::faster()
{
    // The clamp breaks the steps of 20: from 60, faster gives 40, 20, 5, and slower then gives 25.
    _divisor = std::max(kDivisorMin, _divisor - kDivisorStep);
    _tickCount = 0;
}

void isPlaybackClock::slower()
{
    _divisor = std::min(kDivisorMax, _divisor + kDivisorStep);
    _tickCount = 0;
}

} // namespace isImageSDK
