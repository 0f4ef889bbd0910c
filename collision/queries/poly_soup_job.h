#pragma once
// The "PolySoup" job: sphere gathers and closest-hit segments against the scene's poly-soup
// index on a worker thread. It borrows a job scratch buffer for its whole run and uses it as a
// stack of 128-aligned blocks.
#include <cstdint>

#include "collision/queries/collision_batch_workspace.h"
#include "collision/queries/scene_poly_soup_list.h"
#include "core/memory/lockfree_array.h"

// What the job lays over its scratch buffer.
struct alignas(16) PolySoupJobContext
{
    static constexpr uint32_t kAreaBytes = 102400;
    // Each gather buffer holds the largest frontier of the scene's index.
    static constexpr uint32_t kGatherItems = 2048;

    const CollisionBatchParams* params;
    alignas(16) uint8_t area[kAreaBytes];
    uint32_t cursor;

    // cursor rounded up to the alignment; the cursor then moves past size rounded up to it.
    // Null (the cursor unchanged) when the area cannot hold it.
    void* Allocate(uint32_t size, uint32_t alignment);
    void* Block(uint32_t size) { return Allocate(size, 128); }
};

// A job's reader of a work list: its geometry and a registered reader on its take word.
struct WorkListCursor
{
    LockFreeArrayView view;
    uint32_t resultBytes = 0;
    uint32_t resultStride = 0;
    uint8_t* results = nullptr;

    void Open(WorkList& list);
    // False when the list is exhausted; otherwise the item is copied out with its index.
    bool Take(void* item, uint32_t* index);
    // One result element (the list's result size) at the item's index.
    void WriteResult(const void* result, uint32_t index);
    void Close();
};

struct PolySoupJob
{
    static void Entry(uintptr_t ignored, uintptr_t params, uintptr_t, uintptr_t);
    // Dispatches on the block's kind: 2, 3 and 4; any other kind does nothing.
    static void Run(PolySoupJobContext& context, const CollisionBatchParams& params);
    static void RunSingleSphere(PolySoupJobContext& context);
    static void RunSphereList(PolySoupJobContext& context);
    static void RunSegmentList(PolySoupJobContext& context);
    // The records the sphere touches into output (at most room), across every soup whose box
    // meets the sphere's; overflow (when given) receives how often a full output replaced its
    // last record.
    static uint16_t GatherSphere(PolySoupJobContext& context, const ScenePolySoupList& list,
                                 const Vector4& sphere, TriangleBatch4* output, int32_t room,
                                 uint32_t* overflow);
    // One kind-4 result element for the segment item at `index`.
    static void ClosestSegmentHit(PolySoupJobContext& context, WorkListCursor& cursor, uint32_t index,
                                  const ScenePolySoupList& list, const BatchSegmentItem& segment);
    // The job-safe gathers over two 2048-item buffers from the area (left taken: the result lies
    // in one of them).
    static uint16_t GatherBox(PolySoupJobContext& context, const ScenePolySoupList& list, const Vector4& min,
                              const Vector4& max, uint16_t** out);
    static uint16_t GatherSegment(PolySoupJobContext& context, const ScenePolySoupList& list,
                                  const Vector4& start, const Vector4& end, uint16_t** out);
};

// The gathers any caller runs: every soup whose box meets the sphere's, then its triangles.
// Shared by the job and the inline form of the workspace.
uint16_t GatherSphereFromEntries(const ScenePolySoupList& list, const uint16_t* entries, uint16_t entryCount,
                                 const Vector4& sphere, TriangleBatch4* output, int32_t room,
                                 uint32_t* overflow);
