#pragma once
#include <cstdint>

// The game's time sources: a millisecond clock widened to 64 bits, the high-resolution
// performance counter and the processor's time stamp. Tests install their own sources.

struct TimeSources
{
    uint32_t (*tickMs)() = nullptr;    // wrapping 32-bit millisecond clock
    int64_t (*counter)() = nullptr;    // performance counter ticks
    int64_t (*frequency)() = nullptr;  // performance counter ticks per second
    uint64_t (*timeStamp)() = nullptr; // processor time stamp
};
// Null members keep the system source. Passing null restores every system source.
void SetTimeSources(const TimeSources* sources);

// Widens a wrapping 32-bit millisecond reading: a reading below the previous one counts a wrap.
class MillisecondClock
{
public:
    uint64_t Read(uint32_t reading);
    // The widened value after `previous` (a widened value) for a new reading.
    static uint64_t Widen(uint64_t previous, uint32_t reading);

private:
    uint32_t m_wraps = 0;
    uint32_t m_last = 0;
    bool m_primed = false;
};

// The process-wide millisecond clock, wrap-safe over the 32-bit tick.
uint64_t GetMilliseconds64();
// GetMilliseconds64() x 10,000: 100-ns units at 1 ms resolution.
uint64_t GetTime100ns();
constexpr uint64_t GetTicksPerSecond100ns()
{
    return 10000000ull;
}

int64_t ReadPerformanceCounter();
int64_t ReadPerformanceFrequency();
// Milliseconds since the first call, from the performance counter.
uint64_t GetMillisecondsSinceStart();
// ticks x (1 / frequency), the reciprocal computed once.
float CounterTicksToSeconds(int64_t ticks);
double CounterTicksToSecondsExact(int64_t ticks);
uint64_t ReadTimeStamp();
