#pragma once
#include <cstdint>

#include "core/jobs/job_declaration.h"
#include "core/jobs/job_manager.h"
#include "render/packets/render_packet_buffer.h"

// The collation's jobs: "ObjectToMesh" converts (a part of) an object list into staging lists,
// "CollateAndSort" merges staging lists into a render list and sorts it. Which job converts
// which list, which staging lists each merge takes, and which jobs a view's render group
// launches are constant tables.

constexpr uint32_t kNoJob = 0xFFFFFFFFu;
constexpr uint32_t kObjectToMeshJobs = 24;
constexpr uint32_t kCollateAndSortJobs = 38;
constexpr uint32_t kRenderGroups = 23;
constexpr uint32_t kCollationStagingSlots = 66;

struct ObjectToMeshRow
{
    uint32_t index;
    uint32_t objectList;
    uint32_t parts;
    uint32_t part;
};

struct CollateAndSortRow
{
    uint32_t destination;
    uint32_t producers[4]; // not read by the launch
    uint32_t staging[4];
    uint32_t stagingCount;
};

struct RenderGroupRow
{
    uint32_t objectToMesh[4];
    uint32_t objectToMeshCount;
    uint32_t collateAndSort[5];
    uint32_t collateAndSortCount;
    uint32_t priority;
};

extern const ObjectToMeshRow kObjectToMeshJobTable[kObjectToMeshJobs];
extern const CollateAndSortRow kCollateAndSortJobTable[kCollateAndSortJobs];
extern const RenderGroupRow kRenderGroupTable[kRenderGroups];

// A job's parameter record: its user data, untouched until the job has run.
struct ObjectToMeshRecord
{
    FrameMemory memory;
    uint32_t jobIndex;
    RenderPacketBuffer* objectList;
    RenderPacketBuffer* staging; // staging list 0 of the 66
    uint32_t slotCount;
    uint32_t first;
    uint32_t end; // exclusive
    uint32_t viewSlotBase;
    uint8_t shadowEnable;
    uint8_t admitShadowOptional;
    float shadowDistance;
};

struct CollateAndSortRecord
{
    uint32_t count;
    RenderPacketBuffer* inputs[4];
    RenderPacketBuffer* destination;
    FrameMemory memory;
    uint8_t sort;
};

// Part `part` of `parts` of a list of n entries, in 256-entry blocks.
struct EntryRange
{
    uint32_t first;
    uint32_t end;
};
EntryRange ObjectToMeshRange(uint32_t entries, uint32_t parts, uint32_t part);

// The records, handles and entry functions of a frame's collation jobs. The job bodies are set
// by the frame render's code; until they are, the jobs run and do nothing, so the dependencies
// and waits still hold.
struct CollationJobs
{
    ObjectToMeshRecord objectToMesh[kObjectToMeshJobs] = {};
    CollateAndSortRecord collateAndSort[kCollateAndSortJobs] = {};
    Ot::Jobs::JobHandle objectToMeshHandles[kObjectToMeshJobs];
    Ot::Jobs::JobHandle collateAndSortHandles[kCollateAndSortJobs];
    Ot::Jobs::JobEntry objectToMeshEntry = nullptr;
    Ot::Jobs::JobEntry collateAndSortEntry = nullptr;
    Ot::Jobs::JobManager* jobs = nullptr;
    uint8_t waitSwitch = 1;
};
