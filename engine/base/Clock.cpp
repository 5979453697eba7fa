/*
 * Answers now() from the steady clock or from a stored manual time, chosen by an atomic flag that
 * any thread can read.
 */
#include "Clock.h"

#include "Console.h"

#include <atomic>
#include <chrono>

namespace cocos2d {

namespace {

std::atomic<bool> s_manual{false};
std::atomic<double> s_manualSeconds{0.0};

} // namespace

double Clock::now()
{
    if (s_manual.load(std::memory_order_acquire)) {
        return s_manualSeconds.load(std::memory_order_acquire);
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Clock::useManualTime(double startSeconds)
{
    // Stored before the flag: a reader that sees manual mode then also sees this start time, not
    // an earlier one.
    s_manualSeconds.store(startSeconds, std::memory_order_release);
    s_manual.store(true, std::memory_order_release);
}

void Clock::useSteadyTime()
{
    s_manual.store(false, std::memory_order_release);
}

bool Clock::isManual()
{
    return s_manual.load(std::memory_order_acquire);
}

void Clock::advance(double seconds)
{
    if (!isManual()) {
        log("Clock::advance(%g): ignored, the clock is not in manual mode", seconds);
        return;
    }
    if (seconds < 0) {
        log("Clock::advance(%g): ignored, time does not go backwards", seconds);
        return;
    }
    double current = s_manualSeconds.load(std::memory_order_acquire);
    // A failed exchange reloads current, so the retry adds seconds to the latest value and no
    // advance is lost.
    while (!s_manualSeconds.compare_exchange_weak(current, current + seconds, std::memory_order_acq_rel)) {
    }
}

} // namespace cocos2d
