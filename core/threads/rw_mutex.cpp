/*
 * Implements a lock for many readers or one writer from a mutex, two condition variables and a few
 * counters. The mutex guards the counters and is held only while they are checked or changed, not
 * while a caller reads or writes. Lockers wait on the condition for their kind until the state
 * admits them, and the unlock that frees the lock signals one kind.
 */
#include "core/threads/rw_mutex.h"

#include "core/threads/thread.h"

bool RWMutexInit(RWMutex& rw, const RWMutexParameters* parameters)
{
    const bool intra = parameters ? parameters->intraProcess : true;
    MutexParameters lock;
    MutexParametersInit(lock, intra, nullptr);
    ConditionParameters condition;
    condition.intraProcess = intra;
    rw.m_waitingReaders = rw.m_waitingWriters = rw.m_activeReaders = 0;
    rw.m_writer = 0;
    // Stops at the first failure and leaves the flag false, so later locks and unlocks return -1.
    rw.m_initialised = MutexInit(rw.m_lock, &lock, true) && ConditionInit(rw.m_readers, &condition) &&
                       ConditionInit(rw.m_writers, &condition);
    return rw.m_initialised;
}

int32_t RWMutexLock(RWMutex& rw, int32_t type, uint32_t deadline)
{
    if (!rw.m_initialised)
        return -1;
    // Nothing is taken for an unknown type, so the caller must not unlock after this 0.
    if (type != RWLockRead && type != RWLockWrite)
        return 0;
    // Taken without a deadline; the caller's deadline limits only the condition waits below.
    MutexLock(rw.m_lock);
    int32_t result;
    if (type == RWLockRead)
    {
        // Only an active writer stops a reader, not a waiting one. The writer's identity is not
        // compared, so a writer asking again waits on itself.
        if (rw.m_writer != 0)
        {
            ++rw.m_waitingReaders;
            while (rw.m_writer != 0)
            {
                const int32_t r = ConditionWait(rw.m_readers, rw.m_lock, deadline);
                // A failed wait counts only if the lock is still taken; if it became free
                // meanwhile, the reader goes in.
                if (r < 0 && rw.m_writer != 0)
                {
                    --rw.m_waitingReaders;
                    MutexUnlock(rw.m_lock);
                    return r;
                }
            }
            --rw.m_waitingReaders;
        }
        result = ++rw.m_activeReaders;
    }
    else
    {
        if (rw.m_activeReaders > 0 || rw.m_writer != 0)
        {
            ++rw.m_waitingWriters;
            while (rw.m_activeReaders > 0 || rw.m_writer != 0)
            {
                const int32_t r = ConditionWait(rw.m_writers, rw.m_lock, deadline);
                if (r < 0 && (rw.m_activeReaders > 0 || rw.m_writer != 0))
                {
                    // Must be undone before leaving: a stale count would make unlock keep
                    // signalling writers and pass over waiting readers.
                    --rw.m_waitingWriters;
                    MutexUnlock(rw.m_lock);
                    return r;
                }
            }
            --rw.m_waitingWriters;
        }
        // A non-zero value is what marks the lock as written.
        rw.m_writer = GetThreadRealHandle();
        result = 1;
    }
    MutexUnlock(rw.m_lock);
    return result;
}

int32_t RWMutexUnlock(RWMutex& rw)
{
    if (!rw.m_initialised)
        return -1;
    MutexLock(rw.m_lock);
    // Readers and a writer never hold the lock together, so the state alone tells which kind is
    // being released.
    if (rw.m_writer != 0)
    {
        rw.m_writer = 0;
    }
    else if (rw.m_activeReaders > 0)
    {
        const int32_t left = --rw.m_activeReaders;
        // With three readers the unlocks return 2, 1 and 0, and only the last one signals.
        if (left > 0)
        {
            MutexUnlock(rw.m_lock);
            return left;
        }
    }
    // With one writer and four readers waiting, the writer is signalled first; its own unlock then
    // finds no waiting writer and signals the readers.
    if (rw.m_waitingWriters > 0)
        ConditionSignal(rw.m_writers, false);
    else if (rw.m_waitingReaders > 0)
        ConditionSignal(rw.m_readers, true);
    MutexUnlock(rw.m_lock);
    return 0;
}

int32_t RWMutexGetLockCount(RWMutex& rw, int32_t type)
{
    if (!rw.m_initialised)
        return 0;
    // Releases on each return below; the result may be out of date once the caller sees it.
    AutoMutex hold(rw.m_lock);
    if (type == RWLockRead)
        return rw.m_activeReaders;
    if (type == RWLockWrite)
        return rw.m_writer != 0 ? 1 : 0;
    return 0;
}

int32_t RWMutexWaitingWriters(RWMutex& rw)
{
    if (!rw.m_initialised)
        return 0;
    AutoMutex hold(rw.m_lock);
    return rw.m_waitingWriters;
}

int32_t RWMutexWaitingReaders(RWMutex& rw)
{
    if (!rw.m_initialised)
        return 0;
    AutoMutex hold(rw.m_lock);
    return rw.m_waitingReaders;
}
