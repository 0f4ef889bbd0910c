/*
 * Turns deadlines on a wrapping 32-bit millisecond tick into remaining times, and remaining times
 * into absolute pthread time-outs. The tick source can be swapped while threads run; AbsoluteAfter
 * does not use it and reads the monotonic clock directly.
 */
#include "core/threads/deadline.h"

#include "platform/clock.h"

#include <atomic>
#include <time.h>

namespace
{
std::atomic<TickSource> g_tickSource{nullptr};
}

uint32_t ThreadTickMs()
{
    const TickSource source = g_tickSource.load(std::memory_order_acquire);
    return source ? source() : platform::TickMs();
}

void SetThreadTickSource(TickSource source)
{
    g_tickSource.store(source, std::memory_order_release);
}

uint32_t DeadlineToTimeoutMs(uint32_t deadline)
{
    if (deadline == WaitForever || deadline == 0)
        return deadline;
    // Across a wrap, deadline 5 at tick 0xFFFFFFFB still gives 10 ms left. A deadline more than
    // 0x7FFFFFFF ms ahead counts as passed.
    const int32_t left = int32_t(deadline - ThreadTickMs());
    return left > 0 ? uint32_t(left) : 0;
}

bool DeadlinePassed(uint32_t deadline)
{
    if (deadline == WaitForever)
        return false;
    if (deadline == 0)
        return true;
    return int32_t(deadline - ThreadTickMs()) <= 0;
}

uint32_t DeadlineAfterMs(uint32_t ms)
{
    if (ms == WaitForever)
        return WaitForever;
    uint32_t d = ThreadTickMs() + ms;
    // 0 and WaitForever carry meanings of their own; step past them.
    if (d == WaitForever || d == 0)
        d = 1;
    return d;
}

timespec AbsoluteAfter(uint32_t ms)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += long(ms % 1000) * 1000000L;
    // Both parts are below one second, so one carry is enough.
    if (ts.tv_nsec >= 1000000000L)
    {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}
