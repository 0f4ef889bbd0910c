/*
 * Converts between seconds since 1970, broken-down UTC time and the date texts web servers send.
 * Only the step from seconds to fields does calendar arithmetic; the way back is a binary search
 * that calls it for each guess and compares the fields, so the two directions cannot disagree. The
 * date parser just collects fields and hands them to that search, which also turns down days that
 * do not exist. A result of 0 means both the epoch itself and no answer. Local time is left to the
 * C library.
 */
#include "netsdk/base/net_time.h"

#include <cstring>

namespace
{
// Leap year first, then a common year.
constexpr int32_t kDaysPerMonth[2][12] = {
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool DateIsLeapYear(int32_t year)
{
    // A century is a leap year only when 400 divides it: 2000 has 366 days, 2100 has 365.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DateCompareTimes(const struct tm& a, const struct tm& b)
{
    // Most significant field first, so the first difference decides. Weekday, day of year and the
    // daylight flag take no part and may hold anything.
    const int32_t fieldsA[6] = {a.tm_year, a.tm_mon, a.tm_mday, a.tm_hour, a.tm_min, a.tm_sec};
    const int32_t fieldsB[6] = {b.tm_year, b.tm_mon, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec};
    for (int32_t i = 0; i < 6; ++i)
    {
        if (fieldsA[i] != fieldsB[i])
            return fieldsA[i] < fieldsB[i] ? -1 : 1;
    }
    return 0;
}

bool DateIsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool DateIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Index of the three-letter name at text (letter case ignored), or -1.
int32_t DateFindName(const char* text, const char* const* names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        bool same = true;
        // Setting bit 0x20 folds letter case. A terminator becomes 0x20, which matches no letter,
        // so a short text ends the comparison before anything past its end is read.
        for (int32_t k = 0; k < 3 && same; ++k)
            same = (text[k] | 0x20) == (names[i][k] | 0x20);
        if (same)
            return i;
    }
    return -1;
}

// Reads a run of digits (kept below a billion, far beyond any field); -1 when none is there.
int32_t DateReadNumber(const char*& text)
{
    if (!DateIsDigit(*text))
        return -1;
    int32_t value = 0;
    for (; DateIsDigit(*text); ++text)
    {
        // Below this bound value * 10 + 9 is at most 999999999, so it cannot overflow. Later
        // digits are still consumed, which leaves text after the whole run.
        if (value < 100000000)
            value = value * 10 + (*text - '0');
    }
    return value;
}

// Moves to the next digit (or the end).
void DateSkipToNumber(const char*& text)
{
    while (*text != '\0' && !DateIsDigit(*text))
        ++text;
}

// One to two digits of a time field.
int32_t DateReadTimeField(const char*& text)
{
    if (!DateIsDigit(*text))
        return -1;
    int32_t value = *text++ - '0';
    if (DateIsDigit(*text))
        value = value * 10 + (*text++ - '0');
    return value;
}
} // namespace

struct tm* NetTimeFromSeconds(struct tm* out, uint32_t seconds)
{
    // For 784111777 this gives day 9075 and 31777 seconds left, which is 08:49:37.
    uint32_t days = seconds / 86400;
    const uint32_t rest = seconds % 86400;
    out->tm_hour = int32_t(rest / 3600);
    out->tm_min = int32_t(rest / 60 % 60);
    out->tm_sec = int32_t(rest % 60);
    int32_t year = 1970;
    for (;;)
    {
        const uint32_t length = DateIsLeapYear(year) ? 366 : 365;
        if (days < length)
            break;
        days -= length;
        ++year;
    }
    out->tm_year = year - 1900;
    // What remains is the zero-based day of the year; it must be stored before the month loop uses
    // it up.
    out->tm_yday = int32_t(days);
    const int32_t* months = kDaysPerMonth[DateIsLeapYear(year) ? 0 : 1];
    int32_t month = 0;
    // Day 309 of 1994 loses the 304 days of January to October and leaves 5, the 6th of November.
    // The remainder is below the year's length, so the loop stops by December.
    while (days >= uint32_t(months[month]))
        days -= uint32_t(months[month++]);
    out->tm_mon = month;
    out->tm_mday = int32_t(days) + 1;
    out->tm_isdst = 0;
    return out;
}

uint32_t NetSecondsFromTime(const struct tm* time)
{
    uint32_t low = 0;
    uint32_t high = 0xFFFFFFFFu;
    for (;;)
    {
        // Written this way because low + high could exceed 32 bits.
        const uint32_t middle = low + (high - low) / 2;
        struct tm probe
        {
        };
        NetTimeFromSeconds(&probe, middle);
        const int32_t order = DateCompareTimes(probe, *time);
        if (order == 0)
            return middle;
        if (low == high)
            return 0;
        // With low below high, middle is below high and middle + 1 cannot wrap. The test for
        // middle == low ends the search before middle - 1 could wrap below 0.
        if (order < 0)
            low = middle + 1;
        else if (middle == low)
            return 0;
        else
            high = middle - 1;
    }
}

uint32_t NetParseDate(const char* text)
{
    if (text == nullptr)
        return 0;
    // A field that is not found stays -1 and fails the range check at the end.
    int32_t day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
    const char* at = text;
    while (*at != '\0' && static_cast<unsigned char>(*at) <= ' ')
        ++at;
    if (DateFindName(at, kWeekdayNames, 7) >= 0)
    {
        while (*at != '\0' && *at != ' ' && *at != ',')
            ++at;
        while (*at == ',' || *at == ' ')
            ++at;
    }

    if ((month = DateFindName(at, kMonthNames, 12)) >= 0)
    {
        at += 3;
        DateSkipToNumber(at);
        day = DateReadNumber(at);
    }
    else if (DateIsDigit(*at))
    {
        const int32_t first = DateReadNumber(at);
        bool named = false;
        // Looks up to three characters ahead for a letter: " Nov" has one, "/06/" does not.
        for (int32_t k = 0; k < 3 && at[k] != '\0' && !named; ++k)
            named = DateIsLetter(at[k]);
        if (named)
        {
            // "06 Nov" or "06-Nov"
            day = first;
            if (*at == ' ' || *at == '-')
                ++at;
            month = DateFindName(at, kMonthNames, 12);
            if (month >= 0)
                at += 3;
        }
        else
        {
            // "11/06": month number, a separator, the day
            month = first - 1;
            if (*at != '\0')
                ++at;
            DateSkipToNumber(at);
            day = DateReadNumber(at);
        }
    }

    DateSkipToNumber(at);
    // One or two digits and a colon are a time, as in "Nov 6 08:49:37 1994"; the year is then
    // picked up after the time.
    const bool isTime = at[0] != '\0' && (at[1] == ':' || (at[1] != '\0' && at[2] == ':'));
    if (DateIsDigit(*at) && !isTime)
    {
        year = DateReadNumber(at);
        // 94 becomes 1994, 49 becomes 2049 and 50 becomes 1950.
        if (year < 1000)
            year += year < 50 ? 2000 : 1900;
    }

    DateSkipToNumber(at);
    hour = DateReadTimeField(at);
    if (*at == ':')
        ++at, minute = DateReadTimeField(at);
    if (*at == ':')
        ++at, second = DateReadTimeField(at);

    while (year < 0 && *at != '\0')
    {
        DateSkipToNumber(at);
        const int32_t later = DateReadNumber(at);
        if (later > 999)
            year = later;
    }

    // This checks ranges only. 31 February or a year before 1970 passes here and gets its 0 from
    // the search.
    if (day < 1 || day > 31 || month < 0 || month > 11 || year < 1901 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    struct tm fields
    {
    };
    fields.tm_year = year - 1900;
    fields.tm_mon = month;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return NetSecondsFromTime(&fields);
}

int32_t NetTimeZoneOffset()
{
    static const int32_t offset = []
    {
        const time_t now = ::time(nullptr);
        struct tm local
        {
        };
        localtime_r(&now, &local);
        // Reading the local fields as if they were UTC shifts them by the zone: a clock one hour
        // ahead gives 3600.
        return int32_t(timegm(&local) - now);
    }();
    return offset;
}

uint32_t NetTimeNow()
{
    return uint32_t(::time(nullptr));
}

struct tm* NetTimeToLocal(struct tm* out, uint32_t seconds)
{
    const time_t value = time_t(seconds);
    return localtime_r(&value, out);
}

uint32_t NetTimeFromLocal(const struct tm* time)
{
    // mktime normalises the structure it is given, so it works on a copy.
    struct tm copy = *time;
    return uint32_t(mktime(&copy));
}
