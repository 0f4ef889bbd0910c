/*
 * Provides a recursive lock that counts its holds, built on a recursive pthread mutex or on a
 * kernel mutex, as chosen at initialisation. MutexInit raises m_initialised only once that backend
 * exists, and MutexLock and MutexUnlock return -1 while it is down. The count goes up after the
 * backend lock is taken and down before it is released, so MutexGetLockCount can read it without
 * locking.
 */
#include "core/threads/mutex.h"

#include "core/threads/atomics.h"
#include "core/threads/kernel_objects.h"
#include "core/threads/thread_memory.h"
#include "platform/clock.h"

#include <cstring>
#include <emmintrin.h>

void MutexParametersInit(MutexParameters& p, bool intraProcess, const char* name)
{
    p.intraProcess = intraProcess;
    // Clearing all 16 bytes and copying at most 15 keeps the name terminated, as strncpy adds no
    // zero when the source fills its limit.
    std::memset(p.name, 0, sizeof p.name);
    if (name)
        std::strncpy(p.name, name, sizeof p.name - 1);
    p.spinCount = 0;
}

void CriticalSectionInit(pthread_mutex_t* section)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // MutexLock lets the owner in again, which needs the recursive type; a normal mutex would
    // block its own owner.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(section, &attr);
    pthread_mutexattr_destroy(&attr);
}

void CriticalSectionDestroy(pthread_mutex_t* section)
{
    pthread_mutex_destroy(section);
}

pthread_mutex_t* CriticalSectionCreate()
{
    pthread_mutex_t* s = ThreadLibraryNew<pthread_mutex_t>();
    if (s)
        CriticalSectionInit(s);
    return s;
}

void CriticalSectionDelete(pthread_mutex_t* section)
{
    if (!section)
        return;
    CriticalSectionDestroy(section);
    ThreadLibraryDelete(section);
}

Mutex::Mutex()
{
    MutexInit(*this, nullptr, true);
}

Mutex::Mutex(const MutexParameters* parameters, bool useDefaults)
{
    MutexInit(*this, parameters, useDefaults);
}

Mutex::~Mutex()
{
    MutexDestroy(*this);
}

bool MutexInit(Mutex& m, const MutexParameters* parameters, bool useDefaults)
{
    MutexDestroy(m);
    m.m_lockCount = 0;
    // Returns with m_initialised still false, so a later lock fails with -1 and a later destroy
    // does nothing.
    if (!parameters && !useDefaults)
        return false;
    m.m_intraProcess = parameters ? parameters->intraProcess : true;
    m.m_spinCount = parameters && m.m_intraProcess ? parameters->spinCount : 0;
    if (m.m_intraProcess)
    {
        CriticalSectionInit(&m.m_criticalSection);
    }
    else
    {
        char name[16] = {};
        // Copies 15 of the 16 bytes, so the last stays zero even if the caller filled the whole
        // array.
        if (parameters)
            std::memcpy(name, parameters->name, sizeof name - 1);
        m.m_kernel = KernelMutexCreate(name);
        if (!m.m_kernel)
            return false;
    }
    m.m_initialised = true;
    return true;
}

void MutexDestroy(Mutex& m)
{
    // Makes a repeated destroy harmless: MutexInit calls this first, and the destructor calls it
    // again at the end.
    if (!m.m_initialised)
        return;
    if (m.m_intraProcess)
        CriticalSectionDestroy(&m.m_criticalSection);
    else
        KernelClose(m.m_kernel);
    m.m_kernel = nullptr;
    m.m_initialised = false;
    m.m_lockCount = 0;
}

int32_t MutexLock(Mutex& m, uint32_t deadline)
{
    if (!m.m_initialised)
        return -1;
    if (!m.m_intraProcess)
    {
        const int32_t r = KernelWait(m.m_kernel, DeadlineToTimeoutMs(deadline));
        if (r == KernelWaitTimeout)
            return -2;
        if (r != KernelWaitSignalled)
            return -1;
    }
    else if (deadline == WaitForever && m.m_spinCount == 0)
    {
        if (pthread_mutex_lock(&m.m_criticalSection) != 0)
            return -1;
    }
    else if (deadline == WaitForever)
    {
        // A spinning waiter tries again only when the count reads free, so the owner's cache
        // line is not pulled away while it works. The first try also serves the owner itself.
        bool locked = pthread_mutex_trylock(&m.m_criticalSection) == 0;
        // With a spin count of 3 there are up to four tries, the one above and three here, before
        // the thread sleeps in pthread_mutex_lock.
        for (uint32_t i = 0; !locked && i < m.m_spinCount; ++i)
        {
            _mm_pause();
            locked = AtomicRead(&m.m_lockCount) == 0 && pthread_mutex_trylock(&m.m_criticalSection) == 0;
        }
        if (!locked && pthread_mutex_lock(&m.m_criticalSection) != 0)
            return -1;
    }
    else
    {
        // The critical section has no timed enter: poll it once a millisecond.
        while (pthread_mutex_trylock(&m.m_criticalSection) != 0)
        {
            if (DeadlinePassed(deadline))
                return -2;
            platform::SleepMs(1);
        }
    }
    // The lock is held here, so a separate read and write lose no update; they are atomic for
    // threads that read the count without the lock.
    const int32_t count = AtomicRead(&m.m_lockCount) + 1;
    AtomicWrite(&m.m_lockCount, count);
    return count;
}

int32_t MutexUnlock(Mutex& m)
{
    if (!m.m_initialised)
        return -1;
    const int32_t count = AtomicRead(&m.m_lockCount) - 1;
    if (count < 0)
        return -1;
    // Must come before the release: afterwards another thread may own the lock and have set its
    // own count. Two locks return 1 and 2, the matching unlocks 1 and 0.
    AtomicWrite(&m.m_lockCount, count);
    const bool released =
        m.m_intraProcess ? pthread_mutex_unlock(&m.m_criticalSection) == 0 : KernelMutexRelease(m.m_kernel);
    if (!released)
    {
        // Not the owner's call: the lock stays as it was.
        AtomicWrite(&m.m_lockCount, count + 1);
        return -1;
    }
    return count;
}

int32_t MutexGetLockCount(const Mutex& m)
{
    return AtomicRead(&m.m_lockCount);
}

Mutex* MutexCreate(const MutexParameters* parameters)
{
    // The tag skips the default constructor's set-up, so the backend is made once, with the given
    // parameters.
    Mutex* m = ThreadLibraryNew<Mutex>(Mutex::Uninitialised{});
    if (m && !MutexInit(*m, parameters, true))
    {
        ThreadLibraryDelete(m);
        return nullptr;
    }
    return m;
}

void MutexDelete(Mutex* m)
{
    ThreadLibraryDelete(m);
}
