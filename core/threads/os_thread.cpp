/*
 * Keeps a counted OsThread record for each thread that needs one and hands out handles that point
 * to it. A created thread stores its kernel id, waits at a gate until Resume, runs its start
 * routine and marks its record ended; other threads get a record through Self. Starting, resuming,
 * ending and waking are flags under the record's lock, announced on one condition variable. The
 * record lives until the thread and its handles have all dropped their references.
 */
#include "core/threads/os_thread.h"

#include "core/threads/atomics.h"
#include "core/threads/deadline.h"
#include "core/threads/thread_memory.h"

#include <climits>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace
{
constexpr uint32_t HandleMagic = 0x54485244u; // marks a live handle
// A thread may itself return 259, which ExitCode cannot tell from a running one; IsActive reads
// the ended flag instead.
constexpr uint32_t StillActive = 259;

struct OsThread
{
    // Starts with the thread's own reference; each handle adds one.
    int32_t refs = 1;
    pthread_t pthread{};
    uint32_t tid = 0;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    // Shared by waiters for different flags, so every change is broadcast and each waiter loops on
    // its own flag.
    pthread_cond_t changed;
    bool started = false; // the thread set its id and waits at the gate
    bool resumed = false;
    bool ended = false;
    bool wakePending = false;
    uint32_t exitCode = StillActive;
    int32_t priority = 0;
    int32_t idealProcessor = -1;
    os_thread::StartRoutine start = nullptr;
    void* argument = nullptr;

    OsThread()
    {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        // Timed waits measure against this clock, so setting the wall clock does not stretch or
        // cut them. The absolute times passed to them must use the same clock.
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&changed, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~OsThread()
    {
        pthread_cond_destroy(&changed);
        pthread_mutex_destroy(&lock);
    }
};

struct HandleObject
{
    uint32_t magic;
    OsThread* thread;
};

void Unref(OsThread* t)
{
    // The result is read as the count before the decrement, so 1 means that the last reference has
    // just gone.
    if (AtomicDecrement(&t->refs) == 1)
        ThreadLibraryDelete(t);
}

// Takes a reference only once the handle object exists, so on a 0 return the caller has nothing
// extra to undo.
ThreadHandle NewHandle(OsThread* t)
{
    HandleObject* h = ThreadLibraryNew<HandleObject>();
    if (!h)
        return 0;
    AtomicIncrement(&t->refs);
    h->magic = HandleMagic;
    h->thread = t;
    return reinterpret_cast<ThreadHandle>(h);
}

// Adds no reference: the caller's handle must stay open while the returned record is in use.
OsThread* FromHandle(ThreadHandle handle)
{
    HandleObject* h = reinterpret_cast<HandleObject*>(handle);
    if (!h || h->magic != HandleMagic)
        return nullptr;
    return h->thread;
}

void MarkEnded(OsThread* t, uint32_t exitCode)
{
    pthread_mutex_lock(&t->lock);
    // The first exit code wins. A foreign thread leaving through ExitCurrent(7) is marked with 7,
    // and the later call from SelfSlot with 0 leaves that code in place.
    if (!t->ended)
    {
        t->ended = true;
        t->exitCode = exitCode;
    }
    pthread_cond_broadcast(&t->changed);
    pthread_mutex_unlock(&t->lock);
}

// The calling thread's record. Library threads get theirs at start; any other thread gets one
// on first use, ended and dropped when the thread exits.
struct SelfSlot
{
    OsThread* thread = nullptr;
    bool foreign = false;
    uint32_t pendingExitCode = 0;
    ~SelfSlot()
    {
        if (thread && foreign)
        {
            MarkEnded(thread, 0);
            Unref(thread);
        }
    }
};
thread_local SelfSlot t_self;

uint32_t CurrentKernelId()
{
    return uint32_t(syscall(SYS_gettid));
}

OsThread* Self()
{
    if (!t_self.thread)
    {
        OsThread* t = ThreadLibraryNew<OsThread>();
        if (!t)
            return nullptr;
        t->pthread = pthread_self();
        t->tid = CurrentKernelId();
        // This thread is already running and never passes the gate in Trampoline.
        t->started = t->resumed = true;
        t_self.thread = t;
        t_self.foreign = true;
    }
    return t_self.thread;
}

// Marks the library thread ended however it leaves: by returning or through ExitCurrent.
struct EndGuard
{
    OsThread* thread;
    uint32_t code = 0;
    bool returned = false;
    ~EndGuard()
    {
        // Without a normal return, code was never set, so the value that ExitCurrent stored is
        // used.
        MarkEnded(thread, returned ? code : t_self.pendingExitCode);
        // Cleared before Unref, which may free the record.
        t_self.thread = nullptr;
        Unref(thread);
    }
};

void* Trampoline(void* argument)
{
    OsThread* t = static_cast<OsThread*>(argument);
    t_self.thread = t;
    t_self.foreign = false;
    pthread_mutex_lock(&t->lock);
    // The id is set before started under the same lock, so the creator wakes to a valid id.
    t->tid = CurrentKernelId();
    t->started = true;
    pthread_cond_broadcast(&t->changed);
    // Resume may come before this wait; the flag remembers it.
    while (!t->resumed)
        pthread_cond_wait(&t->changed, &t->lock);
    pthread_mutex_unlock(&t->lock);

    EndGuard guard{t};
    guard.code = t->start(t->argument);
    guard.returned = true;
    return nullptr;
}

} // namespace

namespace os_thread
{
ThreadHandle CreateSuspended(uint32_t stackSize, StartRoutine start, void* argument, uint32_t* threadId)
{
    OsThread* t = ThreadLibraryNew<OsThread>();
    if (!t)
        return 0;
    // Both fields must be set before pthread_create, as the new thread reads them without further
    // hand-over.
    t->start = start;
    t->argument = argument;
    ThreadHandle handle = NewHandle(t); // refs: the thread's own and the handle's
    if (!handle)
    {
        Unref(t);
        return 0;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins these threads; WaitForEnd watches the record instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0)
    {
        size_t size = stackSize < PTHREAD_STACK_MIN ? size_t(PTHREAD_STACK_MIN) : size_t(stackSize);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        // Rounds up to whole pages: with 4096-byte pages, 20000 becomes 5 pages, or 20480 bytes.
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size);
    }
    const int rc = pthread_create(&t->pthread, &attr, Trampoline, t);
    pthread_attr_destroy(&attr);
    if (rc != 0)
    {
        // Two references exist here; this drops one and Close drops the other, which frees the
        // record.
        Unref(t); // the thread's reference that never started
        Close(handle);
        return 0;
    }
    pthread_mutex_lock(&t->lock);
    while (!t->started)
        pthread_cond_wait(&t->changed, &t->lock);
    if (threadId)
        *threadId = t->tid;
    pthread_mutex_unlock(&t->lock);
    return handle;
}

void Resume(ThreadHandle handle)
{
    OsThread* t = FromHandle(handle);
    if (!t)
        return;
    pthread_mutex_lock(&t->lock);
    t->resumed = true;
    pthread_cond_broadcast(&t->changed);
    pthread_mutex_unlock(&t->lock);
}

ThreadHandle DuplicateCurrent()
{
    OsThread* t = Self();
    return t ? NewHandle(t) : 0;
}

// Drops the handle's reference only. The thread is neither resumed nor ended, and its own
// reference keeps the record alive while it runs.
void Close(ThreadHandle handle)
{
    HandleObject* h = reinterpret_cast<HandleObject*>(handle);
    if (!h || h->magic != HandleMagic)
        return;
    h->magic = 0;
    OsThread* t = h->thread;
    ThreadLibraryDelete(h);
    Unref(t);
}

bool IsActive(ThreadHandle handle)
{
    OsThread* t = FromHandle(handle);
    if (!t)
        return false;
    pthread_mutex_lock(&t->lock);
    const bool active = !t->ended;
    pthread_mutex_unlock(&t->lock);
    return active;
}

uint32_t ExitCode(ThreadHandle handle)
{
    OsThread* t = FromHandle(handle);
    if (!t)
        return 0;
    pthread_mutex_lock(&t->lock);
    const uint32_t code = t->ended ? t->exitCode : StillActive;
    pthread_mutex_unlock(&t->lock);
    return code;
}

bool WaitForEnd(ThreadHandle handle, uint32_t timeoutMs)
{
    OsThread* t = FromHandle(handle);
    if (!t)
        return true;
    pthread_mutex_lock(&t->lock);
    // A timeout of 0 only polls the flag.
    if (!t->ended && timeoutMs != 0)
    {
        const bool forever = timeoutMs == 0xFFFFFFFFu;
        // Computed once, so broadcasts for other flags, such as a Wake, do not restart the
        // timeout.
        const timespec until = forever ? timespec{} : AbsoluteAfter(timeoutMs);
        while (!t->ended)
        {
            const int rc = forever ? pthread_cond_wait(&t->changed, &t->lock)
                                   : pthread_cond_timedwait(&t->changed, &t->lock, &until);
            if (rc != 0)
                break;
        }
    }
    // Read again under the lock, so an end that arrives just as the wait times out still counts.
    const bool ended = t->ended;
    pthread_mutex_unlock(&t->lock);
    return ended;
}

uint32_t KernelThreadId(ThreadHandle handle)
{
    OsThread* t = FromHandle(handle);
    return t ? t->tid : 0;
}

bool IsCurrentThread(ThreadHandle handle)
{
    OsThread* t = FromHandle(handle);
    // Compares with the slot directly, not through Self, so asking creates no record; a thread
    // without one gets false.
    return t && t == t_self.thread;
}

void SetSystemName(ThreadHandle handle, const char* name)
{
    OsThread* t = FromHandle(handle);
    if (!t || !name)
        return;
    char shortName[16] = {};
    std::memcpy(shortName, name, strnlen(name, sizeof shortName - 1)); // the system keeps 15
    pthread_setname_np(t->pthread, shortName);
}

int32_t RecordedPriority(ThreadHandle handle)
{
    OsThread* t = FromHandle(handle);
    return t ? AtomicRead(&t->priority) : INT_MIN;
}

// Stores the number only; ApplySystemPriority is what changes the scheduling.
void RecordPriority(ThreadHandle handle, int32_t priority)
{
    if (OsThread* t = FromHandle(handle))
        AtomicWrite(&t->priority, priority);
}

void ApplySystemPriority(ThreadHandle handle, int32_t priority)
{
    OsThread* t = FromHandle(handle);
    if (!t)
        return;
    // Higher game priority is a lower nice value; an unprivileged raise is refused, which is fine.
    int nice = -priority;
    // Priority 15 gives nice -15 and -15 gives 15; a value such as 25 is held at -20, the lowest
    // nice value.
    nice = nice < -20 ? -20 : nice > 19 ? 19 : nice;
    // Linux keeps a nice value per thread, so passing the thread id changes this thread alone.
    setpriority(PRIO_PROCESS, id_t(t->tid), nice);
}

void ApplySystemIdealProcessor(ThreadHandle handle, uint32_t index)
{
    OsThread* t = FromHandle(handle);
    if (!t)
        return;
    // Recorded before the system is asked, so the wish stays readable even if pinning fails. Index
    // 5 records 5, while 40 records -1.
    AtomicWrite(&t->idealProcessor, index >= 32 ? -1 : int32_t(index));
    cpu_set_t set;
    CPU_ZERO(&set);
    if (index >= 32)
    {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        set = allowed;
    }
    else
    {
        CPU_SET(index, &set);
    }
    pthread_setaffinity_np(t->pthread, sizeof set, &set);
}

int32_t RecordedIdealProcessor(ThreadHandle handle)
{
    OsThread* t = FromHandle(handle);
    return t ? AtomicRead(&t->idealProcessor) : -1;
}

void Wake(ThreadHandle handle)
{
    OsThread* t = FromHandle(handle);
    if (!t)
        return;
    pthread_mutex_lock(&t->lock);
    // The flag stays up until a sleep consumes it, so several wakes before one sleep count as one.
    t->wakePending = true;
    pthread_cond_broadcast(&t->changed);
    pthread_mutex_unlock(&t->lock);
}

void SleepAlertable(uint32_t ms)
{
    OsThread* t = Self();
    if (!t)
        return;
    pthread_mutex_lock(&t->lock);
    if (ms == 0 || t->wakePending)
    {
        t->wakePending = false;
        // Unlocked before yielding, so a thread calling Wake is not held up by this one.
        pthread_mutex_unlock(&t->lock);
        if (ms == 0)
            sched_yield();
        return;
    }
    const bool forever = ms == 0xFFFFFFFFu;
    const timespec until = forever ? timespec{} : AbsoluteAfter(ms);
    while (!t->wakePending)
    {
        const int rc = forever ? pthread_cond_wait(&t->changed, &t->lock)
                               : pthread_cond_timedwait(&t->changed, &t->lock, &until);
        if (rc != 0)
            break;
    }
    // Cleared under the lock on time-out too, so a wake that raced with it does not cut the next
    // sleep short.
    t->wakePending = false;
    pthread_mutex_unlock(&t->lock);
}

void ExitCurrent(uint32_t exitCode)
{
    // Must be stored before pthread_exit, whose unwinding runs EndGuard, which reads it for
    // library threads. Foreign threads have no EndGuard and are marked just below.
    t_self.pendingExitCode = exitCode;
    if (t_self.thread && t_self.foreign)
    {
        MarkEnded(t_self.thread, exitCode);
    }
    pthread_exit(nullptr);
}
} // namespace os_thread
