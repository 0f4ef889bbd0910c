/*
 * Slow path of the lock: LockContended retries ten times with a pause, then counts itself in
 * m_sleepers and waits on m_held as a futex until TryTake succeeds; WakeOne wakes one such waiter.
 */
#include "core/memory/heap_lock.h"

#include <ctime>
#include <immintrin.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
bool TryTake(std::atomic<uint32_t>& held)
{
    uint32_t expected = 0;
    // The plain load comes first so that waiters share the cache line while the lock is held,
    // instead of claiming it with failed exchanges.
    return held.load(std::memory_order_relaxed) == 0 &&
           held.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}
} // namespace

void HeapLock::LockContended()
{
    for (int i = 0; i < SpinCount; ++i)
    {
        _mm_pause();
        if (TryTake(m_held))
            return;
    }
    for (;;)
    {
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (TryTake(m_held))
        {
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
        // Sleeps only while the lock is still held; the time-out bounds a missed wake-up.
        const timespec millisecond{0, 1000000};
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_held), FUTEX_WAIT_PRIVATE, 1u, &millisecond, nullptr, 0);
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
        if (TryTake(m_held))
            return;
    }
}

void HeapLock::WakeOne()
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_held), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
