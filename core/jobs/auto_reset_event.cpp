#include "core/jobs/auto_reset_event.h"

#include <cerrno>
#include <ctime>

namespace Ot::Jobs
{
void AutoResetEvent::Create()
{
    if (m_created)
        return;
    pthread_mutex_init(&m_lock, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&m_changed, &attributes);
    pthread_condattr_destroy(&attributes);
    m_signalled = false;
    m_created = true;
}

void AutoResetEvent::Close()
{
    if (!m_created)
        return;
    // A signaller still inside the lock must be out before the lock goes away.
    pthread_mutex_lock(&m_lock);
    pthread_mutex_unlock(&m_lock);
    pthread_cond_destroy(&m_changed);
    pthread_mutex_destroy(&m_lock);
    m_created = false;
}

void AutoResetEvent::Signal()
{
    pthread_mutex_lock(&m_lock);
    m_signalled = true;
    pthread_cond_signal(&m_changed);
    pthread_mutex_unlock(&m_lock);
}

void AutoResetEvent::SignalWithFlag(uint32_t* flag)
{
    pthread_mutex_lock(&m_lock);
    __atomic_store_n(flag, 1u, __ATOMIC_SEQ_CST);
    m_signalled = true;
    pthread_cond_signal(&m_changed);
    pthread_mutex_unlock(&m_lock);
}

void AutoResetEvent::Reset()
{
    pthread_mutex_lock(&m_lock);
    m_signalled = false;
    pthread_mutex_unlock(&m_lock);
}

bool AutoResetEvent::Wait(uint32_t timeoutMs)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&m_lock);
    while (!m_signalled)
    {
        const int r = timeoutMs == 0xFFFFFFFFu ? pthread_cond_wait(&m_changed, &m_lock)
                                               : pthread_cond_timedwait(&m_changed, &m_lock, &deadline);
        if (r == ETIMEDOUT)
            break;
    }
    const bool signalled = m_signalled;
    m_signalled = false;
    pthread_mutex_unlock(&m_lock);
    return signalled;
}
} // namespace Ot::Jobs
