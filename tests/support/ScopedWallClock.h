// ScopedWallClock: stands the process's wall clock (TimeUtil) at a chosen
// local time for as long as it lives, and puts the system clock back on
// destruction. The time may be moved on meanwhile, so a test can cross
// midnight between a request and its reply.
//
// Header only: the tests that use it link the framework core. One per test,
// on the test's thread; the clock it installs may be read from any thread.
#pragma once

#include "TimeUtil.h"

#include <atomic>
#include <ctime>
#include <memory>

namespace testing_support {

class ScopedWallClock
{
public:
    explicit ScopedWallClock(std::time_t seconds) : _seconds(std::make_shared<std::atomic<std::time_t>>(seconds))
    {
        auto shared = _seconds;
        NSUI::setWallClock([shared]() { return shared->load(); });
    }
    ~ScopedWallClock() { NSUI::setWallClock(nullptr); }
    ScopedWallClock(const ScopedWallClock&) = delete;
    ScopedWallClock& operator=(const ScopedWallClock&) = delete;

    void set(std::time_t seconds) { _seconds->store(seconds); }
    std::time_t get() const { return _seconds->load(); }

    // The seconds since 1970 of a local date and time (daylight saving time
    // left to the C library).
    static std::time_t localTime(int year, int month, int day, int hour, int minute, int second)
    {
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        fields.tm_isdst = -1;
        return std::mktime(&fields);
    }

private:
    std::shared_ptr<std::atomic<std::time_t>> _seconds;
};

} // namespace testing_support
