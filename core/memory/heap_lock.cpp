#include "core/memory/heap_lock.h"

#include <ctime>
#include <immintrin.h>
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
bool TryTake(std::atomic<uint32_t>& held)
{
    uint32_t expected = 0;
    return held.load(std::memory_order_relaxed) == 0 &&
           held.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}
// The process-wide barrier needs one registration per process; without it (an old system, or
// one that forbids the call) no lock leans.
bool ProcessBarrierReady()
{
    static const bool s_ready = []
    {
        const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
            return false;
        return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return s_ready;
}
} // namespace

void HeapLock::TakenShared(uintptr_t self)
{
    if (m_mayLean != 0)
    {
        m_mayLean = 0;
        if (ProcessBarrierReady())
            m_leaning.store(self, std::memory_order_release);
        return;
    }
    const uintptr_t leaning = m_leaning.load(std::memory_order_relaxed);
    if (leaning == 0 || leaning == self)
        return;
    // Another thread wants the lock for the first time: from now on it is an ordinary lock.
    m_revoking.store(1, std::memory_order_seq_cst);
    syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    while (m_leaningInside.load(std::memory_order_acquire) != 0)
        sched_yield();
    m_leaning.store(0, std::memory_order_release);
}

void HeapLock::WaitForRevocation(uintptr_t self)
{
    while (m_leaning.load(std::memory_order_acquire) == self)
        sched_yield();
}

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
