/*
 * Checks the time value's conversions, its calendar and interval texts, and the printing and bit
 * access of a few small value types. Tests that depend on local time set the zone with ZoneScope
 * before converting anything, using UTC and a Berlin rule, so the expected seconds do not depend
 * on the machine. The reference instants recur: 1245069045 is 2009-06-15 12:30:45 UTC, and 7200
 * less is the same clock time in Berlin. Refusals start from an odd value, which must survive.
 */
#include "online/client/tdf/time_value.h"

#include "core/time/zone_scope_test_support.h"
#include "online/client/tdf/tdf_value_types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
using Fenra::TimeValue;

// Central Europe with its daylight saving rules, without needing the zone files.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(TdfTimeValue, ConstructorsAndSecondsTowardZero)
{
    EXPECT_EQ(TimeValue(int64_t(1500000)).getMicroSeconds(), 1500000);
    EXPECT_EQ(TimeValue(3, 250).getMicroSeconds(), 3000250);
    // The literal 0 could also be a null pointer; the pair of counts must still be chosen over the
    // interval text.
    EXPECT_EQ(TimeValue(0, 5).getMicroSeconds(), 5);
    EXPECT_EQ(TimeValue(int64_t(1999999)).getSeconds(), 1);
    // Division cuts toward zero, so this is -1 and not the -2 that rounding down would give.
    EXPECT_EQ(TimeValue(int64_t(-1999999)).getSeconds(), -1);
    EXPECT_EQ(TimeValue("1h", 0).getMicroSeconds(), 3600000000);
    EXPECT_EQ(TimeValue("1h", 1).getMicroSeconds(), 0);
}

TEST(TdfTimeValue, TheClockIsTheSystemsInMicroseconds)
{
    // Reading the C library's clock on both sides brackets the result, so no fixed time is needed.
    const int64_t before = int64_t(std::time(nullptr));
    const TimeValue now = TimeValue::getTimeOfDay();
    const int64_t after = int64_t(std::time(nullptr));
    EXPECT_GE(now.getSeconds(), before);
    EXPECT_LE(now.getSeconds(), after);
}

// One row per zone: the same two local clock times, and the UTC seconds they stand for there.
struct ZoneCase
{
    const char* zone;
    int64_t summerNoon; // 2009-06-15 12:30:45 local
    int64_t winterNoon; // 2009-01-15 12:00:00 local
};

TEST(TdfTimeValue, LocalCalendarFieldsFollowTheZoneAndItsDaylightSaving)
{
    // Berlin is two hours ahead of UTC in June and one in January, so the same clock time comes
    // 7200 or 3600 seconds earlier.
    const ZoneCase cases[] = {
        {"UTC0", 1245069045, 1232020800},
        {kBerlin, 1245069045 - 7200, 1232020800 - 3600},
    };
    for (const ZoneCase& c : cases)
    {
        ZoneScope zone(c.zone);
        EXPECT_EQ(TimeValue(2009, 6, 15, 12, 30, 45).getSeconds(), c.summerNoon) << c.zone;
        EXPECT_EQ(TimeValue(2009, 1, 15, 12, 0, 0).getSeconds(), c.winterNoon) << c.zone;

        // The 123456 microseconds show that the fraction is cut to 123 milliseconds.
        const TimeValue::CalendarFields f = TimeValue(c.summerNoon * 1000000 + 123456).getLocalTime();
        EXPECT_EQ(f.year, 2009);
        EXPECT_EQ(f.month, 6);
        EXPECT_EQ(f.day, 15);
        EXPECT_EQ(f.hour, 12);
        EXPECT_EQ(f.minute, 30);
        EXPECT_EQ(f.second, 45);
        EXPECT_EQ(f.millisecond, 123);

        // UTC fields give the same seconds in every zone.
        EXPECT_EQ(TimeValue::getUtcSeconds(2009, 6, 15, 12, 30, 45), 1245069045) << c.zone;
        EXPECT_EQ(TimeValue::getUtcSeconds(2009, 1, 15, 12, 0, 0), 1232020800) << c.zone;
    }
}

TEST(TdfTimeValue, TheShiftReadsUtcFieldsBackAsLocalOnes)
{
    {
        // With no offset the shift changes nothing, and the 7 microseconds show that the fraction
        // is kept. The braces end this zone before the next one is set.
        ZoneScope zone("UTC0");
        EXPECT_EQ(TimeValue(int64_t(1245069045000007)).shiftUtcToLocal().getMicroSeconds(), 1245069045000007);
    }
    ZoneScope zone(kBerlin);
    // 12:30:45 UTC read as 12:30:45 in summer Berlin is 10:30:45 UTC.
    EXPECT_EQ(TimeValue(int64_t(1245069045000007)).shiftUtcToLocal().getMicroSeconds(), 1245061845000007);
    EXPECT_EQ(TimeValue(int64_t(1232020800) * 1000000).shiftUtcToLocal().getSeconds(), 1232017200);
}

TEST(TdfTimeValue, TheThreeTextForms)
{
    ZoneScope zone(kBerlin);
    const TimeValue t(int64_t(1245061845) * 1000000 + 7000); // 12:30:45.007 local
    char text[40];
    EXPECT_EQ(t.toString(text, sizeof(text)), 23u);
    EXPECT_STREQ(text, "2009/06/15-12:30:45.007");
    t.toDateTimeString(text, sizeof(text));
    EXPECT_STREQ(text, "2009-06-15 12:30:45");
    // Built from local fields and printed as local fields, so the zone cancels out.
    TimeValue(2009, 1, 5, 9, 4, 0).toDateTimeZString(text, sizeof(text));
    EXPECT_STREQ(text, "2009-01-05T9:4Z");
    // Too small a buffer gives empty text.
    EXPECT_EQ(t.toString(text, 10), 0u);
    // The buffer still held the previous text, so the failed print must have cleared it.
    EXPECT_STREQ(text, "");
}

TEST(TdfTimeValue, TheTwoParseForms)
{
    ZoneScope zone(kBerlin);
    // A fixed "today" keeps the expected dates independent of the day the test runs.
    const TimeValue now(int64_t(1245061845) * 1000000); // 2009-06-15 12:30:45 local
    struct Case
    {
        const char* text;
        bool matched;
        int64_t seconds;
    };
    // The expected values call the local-time constructor, so the table has to be built after the
    // zone is set. The last two rows match no field, yet still store midnight of that day.
    const Case times[] = {
        {"08:15:30", true, TimeValue(2009, 6, 15, 8, 15, 30).getSeconds()},
        {"7", true, TimeValue(2009, 6, 15, 7, 0, 0).getSeconds()},
        {"23:59", true, TimeValue(2009, 6, 15, 23, 59, 0).getSeconds()},
        {"", false, TimeValue(2009, 6, 15, 0, 0, 0).getSeconds()},
        {"x1:2", false, TimeValue(2009, 6, 15, 0, 0, 0).getSeconds()},
    };
    for (const Case& c : times)
    {
        TimeValue t;
        EXPECT_EQ(t.parseTimeOfDay(c.text, now), c.matched) << c.text;
        EXPECT_EQ(t.getSeconds(), c.seconds) << c.text;
    }

    TimeValue t;
    EXPECT_TRUE(t.parseDateTimeZ("2009-06-15T12:30Z"));
    // 45 seconds below the reference instant, as this form carries no seconds.
    EXPECT_EQ(t.getSeconds(), 1245061800);
    // The same object is parsed into again, so the earlier 12:30 must not linger in the fields the
    // text leaves out.
    EXPECT_TRUE(t.parseDateTimeZ("2009-01-15"));
    EXPECT_EQ(t.getSeconds(), 1231974000); // midnight local, winter
    EXPECT_FALSE(t.parseDateTimeZ("T12"));

    // Dates whose microseconds do not fit 64 bits, or that the library cannot hold, are refused
    // and leave the value alone.
    for (const char* text : {"300000-01-01T0:0Z", "4296967295-01-01T0:0Z"})
    {
        TimeValue kept(int64_t(99));
        EXPECT_FALSE(kept.parseDateTimeZ(text)) << text;
        EXPECT_EQ(kept.getMicroSeconds(), 99) << text;
        // This hour fits the 32-bit unsigned number read from the text but not the int that the C
        // library's fields take.
        EXPECT_FALSE(kept.parseTimeOfDay("4294967295:0:0", now));
        EXPECT_EQ(kept.getMicroSeconds(), 99) << text;
    }
    // The year 300000 lies about 9.4 x 10^12 seconds after 1970, past the 9223372036854 whose
    // microseconds fit.
    EXPECT_EQ(TimeValue(300000, 1, 1, 0, 0, 0).getMicroSeconds(), 0);
}

TEST(TdfTimeValue, IntervalsFormatTheirNonZeroParts)
{
    struct Case
    {
        int64_t micro;
        const char* text;
    };
    // The first count is 86400 + 3600 + 60 + 1 seconds and 5 milliseconds, so each unit appears
    // once. In "2d:5ms" the three zero parts between vanish along with their separators.
    const Case cases[] = {
        {90061005000, "1d:1h:1m:1s:5ms"},
        {999, ""},
        {0, ""},
        {1000, "1ms"},
        {3600000000, "1h"},
        {172800005000, "2d:5ms"},
        {61000000, "1m:1s"},
    };
    char text[32];
    for (const Case& c : cases)
    {
        EXPECT_EQ(TimeValue(c.micro).toIntervalString(text, sizeof(text)), std::strlen(c.text)) << c.micro;
        EXPECT_STREQ(text, c.text) << c.micro;
    }
    // Cut to the buffer, always terminated.
    EXPECT_EQ(TimeValue(int64_t(90061005000)).toIntervalString(text, 5), 4u);
    // "1d" fits whole; of the next piece ":1h" there is room for two characters before the
    // terminator.
    EXPECT_STREQ(text, "1d:1");
}

TEST(TdfTimeValue, IntervalTextsParse)
{
    struct Case
    {
        const char* text;
        bool ok;
        int64_t micro;
    };
    // "h" and the "m" of "1hm" have no digits and count as 0. In "1h::2m" the second ':' stands
    // where a unit is expected, as does the '-' of "-1s".
    const Case cases[] = {
        {"1h30m", true, 5400000000},
        {"1h:30m", true, 5400000000},
        {"1d:1h:1m:1s:5ms", true, 90061005000},
        {"h", true, 0},
        {"1hm", true, 3600000000},
        {"2h1h", true, 3600000000}, // a unit given twice keeps the last number
        {"4294967295ms", true, 4294967295000},
        {"1h:", true, 3600000000},
        {"90", false, 0},
        {"5x", false, 0},
        {"", false, 0},
        {"4294967296s", false, 0}, // past 32 bits
        {"1h::2m", false, 0},
        {"-1s", false, 0},
        {"4294967295d", false, 0}, // past what a signed 64-bit count holds
    };
    for (const Case& c : cases)
    {
        // Differs from every expected result, so both a missing write and an unwanted one would
        // show.
        TimeValue t(int64_t(-77));
        EXPECT_EQ(t.parseInterval(c.text), c.ok) << c.text;
        EXPECT_EQ(t.getMicroSeconds(), c.ok ? c.micro : -77) << c.text;
    }
}

TEST(TdfValueTypes, ObjectTypesAndIdsPrintWithTheirSeparator)
{
    char text[48];
    Fenra::FenraObjectId id;
    id.id = 77;
    id.type = {4, 1};
    EXPECT_EQ(id.toString(text, sizeof(text)), 6u);
    EXPECT_STREQ(text, "4/1/77");
    Fenra::FenraObjectType type{65535, 65535};
    // Eleven characters and the terminator fill the given size of 12 exactly.
    EXPECT_EQ(type.toString(text, 12, '.'), 11u);
    EXPECT_STREQ(text, "65535.65535");
    id.id = -1; // printed unsigned
    id.toString(text, sizeof(text));
    EXPECT_STREQ(text, "4/1/18446744073709551615");
    EXPECT_EQ(id.toString(text, 6), 0u);
    EXPECT_STREQ(text, "");

    Fenra::TdfBitfield bits;
    // Sets bits 0, 4 and 31.
    bits.setBits(0x80000011u);
    EXPECT_TRUE(bits.getBit(0));
    EXPECT_FALSE(bits.getBit(1));
    EXPECT_TRUE(bits.getBit(31));
    // An index past the last bit reads as false; wrapped round to bit 0, it would read as true.
    EXPECT_FALSE(bits.getBit(32));
}
} // namespace
