/*
 * Starts, tracks and ends threads, and carries the helpers they need: placement, priority,
 * thread-local slots and calls on another stack. ThreadStartCommon fills a reference-counted
 * ThreadRecord, creates the thread suspended and resumes it into Runner, which calls the entry or
 * runnable and stores the exit code. The Thread object and the running thread each hold one
 * reference, so either may go first. Status and wait calls work on the record's handle until
 * ObserveEnd closes it, and on the stored result afterwards. Handles duplicated for the calling
 * thread are kept in a locked table and closed once their threads have ended.
 */
#include "core/threads/thread.h"

#include "core/threads/atomics.h"
#include "core/threads/thread_memory.h"
#include "core/threads/thread_record.h"
#include "platform/processor_id.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

// ---- record store ----------------------------------------------------------------------------

namespace
{
// A static record belongs to whoever turns its g_recordBusy flag from 0 to 1. When all are taken,
// records come from the heap.
ThreadRecord g_records[ThreadRecordStaticCount];
uint32_t g_recordBusy[ThreadRecordStaticCount];

void ClearRecord(ThreadRecord* r)
{
    std::memset(static_cast<void*>(r), 0, sizeof *r);
}
} // namespace

ThreadRecord* ThreadRecordAcquire()
{
    for (uint32_t i = 0; i < ThreadRecordStaticCount; ++i)
    {
        // The plain read skips busy slots cheaply; the compare-and-swap decides between two
        // threads that both saw the slot free.
        if (AtomicRead(&g_recordBusy[i]) == 0 && AtomicCompareAndSwap(&g_recordBusy[i], 0u, 1u))
        {
            // Clearing leaves refCount at 0, so the caller has to set it before sharing the
            // record.
            ClearRecord(&g_records[i]);
            return &g_records[i];
        }
    }
    ThreadRecord* r = static_cast<ThreadRecord*>(ThreadLibraryAllocate(sizeof(ThreadRecord)));
    if (r)
        ClearRecord(r);
    return r;
}

bool ThreadRecordIsStatic(const ThreadRecord* r)
{
    return r >= g_records && r < g_records + ThreadRecordStaticCount;
}

void ThreadRecordAddRef(ThreadRecord* r)
{
    AtomicIncrement(&r->refCount);
}

void ThreadRecordRelease(ThreadRecord* r)
{
    // AtomicDecrement yields the value before the decrement, so 1 means that the last reference
    // has just gone.
    if (!r || AtomicDecrement(&r->refCount) != 1)
        return;
    if (r->handle)
        os_thread::Close(r->handle);
    r->handle = 0;
    // Freeing the slot comes last: once the flag is 0, another start may claim and clear the
    // record.
    if (ThreadRecordIsStatic(r))
        AtomicWrite(&g_recordBusy[r - g_records], 0u);
    else
        ThreadLibraryFree(r, sizeof *r);
}

uint32_t ThreadRecordBusyStaticCount()
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < ThreadRecordStaticCount; ++i)
        n += AtomicRead(&g_recordBusy[i]) != 0;
    return n;
}

// ---- Thread ------------------------------------------------------------------------------------

Thread::Thread(const Thread& other) : m_record(other.m_record)
{
    if (m_record)
        ThreadRecordAddRef(m_record);
}

Thread& Thread::operator=(const Thread& other)
{
    // Taking the new reference before dropping the old one keeps self-assignment from freeing the
    // record: a count of 1 goes to 2 and back to 1.
    if (other.m_record)
        ThreadRecordAddRef(other.m_record);
    ThreadRecordRelease(m_record);
    m_record = other.m_record;
    return *this;
}

Thread::~Thread()
{
    ThreadRecordRelease(m_record);
}

void ThreadRelease(Thread& thread)
{
    ThreadRecord* r = thread.m_record;
    // The object lets go of the pointer before the release, which may free the record.
    thread.m_record = nullptr;
    ThreadRecordRelease(r);
}

void ThreadParametersInit(ThreadParameters& p)
{
    p = ThreadParameters{};
}

// ---- hooks and process-wide values -------------------------------------------------------------

namespace
{
ThreadRunFunction g_defaultRunFunction = nullptr;
RunnableRunFunction g_defaultRunnableRunFunction = nullptr;

bool SystemPrioritySetter(ThreadHandle handle, int32_t priority)
{
    // The system may refuse a raise; we keep what was asked and carry on.
    os_thread::RecordPriority(handle, priority);
    os_thread::ApplySystemPriority(handle, priority);
    return true;
}

void SystemIdealProcessorSetter(ThreadHandle handle, uint32_t index)
{
    os_thread::ApplySystemIdealProcessor(handle, index);
}

ThreadPrioritySetter g_prioritySetter = nullptr;
ThreadIdealProcessorSetter g_idealProcessorSetter = nullptr;

int32_t g_roundRobin = 0;
int32_t g_defaultProcessor = -2;
const uint64_t g_processorMask = ~0ull;
uint32_t g_processorCountOverride = 0;
uint32_t g_processorCount = 0;

ThreadLibraryHook g_hookFunction = nullptr;
void* g_hookContext = nullptr;

void ApplyIdealProcessor(ThreadHandle handle, int32_t index)
{
    const uint32_t systemIndex = ThreadPlacement::SystemIdealProcessorIndex(index);
    // An installed setter replaces the system one; null means the system setter.
    ThreadIdealProcessorSetter setter = __atomic_load_n(&g_idealProcessorSetter, __ATOMIC_ACQUIRE);
    (setter ? setter : SystemIdealProcessorSetter)(handle, systemIndex);
}

// The record of the thread that Runner is executing; null on threads this library did not start.
// ThreadEnd uses it to reach the record without a search.
thread_local ThreadRecord* t_currentRecord = nullptr;
} // namespace

ThreadRunFunction GetDefaultThreadRunFunction()
{
    return __atomic_load_n(&g_defaultRunFunction, __ATOMIC_ACQUIRE);
}

void SetDefaultThreadRunFunction(ThreadRunFunction f)
{
    // Swaps only from null, so the first function set stays: a later call changes nothing, not
    // even with null.
    ThreadRunFunction expected = nullptr;
    __atomic_compare_exchange_n(&g_defaultRunFunction, &expected, f, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
}

RunnableRunFunction GetDefaultRunnableRunFunction()
{
    return __atomic_load_n(&g_defaultRunnableRunFunction, __ATOMIC_ACQUIRE);
}

void SetDefaultRunnableRunFunction(RunnableRunFunction f)
{
    RunnableRunFunction expected = nullptr;
    __atomic_compare_exchange_n(&g_defaultRunnableRunFunction, &expected, f, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
}

void SetThreadPrioritySetter(ThreadPrioritySetter setter)
{
    __atomic_store_n(&g_prioritySetter, setter, __ATOMIC_RELEASE);
}

void SetThreadIdealProcessorSetter(ThreadIdealProcessorSetter setter)
{
    __atomic_store_n(&g_idealProcessorSetter, setter, __ATOMIC_RELEASE);
}

uint32_t GetProcessorCount()
{
    // A non-zero override wins over the real count; setting it back to 0 brings the real count
    // back.
    const uint32_t forced = AtomicRead(&g_processorCountOverride);
    if (forced)
        return forced;
    uint32_t n = AtomicRead(&g_processorCount);
    if (n == 0)
    {
        // Cached after the first read; a race only repeats the same read.
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        n = online > 0 ? uint32_t(online) : 1;
        AtomicWrite(&g_processorCount, n);
    }
    return n;
}

namespace ThreadPlacement
{
int32_t GetRoundRobinCounter()
{
    return AtomicRead(&g_roundRobin);
}
void SetRoundRobinCounter(int32_t value)
{
    AtomicWrite(&g_roundRobin, value);
}
int32_t GetDefaultProcessor()
{
    return AtomicRead(&g_defaultProcessor);
}
void SetDefaultProcessor(int32_t processor)
{
    AtomicWrite(&g_defaultProcessor, processor);
}
void SetProcessorCountOverride(uint32_t count)
{
    AtomicWrite(&g_processorCountOverride, count);
}

// Picks a processor in this order: the one asked for in the parameters, the fixed default if it is
// not negative, then the round-robin counter. The result is a logical index that may exceed the
// number of processors; SystemIdealProcessorIndex folds it into range.
int32_t ChooseIdealProcessor(const ThreadParameters* p, bool runnable)
{
    if (p && p->processor >= 0)
    {
        // Keep the next round-robin thread off an explicitly chosen processor.
        AtomicCompareAndSwap(&g_roundRobin, p->processor, p->processor + 1);
        return p->processor;
    }
    const int32_t fixed = AtomicRead(&g_defaultProcessor);
    if (fixed >= 0)
        return fixed;
    // AtomicIncrement yields the value before the increment, hence the + 1: a counter at 0 gives
    // 1. This path does not wrap at 32.
    if (runnable)
        return AtomicIncrement(&g_roundRobin) + 1;
    for (;;)
    {
        int32_t v = AtomicIncrement(&g_roundRobin) + 1;
        if (v == 32)
        {
            // Resets only if the counter is still 32, so an advance made by another thread in
            // between is not overwritten.
            AtomicCompareAndSwap(&g_roundRobin, 32, 0);
            v = 0;
        }
        if ((uint64_t(int64_t(v)) & g_processorMask) != 0)
            return v;
    }
}

uint32_t SystemIdealProcessorIndex(int32_t index)
{
    if (index < 0)
        return 32;
    const uint32_t count = GetProcessorCount();
    // With 8 processors, index 10 becomes 2 and index 5 stays 5.
    return uint32_t(index) >= count ? uint32_t(index) % count : uint32_t(index);
}
} // namespace ThreadPlacement

// Tries the wanted priority, then steps upward until the setter accepts a value or 15 has been
// refused. If a setter takes only 14 and above, a request for 12 tries 12, 12, 13 and 14, and
// records 14. A request below -14 has a single fallback, -15. The system setter accepts the first
// call, so the stepping serves installed setters.
bool ApplyThreadPriorityStepping(ThreadHandle handle, int32_t priority)
{
    if (!handle)
        return false;
    ThreadPrioritySetter setter = __atomic_load_n(&g_prioritySetter, __ATOMIC_ACQUIRE);
    if (!setter)
        setter = SystemPrioritySetter;
    if (setter(handle, priority))
    {
        // Recorded here as well because an installed setter need not do it; the priority queries
        // read this recorded value.
        os_thread::RecordPriority(handle, priority);
        return true;
    }
    for (int64_t p = priority;; ++p)
    {
        const bool last = p >= 15 || p < -14;
        const int32_t value = p >= 15 ? 15 : p < -14 ? -15 : int32_t(p);
        if (setter(handle, value))
        {
            os_thread::RecordPriority(handle, value);
            return true;
        }
        if (last)
            return false;
    }
}

// ---- current-thread handle and the handle table -----------------------------------------------

namespace
{
constexpr uint32_t HandleTableSize = 128;

// Owns the handles that threads obtained for themselves. Entries of ended threads are not removed
// at once but by the next sweep, which the functions using the table run first. The destructor
// closes whatever is left.
struct HandleTable
{
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    ThreadHandle slots[HandleTableSize] = {};

    // Closes every handle whose thread has ended (every handle with closeAll). Lock held.
    void SweepLocked(bool closeAll)
    {
        for (ThreadHandle& h : slots)
        {
            if (h && (closeAll || !os_thread::IsActive(h)))
            {
                os_thread::Close(h);
                h = 0;
            }
        }
    }
    ~HandleTable()
    {
        pthread_mutex_lock(&lock);
        SweepLocked(true);
        pthread_mutex_unlock(&lock);
    }
};
HandleTable g_handleTable;

ThreadLocalSlot g_currentHandleSlot;
std::once_flag g_currentHandleSlotOnce;

ThreadLocalSlot& CurrentHandleSlot()
{
    // The key is created once, by whichever thread asks first; the others wait until it exists.
    std::call_once(g_currentHandleSlotOnce, [] { g_currentHandleSlot.Create(); });
    return g_currentHandleSlot;
}

// A handle the table had no room for; closed when its thread ends.
struct UntrackedHandle
{
    ThreadHandle handle = 0;
    ~UntrackedHandle()
    {
        if (handle)
            os_thread::Close(handle);
    }
};
thread_local UntrackedHandle t_untracked;

bool EnterInTable(ThreadHandle h)
{
    pthread_mutex_lock(&g_handleTable.lock);
    // Sweeping first frees the slots of ended threads, so entering fails only when 128 live
    // handles are held.
    g_handleTable.SweepLocked(false);
    bool entered = false;
    for (ThreadHandle& slot : g_handleTable.slots)
    {
        if (slot == 0)
        {
            slot = h;
            entered = true;
            break;
        }
    }
    pthread_mutex_unlock(&g_handleTable.lock);
    return entered;
}

// Removes h from the table and closes it; false when it was not there.
bool RemoveFromTable(ThreadHandle h)
{
    pthread_mutex_lock(&g_handleTable.lock);
    g_handleTable.SweepLocked(false);
    bool found = false;
    for (ThreadHandle& slot : g_handleTable.slots)
    {
        // h must not be 0, since an empty slot would match; the callers check this.
        if (slot == h)
        {
            os_thread::Close(slot);
            slot = 0;
            found = true;
            break;
        }
    }
    pthread_mutex_unlock(&g_handleTable.lock);
    return found;
}
} // namespace

// The first call on a thread duplicates its handle and stores it in the thread's slot; later calls
// return the stored value. The table or t_untracked owns the duplicate, so callers must not close
// it. If duplication fails, the result is 0 and the next call tries again.
ThreadHandle GetThreadRealHandle()
{
    ThreadLocalSlot& slot = CurrentHandleSlot();
    if (void* v = slot.Get())
        return reinterpret_cast<ThreadHandle>(v);
    const ThreadHandle h = os_thread::DuplicateCurrent();
    if (!h)
        return 0;
    if (!EnterInTable(h))
    {
        // A handle in use must not be closed under its thread: keep it until the thread ends.
        if (t_untracked.handle)
            os_thread::Close(t_untracked.handle);
        t_untracked.handle = h;
    }
    slot.Set(reinterpret_cast<void*>(h));
    return h;
}

// With own set, the library takes over closing the handle, and a handle of 0 closes the one held
// before. Without own, only the slot changes; Runner uses that form because its handle belongs to
// the record.
void SetThreadRealHandle(ThreadHandle handle, bool own)
{
    ThreadLocalSlot& slot = CurrentHandleSlot();
    if (own)
    {
        if (handle)
        {
            if (!EnterInTable(handle))
            {
                if (t_untracked.handle && t_untracked.handle != handle)
                    os_thread::Close(t_untracked.handle);
                t_untracked.handle = handle;
            }
        }
        else if (ThreadHandle previous = reinterpret_cast<ThreadHandle>(slot.Get()))
        {
            // The previous handle is in the table or in t_untracked, or was set without own. In
            // the last case neither matches and it stays open for its real owner.
            if (!RemoveFromTable(previous) && t_untracked.handle == previous)
            {
                os_thread::Close(previous);
                t_untracked.handle = 0;
            }
        }
    }
    slot.Set(reinterpret_cast<void*>(handle));
}

uint32_t ThreadHandleTableCount()
{
    pthread_mutex_lock(&g_handleTable.lock);
    // The sweep closes the handles of ended threads, so the count covers only live ones.
    g_handleTable.SweepLocked(false);
    uint32_t n = 0;
    for (ThreadHandle h : g_handleTable.slots)
        n += h != 0;
    pthread_mutex_unlock(&g_handleTable.lock);
    return n;
}

uint32_t GetThreadId(ThreadHandle handle)
{
    return os_thread::KernelThreadId(handle);
}

int32_t GetCurrentThreadPriority()
{
    return os_thread::RecordedPriority(GetThreadRealHandle());
}

bool SetCurrentThreadPriority(int32_t priority)
{
    return ApplyThreadPriorityStepping(GetThreadRealHandle(), priority);
}

void SetCurrentThreadProcessor(int32_t processor)
{
    ApplyIdealProcessor(GetThreadRealHandle(), processor);
}

uint32_t GetCurrentProcessorIndex()
{
    const int cpu = sched_getcpu();
    if (cpu >= 0)
        return uint32_t(cpu);
    uint32_t regs[4] = {};
    platform::Cpuid(0, regs);
    // Leaf 0 reports the highest leaf available, so leaf 1 is asked for only where it exists.
    if (regs[0] < 1)
        return 0;
    platform::Cpuid(1, regs);
    return regs[1] >> 24; // the initial APIC id
}

// ---- start, run, query -------------------------------------------------------------------------

namespace
{
// The body of each thread started here. It publishes the handle and the record to the thread
// itself, runs the work, then undoes both and drops the thread's reference. ThreadEnd leaves
// without coming back here and does its own clean-up.
uint32_t Runner(void* argument)
{
    ThreadRecord* r = static_cast<ThreadRecord*>(argument);
    SetThreadRealHandle(r->ownHandle, false);
    t_currentRecord = r;
    AtomicWrite(&r->status, ThreadStatusRunning);

    uint32_t result;
    if (r->runnable)
        result = r->runnableRunFunction ? r->runnableRunFunction(r->runnable, r->context)
                                        : r->runnable->Run(r->context);
    else
        result = r->runFunction ? r->runFunction(r->entry, r->context) : r->entry(r->context);
    // Stored before the status below turns to ended, so that whoever sees the end finds the code
    // in place.
    r->exitCode = result;

    // The slot must be cleared before the release, which may close the handle it holds.
    SetThreadRealHandle(0, false);
    t_currentRecord = nullptr;
    AtomicWrite(&r->status, ThreadStatusEnded);
    // r may be gone after this, which is why the return value comes from the local copy.
    ThreadRecordRelease(r);
    return result;
}

void CopyName(ThreadRecord* r, const char* name)
{
    // Keeps at most one character less than the field holds, so the name stays terminated.
    std::memset(r->name, 0, sizeof r->name);
    if (name)
        std::strncpy(r->name, name, sizeof r->name - 1);
    if (r->handle)
        os_thread::SetSystemName(r->handle, r->name);
}
} // namespace

ThreadHandle ThreadStartCommon(Thread& thread, ThreadEntry entry, ThreadRunnable* runnable, void* context,
                               const ThreadParameters* parameters, ThreadRunFunction runFunction,
                               RunnableRunFunction runnableRunFunction)
{
    // The previous record is dropped first, so a failed start leaves the Thread empty. A thread
    // still running from an earlier start keeps its own reference and carries on.
    ThreadRelease(thread);
    ThreadRecord* r = ThreadRecordAcquire();
    if (!r)
        return 0;
    // Both references are counted before the thread exists; it may end and release its own before
    // this function returns.
    r->refCount = 2; // the Thread's and the thread's own
    r->entry = entry;
    r->runnable = runnable;
    r->context = context;
    r->runFunction = runFunction;
    r->runnableRunFunction = runnableRunFunction;

    // Created suspended so that the name, ownHandle, priority, processor and m_record are in place
    // before any of the thread's code runs.
    r->handle = os_thread::CreateSuspended(parameters ? parameters->stackSize : 0, Runner, r, &r->threadId);
    if (!r->handle)
    {
        // Runner never ran, so both references are dropped here; the second release frees the
        // record.
        ThreadRecordRelease(r);
        ThreadRecordRelease(r);
        return 0;
    }
    if (parameters)
        CopyName(r, parameters->name);
    r->ownHandle = r->handle;
    if (parameters && parameters->priority != 0)
        ApplyThreadPriorityStepping(r->handle, parameters->priority);
    ApplyIdealProcessor(r->handle, ThreadPlacement::ChooseIdealProcessor(parameters, runnable != nullptr));

    thread.m_record = r;
    // Copied before the resume: from then on the thread may end, and a status query may zero the
    // record's handle.
    const ThreadHandle handle = r->handle;
    os_thread::Resume(handle);
    return handle;
}

ThreadHandle ThreadStart(Thread& thread, ThreadEntry entry, void* context, const ThreadParameters* parameters,
                         ThreadRunFunction runFunction)
{
    if (!entry)
    {
        // A refused start still lets go of the old record, as a start that fails later does.
        ThreadRelease(thread);
        return 0;
    }
    return ThreadStartCommon(thread, entry, nullptr, context, parameters, runFunction, nullptr);
}

ThreadHandle ThreadStartRunnable(Thread& thread, ThreadRunnable* runnable, void* context,
                                 const ThreadParameters* parameters, RunnableRunFunction runFunction)
{
    if (!runnable)
    {
        ThreadRelease(thread);
        return 0;
    }
    return ThreadStartCommon(thread, nullptr, runnable, context, parameters, nullptr, runFunction);
}

namespace
{
// The thread ended: close the handle, record the end and its exit code.
void ObserveEnd(ThreadRecord* r, uint32_t* exitCode)
{
    if (r->handle)
    {
        // The exit code must be read before the handle is closed. Zeroing the handle sends later
        // queries to the stored code and keeps ThreadRecordRelease from closing it again.
        r->exitCode = os_thread::ExitCode(r->handle);
        os_thread::Close(r->handle);
        r->handle = 0;
    }
    AtomicWrite(&r->status, ThreadStatusEnded);
    if (exitCode)
        *exitCode = r->exitCode;
}
} // namespace

uint32_t ThreadGetStatus(Thread& thread, uint32_t* exitCode)
{
    ThreadRecord* r = thread.Record();
    if (!r)
        return ThreadStatusNone;
    // ObserveEnd has zeroed the handle after an end was seen, so repeated queries are answered
    // from the stored status and code.
    if (r->handle == 0)
    {
        if (AtomicRead(&r->status) == ThreadStatusEnded && exitCode)
            *exitCode = r->exitCode;
        return AtomicRead(&r->status) == ThreadStatusEnded ? ThreadStatusEnded : ThreadStatusNone;
    }
    if (os_thread::IsActive(r->handle))
        return ThreadStatusRunning;
    // The first query after the end does the closing, so asking for the status can change the
    // record.
    ObserveEnd(r, exitCode);
    return ThreadStatusEnded;
}

uint32_t ThreadWaitForEnd(Thread& thread, uint32_t deadline, uint32_t* exitCode)
{
    ThreadRecord* r = thread.Record();
    // Lets a waiter arrive before the thread is started: the record is looked up again about every
    // millisecond until it is usable or the deadline passes.
    while (!r || (r->handle == 0 && AtomicRead(&r->status) != ThreadStatusEnded))
    {
        if (DeadlinePassed(deadline))
            break;
        os_thread::SleepAlertable(1);
        r = thread.Record();
    }
    if (!r)
        return ThreadWaitNoThread;
    if (r->handle == 0)
    {
        // The loop above stopped at the deadline with a record that has neither a handle nor an
        // end.
        if (AtomicRead(&r->status) != ThreadStatusEnded)
            return ThreadWaitTimedOut;
        if (exitCode)
            *exitCode = r->exitCode;
        return ThreadWaitEnded;
    }
    // The deadline is a point in time, so time spent polling above is already taken off this wait.
    if (!os_thread::WaitForEnd(r->handle, DeadlineToTimeoutMs(deadline)))
        return ThreadWaitTimedOut;
    ObserveEnd(r, exitCode);
    return ThreadWaitEnded;
}

ThreadHandle ThreadGetHandle(const Thread& thread)
{
    return thread.Record() ? thread.Record()->handle : 0;
}

int32_t ThreadGetPriority(const Thread& thread)
{
    const ThreadHandle h = ThreadGetHandle(thread);
    // INT_MIN means that there is no handle to ask, which keeps it apart from real priorities.
    return h ? os_thread::RecordedPriority(h) : INT_MIN;
}

bool ThreadSetPriority(Thread& thread, int32_t priority)
{
    return ApplyThreadPriorityStepping(ThreadGetHandle(thread), priority);
}

void ThreadSetProcessor(Thread& thread, int32_t processor)
{
    if (const ThreadHandle h = ThreadGetHandle(thread))
        ApplyIdealProcessor(h, processor);
}

const char* ThreadGetName(const Thread& thread)
{
    return thread.Record() ? thread.Record()->name : "";
}

void ThreadWake(Thread& thread)
{
    os_thread::Wake(ThreadGetHandle(thread));
}

void ThreadSleep(uint32_t milliseconds)
{
    os_thread::SleepAlertable(milliseconds);
}

void ThreadEnd(uint32_t exitCode)
{
    // Our own thread-local record pointer finds heap records too, not just the static ones.
    if (ThreadRecord* r = t_currentRecord)
    {
        // Does what Runner would have done after the entry returned. The ended status is left to
        // ObserveEnd, which writes it when a query finds the thread finished.
        t_currentRecord = nullptr;
        r->exitCode = exitCode;
        ThreadRecordRelease(r);
    }
    ThreadLocalSlot& slot = CurrentHandleSlot();
    const ThreadHandle current = reinterpret_cast<ThreadHandle>(slot.Get());
    // A handle that belongs to a record is not in the table, so for threads started here this call
    // only sweeps.
    if (current)
        RemoveFromTable(current);
    else
    {
        pthread_mutex_lock(&g_handleTable.lock);
        g_handleTable.SweepLocked(false);
        pthread_mutex_unlock(&g_handleTable.lock);
    }
    slot.Set(nullptr);
    os_thread::ExitCurrent(exitCode);
}

// ---- thread-local slots ------------------------------------------------------------------------

bool ThreadLocalSlot::Create()
{
    // A second call keeps the existing key and the values stored under it.
    if (m_index >= 0)
        return true;
    pthread_key_t key;
    // No destructor is registered, so a value still set when its thread ends is not freed.
    if (pthread_key_create(&key, nullptr) != 0)
        return false;
    // Held as a signed 64-bit number because 0 is a valid key; -1 can then stand for no key.
    m_index = int64_t(key);
    return true;
}

void ThreadLocalSlot::Destroy()
{
    if (m_index < 0)
        return;
    pthread_key_delete(pthread_key_t(m_index));
    m_index = -1;
}

void* ThreadLocalSlot::Get() const
{
    return m_index >= 0 ? pthread_getspecific(pthread_key_t(m_index)) : nullptr;
}

bool ThreadLocalSlot::Set(void* value)
{
    // Returns false without storing if no key was created.
    return m_index >= 0 && pthread_setspecific(pthread_key_t(m_index), value) == 0;
}

ThreadLocalSlot* ThreadLocalSlotCreate()
{
    ThreadLocalSlot* s = ThreadLibraryNew<ThreadLocalSlot>();
    // A slot without a key would be useless to the caller, so the object is freed and null
    // returned.
    if (s && !s->Create())
    {
        ThreadLibraryDelete(s);
        return nullptr;
    }
    return s;
}

void ThreadLocalSlotDelete(ThreadLocalSlot* slot)
{
    ThreadLibraryDelete(slot);
}

// ---- call on another stack ---------------------------------------------------------------------

namespace
{
// Carries one call across the stack switch. It lives in CallOnStack's frame, which stays in place
// while the other stack runs.
struct StackCall
{
    StackFunction function;
    void* argument;
    uint32_t result;
    ucontext_t caller;
#if defined(__SANITIZE_ADDRESS__)
    void* fakeStack;
    const void* callerBottom;
    size_t callerSize;
#endif
};
// makecontext passes only int arguments portably, so the trampoline finds its call through this
// pointer.
thread_local StackCall* t_stackCall = nullptr;

void StackTrampoline()
{
    // Copied to a local because the function may itself use CallOnStack, which changes t_stackCall
    // while it runs.
    StackCall* call = t_stackCall;
#if defined(__SANITIZE_ADDRESS__)
    // Tells the sanitizer that the new stack is active and saves the caller's bounds, which the
    // switch back needs.
    __sanitizer_finish_switch_fiber(nullptr, &call->callerBottom, &call->callerSize);
#endif
    call->result = call->function(call->argument);
#if defined(__SANITIZE_ADDRESS__)
    // Null says that this stack will not be resumed, so its sanitizer state can be dropped.
    __sanitizer_start_switch_fiber(nullptr, call->callerBottom, call->callerSize);
#endif
}
} // namespace

// Runs the function on the given stack and returns its result once it has finished; the calling
// thread stays the same. A null function gives 0. With no stack, one below 4096 bytes, or a
// failing getcontext, the function runs on the current stack instead.
uint32_t CallOnStack(StackFunction function, void* argument, void* stack, uint32_t stackSize)
{
    if (!function)
        return 0;
    if (!stack || stackSize < 4096)
        return function(argument); // no usable stack: run where we are
    StackCall call{};
    call.function = function;
    call.argument = argument;
    ucontext_t callee;
    if (getcontext(&callee) != 0)
        return function(argument);
    callee.uc_stack.ss_sp = stack;
    callee.uc_stack.ss_size = stackSize;
    // When the trampoline returns, execution goes on in this context, which swapcontext fills in
    // below.
    callee.uc_link = &call.caller;
    makecontext(&callee, StackTrampoline, 0);
    // Saved and restored around the switch so that nested calls each find their own StackCall.
    StackCall* outer = t_stackCall;
    t_stackCall = &call;
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_start_switch_fiber(&call.fakeStack, stack, stackSize);
#endif
    swapcontext(&call.caller, &callee);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(call.fakeStack, nullptr, nullptr);
#endif
    t_stackCall = outer;
    return call.result;
}

// ---- hook and version --------------------------------------------------------------------------

void SetThreadLibraryHook(ThreadLibraryHook function, void* context)
{
    // The context is written before the release store, so a caller that loads this function also
    // sees the context set with it.
    g_hookContext = context;
    __atomic_store_n(&g_hookFunction, function, __ATOMIC_RELEASE);
}

uintptr_t CallThreadLibraryHook(uintptr_t value)
{
    ThreadLibraryHook f = __atomic_load_n(&g_hookFunction, __ATOMIC_ACQUIRE);
    // Returns 0 when no hook is set, which looks the same as a hook that returns 0.
    return f ? f(value, g_hookContext) : 0;
}

const ThreadLibraryVersion* GetThreadLibraryVersion()
{
    static const ThreadLibraryVersion version{1, 15, 2};
    return &version;
}

bool CheckThreadLibraryVersion(int32_t major, int32_t minor, int32_t patch)
{
    const ThreadLibraryVersion* v = GetThreadLibraryVersion();
    // All three parts must match exactly: against 1.15.2, a caller asking for 1.15.1 gets false.
    return major == v->major && minor == v->minor && patch == v->patch;
}
