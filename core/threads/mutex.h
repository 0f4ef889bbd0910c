#pragma once
#include "core/threads/deadline.h"

#include <cstdint>
#include <pthread.h>

struct KernelObject;

// Intra-process: a recursive lock usable inside the process only. Otherwise a kernel mutex,
// shared by name with everyone in the process who names it the same (an empty name: unnamed).
struct MutexParameters
{
    bool intraProcess = true;
    char name[16] = {}; // at most 15 characters
    // Intra-process only: how often a waiter without a deadline looks again on the processor
    // before it sleeps, as a critical section's spin count. 0 sleeps at once.
    uint32_t spinCount = 0;
};
void MutexParametersInit(MutexParameters& parameters, bool intraProcess, const char* name);

// The program's lock; recursive for its owner. A default-made Mutex is intra-process and
// unnamed. Results: the new lock count, -2 on time-out, -1 on error.
class Mutex
{
public:
    Mutex();
    // Leaves the mutex uninitialised: MutexInit must succeed before it is used.
    struct Uninitialised
    {
    };
    explicit Mutex(Uninitialised) {}
    Mutex(const MutexParameters* parameters, bool useDefaults);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

private:
    friend bool MutexInit(Mutex&, const MutexParameters*, bool);
    friend int32_t MutexLock(Mutex&, uint32_t);
    friend int32_t MutexUnlock(Mutex&);
    friend int32_t MutexGetLockCount(const Mutex&);
    friend void MutexDestroy(Mutex&);

    pthread_mutex_t m_criticalSection;
    KernelObject* m_kernel = nullptr;
    int32_t m_lockCount = 0; // changed by the owner only; read atomically by others
    uint32_t m_spinCount = 0;
    bool m_intraProcess = true;
    bool m_initialised = false;
};

// Null parameters with useDefaults stand for intra-process and unnamed; null parameters without
// defaults create nothing and return false. An initialised mutex is destroyed first.
bool MutexInit(Mutex& mutex, const MutexParameters* parameters, bool useDefaults);
// Intra-process form with a deadline: retries every millisecond until the deadline.
int32_t MutexLock(Mutex& mutex, uint32_t deadline = WaitForever);
// Returns the new lock count; -1 (and nothing released) when the mutex is not held.
int32_t MutexUnlock(Mutex& mutex);
int32_t MutexGetLockCount(const Mutex& mutex);
inline bool MutexHasLock(const Mutex& mutex)
{
    return MutexGetLockCount(mutex) > 0;
}
void MutexDestroy(Mutex& mutex);

// Made on the thread library's memory, initialised with the defaults when parameters is null.
Mutex* MutexCreate(const MutexParameters* parameters = nullptr);
void MutexDelete(Mutex* mutex);

// Holds a mutex, with no deadline, for the lifetime of a scope.
class AutoMutex
{
public:
    explicit AutoMutex(Mutex& mutex) : m_mutex(mutex) { MutexLock(m_mutex); }
    ~AutoMutex() { MutexUnlock(m_mutex); }
    AutoMutex(const AutoMutex&) = delete;
    AutoMutex& operator=(const AutoMutex&) = delete;

private:
    Mutex& m_mutex;
};

// Critical-section helpers: a recursive, intra-process lock without a count.
pthread_mutex_t* CriticalSectionCreate();
void CriticalSectionDelete(pthread_mutex_t* section);
void CriticalSectionInit(pthread_mutex_t* section);
void CriticalSectionDestroy(pthread_mutex_t* section);
