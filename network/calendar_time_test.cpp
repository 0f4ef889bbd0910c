/*
 * Pins the time zone for a scope, then compares converted dates with known second counts, for
 * plain UTC and for a zone with daylight saving.
 */
#include "network/calendar_time.h"

#include "core/time/zone_scope_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
TEST(MakeMicrosecondTime, FollowsTheZoneAndDaylightSaving)
{
    {
        ZoneScope zone("UTC0");
        EXPECT_EQ(MakeMicrosecondTime(1970, 1, 1, 0, 0, 1), 1000000);
        EXPECT_EQ(MakeMicrosecondTime(2000, 1, 1, 0, 0, 0), 946684800LL * 1000000);
        // Before 1970 the count is negative.
        EXPECT_EQ(MakeMicrosecondTime(1969, 12, 31, 23, 59, 58), -2000000);
        int64_t stored = 0;
        MakeMicrosecondTime(stored, 2000, 1, 1, 0, 0, 0);
        EXPECT_EQ(stored, 946684800LL * 1000000);
    }
    {
        // Five hours behind UTC in winter, four in summer.
        ZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
        // Local midnight in winter is 05:00 UTC, hence the five extra hours.
        EXPECT_EQ(MakeMicrosecondTime(2000, 1, 1, 0, 0, 0), (946684800LL + 5 * 3600) * 1000000);
        // Midnight UTC on that day is 962409600; four summer hours bring it to 962424000.
        EXPECT_EQ(MakeMicrosecondTime(2000, 7, 1, 0, 0, 0), 962424000LL * 1000000);
    }
}
} // namespace
