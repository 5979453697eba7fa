// isPlaybackClock: the pace of every playback (the cine's frames, the
// browser's slices, the volume pane's rotation). Once started it ticks every
// 5 ms after a first delay of 0.1 s on the owner's scheduler; a tick is due
// on the first one and then on every divisor-th. The divisor starts at 60
// (a step every 0.3 s) and moves by 20 within 5..120.
//
// Owners keep what a step means and when one is skipped; speed changes are
// theirs to ask for while playing (prior is slower, next is faster), and
// each one restarts the count, so the next tick is due.
//
//   event                 -> what happens
//   start                 -> running; count 0; timer under the key
//   start while running   -> the timer replaced; count 0 (the divisor stays)
//   tick                  -> true on counts 0, d, 2d, ...; the count goes on
//   faster / slower       -> divisor -20 / +20, held within 5..120; count 0
//   stop                  -> not running; the timer removed
//
// Owner: a member of the node that plays; the scheduler and target are not
// owned (the owner stops the clock before either goes). Main loop only.
#pragma once

#include <functional>
#include <string>

namespace cocos2d {
class Scheduler;
}

namespace isImageSDK {

class isPlaybackClock
{
public:
    static constexpr float kTickSeconds = 0.005f;
    static constexpr float kFirstTickDelaySeconds = 0.1f;
    static constexpr int kDivisorStart = 60;
    static constexpr int kDivisorStep = 20;
    static constexpr int kDivisorMin = 5;
    static constexpr int kDivisorMax = 120;

    // A paused timer waits for its target to be resumed (a node not yet in
    // the running scene).
    void start(cocos2d::Scheduler* scheduler, void* target, const std::string& key,
               const std::function<void(float)>& onTick, bool paused = false);
    void stop();

    // Counts one tick; true when a step is due on it.
    bool tick();
    void faster();
    void slower();

    bool isRunning() const { return _scheduler != nullptr; }
    int getDivisor() const { return _divisor; }
    int getTickCount() const { return _tickCount; }

private:
    cocos2d::Scheduler* _scheduler = nullptr; // not owned; null while stopped
    void* _target = nullptr;                  // not owned
    std::string _key;
    int _tickCount = 0;
    int _divisor = kDivisorStart;
};

} // namespace isImageSDK
