#include "core/time/clocks.h"

#include "platform/clock.h"

#include <atomic>
#include <x86intrin.h>

namespace
{
uint32_t SystemTickMs()
{
    return platform::TickMs();
}
int64_t SystemCounter()
{
    return int64_t(platform::CounterNs());
}
int64_t SystemFrequency()
{
    return int64_t(platform::CounterFrequency);
}
uint64_t SystemTimeStamp()
{
    return __rdtsc();
}

std::atomic<uint32_t (*)()> g_tickMs{SystemTickMs};
std::atomic<int64_t (*)()> g_counter{SystemCounter};
std::atomic<int64_t (*)()> g_frequency{SystemFrequency};
std::atomic<uint64_t (*)()> g_timeStamp{SystemTimeStamp};

// The process-wide millisecond clock's last value {wraps, last reading}: any thread may read the
// clock, and one compare-and-swap a new reading keeps the wrap count exact without a lock.
std::atomic<uint64_t> g_milliseconds{0};

// First-use caches; a race only repeats the same first read.
std::atomic<bool> g_startRead{false};
std::atomic<int64_t> g_startCounter{0};
std::atomic<int64_t> g_startFrequency{1};
std::atomic<bool> g_reciprocalRead{false};
std::atomic<float> g_reciprocal{0.0f};
} // namespace

void SetTimeSources(const TimeSources* s)
{
    g_tickMs = s && s->tickMs ? s->tickMs : SystemTickMs;
    g_counter = s && s->counter ? s->counter : SystemCounter;
    g_frequency = s && s->frequency ? s->frequency : SystemFrequency;
    g_timeStamp = s && s->timeStamp ? s->timeStamp : SystemTimeStamp;
    g_startRead = false;
    g_reciprocalRead = false;
    g_milliseconds.store(0, std::memory_order_release);
}

uint64_t MillisecondClock::Widen(uint64_t previous, uint32_t reading)
{
    uint32_t wraps = uint32_t(previous >> 32);
    if (reading < uint32_t(previous))
        ++wraps;
    return (uint64_t(wraps) << 32) | reading;
}

uint64_t MillisecondClock::Read(uint32_t reading)
{
    if (!m_primed)
    {
        m_last = reading;
        m_primed = true;
    }
    if (reading < m_last)
        ++m_wraps;
    m_last = reading;
    return (uint64_t(m_wraps) << 32) | reading;
}

uint64_t GetMilliseconds64()
{
    uint32_t (*tick)() = g_tickMs.load(std::memory_order_acquire);
    uint64_t previous = g_milliseconds.load(std::memory_order_acquire);
    for (;;)
    {
        // The reading is taken after the value it is compared with, so a reading older than
        // another thread's newer one never passes for a wrap: that thread's exchange fails ours.
        const uint64_t next = MillisecondClock::Widen(previous, tick());
        if (next == previous)
            return next;
        if (g_milliseconds.compare_exchange_weak(previous, next, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
            return next;
    }
}

uint64_t GetTime100ns()
{
    return GetMilliseconds64() * 10000ull;
}

int64_t ReadPerformanceCounter()
{
    return g_counter.load()();
}

int64_t ReadPerformanceFrequency()
{
    return g_frequency.load()();
}

uint64_t GetMillisecondsSinceStart()
{
    if (!g_startRead.load())
    {
        g_startCounter = ReadPerformanceCounter();
        const int64_t f = ReadPerformanceFrequency();
        g_startFrequency = f > 0 ? f : 1;
        g_startRead = true;
    }
    const int64_t elapsed = ReadPerformanceCounter() - g_startCounter.load();
    return uint64_t((__int128(elapsed) * 1000) / g_startFrequency.load());
}

float CounterTicksToSeconds(int64_t ticks)
{
    if (!g_reciprocalRead.load())
    {
        const int64_t f = ReadPerformanceFrequency();
        g_reciprocal = f > 0 ? float(1.0 / double(f)) : 0.0f;
        g_reciprocalRead = true;
    }
    return float(ticks) * g_reciprocal.load();
}

double CounterTicksToSecondsExact(int64_t ticks)
{
    const int64_t f = ReadPerformanceFrequency();
    return f > 0 ? double(ticks) / double(f) : 0.0;
}

uint64_t ReadTimeStamp()
{
    return g_timeStamp.load()();
}
