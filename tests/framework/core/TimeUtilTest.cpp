/*
 * Checks the calendar, the text form of date and time, and the clock functions. Text is written by
 * dateTimeToString and read back by parseDateTime, which works on fixed character places;
 * isDateTimeNotBefore compares two such texts. Tests of the real clock bracket the result between
 * two readings, while exact results come from a ScopedWallClock that replaces the clock for one
 * block.
 */
#include "TimeUtil.h"

#include "ScopedWallClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace NSUI;

TEST(TimeUtilTest, DaysInMonth)
{
    struct Case
    {
        int year;
        int month;
        int days;
    };
    // 1900 divides by 100 but not by 400 and is no leap year; 2000 is one. A month outside 1 to 12
    // gives 0 days, so callers must not use the result as a divisor or range unchecked.
    const Case cases[] = {
        {1900, 2, 28}, {2000, 2, 29}, {2016, 2, 29}, {2017, 2, 28}, {2017, 13, 0}, {2017, 0, 0},
        {2017, 1, 31}, {2017, 4, 30}, {2017, 7, 31}, {2017, 8, 31}, {2017, 11, 30}, {2017, 12, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getDaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    }
}

TEST(TimeUtilTest, DateTimeTextPadsAllButTheYear)
{
    DateTimeFields fields;
    fields.year = 2017;
    fields.month = 3;
    fields.day = 5;
    fields.hour = 7;
    fields.minute = 8;
    fields.second = 9;
    EXPECT_EQ(dateTimeToString(fields), "2017-03-05 07:08:09");
    // A three-digit year is not padded, which moves everything behind it one place to the left.
    // The text is then 18 characters long instead of the 19 that parseDateTime's fixed places
    // need.
    fields = DateTimeFields{812, 11, 30, 23, 59, 58};
    EXPECT_EQ(dateTimeToString(fields), "812-11-30 23:59:58");
}

TEST(TimeUtilTest, ParsesFixedPlaces)
{
    struct Case
    {
        const char* text;
        bool parsed;
        DateTimeFields fields;
    };
    // Only the digits at their places count: other separators and text after the 19th character
    // are ignored, while a shorter text or a letter in a digit's place fails.
    const Case cases[] = {
        {"2017-03-05 07:08:09", true, {2017, 3, 5, 7, 8, 9}},
        {"1999-12-31 23:59:58 and more", true, {1999, 12, 31, 23, 59, 58}},
        {"2017/03/05T07.08.09", true, {2017, 3, 5, 7, 8, 9}},
        {"2017-03-05 07:08:0", false, {}},
        {"", false, {}},
        {"2017-03-05 07:08:xx", false, {}},
        {"20a7-03-05 07:08:09", false, {}},
    };
    for (const Case& c : cases) {
        // Filled with recognisable values, because a failed parse must leave the caller's fields
        // untouched.
        DateTimeFields fields{1, 2, 3, 4, 5, 6};
        ASSERT_EQ(parseDateTime(c.text, fields), c.parsed) << c.text;
        const DateTimeFields expected = c.parsed ? c.fields : DateTimeFields{1, 2, 3, 4, 5, 6};
        EXPECT_EQ(fields.year, expected.year) << c.text;
        EXPECT_EQ(fields.month, expected.month) << c.text;
        EXPECT_EQ(fields.day, expected.day) << c.text;
        EXPECT_EQ(fields.hour, expected.hour) << c.text;
        EXPECT_EQ(fields.minute, expected.minute) << c.text;
        EXPECT_EQ(fields.second, expected.second) << c.text;
    }
}

TEST(TimeUtilTest, ParseReadsWhatDateTimeToStringWrites)
{
    const DateTimeFields written{2024, 2, 29, 0, 1, 2};
    DateTimeFields read;
    ASSERT_TRUE(parseDateTime(dateTimeToString(written), read));
    EXPECT_EQ(dateTimeToString(read), "2024-02-29 00:01:02");
}

TEST(TimeUtilTest, NotBeforeComparesFromYearToSecond)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool notBefore;
    };
    // Equal times count as not before. If either text cannot be parsed the answer is false, so
    // false alone does not prove that the first time is earlier.
    const Case cases[] = {
        {"2017-03-05 07:08:09", "2017-03-05 07:08:09", true},
        {"2017-03-05 07:08:10", "2017-03-05 07:08:09", true},
        {"2017-03-05 07:08:08", "2017-03-05 07:08:09", false},
        {"2018-01-01 00:00:00", "2017-12-31 23:59:59", true},
        {"2017-12-31 23:59:59", "2018-01-01 00:00:00", false},
        {"2017-04-01 00:00:00", "2017-03-31 23:59:59", true},
        {"2017-03-05", "2017-03-05 07:08:09", false},
        {"2017-03-05 07:08:09", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDateTimeNotBefore(c.a, c.b), c.notBefore) << c.a << " vs " << c.b;
    }
}

TEST(TimeUtilTest, TimestampIsSecondsSince1970)
{
    // The clock may tick during the call, so the result is held between two readings. They are cut
    // to 32 bits in the same way as the text.
    const auto before = static_cast<unsigned long>(static_cast<uint32_t>(std::time(nullptr)));
    const std::string text = getTimestampString();
    const auto after = static_cast<unsigned long>(static_cast<uint32_t>(std::time(nullptr)));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
}

TEST(TimeUtilTest, CurrentTimeTextParses)
{
    const std::string text = getCurrentTimeString();
    EXPECT_EQ(text.size(), 19u) << text;
    DateTimeFields fields;
    ASSERT_TRUE(parseDateTime(text, fields)) << text;
    EXPECT_GE(fields.year, 2020);
    EXPECT_GE(fields.month, 1);
    EXPECT_LE(fields.month, 12);
    // 60 is allowed because the C library's seconds field can hold a leap second.
    EXPECT_LE(fields.second, 60);
}

TEST(TimeUtilTest, ReplacedWallClockDrivesEveryNow)
{
    // Built from local fields, so the expected texts hold in whatever time zone the test runs.
    const std::time_t beforeMidnight = testing_support::ScopedWallClock::localTime(2026, 3, 14, 23, 59, 59);
    {
        testing_support::ScopedWallClock clock(beforeMidnight);
        EXPECT_EQ(getWallClockSeconds(), beforeMidnight);
        EXPECT_EQ(getCurrentTimeString(), "2026-03-14 23:59:59");
        EXPECT_EQ(getTimestampString(), std::to_string(static_cast<uint32_t>(beforeMidnight)));
        // One second past 23:59:59 has to carry into the date as well as the time.
        clock.set(beforeMidnight + 1);
        EXPECT_EQ(getCurrentTimeString(), "2026-03-15 00:00:00");
    }
    // Put back: the system clock again.
    const std::time_t before = std::time(nullptr);
    const std::time_t now = getWallClockSeconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::time(nullptr));
}

TEST(TimeUtilTest, SleepsAtLeastTheMillisecondsAsked)
{
    // A steady clock is used because the wall clock may be set while the test sleeps. Only the
    // lower bound is checked, as a sleep may last longer than asked on a busy machine.
    const auto start = std::chrono::steady_clock::now();
    sleepFor(0, 30'000'000); // 30 ms
    sleepFor(0, 999'999);    // below one millisecond: no sleep
    const auto slept = std::chrono::steady_clock::now() - start;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(slept).count(), 30);
}
