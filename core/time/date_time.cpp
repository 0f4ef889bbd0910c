/*
 * Turns a count of 100-ns ticks since 1601 into calendar fields and back with integer arithmetic.
 * ToFields splits off the whole days and derives the date, which the date getters recompute on
 * each call; the time getters take remainders of the count directly. ToDays runs the date step
 * backwards for SetYear. No field is cached, so a getter reflects the count as it stands.
 */
#include "core/time/date_time.h"

#include <ctime>

namespace
{
constexpr uint64_t kTicksPerDay = 86400ull * DateTime::kTicksPerSecond;
// Days from 1 January 1601 to 1 March 1600, the start of the 400-year cycle we count in.
constexpr int64_t kDaysFrom1600March = 306;

struct Fields
{
    int64_t year;
    uint32_t month;
    uint32_t day;
    uint32_t dayOfWeek;
    uint64_t ticksOfDay;
};

// Civil date of a day count, counted in years that begin on 1 March so the leap day is last.
Fields ToFields(uint64_t value)
{
    Fields f;
    const int64_t days = int64_t(value / kTicksPerDay);
    f.ticksOfDay = value % kTicksPerDay;
    f.dayOfWeek = uint32_t((days + 1) % 7); // 1 January 1601 was a Monday

    const int64_t shifted = days + kDaysFrom1600March;
    const int64_t era = shifted / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    // The corrections take out leap days so that dividing by 365 gives whole years. 1 January 1970
    // is day 134774: shifted is 135080, (135080 - 92 + 3 - 0) / 365 = 369, the day of the year is
    // 306 and the month index 10, hence January of 1600 + 369 + 1.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, month lengths repeat as 31, 30, 31, 30, 31, 153 days for five months;
    // February comes last, so its length shifts no other month.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153; // 0 = March
    f.day = uint32_t(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    f.month = uint32_t(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    f.year = 1600 + era * 400 + yearOfEra + (f.month <= 2 ? 1 : 0);
    return f;
}

bool IsLeap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t DaysInMonth(int64_t year, uint32_t month)
{
    static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29u : kDays[month - 1];
}

// Days since 1 January 1601 of a civil date (year >= 1601).
int64_t ToDays(int64_t year, uint32_t month, uint32_t day)
{
    // January and February count with the year that began the March before. For 1601 that is 1600,
    // so y - 1600 is not negative and the division rounds down.
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = (y - 1600) / 400;
    const int64_t yearOfEra = y - 1600 - era * 400;
    const int64_t monthIndex = month > 2 ? month - 3 : month + 9;
    const int64_t dayOfYear = (153 * monthIndex + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - kDaysFrom1600March;
}
} // namespace

void DateTime::SetToNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t seconds = now.tv_sec;
    if (m_useLocalTime)
    {
        tm local{};
        const time_t t = now.tv_sec;
        // If the conversion fails, the value stays in UTC.
        if (localtime_r(&t, &local) != nullptr)
            seconds += local.tm_gmtoff;
    }
    const int64_t ticks = seconds * int64_t(kTicksPerSecond) + now.tv_nsec / 100 + int64_t(kUnixEpoch);
    // A clock set before 1601 gives a negative count, stored as 0.
    SetFileTime(ticks > 0 ? uint64_t(ticks) : 0);
}

uint32_t DateTime::GetYear() const
{
    return uint32_t(ToFields(GetFileTime()).year);
}

uint32_t DateTime::GetMonth() const
{
    return ToFields(GetFileTime()).month;
}

uint32_t DateTime::GetDayOfWeek() const
{
    return ToFields(GetFileTime()).dayOfWeek;
}

uint32_t DateTime::GetDay() const
{
    return ToFields(GetFileTime()).day;
}

uint32_t DateTime::GetHour() const
{
    return uint32_t(GetFileTime() % kTicksPerDay / (3600ull * kTicksPerSecond));
}

uint32_t DateTime::GetMinute() const
{
    return uint32_t(GetFileTime() % (3600ull * kTicksPerSecond) / (60ull * kTicksPerSecond));
}

uint32_t DateTime::GetSecond() const
{
    return uint32_t(GetFileTime() % (60ull * kTicksPerSecond) / kTicksPerSecond);
}

void DateTime::SetYear(uint16_t year)
{
    if (year < 1601 || year > 30827)
        return;
    const Fields f = ToFields(GetFileTime());
    // Only 29 February can fail here, as the other dates exist in every year.
    if (f.day > DaysInMonth(year, f.month))
        return;
    const int64_t days = ToDays(year, f.month, f.day);
    SetFileTime(uint64_t(days) * kTicksPerDay + f.ticksOfDay);
}

uint32_t DateTime::GetUnixTime() const
{
    const uint64_t value = GetFileTime();
    if (value < kUnixEpoch)
        return 0;
    const uint64_t seconds = (value - kUnixEpoch) / kTicksPerSecond;
    return seconds > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(seconds);
}

int32_t DateTime::SecondsBetween(const DateTime& other) const
{
    // The unsigned difference wraps when `other` is later, and the cast makes it negative: 1.5 s
    // gives -15000000, then -1.
    const int64_t difference = int64_t(GetFileTime() - other.GetFileTime());
    return int32_t(difference / int64_t(kTicksPerSecond));
}
