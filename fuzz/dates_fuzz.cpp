// Dates as files and peers hold them: the 64-bit count of 100 ns since 1601, then the edits and
// comparisons the game makes of them.
#include "core/time/date_time.h"
#include "fuzz/fuzz_harness.h"

#include <initializer_list>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    DateTime date;
    date.SetUseLocalTime(input.U8() & 1);
    date.SetFileTime(input.U64());
    // Month and day are kept for the comparison after the year is changed.
    const uint32_t month = date.GetMonth();
    const uint32_t day = date.GetDay();
    DOV_FUZZ_CHECK(month >= 1 && month <= 12 && day >= 1 && day <= 31);
    DOV_FUZZ_CHECK(date.GetDayOfWeek() <= 6 && date.GetHour() <= 23 && date.GetMinute() <= 59 &&
                   date.GetSecond() <= 60);
    (void)date.GetYear();
    DateTime other;
    other.SetUseLocalTime(input.U8() & 1);
    other.SetFileTime(input.U64());
    (void)date.SecondsBetween(other);
    (void)(date < other);
    const uint32_t unix = date.GetUnixTime();
    // The two end values are left out of the round trip; any other count of seconds must survive
    // it unchanged.
    if (unix != 0 && unix != 0xFFFFFFFFu)
    {
        DateTime again;
        again.SetUnixTime(unix);
        DOV_FUZZ_CHECK(again.GetUnixTime() == unix);
    }
    const uint64_t before = date.GetFileTime();
    const uint16_t year = input.U16();
    date.SetYear(year);
    // SetYear may leave the date alone, but if it changes it, month and day must stay. For 29
    // February the year 2023 has no such day, so the file time has to remain as it was.
    if (date.GetFileTime() != before)
        DOV_FUZZ_CHECK(date.GetYear() == year && date.GetMonth() == month && date.GetDay() == day);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // Zero, the Unix epoch, a date between the extremes, and the largest signed and unsigned
    // 64-bit counts.
    for (uint64_t t : std::initializer_list<uint64_t>{0, DateTime::kUnixEpoch, 0x01D9000000000000ull,
                                                      0x7FFFFFFFFFFFFFFFull, ~0ull})
    {
        std::string seed;
        dovfuzz::PutU8(seed, 0);
        dovfuzz::PutU64(seed, t);
        dovfuzz::PutU8(seed, 1);
        // 366 days after the epoch in units of 100 ns, which is 2 January 1971. The fields are put
        // in the order Run takes them.
        dovfuzz::PutU64(seed, DateTime::kUnixEpoch + 10000000ull * 86400 * 366);
        dovfuzz::PutU16(seed, 2024);
        seeds.push_back(seed);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(dates, Run, Seeds)
