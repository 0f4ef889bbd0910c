#pragma once
#include <cstdint>

namespace platform
{
// Milliseconds since an arbitrary start, wrapping at 2^32 like the game's tick count.
// Compare two ticks by signed difference, never by plain <.
uint32_t TickMs();

// Monotonic nanoseconds; the high-resolution counter behind the frame and microsecond timers.
uint64_t CounterNs();

// Ticks per second of CounterNs().
constexpr uint64_t CounterFrequency = 1000000000ull;

// Sleeps the calling thread for at least the given number of milliseconds (0 yields).
void SleepMs(uint32_t ms);

// Sleeps the calling thread for at least the given number of nanoseconds (0 yields).
void SleepNs(uint64_t ns);
} // namespace platform
