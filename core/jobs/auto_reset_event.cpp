#include "core/jobs/auto_reset_event.h"

#include "core/threads/deadline.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <immintrin.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Ot::Jobs
{
namespace
{
uint32_t* Word(std::atomic<uint32_t>& a)
{
    return reinterpret_cast<uint32_t*>(&a);
}
} // namespace

void AutoResetEvent::Create()
{
    if (m_created)
        return;
    m_state.store(Clear, std::memory_order_relaxed);
    m_signallers.store(0, std::memory_order_relaxed);
    m_created = true;
}

void AutoResetEvent::Close()
{
    if (!m_created)
        return;
    // A signaller still inside Signal must be out before the word goes away.
    while (m_signallers.load(std::memory_order_acquire) != 0)
        _mm_pause();
    m_created = false;
}

void AutoResetEvent::Signal()
{
    SignalWithFlag(nullptr);
}

void AutoResetEvent::SignalWithFlag(uint32_t* flag)
{
    if (flag == nullptr)
    {
        WakeOwner();
        return;
    }
    // Counted in before the flag is set (see Close).
    m_signallers.fetch_add(1, std::memory_order_acq_rel);
    __atomic_store_n(flag, 1u, __ATOMIC_SEQ_CST);
    WakeOwner();
    m_signallers.fetch_sub(1, std::memory_order_release);
}

bool AutoResetEvent::SignalLater()
{
    uint32_t state = m_state.load(std::memory_order_acquire);
    for (;;)
    {
        if (state == Signalled || state == SignalledAsleep)
            return false; // signalled already; an owner still asleep has somebody to wake it
        const uint32_t next = state == Sleeping ? SignalledAsleep : Signalled;
        if (m_state.compare_exchange_weak(state, next, std::memory_order_acq_rel, std::memory_order_acquire))
            return next == SignalledAsleep;
    }
}

// Signals as well as wakes: an owner asleep without a mark (its earlier mark was taken by a
// time-out, and it went to sleep again) must end its wait, not go back to sleep at once.
bool AutoResetEvent::WakeOwner()
{
    m_signallers.fetch_add(1, std::memory_order_acq_rel);
    // An owner marked signalled by SignalLater may still be asleep: wake it as well.
    const uint32_t before = m_state.exchange(Signalled, std::memory_order_acq_rel);
    const bool asleep = before == Sleeping || before == SignalledAsleep;
    if (asleep)
        syscall(SYS_futex, Word(m_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    m_signallers.fetch_sub(1, std::memory_order_release);
    return asleep;
}

void AutoResetEvent::Reset()
{
    m_state.store(Clear, std::memory_order_release);
}

bool AutoResetEvent::Wait(uint32_t timeoutMs)
{
    auto signalled = [](uint32_t state) { return state == Signalled || state == SignalledAsleep; };
    if (signalled(m_state.exchange(Clear, std::memory_order_acq_rel)))
        return true;
    const timespec deadline = timeoutMs != 0xFFFFFFFFu ? AbsoluteAfter(timeoutMs) : timespec{};
    for (;;)
    {
        uint32_t expected = Clear;
        if (!m_state.compare_exchange_strong(expected, Sleeping, std::memory_order_acq_rel) &&
            signalled(expected))
        {
            m_state.store(Clear, std::memory_order_relaxed);
            return true;
        }
        // Sleeps only while the word still says so: a signal that came first makes this return.
        const long r =
            syscall(SYS_futex, Word(m_state), FUTEX_WAIT_BITSET_PRIVATE, uint32_t(Sleeping),
                    timeoutMs == 0xFFFFFFFFu ? nullptr : &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
        if (signalled(m_state.exchange(Clear, std::memory_order_acq_rel)))
            return true;
        if (r == -1 && errno == ETIMEDOUT)
            return false;
    }
}
} // namespace Ot::Jobs
