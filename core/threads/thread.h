#pragma once
#include "core/threads/deadline.h"
#include "core/threads/os_thread.h"

#include <climits>
#include <cstdint>

// Every thread of the game other than the main thread starts here: suspended, given its stack
// size, priority, ideal processor and name, then resumed.

struct ThreadParameters
{
    uint32_t reserved = 0;
    uint32_t stackSize = 0;    // 0: the system default
    int32_t priority = 0;      // 0: leave the default; else -15 .. 15 on our scale
    int32_t processor = -1;    // -1: round-robin; 0 or more: ideal processor index
    uint32_t affinityMask = 0; // carried for the job manager; not used here
    const char* name = "";
};
void ThreadParametersInit(ThreadParameters& parameters);

// An object whose Run is a thread's entry.
class ThreadRunnable
{
public:
    virtual ~ThreadRunnable() = default;
    virtual uint32_t Run(void* context) = 0;
};

using ThreadEntry = uint32_t (*)(void* context);
using ThreadRunFunction = uint32_t (*)(ThreadEntry entry, void* context);
using RunnableRunFunction = uint32_t (*)(ThreadRunnable* runnable, void* context);

struct ThreadRecord;

// A counted reference to a thread record: copying adds a reference, assignment and destruction
// release one.
class Thread
{
public:
    Thread() = default;
    Thread(const Thread& other);
    Thread& operator=(const Thread& other);
    ~Thread();

    ThreadRecord* Record() const { return m_record; }

private:
    friend ThreadHandle ThreadStartCommon(Thread&, ThreadEntry, ThreadRunnable*, void*,
                                          const ThreadParameters*, ThreadRunFunction, RunnableRunFunction);
    friend void ThreadRelease(Thread&);
    ThreadRecord* m_record = nullptr;
};

// Thread status values.
constexpr uint32_t ThreadStatusNone = 0;
constexpr uint32_t ThreadStatusRunning = 1;
constexpr uint32_t ThreadStatusEnded = 2;
// ThreadWaitForEnd results.
constexpr uint32_t ThreadWaitNoThread = 0;
constexpr uint32_t ThreadWaitTimedOut = 1;
constexpr uint32_t ThreadWaitEnded = 2;

// Returns the handle, or 0 with the Thread left empty.
ThreadHandle ThreadStart(Thread& thread, ThreadEntry entry, void* context, const ThreadParameters* parameters,
                         ThreadRunFunction runFunction);
ThreadHandle ThreadStartRunnable(Thread& thread, ThreadRunnable* runnable, void* context,
                                 const ThreadParameters* parameters, RunnableRunFunction runFunction);
// Drops the Thread's reference and leaves it empty.
void ThreadRelease(Thread& thread);

ThreadRunFunction GetDefaultThreadRunFunction();
void SetDefaultThreadRunFunction(ThreadRunFunction function); // only while still unset
RunnableRunFunction GetDefaultRunnableRunFunction();
void SetDefaultRunnableRunFunction(RunnableRunFunction function); // only while still unset

uint32_t ThreadGetStatus(Thread& thread, uint32_t* exitCode = nullptr);
uint32_t ThreadWaitForEnd(Thread& thread, uint32_t deadline = WaitForever, uint32_t* exitCode = nullptr);
ThreadHandle ThreadGetHandle(const Thread& thread);
int32_t ThreadGetPriority(const Thread& thread); // INT_MIN without a thread
bool ThreadSetPriority(Thread& thread, int32_t priority);
void ThreadSetProcessor(Thread& thread, int32_t processor);
const char* ThreadGetName(const Thread& thread);
void ThreadWake(Thread& thread);
[[noreturn]] void ThreadEnd(uint32_t exitCode);
// Alertable sleep: ThreadWake ends it early; 0 yields.
void ThreadSleep(uint32_t milliseconds);

ThreadHandle GetThreadRealHandle();
void SetThreadRealHandle(ThreadHandle handle, bool own);
// Handles the table keeps open (after sweeping out ended threads); for diagnostics and tests.
uint32_t ThreadHandleTableCount();
uint32_t GetThreadId(ThreadHandle handle); // the kernel thread id, 0 on failure
int32_t GetCurrentThreadPriority();
bool SetCurrentThreadPriority(int32_t priority);
void SetCurrentThreadProcessor(int32_t processor);
uint32_t GetCurrentProcessorIndex();
uint32_t GetProcessorCount();

// Applies a priority: tries p, then upward one step at a time; 15 or more is tried as 15 and
// ends the search, below -14 as -15. True on the first value accepted.
bool ApplyThreadPriorityStepping(ThreadHandle handle, int32_t priority);

// What the system is asked to do; tests install their own to refuse priorities or record
// processors. Null restores the system forms.
using ThreadPrioritySetter = bool (*)(ThreadHandle handle, int32_t priority);
using ThreadIdealProcessorSetter = void (*)(ThreadHandle handle, uint32_t index);
void SetThreadPrioritySetter(ThreadPrioritySetter setter);
void SetThreadIdealProcessorSetter(ThreadIdealProcessorSetter setter);

// One thread-local storage index.
class ThreadLocalSlot
{
public:
    ThreadLocalSlot() = default;
    ~ThreadLocalSlot() { Destroy(); }
    ThreadLocalSlot(const ThreadLocalSlot&) = delete;
    ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;

    bool Create();
    void Destroy();
    void* Get() const;
    bool Set(void* value);
    bool IsCreated() const { return m_index >= 0; }

private:
    int64_t m_index = -1;
};
ThreadLocalSlot* ThreadLocalSlotCreate();
void ThreadLocalSlotDelete(ThreadLocalSlot* slot);

// Runs function(argument) on the given stack memory and returns its result.
using StackFunction = uint32_t (*)(void* argument);
uint32_t CallOnStack(StackFunction function, void* argument, void* stack, uint32_t stackSize);

using ThreadLibraryHook = uintptr_t (*)(uintptr_t value, void* context);
void SetThreadLibraryHook(ThreadLibraryHook function, void* context);
uintptr_t CallThreadLibraryHook(uintptr_t value);

struct ThreadLibraryVersion
{
    int32_t major;
    int32_t minor;
    int32_t patch;
};
const ThreadLibraryVersion* GetThreadLibraryVersion();
bool CheckThreadLibraryVersion(int32_t major, int32_t minor, int32_t patch);

// Process-wide placement state, reachable for tests.
namespace ThreadPlacement
{
int32_t GetRoundRobinCounter();
void SetRoundRobinCounter(int32_t value);
int32_t GetDefaultProcessor();
void SetDefaultProcessor(int32_t processor); // -2: round-robin
// 0 restores the system's processor count.
void SetProcessorCountOverride(uint32_t count);
// The index the round-robin rule picks next (the counter advances).
int32_t ChooseIdealProcessor(const ThreadParameters* parameters, bool runnable);
// The index handed to the system for a requested one: negative becomes 32 (no preference),
// at or above the processor count it is taken modulo the count.
uint32_t SystemIdealProcessorIndex(int32_t index);
} // namespace ThreadPlacement
