#pragma once
#include <cstdint>

#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_test_support.h"

// A job manager with no workers: the test runs the queued jobs itself, on its own thread.
struct TestJobQueue
{
    bool Start()
    {
        JobSchedulerParameters p;
        p.allocator = &jobAllocator;
        return manager.CreateScheduler(p) != nullptr;
    }
    // Runs every queued job; answers how many ran.
    uint32_t Drain()
    {
        uint32_t n = 0;
        while (manager.RunOneJob(63))
            ++n;
        return n;
    }
    // What is still queued runs first, so no job outlives the test's records.
    void Stop()
    {
        Drain();
        manager.Shutdown();
    }

    jobs_test::RecordingAllocator jobAllocator;
    jobs_test::ScopedJobAllocator installed{&jobAllocator};
    Ot::Jobs::JobManager manager;
};
