/*
 * Implements a counting semaphore in two forms behind one set of functions. The intra-process form
 * takes and returns units in m_count with atomics and turns to its kernel object only when threads
 * have to block or be woken. The named form lets the kernel object do the counting and copies the
 * result into m_count. SemaphoreInit has to succeed first, since waits and posts return -1 without
 * a handle. A waiter that gives up returns its place through GiveBack, and a later SemaphorePost
 * settles what could not be returned at once.
 */
#include "core/threads/semaphore.h"

#include "core/threads/atomics.h"
#include "core/threads/kernel_objects.h"

#include <algorithm>
#include <cstring>

void SemaphoreParametersInit(SemaphoreParameters& p, int32_t initialCount, bool intraProcess,
                             const char* name)
{
    p.initialCount = initialCount;
    p.intraProcess = intraProcess;
    // Zeroing first and copying at most 15 characters keeps the name terminated; a longer name is
    // cut.
    std::memset(p.name, 0, sizeof p.name);
    if (name)
        std::strncpy(p.name, name, sizeof p.name - 1);
}

Semaphore::~Semaphore()
{
    SemaphoreDestroy(*this);
}

void SemaphoreDestroy(Semaphore& s)
{
    KernelClose(s.m_handle);
    s.m_handle = nullptr;
}

bool SemaphoreInit(Semaphore& s, const SemaphoreParameters* parameters, bool useDefaults)
{
    if ((!parameters && !useDefaults) || s.m_handle)
        return false;
    SemaphoreParameters defaults;
    const SemaphoreParameters& p = parameters ? *parameters : defaults;
    // Clamps the start value: -5 becomes 0, and a value above the maximum becomes the maximum.
    const int32_t initial = std::min(std::max(p.initialCount, 0), SemaphoreMaximumCount);
    s.m_intraProcess = p.intraProcess;
    s.m_pendingGiveBacks = 0;
    if (p.intraProcess)
    {
        // The kernel object starts empty because the initial units live in m_count; a unit here
        // would wake a waiter that no post covered.
        s.m_handle = KernelSemaphoreCreate(0, SemaphoreMaximumCount, nullptr);
    }
    else
    {
        char name[16] = {};
        std::memcpy(name, p.name, sizeof name - 1);
        s.m_handle = KernelSemaphoreCreate(initial, SemaphoreMaximumCount, name);
    }
    AtomicWrite(&s.m_count, initial);
    return s.m_handle != nullptr;
}

bool SemaphoreInit(Semaphore& s, int32_t initialCount)
{
    SemaphoreParameters p;
    SemaphoreParametersInit(p, initialCount, true, nullptr);
    return SemaphoreInit(s, &p, true);
}

namespace
{
// Hands n units back to waiters that counted themselves in but gave up: while the count is
// negative, raise it by as much of n as brings it to at most 0; park the rest.
void GiveBack(int32_t* count, int32_t* pending, int32_t n)
{
    while (n > 0)
    {
        const int32_t c = AtomicRead(count);
        if (c >= 0)
            break;
        const int32_t take = std::min(n, -c);
        if (AtomicCompareAndSwap(count, c, c + take))
            n -= take;
    }
    if (n > 0)
        AtomicAdd(pending, n);
}
} // namespace

int32_t SemaphoreWait(Semaphore& s, uint32_t deadline)
{
    if (!s.m_handle)
        return -1;
    if (!s.m_intraProcess)
    {
        const int32_t r = KernelWait(s.m_handle, DeadlineToTimeoutMs(deadline));
        if (r == KernelWaitTimeout)
            return -2;
        if (r != KernelWaitSignalled)
            return -1;
        // Other handles of a named semaphore change the count too: mirror the kernel's.
        const int32_t count = KernelSemaphoreCount(s.m_handle);
        AtomicWrite(&s.m_count, count);
        return count;
    }
    const int32_t count = AtomicSubtract(&s.m_count, 1) - 1;
    if (count >= 0)
        return count;
    const int32_t r = KernelWait(s.m_handle, DeadlineToTimeoutMs(deadline));
    if (r != KernelWaitSignalled)
    {
        // If a post raised the count to 0 just before this, its wake-up unit stays in the kernel
        // object and the give-back is parked. The next waiter takes the count to -1 and consumes
        // that unit at once; the next post then applies the parked 1, bringing the count back to 0
        // before adding its own units.
        GiveBack(&s.m_count, &s.m_pendingGiveBacks, 1);
        return r == KernelWaitTimeout ? -2 : -1;
    }
    return std::max(AtomicRead(&s.m_count), 0);
}

int32_t SemaphorePost(Semaphore& s, int32_t n)
{
    if (!s.m_handle)
        return -1;
    if (n < 1)
        return SemaphoreGetCount(s);
    // The count must stay within the kernel object's maximum.
    if (n > SemaphoreMaximumCount - SemaphoreGetCount(s))
        return -1;
    if (!s.m_intraProcess)
    {
        int32_t previous = 0;
        if (!KernelSemaphoreRelease(s.m_handle, n, &previous))
            return -1;
        AtomicWrite(&s.m_count, previous + n);
        return previous + n;
    }
    if (AtomicRead(&s.m_pendingGiveBacks) > 0 && AtomicRead(&s.m_count) < 0)
    {
        const int32_t pending = AtomicExchange(&s.m_pendingGiveBacks, 0);
        GiveBack(&s.m_count, &s.m_pendingGiveBacks, pending);
    }
    // With two waiters blocked the count is -2: a post of 5 leaves 3, wakes 2 and returns 3.
    const int32_t previous = AtomicAdd(&s.m_count, n);
    if (previous < 0)
    {
        // Wake exactly the blocked waiters this post covers.
        if (!KernelSemaphoreRelease(s.m_handle, std::min(n, -previous), nullptr))
            return -1;
    }
    return std::max(previous + n, 0);
}

int32_t SemaphoreGetCount(const Semaphore& s)
{
    return std::max(AtomicRead(&s.m_count), 0);
}

int32_t SemaphoreRawCount(const Semaphore& s)
{
    return AtomicRead(&s.m_count);
}
