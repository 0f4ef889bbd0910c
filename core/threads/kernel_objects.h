#pragma once
#include <cstdint>

// Waitable objects standing in for the system's kernel mutexes and semaphores. A named object is
// shared by everyone in the process who opens the same name; an unnamed one is private to its
// creator. Handles are reference counted: the object lives until its last handle is closed.

struct KernelObject;

// Results of KernelWait, as the game's wait calls expect them.
constexpr int32_t KernelWaitSignalled = 0;
constexpr int32_t KernelWaitTimeout = 258;
constexpr int32_t KernelWaitFailed = -1;

// Creates, or opens when the name exists, a recursive mutex not owned by anyone.
// Null when the name belongs to an object of another kind.
KernelObject* KernelMutexCreate(const char* name);
// Creates, or opens when the name exists, a counting semaphore. Null when the counts are
// invalid (initial < 0, maximum < 1, initial > maximum) or the name belongs to another kind.
KernelObject* KernelSemaphoreCreate(int32_t initial, int32_t maximum, const char* name);
void KernelClose(KernelObject* object);

// Waits up to timeoutMs (0xFFFFFFFF forever): takes the mutex (recursively) or one unit of the
// semaphore.
int32_t KernelWait(KernelObject* object, uint32_t timeoutMs);
// Releases a mutex held by the caller; false when the caller does not hold it.
bool KernelMutexRelease(KernelObject* object);
// Adds n units; false (and nothing added) when n < 1 or the maximum would be exceeded.
bool KernelSemaphoreRelease(KernelObject* object, int32_t n, int32_t* previous);
// Current units of a semaphore (diagnostics and tests).
int32_t KernelSemaphoreCount(KernelObject* object);
// Kernel mutexes not yet freed, across the process (diagnostics and tests).
int32_t KernelMutexesAlive();
