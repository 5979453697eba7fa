// Clock: the one source of "now" for code that measures time (frame deltas,
// gestures, the slow-frame rule of the image nodes).
//
// Reads a steady clock in seconds. Tests switch it to a manual time that only
// moves when they (or the director's fixed-step frame) advance it, so timing
// code runs the same way on every machine. Any thread may read it; only the
// main thread (or a test before it starts threads) switches or advances it.
#pragma once

namespace cocos2d {

class Clock
{
public:
    // Seconds since an arbitrary fixed point; never goes backwards.
    static double now();

    // Manual time starting at startSeconds; now() returns it until advanced.
    static void useManualTime(double startSeconds);
    // Back to the steady clock.
    static void useSteadyTime();
    static bool isManual();
    // Moves manual time forward; ignored (and logged) on the steady clock.
    static void advance(double seconds);

private:
    Clock() = delete;
};

} // namespace cocos2d
