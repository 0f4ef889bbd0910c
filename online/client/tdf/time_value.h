#pragma once
#include <cstdint>
#include <type_traits>

// A signed count of microseconds: a point in time (since 1970-01-01 00:00:00 UTC) or a
// duration. Calendar fields go through the C library's local-time conversions, so the zone and
// its daylight saving are the process's (TZ).
namespace Fenra
{
class TimeValue
{
public:
    struct CalendarFields
    {
        int32_t year = 0;
        int32_t month = 0; // 1-12
        int32_t day = 0;
        int32_t hour = 0;
        int32_t minute = 0;
        int32_t second = 0;
        int32_t millisecond = 0;
    };

    TimeValue() = default;
    TimeValue(int64_t microSeconds) : m_microSeconds(microSeconds) {}
    TimeValue(int64_t seconds, int64_t microSeconds) : m_microSeconds(seconds * 1000000 + microSeconds) {}
    // Local calendar fields; daylight saving as the library decides for them. Fields beyond what
    // the library or the count can hold give 0.
    TimeValue(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
    // An interval text; a form other than 0 is not supported and leaves the value 0. A template
    // so that (0, n) stays the pair of seconds and microseconds.
    template <class Text, std::enable_if_t<std::is_same_v<Text, const char*> || std::is_same_v<Text, char*>, int> = 0>
    TimeValue(Text intervalText, int32_t form)
    {
        if (form == 0)
            parseInterval(intervalText);
    }

    int64_t getMicroSeconds() const { return m_microSeconds; }
    // Rounded toward 0.
    int64_t getSeconds() const { return m_microSeconds / 1000000; }

    // The system clock now.
    static TimeValue getTimeOfDay();

    CalendarFields getLocalTime() const;
    // Seconds since 1970 of calendar fields that are UTC.
    static int64_t getUtcSeconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                 int32_t second);
    // The seconds broken down as UTC and read back as local calendar fields.
    TimeValue shiftUtcToLocal() const;

    // "year/month/day-hour:minute:second.millisecond", local.
    uint32_t toString(char* buffer, uint32_t size) const;
    // "year-month-day hour:minute:second", local.
    uint32_t toDateTimeString(char* buffer, uint32_t size) const;
    // "year-month-dayThour:minuteZ", local, hour and minute unpadded.
    uint32_t toDateTimeZString(char* buffer, uint32_t size) const;

    // "hour:minute:second" on today's local date (fields not given are 0); false when no field
    // matched, or (value unchanged) when the time cannot be represented. now names today.
    bool parseTimeOfDay(const char* text, TimeValue now);
    bool parseTimeOfDay(const char* text) { return parseTimeOfDay(text, getTimeOfDay()); }
    // "year-month-dayThour:minuteZ" read as local time, second 0, fields not given 0; false
    // when no field matched, or (value unchanged) when the date cannot be represented.
    bool parseDateTimeZ(const char* text);

    // "1d:1h:1m:1s:5ms": each part above 0; empty text for less than a millisecond. Cut to the
    // buffer, always terminated. Returns the length.
    uint32_t toIntervalString(char* buffer, uint32_t size) const;
    // Numbers with units d, h, m, s, ms, optionally ':' between; false (value unchanged) for a
    // number without a unit, any other character, a number past 32 bits, a total past 64 bits,
    // or an empty text.
    bool parseInterval(const char* text);

private:
    int64_t m_microSeconds = 0;
};
} // namespace Fenra
