#pragma once
#include "core/threads/condition.h"
#include "core/threads/deadline.h"
#include "core/threads/mutex.h"
#include "core/threads/os_thread.h"

#include <cstdint>

struct RWMutexParameters
{
    bool intraProcess = true;
};

constexpr int32_t RWLockRead = 1;
constexpr int32_t RWLockWrite = 2;

// Many readers or one writer. A reader only waits while a writer holds the lock; at unlock
// waiting writers are preferred over waiting readers.
class RWMutex
{
public:
    RWMutex() = default;
    RWMutex(const RWMutex&) = delete;
    RWMutex& operator=(const RWMutex&) = delete;

private:
    friend bool RWMutexInit(RWMutex&, const RWMutexParameters*);
    friend int32_t RWMutexLock(RWMutex&, int32_t, uint32_t);
    friend int32_t RWMutexUnlock(RWMutex&);
    friend int32_t RWMutexGetLockCount(RWMutex&, int32_t);
    friend int32_t RWMutexWaitingWriters(RWMutex&);
    friend int32_t RWMutexWaitingReaders(RWMutex&);

    int32_t m_waitingReaders = 0;
    int32_t m_waitingWriters = 0;
    int32_t m_activeReaders = 0;
    ThreadHandle m_writer = 0; // real handle of the writing thread
    Mutex m_lock{Mutex::Uninitialised{}};
    Condition m_readers;
    Condition m_writers;
    bool m_initialised = false;
};

// Null parameters stand for intra-process.
bool RWMutexInit(RWMutex& rw, const RWMutexParameters* parameters = nullptr);
// Active readers after a read lock, 1 after a write lock, 0 for another type, -2 on time-out,
// -1 when the lock was never initialised.
int32_t RWMutexLock(RWMutex& rw, int32_t type, uint32_t deadline = WaitForever);
// Readers still active, else 0.
int32_t RWMutexUnlock(RWMutex& rw);
// Active readers for a read type; 1 or 0 (writer present) for a write type.
int32_t RWMutexGetLockCount(RWMutex& rw, int32_t type);
// Writers waiting for the lock (diagnostics and tests).
int32_t RWMutexWaitingWriters(RWMutex& rw);
int32_t RWMutexWaitingReaders(RWMutex& rw);
