#pragma once
#include <cstdint>

#include "core/jobs/job_declaration.h"
#include "core/jobs/job_manager.h"
#include "graphics/collate_jobs.h"
#include "render/packets/render_packet_buffer.h"

// The collation's launch of its jobs (the tables, parameter blocks and bodies are in
// graphics/collate_jobs.h): a render group's conversions are queued at once, its merges start once
// they have all finished.

// The records, handles and entry functions of a frame's collation jobs; tests may put their own
// entries in place of the two bodies.
struct CollationJobs
{
    ObjectToMeshParams objectToMesh[kObjectToMeshJobs] = {};
    CollateAndSortParams collateAndSort[kCollateAndSortJobs] = {};
    Ot::Jobs::JobHandle objectToMeshHandles[kObjectToMeshJobs];
    Ot::Jobs::JobHandle collateAndSortHandles[kCollateAndSortJobs];
    Ot::Jobs::JobEntry objectToMeshEntry = ObjectToMeshJob;
    Ot::Jobs::JobEntry collateAndSortEntry = CollateAndSortJob;
    Ot::Jobs::JobManager* jobs = nullptr;
    uint8_t waitSwitch = 1;
};
