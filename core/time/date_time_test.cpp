/*
 * Checks the calendar arithmetic against known dates and the C library's gmtime_r, then the edges:
 * a missing 29 February, Unix times outside 32 bits, and the sign and truncation of differences.
 * Values go in as a count or a Unix time and come back through the getters, which ExpectFields
 * compares together. The last test reads the machine's clock and time zone, so it allows a few
 * seconds of slack.
 */
#include "core/time/date_time.h"

#include <ctime>
#include <gtest/gtest.h>

namespace
{
struct Calendar
{
    uint32_t year, month, day, hour, minute, second, dayOfWeek;
};

Calendar Fields(const DateTime& t)
{
    // The order must match the members of Calendar; as they are all uint32_t, a swap would still
    // compile.
    return {t.GetYear(),   t.GetMonth(),  t.GetDay(),      t.GetHour(),
            t.GetMinute(), t.GetSecond(), t.GetDayOfWeek()};
}

void ExpectFields(const DateTime& t, const Calendar& c)
{
    const Calendar f = Fields(t);
    EXPECT_EQ(f.year, c.year);
    EXPECT_EQ(f.month, c.month);
    EXPECT_EQ(f.day, c.day);
    EXPECT_EQ(f.hour, c.hour);
    EXPECT_EQ(f.minute, c.minute);
    EXPECT_EQ(f.second, c.second);
    EXPECT_EQ(f.dayOfWeek, c.dayOfWeek);
}
} // namespace

TEST(DateTime, UnixTimeRoundTrip)
{
    DateTime t;
    t.SetUnixTime(0);
    EXPECT_EQ(t.GetFileTime(), 116444736000000000ull);
    ExpectFields(t, {1970, 1, 1, 0, 0, 0, 4}); // a Thursday
    t.SetUnixTime(1300000000);
    EXPECT_EQ(t.GetUnixTime(), 1300000000u);
    ExpectFields(t, {2011, 3, 13, 7, 6, 40, 0});
    t.SetUnixTime(0xFFFFFFFFu);
    EXPECT_EQ(t.GetUnixTime(), 0xFFFFFFFFu);
    ExpectFields(t, {2106, 2, 7, 6, 28, 15, 0});
}

TEST(DateTime, CalendarMatchesTheSystemConversion)
{
    // Every 97 days and some seconds over four centuries, against the C library's own answer.
    for (int64_t seconds = -11644473600LL; seconds < 13000000000LL; seconds += 8380811)
    {
        DateTime t;
        // The first value, -11644473600, is 1 January 1601 and gives a count of 0, so the signed
        // sum is not negative when it is cast.
        t.SetFileTime(uint64_t(seconds * 10000000LL + 116444736000000000LL));
        const time_t value = time_t(seconds);
        tm expected{};
        ASSERT_NE(gmtime_r(&value, &expected), nullptr);
        // tm counts years from 1900 and months from 0.
        ExpectFields(t, {uint32_t(expected.tm_year + 1900), uint32_t(expected.tm_mon + 1),
                         uint32_t(expected.tm_mday), uint32_t(expected.tm_hour), uint32_t(expected.tm_min),
                         uint32_t(expected.tm_sec), uint32_t(expected.tm_wday)});
        // ExpectFields records a failure without ending the loop; stopping at the first bad date
        // keeps one error from repeating for thousands of dates.
        if (HasFailure())
            FAIL() << "at " << seconds;
    }
    DateTime first;
    ExpectFields(first, {1601, 1, 1, 0, 0, 0, 1});
}

TEST(DateTime, SetYearKeepsTheRestOrRefusesAMissingDay)
{
    DateTime t;
    t.SetUnixTime(1300000000);
    t.SetFileTime(t.GetFileTime() + 1234567); // a sub-second part
    const uint64_t before = t.GetFileTime();
    t.SetYear(2020);
    ExpectFields(t, {2020, 3, 13, 7, 6, 40, 5});
    EXPECT_EQ(t.GetFileTime() % 10000000, before % 10000000);

    DateTime leap;
    leap.SetUnixTime(1582977600); // 29 February 2020, 12:00
    EXPECT_EQ(leap.GetDay(), 29u);
    const uint64_t leapValue = leap.GetFileTime();
    leap.SetYear(2021);
    EXPECT_EQ(leap.GetFileTime(), leapValue);
    // The refused call left 29 February 2020 in place, so a leap year can still take it.
    leap.SetYear(2024);
    ExpectFields(leap, {2024, 2, 29, 12, 0, 0, 4});
    leap.SetYear(1500);
    EXPECT_EQ(leap.GetYear(), 2024u);
}

TEST(DateTime, UnixTimeOutsideItsRange)
{
    DateTime t;
    t.SetFileTime(1000);
    EXPECT_EQ(t.GetUnixTime(), 0u);
    // One second past the largest 32-bit value, where a plain cast would give 0.
    t.SetFileTime(DateTime::kUnixEpoch + 0x100000000ull * DateTime::kTicksPerSecond);
    EXPECT_EQ(t.GetUnixTime(), 0xFFFFFFFFu);
}

TEST(DateTime, SecondsBetweenTruncatesTowardZero)
{
    DateTime a;
    a.SetUnixTime(1000);
    DateTime b;
    b.SetFileTime(a.GetFileTime() + 15000000); // 1.5 s later
    // -1.5 s becomes -1; rounding down would give -2.
    EXPECT_EQ(a.SecondsBetween(b), -1);
    EXPECT_EQ(b.SecondsBetween(a), 1);
    EXPECT_EQ(a.SecondsBetween(a), 0);
}

TEST(DateTime, ComparisonsUseTheWholeCount)
{
    DateTime low;
    DateTime high;
    // The low word is all ones here and zero in `high`, so comparing low words first would reverse
    // the order.
    low.SetFileTime(0x00000001FFFFFFFFull);
    high.SetFileTime(0x0000000200000000ull);
    EXPECT_TRUE(low < high);
    EXPECT_TRUE(low <= high);
    EXPECT_TRUE(high > low);
    EXPECT_TRUE(high >= low);
    EXPECT_FALSE(low == high);
    EXPECT_TRUE(low == low);
}

TEST(DateTime, NowIsCloseToTheSystemClock)
{
    DateTime utc;
    utc.SetToNow();
    const int64_t difference = int64_t(utc.GetUnixTime()) - int64_t(time(nullptr));
    EXPECT_LE(difference < 0 ? -difference : difference, 5);

    DateTime local;
    local.SetUseLocalTime(1);
    local.SetToNow();
    const time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    // The local value counts wall-clock time, so its Unix time differs from UTC by tm_gmtoff;
    // taking that off leaves the time between the two readings.
    const int64_t offset = int64_t(local.GetUnixTime()) - int64_t(now) - parts.tm_gmtoff;
    EXPECT_LE(offset < 0 ? -offset : offset, 5);
}
