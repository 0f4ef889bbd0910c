#include "platform/clock.h"

#include <sched.h>
#include <time.h>

namespace platform
{
uint64_t CounterNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint32_t TickMs()
{
    return uint32_t(CounterNs() / 1000000ull);
}

void SleepMs(uint32_t ms)
{
    if (ms == 0)
    {
        sched_yield();
        return;
    }
    SleepNs(uint64_t(ms) * 1000000ull);
}

void SleepNs(uint64_t ns)
{
    if (ns == 0)
    {
        sched_yield();
        return;
    }
    timespec ts{time_t(ns / 1000000000ull), long(ns % 1000000000ull)};
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}
} // namespace platform
