#pragma once
#include "core/jobs/job_test_support.h"
#include "effects/lighting/dynamic_light_list.h"

// The graphics module's light list as its start-up leaves it, given back at the end.
struct StartedLightList
{
    StartedLightList()
    {
        list.SetDefaults();
        list.Initialise(&heap);
    }
    ~StartedLightList() { list.Release(); }
    StartedLightList(const StartedLightList&) = delete;
    StartedLightList& operator=(const StartedLightList&) = delete;

    jobs_test::RecordingAllocator heap;
    DynamicLightList list;
};
