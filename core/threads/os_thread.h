#pragma once
#include <cstdint>

// Our own per-thread records standing in for the system's thread objects and handles. A handle
// is a counted reference to one thread's record; several handles may name the same thread.
// Every thread that asks (library threads at start, other threads on first use) gets a record.

using ThreadHandle = uintptr_t; // 0: no thread

namespace os_thread
{
using StartRoutine = uint32_t (*)(void* argument);

// Creates a thread that waits, before running start(argument), until Resume. Stack size 0 takes
// the system default; a smaller one than the system minimum is raised to it. Returns 0 on
// failure; else the handle, with the kernel thread id in *threadId.
ThreadHandle CreateSuspended(uint32_t stackSize, StartRoutine start, void* argument, uint32_t* threadId);
void Resume(ThreadHandle handle);

// A new handle to the calling thread (the duplicate of "the current thread").
ThreadHandle DuplicateCurrent();
void Close(ThreadHandle handle);

// True while the thread has not ended.
bool IsActive(ThreadHandle handle);
// The thread's exit code once it ended; 259 (still active) before.
uint32_t ExitCode(ThreadHandle handle);
// Waits up to timeoutMs (0xFFFFFFFF forever) for the end: true when it ended.
bool WaitForEnd(ThreadHandle handle, uint32_t timeoutMs);
uint32_t KernelThreadId(ThreadHandle handle);
bool IsCurrentThread(ThreadHandle handle);

// Names the system thread (the system keeps 15 characters).
void SetSystemName(ThreadHandle handle, const char* name);
// Recorded priority, 0 by default; INT_MIN for an invalid handle.
int32_t RecordedPriority(ThreadHandle handle);
void RecordPriority(ThreadHandle handle, int32_t priority);
// Best effort: maps our -15..15 scale onto the thread's nice value; refusals are ignored.
void ApplySystemPriority(ThreadHandle handle, int32_t priority);
// Best effort: pins the thread to one processor; 32 or more means no preference.
void ApplySystemIdealProcessor(ThreadHandle handle, uint32_t index);
int32_t RecordedIdealProcessor(ThreadHandle handle);

// Ends an alertable sleep of the thread now, or the next one it starts.
void Wake(ThreadHandle handle);
// Alertable sleep of the calling thread; 0 only yields. Returns early on Wake.
void SleepAlertable(uint32_t ms);

// Ends the calling thread with the exit code; does not return.
[[noreturn]] void ExitCurrent(uint32_t exitCode);
} // namespace os_thread
