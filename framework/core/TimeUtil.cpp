/*
 * Converts between date texts and their six fields, compares such texts, and gives the current
 * time as a timestamp or as local text. Whatever depends on "now" goes through
 * getWallClockSeconds(), which asks the installed clock or, when there is none, the system. That
 * clock is the only state shared between calls.
 */
#include "TimeUtil.h"

#include "StringUtil.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace NSUI {

namespace {

// Characters [first, first + count) of text as a decimal number; false when
// any of them is not a digit.
bool readDigits(const std::string& text, size_t first, size_t count, int32_t& value)
{
    // Summed apart, so value keeps its old content when a later character is no digit. The caller
    // makes sure the range lies inside text; its fields of at most four digits cannot overflow the
    // sum.
    int32_t result = 0;
    for (size_t i = first; i < first + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}

std::string twoDigits(int32_t value)
{
    std::string text = formatString("%i", value);
    if (text.size() < 2) {
        text.insert(0, "0");
    }
    return text;
}

std::mutex s_clockMutex; // guards s_clock
WallClock s_clock;

} // namespace

void setWallClock(WallClock clock)
{
    std::lock_guard<std::mutex> lock(s_clockMutex);
    s_clock = std::move(clock);
}

std::time_t getWallClockSeconds()
{
    // The clock is called through a copy after the lock is released, so it may itself call
    // setWallClock() without blocking on the mutex.
    WallClock clock;
    {
        std::lock_guard<std::mutex> lock(s_clockMutex);
        clock = s_clock;
    }
    return clock ? clock() : std::time(nullptr);
}

int getDaysInMonth(int year, int month)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        // 2016 and 2000 give 29; 1900 and 2017 give 28.
        return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    default:
        return 0;
    }
}

std::string dateTimeToString(const DateTimeFields& fields)
{
    return formatString("%i", fields.year) + "-" + twoDigits(fields.month) + "-" + twoDigits(fields.day) + " "
        + twoDigits(fields.hour) + ":" + twoDigits(fields.minute) + ":" + twoDigits(fields.second);
}

bool parseDateTime(const std::string& text, DateTimeFields& fields)
{
    // "2017-03-05 07:08:09" has 19 characters, so the fixed positions below stay inside the text.
    // Separators and ranges are not looked at: a month of 13 is read as 13.
    if (text.size() < 19) {
        return false;
    }
    DateTimeFields read;
    if (!readDigits(text, 0, 4, read.year) || !readDigits(text, 5, 2, read.month)
        || !readDigits(text, 8, 2, read.day) || !readDigits(text, 11, 2, read.hour)
        || !readDigits(text, 14, 2, read.minute) || !readDigits(text, 17, 2, read.second)) {
        return false;
    }
    fields = read;
    return true;
}

bool isDateTimeNotBefore(const std::string& a, const std::string& b)
{
    DateTimeFields first;
    DateTimeFields second;
    if (!parseDateTime(a, first) || !parseDateTime(b, second)) {
        return false;
    }
    // Largest unit first, so the first difference decides: for 2017-03-05 against 2017-02-28 the
    // month settles it, 3 > 2, and the day is not compared.
    const int32_t left[] = {first.year, first.month, first.day, first.hour, first.minute, first.second};
    const int32_t right[] = {second.year, second.month, second.day, second.hour, second.minute, second.second};
    for (size_t i = 0; i < 6; ++i) {
        if (left[i] != right[i]) {
            return left[i] > right[i];
        }
    }
    return true;
}

std::string getTimestampString()
{
    // The narrowing wraps at 2^32: 4294967296 seconds would give "0".
    const auto seconds = static_cast<uint32_t>(static_cast<uint64_t>(getWallClockSeconds()));
    return formatString("%u", seconds);
}

std::string getCurrentTimeString()
{
    const std::time_t now = getWallClockSeconds();
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, so 117 and 2 print as 2017-03.
    return formatString("%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour, local.tm_min, local.tm_sec);
}

void sleepFor(unsigned seconds, unsigned nanoseconds)
{
    // Slept in slices that each fit 32 bits of milliseconds, as the caller's
    // total may not.
    constexpr uint64_t sliceMs = 4294966000ull;
    // Widened before the multiplication, so a large seconds value does not wrap. 2 and 500000000
    // give 2500 ms; a rest below one millisecond is dropped, and a total of 0 does not sleep.
    uint64_t remainingMs = static_cast<uint64_t>(seconds) * 1000u + nanoseconds / 1000000u;
    while (remainingMs > 0) {
        const uint64_t slice = remainingMs > sliceMs ? sliceMs : remainingMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        remainingMs -= slice;
    }
}

} // namespace NSUI
