#pragma once
#include "core/threads/deadline.h"
#include "core/threads/rw_mutex.h"

#include <cstddef>
#include <cstdint>
#include <semaphore.h>

// The counters every process that opens one name sees, in a small named shared page.
struct SharedRWMutexState
{
    int32_t waitingReaders;
    int32_t waitingWriters;
    int32_t activeReaders;
    uint32_t writer; // kernel id of the writing thread, 0 when none
    uint32_t referenceCount;
    uint32_t reserved;
};
static_assert(sizeof(SharedRWMutexState) == 24);
static_assert(offsetof(SharedRWMutexState, referenceCount) == 16);

// Many readers or one writer, across processes: the lock is found by its name. Waits are
// unbounded; waiting writers are preferred at unlock, as for RWMutex.
class SharedRWMutex
{
public:
    SharedRWMutex() = default;
    ~SharedRWMutex();
    SharedRWMutex(const SharedRWMutex&) = delete;
    SharedRWMutex& operator=(const SharedRWMutex&) = delete;

private:
    friend bool SharedRWMutexInit(SharedRWMutex&, const char*);
    friend int32_t SharedRWMutexLock(SharedRWMutex&, int32_t, uint32_t);
    friend int32_t SharedRWMutexUnlock(SharedRWMutex&);
    friend uint32_t SharedRWMutexReferenceCount(SharedRWMutex&);
    void Close();

    SharedRWMutexState* m_view = nullptr;
    int m_mapping = -1;
    bool m_createdHere = false;
    char m_name[32] = {};
    sem_t* m_mutex = SEM_FAILED;   // name + ".Mutex"
    sem_t* m_readers = SEM_FAILED; // name + ".SemR"
    sem_t* m_writers = SEM_FAILED; // name + ".SemW"
};

// False for an empty name, one longer than 31 characters or holding '/', a second Init, or when
// the system refuses an object.
bool SharedRWMutexInit(SharedRWMutex& rw, const char* name);
// As RWMutexLock; the deadline is not used. -1 when the lock was never initialised.
int32_t SharedRWMutexLock(SharedRWMutex& rw, int32_t type, uint32_t deadline = WaitForever);
// As RWMutexUnlock: readers still active, else 0.
int32_t SharedRWMutexUnlock(SharedRWMutex& rw);
// Processes and objects that hold the lock open (diagnostics and tests); 0 when not initialised.
uint32_t SharedRWMutexReferenceCount(SharedRWMutex& rw);
