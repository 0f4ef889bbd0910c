/*
 * Fills a C calendar structure from plain date fields and scales the seconds that mktime returns
 * to microseconds.
 */
#include "network/calendar_time.h"

#include <ctime>

int64_t MakeMicrosecondTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                            int32_t second)
{
    std::tm calendar{};
    // The structure counts years from 1900 and months from 0, so January 2000 is stored as year
    // 100, month 0.
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    calendar.tm_wday = 0;
    calendar.tm_yday = 0;
    calendar.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&calendar)) * 1000000;
}

void MakeMicrosecondTime(int64_t& out, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second)
{
    out = MakeMicrosecondTime(year, month, day, hour, minute, second);
}
