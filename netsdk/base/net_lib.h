#pragma once
// The common services every module of the networking SDK stands on: the re-entrant lock with its
// process-wide default (the global lock), the millisecond tick, the idle list a background thread
// runs every 50 ms, the memory-group stack that decides where a module allocates, and the text
// hash. NetLibCreate and NetLibDestroy start and stop them; the socket layer calls both.
#include <atomic>
#include <cstdint>

#include <pthread.h>

// A four-character selector or memory id, first character in the top byte.
constexpr uint32_t NetSelector(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Re-entrant lock. A null pointer in any NetCrit call means the global lock.
struct NetCritT
{
    std::atomic<uint32_t> owner{0}; // thread id of the holder, 0 = none
    uint32_t depth = 0;
    std::atomic<int32_t> busy{0};
    pthread_mutex_t os = PTHREAD_MUTEX_INITIALIZER;
};

void NetCritInit(NetCritT* crit, const char* name);
void NetCritKill(NetCritT* crit);
void NetCritEnter(NetCritT* crit);
// 1 when taken (or already held by the caller, one level deeper), 0 when another thread holds it.
int32_t NetCritTry(NetCritT* crit);
void NetCritLeave(NetCritT* crit);

// The calling thread's id as NetCrit records it (never 0).
uint32_t NetThreadId();

// Milliseconds, wrapping at 2^32: compare two ticks by subtraction only.
uint32_t NetTick();
// Where NetTick reads the time: the system clock by default (null puts it back). Tests hand in a
// clock of their own to step the SDK's timers without waiting for them.
using NetTickSourceT = uint32_t (*)();
void NetTickSetSource(NetTickSourceT source);

// Starts the idle thread at the given priority; NetLibDestroy stops it and deletes the locks.
void NetLibCreate(int32_t threadPriority);
void NetLibDestroy();

// The idle list: at most 32 (function, reference) entries run by the idle thread every 50 ms.
using NetIdleProcT = void (*)(void* reference);
constexpr int32_t kNetIdleEntries = 32;
constexpr uint32_t kNetIdlePeriodMs = 50;
// 0, or -1 when all 32 entries are taken (a null function is ignored and gives 0).
int32_t NetIdleAdd(NetIdleProcT function, void* reference);
// Clears the first entry with both equal; the next pass reclaims its slot.
void NetIdleDel(NetIdleProcT function, void* reference);
// Returns only when no idle pass is running.
void NetIdleDone();
// One pass over the list; returns at once when a pass already runs.
void NetIdleCall();
void NetIdleReset();
// Entries in the list, cleared ones included until a pass reclaims them.
int32_t NetIdleCount();

// Memory groups: a stack of 16 pushed (group id, user data) pairs above the fixed 'dflt' entry.
constexpr int32_t kNetMemGroupDepth = 16;
void NetMemGroupPush(uint32_t groupId, uintptr_t userData);
void NetMemGroupPop();
void NetMemGroupQuery(uint32_t* groupId, uintptr_t* userData);

// 32-bit text hash; 0 for the empty text.
uint32_t NetStringHash(const char* text);

// Thread start for the SDK's own threads. The priority is on the SDK's scale (0 normal, above 0
// higher); one the system refuses is recorded and the thread runs at the normal one.
// Returns 0, or -1 when the thread could not be started. The thread is detached.
int32_t NetThreadStart(void* (*body)(void*), void* argument, int32_t priority, const char* name);
// How many thread priorities the system has refused so far.
uint32_t NetThreadPrioritiesRefused();
