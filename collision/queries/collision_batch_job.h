#pragma once
// The "CollisionBatch" job: contacts between arrays of spheres, swept spheres and triangle
// batches, appended to the block's result set, the list kinds that run them for every item of
// a work list, and the probe queries. It borrows a job scratch buffer for its whole run.
#include <cstdint>

#include "collision/queries/collision_batch_workspace.h"
#include "collision/queries/swept_sphere_triangle4.h"

// What the job lays over its scratch buffer.
struct alignas(16) CollisionBatchJobContext
{
    static constexpr uint32_t kScratchBytes = 65540;

    const CollisionBatchParams* params;
    alignas(16) uint8_t scratch[kScratchBytes];
    uint32_t cursor;
    uint32_t savedCursor;

    // cursor rounded up to the alignment (a power of two); the cursor then moves past size
    // rounded up to it. Null, the cursor unchanged, when the area cannot hold it.
    void* ScratchAllocate(uint32_t size, uint32_t alignment);
};

// Up to five probes and the batches they are tested against.
struct alignas(16) ProbeItem
{
    static constexpr uint32_t kProbes = 5;
    Vector4 start[kProbes];
    Vector4 end[kProbes];
    const TriangleBatch4* batches;
    uint32_t batchCount;
    uint32_t probeCount;
};
static_assert(sizeof(ProbeItem) == 176 && offsetof(ProbeItem, batches) == 160 &&
              offsetof(ProbeItem, batchCount) == 168 && offsetof(ProbeItem, probeCount) == 172);

struct alignas(16) ProbeResult
{
    Vector4 point[ProbeItem::kProbes];
    Vector4 normal[ProbeItem::kProbes];
    uint32_t word[ProbeItem::kProbes];
    uint8_t hit[ProbeItem::kProbes];
};
static_assert(sizeof(ProbeResult) == 192 && offsetof(ProbeResult, normal) == 80 &&
              offsetof(ProbeResult, word) == 160 && offsetof(ProbeResult, hit) == 180);

struct CollisionBatchJob
{
    static void Entry(uintptr_t ignored, uintptr_t params, uintptr_t, uintptr_t);
    // Dispatches on the block's kind: 5, 6, 7, 8, 9, 11, 13, 14 and 16; others do nothing.
    static void Run(CollisionBatchJobContext& context, const CollisionBatchParams& params);

    static void SphereTriangleContacts(const CollisionBatchParams& params);
    static void SphereSphereContacts(const CollisionBatchParams& params);
    static void SweptSphereTriangleContacts(const CollisionBatchParams& params);
    // Walks the volume list against the batches' triangles; no contact is settled for it.
    static void VolumeTriangleContacts(const CollisionBatchParams& params);
    static void RunList(CollisionBatchJobContext& context, const CollisionBatchParams& params,
                        uint8_t singleKind);
    static void RunProbes(CollisionBatchJobContext& context, const CollisionBatchParams& params);
    static void AnswerProbes(const ProbeItem& item, ProbeResult& result);

    // Writes at record min(count, capacity - 1); count stops at the capacity and each contact
    // that overwrote the last record (or found no record at all) is counted as overflow.
    static void AppendContact(BatchResultSet& set, const BatchContact& contact);
    // Every x, y, z of the four vectors a number, and each normal longer than 2^-23 on some axis.
    static bool IsValidContact(const BatchContact& contact);
};
