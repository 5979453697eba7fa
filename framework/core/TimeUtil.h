// Date and time texts ("2017-03-05 07:08:09"), the calendar, the Unix
// timestamp text and sleeping. Any thread.
//
// "Now" comes from one wall clock that tests may replace, so that the
// statistics, the sign-in time and the names made from the time can be
// checked just before and after midnight. The replacement is guarded by a
// mutex of its own; it is read by getWallClockSeconds() and everything that
// says "now" below.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace NSUI {

struct DateTimeFields
{
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

// Days of the month in that year (Gregorian leap years); 0 for a month
// outside 1-12.
int getDaysInMonth(int year, int month);

// "YYYY-MM-DD hh:mm:ss": the year as printed, every other field padded to two digits.
std::string dateTimeToString(const DateTimeFields& fields);

// Reads the fields from their fixed places in "YYYY-MM-DD hh:mm:ss" (text after
// the 19th character is ignored). False, with fields untouched, when the text
// is shorter or a field's place holds anything but digits.
bool parseDateTime(const std::string& text, DateTimeFields& fields);

// Whether a is the same moment as b or later; false when either does not parse.
bool isDateTimeNotBefore(const std::string& a, const std::string& b);

// Seconds since 1970; a replacement must be callable from any thread.
using WallClock = std::function<std::time_t()>;

// Replaces the wall clock; an empty function puts the system clock back.
void setWallClock(WallClock clock);

// Seconds since 1970 now, from the wall clock.
std::time_t getWallClockSeconds();

// Seconds since 1970 now, the low 32 bits, as unsigned decimal text.
std::string getTimestampString();

// Local time now as "YYYY-MM-DD hh:mm:ss".
std::string getCurrentTimeString();

// Sleeps seconds * 1000 + nanoseconds / 1000000 milliseconds.
void sleepFor(unsigned seconds, unsigned nanoseconds);

} // namespace NSUI
