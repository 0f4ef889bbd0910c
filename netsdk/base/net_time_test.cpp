#include "netsdk/base/net_time.h"

#include "netsdk/base/socket_peer.h"

#include <gtest/gtest.h>

namespace
{
struct Moment
{
    uint32_t seconds;
    int32_t year, month, day, hour, minute, second, yearDay;
};

// Worked out with the C library's gmtime; one each side of the leap rules and the range.
const Moment kMoments[] = {
    {0u, 70, 0, 1, 0, 0, 0, 0},
    {784111777u, 94, 10, 6, 8, 49, 37, 309},
    {951782400u, 100, 1, 29, 0, 0, 0, 59}, // 2000 is a leap year (divisible by 400)
    {1230767999u, 108, 11, 31, 23, 59, 59, 365},
    {4107542400u, 200, 2, 1, 0, 0, 0, 59}, // 2100 is not (divisible by 100)
    {4294967295u, 206, 1, 7, 6, 28, 15, 37},
};

TEST(NetTime, SecondsToBrokenDownTimeAndBackByBinarySearch)
{
    for (const Moment& m : kMoments)
    {
        struct tm t
        {
        };
        t.tm_wday = 77; // not set by the conversion
        t.tm_isdst = 1;
        ASSERT_EQ(NetTimeFromSeconds(&t, m.seconds), &t);
        EXPECT_EQ(t.tm_year, m.year) << m.seconds;
        EXPECT_EQ(t.tm_mon, m.month) << m.seconds;
        EXPECT_EQ(t.tm_mday, m.day) << m.seconds;
        EXPECT_EQ(t.tm_hour, m.hour) << m.seconds;
        EXPECT_EQ(t.tm_min, m.minute) << m.seconds;
        EXPECT_EQ(t.tm_sec, m.second) << m.seconds;
        EXPECT_EQ(t.tm_yday, m.yearDay) << m.seconds;
        EXPECT_EQ(t.tm_wday, 77) << m.seconds;
        EXPECT_EQ(t.tm_isdst, 0) << m.seconds;

        struct tm fields
        {
        };
        fields.tm_year = m.year, fields.tm_mon = m.month, fields.tm_mday = m.day;
        fields.tm_hour = m.hour, fields.tm_min = m.minute, fields.tm_sec = m.second;
        EXPECT_EQ(NetSecondsFromTime(&fields), m.seconds);
    }
}

TEST(NetTime, NoMatchingSecondsGiveZero)
{
    struct Case
    {
        int32_t year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {200, 1, 29, 0, 0, 0},    // 29 February 2100
        {101, 1, 30, 0, 0, 0},    // 30 February
        {69, 11, 31, 23, 59, 59}, // before 1970
        {206, 1, 7, 6, 28, 16},   // one second past the range
        {94, 10, 6, 24, 0, 0},    {94, 10, 6, 8, 60, 0},
    };
    for (const Case& c : cases)
    {
        struct tm fields
        {
        };
        fields.tm_year = c.year, fields.tm_mon = c.month, fields.tm_mday = c.day;
        fields.tm_hour = c.hour, fields.tm_min = c.minute, fields.tm_sec = c.second;
        EXPECT_EQ(NetSecondsFromTime(&fields), 0u) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(NetParseDate, EveryFormPythonWritesGivesTheSameSeconds)
{
    // The RFC 1123 date, Python's e-mail date with a numeric zone, the RFC 850 date (full
    // weekday, dashes, two-digit year) and the asctime form, as Python writes them.
    for (const uint32_t seconds : {784111777u, 2498864523u, 978404645u})
    {
        const std::vector<std::string> dates = SocketPeer::Dates(seconds);
        ASSERT_EQ(dates.size(), 4u);
        for (const std::string& date : dates)
            EXPECT_EQ(NetParseDate(date.c_str()), seconds) << date;
    }
}

TEST(NetParseDate, OtherFormsAndUnreadableTexts)
{
    struct Case
    {
        const char* text;
        uint32_t seconds;
    };
    const Case cases[] = {
        {"  \t\r\nSun, 06 Nov 1994 08:49:37 GMT", 784111777u},
        {"06 Nov 1994 08:49:37", 784111777u},
        {"Nov 6 08:49:37 1994", 784111777u},
        {"11/06/1994 08:49:37", 784111777u},
        {"Thursday, 01-Jan-70 00:00:00 GMT", 0u}, // 1970 reads as 0, the epoch itself
        {"Mon, 07-Mar-50 01:02:03 GMT", 0u},      // "50" is 1950, before the range
        {"", 0u},
        {"garbage", 0u},
        {"Sun, 06 Nov 1994", 0u},              // no time of day
        {"Sun, 31 Feb 2021 10:00:00 GMT", 0u}, // no such day
        {"Sun, 06 Xyz 1994 08:49:37 GMT", 0u},
        {"Sun, 06 Nov 1994 25:49:37 GMT", 0u},
        {"Sun, 06 Nov 1994 08:49", 0u},
        {"Sun, 06 Nov 99999999999999999999 08:49:37 GMT", 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetParseDate(c.text), c.seconds) << c.text;
    EXPECT_EQ(NetParseDate(nullptr), 0u);
}

TEST(NetTime, ZoneOffsetIsLocalMinusUtcAndKept)
{
    const int32_t offset = NetTimeZoneOffset();
    EXPECT_EQ(NetTimeZoneOffset(), offset);
    const uint32_t now = NetTimeNow();
    struct tm local
    {
    };
    ASSERT_NE(NetTimeToLocal(&local, now), nullptr);
    EXPECT_EQ(NetTimeFromLocal(&local), now);
    struct tm utc
    {
    };
    NetTimeFromSeconds(&utc, now + uint32_t(offset));
    EXPECT_EQ(utc.tm_hour, local.tm_hour);
    EXPECT_EQ(utc.tm_min, local.tm_min);
}
} // namespace
