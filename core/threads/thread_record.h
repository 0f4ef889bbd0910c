#pragma once
#include "core/threads/thread.h"

#include <cstdint>

// Shared between the starter and the started thread, reference counted.
struct ThreadRecord
{
    ThreadHandle handle;
    uint32_t threadId;
    uint32_t status; // atomic: 0 not started, 1 running, 2 ended
    uint32_t exitCode;
    ThreadEntry entry;
    ThreadRunnable* runnable;
    void* context;
    ThreadHandle ownHandle; // the handle the new thread keeps as its own
    ThreadRunFunction runFunction;
    RunnableRunFunction runnableRunFunction;
    uint32_t refCount; // atomic
    char name[64];     // at most 63 characters, always terminated
};

constexpr uint32_t ThreadRecordStaticCount = 128;

// A record from the static store (claimed by compare-and-swap), or from the thread library's
// memory when all static ones are busy. Null only when that memory fails. Fields are cleared.
ThreadRecord* ThreadRecordAcquire();
void ThreadRecordAddRef(ThreadRecord* record);
// Drops a reference; the last one closes the handle and frees (heap) or un-busies (static) it.
void ThreadRecordRelease(ThreadRecord* record);
bool ThreadRecordIsStatic(const ThreadRecord* record);
uint32_t ThreadRecordBusyStaticCount();
