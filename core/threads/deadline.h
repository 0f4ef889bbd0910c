#pragma once
#include <cstdint>

struct timespec;

// Waits in the thread library take absolute deadlines on the millisecond tick clock.
// WaitForever means no deadline, 0 means do not wait; deadlines are compared by signed
// difference so the 32-bit wrap of the tick clock is harmless.

constexpr uint32_t WaitForever = 0xFFFFFFFFu;

// The tick clock the thread library reads for deadlines. Tests install their own.
using TickSource = uint32_t (*)();
uint32_t ThreadTickMs();
// Installs a tick source; null restores the system tick clock.
void SetThreadTickSource(TickSource source);

// Relative time-out in ms for an absolute deadline: WaitForever stays WaitForever, 0 stays 0,
// anything else is deadline - now, or 0 once it has passed.
uint32_t DeadlineToTimeoutMs(uint32_t deadline);
// True when a deadline other than WaitForever is at or before now (0 has always passed).
bool DeadlinePassed(uint32_t deadline);
// now + ms as a deadline, never WaitForever by accident.
uint32_t DeadlineAfterMs(uint32_t ms);
// The monotonic clock's time ms from now: the absolute time-out of a pthread timed wait.
struct timespec AbsoluteAfter(uint32_t ms);
