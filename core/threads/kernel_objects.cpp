/*
 * Implements recursive mutexes and counting semaphores as one struct, with a pthread mutex
 * guarding its state and a condition variable announcing changes to it. Waiting is the same for
 * both kinds: sleep until Ready, then Take, without letting go of the object's lock between the
 * two, so no other thread can slip in. A separate lock, g_namesLock, guards the list of named
 * objects and the handle counts. A creator gets one handle, opening a name adds one, and
 * KernelClose frees the object with the last.
 */
#include "core/threads/kernel_objects.h"

#include "core/threads/deadline.h"
#include "core/threads/thread_memory.h"

#include <cstring>
#include <pthread.h>
#include <time.h>

namespace
{
enum class Kind : uint8_t
{
    Mutex,
    Semaphore
};
} // namespace

struct KernelObject
{
    Kind kind;
    // Empty for an unnamed object, which is never linked into g_named.
    char name[64];
    int32_t handles;
    KernelObject* nextNamed;

    pthread_mutex_t lock;
    pthread_cond_t changed;

    // Mutex state.
    bool owned;
    pthread_t owner;
    // Depth of the owner's nested takes; above zero exactly while owned is true.
    uint32_t recursion;

    // Semaphore state.
    int32_t count;
    int32_t maximum;
};

namespace
{
pthread_mutex_t g_namesLock = PTHREAD_MUTEX_INITIALIZER;
KernelObject* g_named = nullptr;
int32_t g_liveMutexes = 0;

KernelObject* NewObject(Kind kind, const char* name)
{
    KernelObject* o = ThreadLibraryNew<KernelObject>();
    if (!o)
        return nullptr;
    o->kind = kind;
    if (kind == Kind::Mutex)
        __atomic_add_fetch(&g_liveMutexes, 1, __ATOMIC_RELAXED);
    o->name[0] = 0;
    if (name)
    {
        std::strncpy(o->name, name, sizeof o->name - 1);
        o->name[sizeof o->name - 1] = 0;
    }
    o->handles = 1;
    o->nextNamed = nullptr;
    pthread_mutex_init(&o->lock, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // AbsoluteAfter reads the monotonic clock, and a timed wait compares against the clock set
    // here, so the two must agree.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&o->changed, &attr);
    pthread_condattr_destroy(&attr);
    o->owned = false;
    o->recursion = 0;
    o->count = 0;
    o->maximum = 0;
    return o;
}

void FreeObject(KernelObject* o)
{
    if (o->kind == Kind::Mutex)
        __atomic_sub_fetch(&g_liveMutexes, 1, __ATOMIC_RELAXED);
    pthread_cond_destroy(&o->changed);
    pthread_mutex_destroy(&o->lock);
    ThreadLibraryDelete(o);
}

// Finds or makes the object; a fresh one is set up by init under the names lock.
template <typename Init> KernelObject* CreateOrOpen(Kind kind, const char* name, Init init)
{
    if (!name || !name[0])
    {
        KernelObject* o = NewObject(kind, nullptr);
        if (o)
            init(o);
        return o;
    }
    pthread_mutex_lock(&g_namesLock);
    for (KernelObject* o = g_named; o; o = o->nextNamed)
    {
        // Compares 63 characters, as many as NewObject keeps, so a longer name still finds its own
        // object; names that differ only after that share one.
        if (std::strncmp(o->name, name, sizeof o->name - 1) == 0)
        {
            // A name held by the other kind is refused; no second object is made under it.
            KernelObject* found = o->kind == kind ? o : nullptr;
            if (found)
                ++found->handles;
            pthread_mutex_unlock(&g_namesLock);
            return found;
        }
    }
    KernelObject* o = NewObject(kind, name);
    if (o)
    {
        // Set up before linking and under the names lock, so an opener cannot find a semaphore
        // whose count is not set yet. An object that already existed skips init and keeps its
        // count and maximum.
        init(o);
        o->nextNamed = g_named;
        g_named = o;
    }
    pthread_mutex_unlock(&g_namesLock);
    return o;
}

bool Ready(KernelObject* o)
{
    // An owned mutex is ready for its owner too, which makes it recursive.
    if (o->kind == Kind::Mutex)
        return !o->owned || pthread_equal(o->owner, pthread_self());
    return o->count > 0;
}

void Take(KernelObject* o)
{
    if (o->kind == Kind::Mutex)
    {
        o->owned = true;
        o->owner = pthread_self();
        ++o->recursion;
    }
    else
    {
        --o->count;
    }
}
} // namespace

KernelObject* KernelMutexCreate(const char* name)
{
    return CreateOrOpen(Kind::Mutex, name, [](KernelObject*) {});
}

KernelObject* KernelSemaphoreCreate(int32_t initial, int32_t maximum, const char* name)
{
    if (initial < 0 || maximum < 1 || initial > maximum)
        return nullptr;
    return CreateOrOpen(Kind::Semaphore, name,
                        [&](KernelObject* o)
                        {
                            o->count = initial;
                            o->maximum = maximum;
                        });
}

void KernelClose(KernelObject* o)
{
    if (!o)
        return;
    pthread_mutex_lock(&g_namesLock);
    // Counted down and unlinked in one hold of the names lock; otherwise CreateOrOpen could hand
    // out an object about to be freed.
    const bool last = --o->handles == 0;
    if (last && o->name[0])
    {
        for (KernelObject** link = &g_named; *link; link = &(*link)->nextNamed)
        {
            if (*link == o)
            {
                *link = o->nextNamed;
                break;
            }
        }
    }
    pthread_mutex_unlock(&g_namesLock);
    if (last)
        FreeObject(o);
}

int32_t KernelWait(KernelObject* o, uint32_t timeoutMs)
{
    if (!o)
        return KernelWaitFailed;
    pthread_mutex_lock(&o->lock);
    if (!Ready(o))
    {
        if (timeoutMs == 0)
        {
            pthread_mutex_unlock(&o->lock);
            return KernelWaitTimeout;
        }
        const bool forever = timeoutMs == 0xFFFFFFFFu;
        // The end time is fixed once, so waking without the object being ready does not lengthen
        // the wait.
        const timespec until = forever ? timespec{} : AbsoluteAfter(timeoutMs);
        while (!Ready(o))
        {
            const int rc = forever ? pthread_cond_wait(&o->changed, &o->lock)
                                   : pthread_cond_timedwait(&o->changed, &o->lock, &until);
            // A time-out that coincides with a release still takes the object.
            if (rc != 0 && !Ready(o))
            {
                pthread_mutex_unlock(&o->lock);
                return KernelWaitTimeout;
            }
        }
    }
    Take(o);
    pthread_mutex_unlock(&o->lock);
    return KernelWaitSignalled;
}

bool KernelMutexRelease(KernelObject* o)
{
    if (!o || o->kind != Kind::Mutex)
        return false;
    pthread_mutex_lock(&o->lock);
    if (!o->owned || !pthread_equal(o->owner, pthread_self()))
    {
        pthread_mutex_unlock(&o->lock);
        return false;
    }
    if (--o->recursion == 0)
    {
        o->owned = false;
        // One wake-up is enough because one thread can own the mutex.
        pthread_cond_signal(&o->changed);
    }
    pthread_mutex_unlock(&o->lock);
    return true;
}

bool KernelSemaphoreRelease(KernelObject* o, int32_t n, int32_t* previous)
{
    if (!o || o->kind != Kind::Semaphore || n < 1)
        return false;
    pthread_mutex_lock(&o->lock);
    // Written as a subtraction so that it cannot overflow: count lies between 0 and maximum. With
    // maximum 5 and count 3, n = 3 exceeds the 2 left and nothing is added.
    if (n > o->maximum - o->count)
    {
        pthread_mutex_unlock(&o->lock);
        return false;
    }
    if (previous)
        *previous = o->count;
    o->count += n;
    // Several units can serve several waiters; those who find none left sleep again.
    if (n == 1)
        pthread_cond_signal(&o->changed);
    else
        pthread_cond_broadcast(&o->changed);
    pthread_mutex_unlock(&o->lock);
    return true;
}

int32_t KernelSemaphoreCount(KernelObject* o)
{
    if (!o || o->kind != Kind::Semaphore)
        return 0;
    pthread_mutex_lock(&o->lock);
    const int32_t c = o->count;
    pthread_mutex_unlock(&o->lock);
    return c;
}

int32_t KernelMutexesAlive()
{
    return __atomic_load_n(&g_liveMutexes, __ATOMIC_RELAXED);
}
