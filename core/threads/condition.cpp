/*
 * Waits and signals by moving waiters between counters: a waiter joins m_blocked, a signal moves
 * it to m_toUnblock and posts the block queue, and the waiter takes itself off on leaving. The
 * first signal of a round takes the block lock and the last waiter released gives it back; signals
 * in between add to the round.
 */
#include "core/threads/condition.h"

#include "core/threads/atomics.h"

#include <algorithm>
#include <cstring>

bool ConditionInit(Condition& c, const ConditionParameters* parameters)
{
    ConditionParameters defaults;
    const ConditionParameters& p = parameters ? *parameters : defaults;
    char name[16] = {};
    // Copies 15 bytes, so name[15] stays the terminating zero.
    std::memcpy(name, p.name, sizeof name - 1);

    SemaphoreParameters queue;
    // The queue starts empty so that waiters sleep; the gate below starts at 1, which means open.
    SemaphoreParametersInit(queue, 0, p.intraProcess, name[0] ? name : nullptr);
    SemaphoreParameters gate;
    SemaphoreParametersInit(gate, 1, p.intraProcess, nullptr);
    MutexParameters lock;
    MutexParametersInit(lock, p.intraProcess, nullptr);

    c.m_blocked = 0;
    c.m_toUnblock = 0;
    c.m_gone = 0;
    return SemaphoreInit(c.m_blockQueue, &queue, true) && SemaphoreInit(c.m_blockLock, &gate, true) &&
           MutexInit(c.m_unblockLock, &lock, true);
}

int32_t ConditionWait(Condition& c, Mutex& mutex, uint32_t deadline)
{
    // Counted before the mutex is released, so a signaller that then takes the mutex already finds
    // this waiter.
    AtomicIncrement(&c.m_blocked);
    const int32_t held = MutexUnlock(mutex);
    if (held < 0)
    {
        AtomicDecrement(&c.m_blocked);
        return held;
    }
    const int32_t r = SemaphoreWait(c.m_blockQueue, deadline);

    MutexLock(c.m_unblockLock);
    const int32_t u = c.m_toUnblock;
    if (u == 0)
    {
        // Not released by a signal: count ourselves gone; fold the gone back in now and then
        // so the counters never run away.
        if (++c.m_gone == ConditionGoneLimit)
        {
            SemaphoreWait(c.m_blockLock);
            AtomicSubtract(&c.m_blocked, c.m_gone);
            SemaphorePost(c.m_blockLock, 1);
            c.m_gone = 0;
        }
    }
    else
    {
        // A waiter that timed out also comes here when releases are outstanding, and counts as one
        // of them.
        --c.m_toUnblock;
    }
    MutexUnlock(c.m_unblockLock);
    if (u == 1)
        SemaphorePost(c.m_blockLock, 1); // the last released waiter lets new signals in

    if (MutexLock(mutex) == -1)
        return -1;
    // The units left that SemaphoreWait reports, zero or more, become 0; its negative results pass
    // through.
    return std::min(r, 0);
}

bool ConditionSignal(Condition& c, bool broadcast)
{
    if (MutexLock(c.m_unblockLock) < 0)
        return false;
    int32_t taken = 0;
    // A round is already open and its gate is held; waiting for the gate here, with the unblock
    // lock taken, would stall the very waiters who must reopen it.
    if (c.m_toUnblock != 0)
    {
        if (AtomicRead(&c.m_blocked) == 0)
        {
            MutexUnlock(c.m_unblockLock);
            return true;
        }
        if (broadcast)
        {
            taken = AtomicExchange(&c.m_blocked, 0);
        }
        else
        {
            taken = 1;
            AtomicDecrement(&c.m_blocked);
        }
        c.m_toUnblock += taken;
    }
    else if (AtomicRead(&c.m_blocked) > c.m_gone)
    {
        if (SemaphoreWait(c.m_blockLock) == -1)
        {
            MutexUnlock(c.m_unblockLock);
            return false;
        }
        if (c.m_gone != 0)
        {
            // With 3 blocked and 1 gone, a broadcast posts 2; the waiter that sees u == 1 reopens
            // the gate.
            AtomicSubtract(&c.m_blocked, c.m_gone);
            c.m_gone = 0;
        }
        if (broadcast)
        {
            taken = AtomicExchange(&c.m_blocked, 0);
        }
        else
        {
            taken = 1;
            AtomicDecrement(&c.m_blocked);
        }
        c.m_toUnblock = taken;
    }
    else
    {
        MutexUnlock(c.m_unblockLock);
        return true;
    }
    MutexUnlock(c.m_unblockLock);
    SemaphorePost(c.m_blockQueue, taken);
    return true;
}
