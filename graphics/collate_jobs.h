#pragma once
#include <cstdint>

#include "render/packets/render_packet_buffer.h"

// The two jobs that turn the frame's visible objects into sorted draw lists: "ObjectToMesh"
// converts a range of one object list into per-job lists (one per render list), "CollateAndSort"
// joins the per-job lists of one render list and sorts them by key. The tables say which object
// list feeds which render lists.

constexpr uint32_t kObjectToMeshJobs = 24;
constexpr uint32_t kCollateAndSortJobs = 38;
constexpr uint32_t kRenderJobGroups = 23;
constexpr uint32_t kCollationLists = 66;
constexpr uint32_t kNoJob = 0xFFFFFFFFu;
constexpr const char* kObjectToMeshJobName = "ObjectToMesh";
constexpr const char* kCollateAndSortJobName = "CollateAndSort";

// Job i converts part `part` of `parts` of object list `sourceList`.
struct ObjectToMeshSlot
{
    uint32_t sourceList;
    uint32_t parts;
    uint32_t part;
};
extern const ObjectToMeshSlot ObjectToMeshJobTable[kObjectToMeshJobs];

// Job j writes render list `target` from its `sourceCount` intermediate lists, in this order;
// `feeders` are the ObjectToMesh jobs that write them.
struct CollateAndSortEntry
{
    uint32_t target;
    uint32_t feeders[4];
    uint32_t sources[4];
    uint32_t sourceCount;
};
extern const CollateAndSortEntry CollateAndSortJobTable[kCollateAndSortJobs];

// The jobs launched together; kNoJob entries are skipped.
struct RenderJobGroup
{
    uint32_t objectToMesh[4];
    uint32_t objectToMeshCount;
    uint32_t collateAndSort[5];
    uint32_t collateAndSortCount;
    uint32_t priority;
};
extern const RenderJobGroup RenderGroupTable[kRenderJobGroups];

// Part `part` of `parts` of a list of `entryCount` entries in whole 256-entry chunks:
// [c p / n x 256, c (p + 1) / n x 256) with c = (count + 255) / 256, cut to the count.
struct EntryRange
{
    uint32_t first;
    uint32_t end;
};
EntryRange ObjectListPartRange(uint32_t entryCount, uint32_t part, uint32_t parts);

struct ObjectToMeshParams
{
    FrameMemory memory; // copied into every list the job opens
    uint32_t slot;
    const RenderPacketBuffer* source;
    RenderPacketBuffer* intermediate; // kCollationLists of them
    uint32_t listCount;
    uint32_t first; // kNoJob: nothing to do
    uint32_t end;
    uint32_t part; // added to every list number the conversion names
    uint8_t shadowEnable;
    uint8_t admitShadowOptional;
    float shadowDistance;
    uint8_t reserved;
};

struct CollateAndSortParams
{
    uint32_t sourceCount;
    const RenderPacketBuffer* sources[4];
    RenderPacketBuffer* target;
    FrameMemory memory;
    uint8_t sort;
};

// The job bodies, with a scratch buffer of at least ObjectToMeshScratchBytes() as their working
// area (the job entries borrow one of the seven job scratch buffers).
uint32_t ObjectToMeshScratchBytes();
void ObjectToMesh(const ObjectToMeshParams& params, void* scratch);
void CollateAndSort(const CollateAndSortParams& params);

// Job entries: a1 is the parameter block.
void ObjectToMeshJob(uintptr_t a0, uintptr_t params, uintptr_t a2, uintptr_t a3);
void CollateAndSortJob(uintptr_t a0, uintptr_t params, uintptr_t a2, uintptr_t a3);

// Ascending by the 64-bit key (high word first, unsigned); equal keys in no particular order.
// Median-of-three partitions (of nine above 40 entries), insertion sort at 32 entries or fewer,
// heap sort once the depth budget (the count, then half plus a quarter per level) is spent.
void SortPacketEntries(RenderPacketEntry* entries, uint32_t count);
