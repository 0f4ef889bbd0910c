#pragma once
// A real job manager with a few workers and the seven job scratch buffers, for the tests of the
// batch jobs; the workspaces send their jobs to it and fan out over the given worker count.
#include <gtest/gtest.h>

#include "collision/queries/collision_batch_workspace.h"
#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/jobs/job_test_support.h"

class BatchJobEnvironment
{
public:
    void Start(uint32_t workers, int32_t fanOutWorkers)
    {
        ASSERT_TRUE(InitJobScratchBuffers(262144));
        JobSchedulerParameters parameters;
        parameters.allocator = &m_allocator;
        ASSERT_NE(manager.CreateScheduler(parameters), nullptr);
        Ot::Jobs::JobThreadParameters worker;
        Ot::Jobs::JobThreadParametersInit(worker);
        for (uint32_t i = 0; i < workers; ++i)
            ASSERT_GE(manager.AddThread(worker).slot, 0);
        CollisionBatchWorkspace::jobManager = &manager;
        CollisionBatchWorkspace::workerCountOverride = fanOutWorkers;
        m_started = true;
    }
    void Stop()
    {
        if (!m_started)
            return;
        manager.Shutdown();
        CollisionBatchWorkspace::jobManager = nullptr;
        CollisionBatchWorkspace::workerCountOverride = -1;
        FreeJobScratchBuffers();
        m_started = false;
    }
    ~BatchJobEnvironment() { Stop(); }

    jobs_test::RecordingAllocator m_allocator;
    jobs_test::ScopedJobAllocator m_installed{&m_allocator};
    Ot::Jobs::JobManager manager;

private:
    bool m_started = false;
};
