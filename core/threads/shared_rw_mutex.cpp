/*
 * Builds a named readers-writer lock from POSIX semaphores and one shared memory page. Init opens
 * or creates the objects under a Guard and counts itself in the page; the destructor counts itself
 * out under the same Guard, and the last holder removes the names. Lock and Unlock change the
 * page's counters while holding the ".Mutex" semaphore, and blocked threads sleep on ".SemR" or
 * ".SemW" until an unlock posts to them.
 */
#include "core/threads/shared_rw_mutex.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// System names of the lock's objects: "/" + name + suffix.
void ObjectName(char* out, size_t capacity, const char* name, const char* suffix)
{
    // The longest result takes 45 bytes: the slash, 31 characters of name, ".SharedMutex" and the
    // terminator. The callers' 64-byte buffers hold that.
    std::snprintf(out, capacity, "/%s%s", name, suffix);
}

sem_t* OpenSemaphore(const char* name, const char* suffix, unsigned initial)
{
    char full[64];
    ObjectName(full, sizeof full, name, suffix);
    // An existing semaphore keeps its value; initial counts only when this call creates it.
    return sem_open(full, O_CREAT, 0600, initial);
}

void UnlinkSemaphore(const char* name, const char* suffix)
{
    char full[64];
    ObjectName(full, sizeof full, name, suffix);
    sem_unlink(full);
}

void Take(sem_t* s)
{
    // A signal can interrupt the wait before a unit is taken, so that case is tried again.
    while (sem_wait(s) != 0 && errno == EINTR)
    {
    }
}

// Serialises creating and removing the shared page, so the first process zeroes it and the last
// one removes the names.
class Guard
{
public:
    explicit Guard(const char* name) : m_guard(OpenSemaphore(name, ".SharedMutex", 1))
    {
        if (m_guard != SEM_FAILED)
            Take(m_guard);
    }
    ~Guard()
    {
        if (m_guard != SEM_FAILED)
        {
            sem_post(m_guard);
            sem_close(m_guard);
        }
    }
    bool Held() const { return m_guard != SEM_FAILED; }

private:
    sem_t* m_guard;
};

uint32_t CallerThreadId()
{
    return uint32_t(syscall(SYS_gettid));
}
} // namespace

bool SharedRWMutexInit(SharedRWMutex& rw, const char* name)
{
    if (rw.m_view != nullptr || name == nullptr || name[0] == '\0' ||
        std::strlen(name) >= sizeof rw.m_name || std::strchr(name, '/') != nullptr)
        return false;
    Guard guard(name);
    if (!guard.Held())
        return false;
    std::memcpy(rw.m_name, name, std::strlen(name) + 1);
    rw.m_mutex = OpenSemaphore(name, ".Mutex", 1);
    rw.m_readers = OpenSemaphore(name, ".SemR", 0);
    rw.m_writers = OpenSemaphore(name, ".SemW", 0);
    char page[64];
    ObjectName(page, sizeof page, name, "");
    // O_EXCL makes exactly one opener the creator, which has to size and zero the page; the others
    // open what exists.
    rw.m_mapping = shm_open(page, O_RDWR | O_CREAT | O_EXCL, 0600);
    rw.m_createdHere = rw.m_mapping >= 0;
    if (!rw.m_createdHere && errno == EEXIST)
        rw.m_mapping = shm_open(page, O_RDWR, 0600);
    if (rw.m_mapping >= 0 && (!rw.m_createdHere || ftruncate(rw.m_mapping, sizeof(SharedRWMutexState)) == 0))
    {
        void* view = mmap(nullptr, sizeof(SharedRWMutexState), PROT_READ | PROT_WRITE, MAP_SHARED, rw.m_mapping, 0);
        if (view != MAP_FAILED)
            rw.m_view = static_cast<SharedRWMutexState*>(view);
    }
    if (rw.m_view == nullptr || rw.m_mutex == SEM_FAILED || rw.m_readers == SEM_FAILED ||
        rw.m_writers == SEM_FAILED)
    {
        if (rw.m_createdHere)
            shm_unlink(page);
        rw.Close();
        return false;
    }
    if (rw.m_createdHere)
    {
        // These 16 bytes are the three counters and writer; referenceCount sits at offset 16 and
        // is set separately.
        std::memset(rw.m_view, 0, 16);
        rw.m_view->referenceCount = 1;
    }
    else
    {
        ++rw.m_view->referenceCount;
    }
    return true;
}

void SharedRWMutex::Close()
{
    for (sem_t** s : {&m_mutex, &m_readers, &m_writers})
    {
        if (*s != SEM_FAILED)
            sem_close(*s);
        *s = SEM_FAILED;
    }
    if (m_view != nullptr)
        munmap(m_view, sizeof(SharedRWMutexState));
    m_view = nullptr;
    if (m_mapping >= 0)
        close(m_mapping);
    m_mapping = -1;
}

SharedRWMutex::~SharedRWMutex()
{
    // An object without a view holds no reference, so it must leave the count and the names alone.
    if (m_view == nullptr)
        return;
    Guard guard(m_name);
    if (m_view->referenceCount > 1)
    {
        --m_view->referenceCount;
    }
    else
    {
        // The last holder takes the names with it, as the system does for its own named objects.
        char page[64];
        ObjectName(page, sizeof page, m_name, "");
        shm_unlink(page);
        UnlinkSemaphore(m_name, ".Mutex");
        UnlinkSemaphore(m_name, ".SemR");
        UnlinkSemaphore(m_name, ".SemW");
        // The guard's own name can go while the guard is held: unlinking removes only the name,
        // and the open semaphore still serves the guard's destructor.
        UnlinkSemaphore(m_name, ".SharedMutex");
    }
    Close();
}

int32_t SharedRWMutexLock(SharedRWMutex& rw, int32_t type, uint32_t)
{
    if (rw.m_view == nullptr)
        return -1;
    if (type != RWLockRead && type != RWLockWrite)
        return 0;
    SharedRWMutexState& s = *rw.m_view;
    Take(rw.m_mutex);
    int32_t result;
    if (type == RWLockRead)
    {
        // The waker uncounts the waiters it releases, so no unit is left over for a later one.
        while (s.writer != 0)
        {
            ++s.waitingReaders;
            // The page lock must be released before blocking, or no unlocker could get in to wake
            // us. After waking, the loop tests again, because another thread may have taken the
            // lock first, and then counts itself as waiting anew.
            sem_post(rw.m_mutex);
            Take(rw.m_readers);
            Take(rw.m_mutex);
        }
        result = ++s.activeReaders;
    }
    else
    {
        while (s.activeReaders > 0 || s.writer != 0)
        {
            ++s.waitingWriters;
            sem_post(rw.m_mutex);
            Take(rw.m_writers);
            Take(rw.m_mutex);
        }
        s.writer = CallerThreadId();
        result = 1;
    }
    sem_post(rw.m_mutex);
    return result;
}

int32_t SharedRWMutexUnlock(SharedRWMutex& rw)
{
    if (rw.m_view == nullptr)
        return -1;
    SharedRWMutexState& s = *rw.m_view;
    Take(rw.m_mutex);
    if (s.writer != 0)
    {
        s.writer = 0;
    }
    else if (s.activeReaders > 0)
    {
        // Only the last reader wakes others: with two readers, the first unlock returns 1 and the
        // second goes on to the waiters.
        const int32_t left = --s.activeReaders;
        if (left > 0)
        {
            sem_post(rw.m_mutex);
            return left;
        }
    }
    // One writer is woken if one waits; otherwise all counted readers are, since they can share
    // the lock.
    if (s.waitingWriters > 0)
    {
        --s.waitingWriters;
        sem_post(rw.m_writers);
    }
    else
    {
        for (; s.waitingReaders > 0; --s.waitingReaders)
            sem_post(rw.m_readers);
    }
    sem_post(rw.m_mutex);
    return 0;
}

uint32_t SharedRWMutexReferenceCount(SharedRWMutex& rw)
{
    if (rw.m_view == nullptr)
        return 0;
    Take(rw.m_mutex);
    const uint32_t count = rw.m_view->referenceCount;
    sem_post(rw.m_mutex);
    return count;
}
