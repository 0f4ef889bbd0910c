/*
 * Converts between a signed microsecond count and calendar fields, clock texts and interval texts.
 * Local fields become a count through one helper that checks ranges before and after mktime, so
 * constructor arguments and parsed texts meet the same limits. The way back goes through
 * localtime_r or gmtime_r and a shared field translation, on which the calendar texts build.
 * Parsers work on local variables and assign the stored count last, so a refused value leaves it
 * as it was.
 */
#include "online/client/tdf/time_value.h"

#include "online/client/tdf/text_functions.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

namespace Fenra
{
namespace
{
constexpr int64_t kMicroSecondsPerSecond = 1000000;

// The largest second count whose microseconds still fit a signed 64-bit count.
constexpr int64_t kMaxSeconds = INT64_MAX / kMicroSecondsPerSecond;

// Microseconds of local calendar fields, daylight saving as the library decides; false when
// the library cannot represent the fields or the count would not fit (a text from outside may
// name any year).
bool LocalFieldsToMicroSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                               int64_t second, int64_t* out)
{
    // Held in 64 bits so that the offsets cannot wrap and large parsed numbers keep their value.
    // An hour of 4294967295 is refused by the loop below; narrowed to int first, it would
    // typically pass as -1.
    const int64_t fields64[] = {year - 1900, month - 1, day, hour, minute, second};
    for (int64_t field : fields64)
        if (field < INT_MIN || field > INT_MAX)
            return false;
    std::tm fields = {};
    fields.tm_year = int(fields64[0]);
    fields.tm_mon = int(fields64[1]);
    fields.tm_mday = int(fields64[2]);
    fields.tm_hour = int(fields64[3]);
    fields.tm_min = int(fields64[4]);
    fields.tm_sec = int(fields64[5]);
    // A negative flag makes mktime work out daylight saving for the date. With 0, a summer time
    // would be read as standard time and come out an hour off.
    fields.tm_isdst = -1;
    // mktime also returns -1 for the valid second before 1970 began (UTC), so errno has to tell
    // that apart from a failure and must not hold an older error.
    errno = 0;
    const time_t seconds = std::mktime(&fields);
    if ((seconds == time_t(-1) && errno != 0) || seconds > kMaxSeconds || seconds < -kMaxSeconds)
        return false;
    *out = int64_t(seconds) * kMicroSecondsPerSecond;
    return true;
}

// Undoes the offsets of std::tm, which counts years from 1900 and months from 0: 109 and 5 become
// 2009 and 6. It has no fraction of a second, so millisecond stays 0 for the caller to fill.
TimeValue::CalendarFields FieldsOf(const std::tm& fields)
{
    TimeValue::CalendarFields out;
    out.year = fields.tm_year + 1900;
    out.month = fields.tm_mon + 1;
    out.day = fields.tm_mday;
    out.hour = fields.tm_hour;
    out.minute = fields.tm_min;
    out.second = fields.tm_sec;
    return out;
}
} // namespace

// The result of the helper can be ignored because it writes its output on success alone; otherwise
// the member keeps its initial 0.
TimeValue::TimeValue(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    // Fields the library cannot represent leave the value 0.
    LocalFieldsToMicroSeconds(year, month, day, hour, minute, second, &m_microSeconds);
}

TimeValue TimeValue::getTimeOfDay()
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return TimeValue(int64_t(now.tv_sec) * kMicroSecondsPerSecond + now.tv_nsec / 1000);
}

TimeValue::CalendarFields TimeValue::getLocalTime() const
{
    const time_t seconds = time_t(getSeconds());
    std::tm fields = {};
    localtime_r(&seconds, &fields);
    CalendarFields out = FieldsOf(fields);
    out.millisecond = int32_t((m_microSeconds % kMicroSecondsPerSecond) / 1000);
    return out;
}

int64_t TimeValue::getUtcSeconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                 int32_t second)
{
    std::tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm is the UTC counterpart of mktime, so the process's zone plays no part.
    return int64_t(timegm(&fields));
}

TimeValue TimeValue::shiftUtcToLocal() const
{
    const time_t seconds = time_t(getSeconds());
    std::tm fields = {};
    gmtime_r(&seconds, &fields);
    const CalendarFields utc = FieldsOf(fields);
    int64_t local = 0;
    if (!LocalFieldsToMicroSeconds(utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second, &local))
        return *this;
    // The calendar fields carry whole seconds, so the microseconds below a second are added back
    // here.
    return TimeValue(local + m_microSeconds % kMicroSecondsPerSecond);
}

uint32_t TimeValue::toString(char* buffer, uint32_t size) const
{
    const CalendarFields f = getLocalTime();
    return FenraStringPrintf(buffer, size, "%d/%02d/%02d-%02d:%02d:%02d.%03d", f.year, f.month, f.day, f.hour,
                             f.minute, f.second, f.millisecond);
}

uint32_t TimeValue::toDateTimeString(char* buffer, uint32_t size) const
{
    const CalendarFields f = getLocalTime();
    return FenraStringPrintf(buffer, size, "%d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                             f.second);
}

uint32_t TimeValue::toDateTimeZString(char* buffer, uint32_t size) const
{
    const CalendarFields f = getLocalTime();
    return FenraStringPrintf(buffer, size, "%d-%02d-%02dT%d:%dZ", f.year, f.month, f.day, f.hour, f.minute);
}

bool TimeValue::parseTimeOfDay(const char* text, TimeValue now)
{
    unsigned hour = 0, minute = 0, second = 0;
    // sscanf returns a negative number for an empty text, hence the test for more than 0 at the
    // end.
    const int matched = text != nullptr ? std::sscanf(text, "%u:%u:%u", &hour, &minute, &second) : 0;
    const CalendarFields today = now.getLocalTime();
    int64_t value = 0;
    // Runs even when nothing matched: an empty text stores today's midnight and still returns
    // false.
    if (!LocalFieldsToMicroSeconds(today.year, today.month, today.day, hour, minute, second, &value))
        return false;
    m_microSeconds = value;
    return matched > 0;
}

bool TimeValue::parseDateTimeZ(const char* text)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
    const int matched =
        text != nullptr ? std::sscanf(text, "%u-%2u-%2uT%u:%uZ", &year, &month, &day, &hour, &minute) : 0;
    int64_t value = 0;
    if (!LocalFieldsToMicroSeconds(year, month, day, hour, minute, 0, &value))
        return false;
    m_microSeconds = value;
    return matched > 0;
}

uint32_t TimeValue::toIntervalString(char* buffer, uint32_t size) const
{
    if (buffer == nullptr || size == 0)
        return 0;
    // The appends below extend whatever text is there, so it must start out empty.
    buffer[0] = 0;
    const uint64_t ms = uint64_t(m_microSeconds / 1000);
    struct Part
    {
        uint64_t value;
        const char* unit;
    };
    // Each part divides by its unit and drops what the next larger unit already holds. For
    // 90061005 ms, hours are 25 % 24 = 1 and minutes 1501 % 60 = 1; days have no larger unit and
    // are not reduced.
    const Part parts[] = {{ms / 86400000u, "d"},
                          {ms / 3600000u % 24u, "h"},
                          {ms / 60000u % 60u, "m"},
                          {ms / 1000u % 60u, "s"},
                          {ms % 1000u, "ms"}};
    uint32_t length = 0;
    for (const Part& part : parts)
    {
        if (part.value == 0)
            continue;
        char piece[32];
        // The separator depends on the text so far, not on the part's place, so skipped zero parts
        // leave no stray ':'.
        FenraStringPrintf(piece, sizeof(piece), "%s%d%s", length > 0 ? ":" : "", int32_t(part.value), part.unit);
        length = FenraStringAppend(buffer, size, piece);
    }
    return length;
}

bool TimeValue::parseInterval(const char* text)
{
    if (text == nullptr || text[0] == 0)
        return false;
    // days, hours, minutes, seconds, milliseconds; a unit given twice keeps its last number.
    uint64_t parts[5] = {};
    const char* p = text;
    while (*p != 0)
    {
        uint64_t number = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            number = number * 10 + uint64_t(*p - '0');
            // Checked after every digit, which keeps the next multiplication by 10 far inside 64
            // bits.
            if (number > UINT32_MAX)
                return false;
        }
        int unit = -1;
        // "ms" has to be tested before "m"; otherwise "5ms" would read as five minutes and zero
        // seconds. A unit without digits counts as 0.
        if (*p == 'd')
            unit = 0;
        else if (*p == 'h')
            unit = 1;
        else if (*p == 'm' && p[1] == 's')
            unit = 4, ++p;
        else if (*p == 'm')
            unit = 2;
        else if (*p == 's')
            unit = 3;
        // Also catches a text that ends after its digits, such as "90", since the terminator is no
        // unit.
        if (unit < 0)
            return false;
        parts[unit] = number;
        ++p;
        // Skips a single ':', so a second one is taken for a unit and refused, while a trailing
        // one is accepted.
        if (*p == ':')
            ++p;
    }
    // Each step stays far below 2^64 because every part is below 2^32; only the total can pass
    // what a signed count holds.
    using Wide = unsigned __int128;
    Wide total = parts[0];
    total = total * 24 + parts[1];
    total = total * 60 + parts[2];
    total = total * 60 + parts[3];
    total = total * 1000 + parts[4];
    total *= 1000;
    // Compared while still 128 bits wide, before the cast could lose anything: 106751991 days fit,
    // 106751992 do not.
    if (total > Wide(INT64_MAX))
        return false;
    m_microSeconds = int64_t(total);
    return true;
}
} // namespace Fenra
