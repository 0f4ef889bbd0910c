#pragma once
#include "core/jobs/job_manager.h"
#include "core/threads/os_thread.h"

#include <cstdint>

// Start-up of the two job managers of a lifetime: the main one with a worker per processor and
// a second one with a single thread on the last processor, which the audio module uses.

constexpr uint32_t JobManagerMaximumWorkers = 7;

// Where each thread goes, from the logical processor count L and the system's processor count P.
struct JobThreadPlacementEntry
{
    int32_t idealProcessor = 0;
    int32_t priority = 0; // 0 normal, 1 above normal, 2 highest
    uint64_t affinityMask = 1;
};
struct JobThreadPlan
{
    uint32_t workerCount = 0;
    JobThreadPlacementEntry workers[JobManagerMaximumWorkers];
    JobThreadPlacementEntry second;
};
JobThreadPlan PlanJobThreads(uint32_t logicalProcessors, uint32_t processorCount);

// How threads are pinned; tests install their own so the test process keeps its processors.
struct JobThreadPinning
{
    void (*pinCurrentThread)(int32_t idealProcessor, uint64_t mask) = nullptr;
    void (*setThreadMask)(ThreadHandle thread, uint64_t mask) = nullptr;
};
JobThreadPinning SystemJobThreadPinning();
// Null restores the system's.
void SetJobThreadPinning(const JobThreadPinning* pinning);

// The main job manager's worker count, for the game's job users.
extern uint32_t JobManagerThreadCount;

// Pins the calling (main) thread to processor 0, installs a HeapOwningAllocator over the block
// as the job allocator, creates both schedulers and places their threads. False when the block
// is refused or a scheduler cannot be made (whatever was started is stopped again).
bool StartJobManagers(Ot::Jobs::JobManager& main, Ot::Jobs::JobManager& second, void* block, uint32_t size);
// Stops the second manager, then the main one, and takes the job allocator down.
void StopJobManagers(Ot::Jobs::JobManager& main, Ot::Jobs::JobManager& second);
