#pragma once
#include <cstdint>

// Calendar time as a count of 100-ns intervals since 1 January 1601, the form files and peers
// hold. Calendar fields come from that count, so they follow the local-time choice that was in
// force when the value was set. The count is stored as low word then high word, as in records.
class DateTime
{
public:
    // The count of 1 January 1970 00:00:00.
    static constexpr uint64_t kUnixEpoch = 116444736000000000ull;
    static constexpr uint64_t kTicksPerSecond = 10000000ull;

    void SetUseLocalTime(uint8_t useLocalTime) { m_useLocalTime = useLocalTime; }
    uint8_t GetUseLocalTime() const { return m_useLocalTime; }
    // The current time, in local time or UTC as chosen.
    void SetToNow();

    uint64_t GetFileTime() const { return uint64_t(m_high) << 32 | m_low; }
    void SetFileTime(uint64_t value)
    {
        m_low = uint32_t(value);
        m_high = uint32_t(value >> 32);
    }

    uint32_t GetYear() const;
    uint32_t GetMonth() const;     // 1-12
    uint32_t GetDayOfWeek() const; // 0 = Sunday
    uint32_t GetDay() const;
    uint32_t GetHour() const;
    uint32_t GetMinute() const;
    uint32_t GetSecond() const;
    // Keeps every other field; a date that does not exist in that year (29 February) or a year
    // outside 1601-30827 leaves the value unchanged.
    void SetYear(uint16_t year);

    void SetUnixTime(uint32_t seconds) { SetFileTime(seconds * kTicksPerSecond + kUnixEpoch); }
    // Seconds since 1970; dates before it give 0 and dates past 2106 give 0xFFFFFFFF.
    uint32_t GetUnixTime() const;
    // (this - other) in whole seconds, truncated toward zero.
    int32_t SecondsBetween(const DateTime& other) const;

    bool operator<(const DateTime& other) const { return GetFileTime() < other.GetFileTime(); }
    bool operator<=(const DateTime& other) const { return GetFileTime() <= other.GetFileTime(); }
    bool operator>(const DateTime& other) const { return GetFileTime() > other.GetFileTime(); }
    bool operator>=(const DateTime& other) const { return GetFileTime() >= other.GetFileTime(); }
    bool operator==(const DateTime& other) const { return GetFileTime() == other.GetFileTime(); }

private:
    uint8_t m_useLocalTime = 0;
    uint32_t m_low = 0;
    uint32_t m_high = 0;
};

static_assert(sizeof(DateTime) == 12, "flag byte, then the two words of the count");
