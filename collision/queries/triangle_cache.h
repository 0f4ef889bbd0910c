#pragma once
#include <cstdint>

#include "collision/queries/triangle_batch4.h"
#include "collision/volumes/scene_commands.h"
#include "core/jobs/job_manager.h"

class CoreAllocator;
class CollisionBatchWorkspace;
struct BatchPool;
class ScenePolySoupList;
struct ClusteredMesh;

using ko::collision::TriangleBatch4;

// The cache's command records are the scene inbox's request records.
using CacheAddRecord = VX::Scene::SlotAcquisition;
using CacheUpdateRecord = VX::Scene::SlotMove;
using CacheBatchRecord = VX::Scene::TriangleInsertion;
static_assert(sizeof(VX::Scene::CachedTriangle) == sizeof(TriangleBatch4),
              "a batch record carries one ready-made TriangleBatch4");

// One cached object: the sphere its triangles were gathered for and its run of 44 batches.
struct alignas(16) CachedObjectSlot
{
    float centre[3];
    float radius;
    uint32_t firstBatch; // 44 x the slot's index
    uint32_t batchCount;
    uint16_t overflowCount;
    uint8_t kind;
    uint8_t stale;
    uint8_t staleCopy;
    uint8_t unused[3];
};
static_assert(sizeof(CachedObjectSlot) == 32);

// A gather item: the slot's sphere and where its batches go.
struct alignas(16) SphereBatchQuery
{
    Vector4 sphere; // centre x, y, z, radius w
    TriangleBatch4* destination;
    uint16_t capacity;
};

// What a gather writes back for its item.
struct SphereBatchResult
{
    uint16_t batchesWritten;
    uint16_t unused;
    uint32_t overflowCount;
};

// The frame's gather list, placed in the batch workspace's arena: the items and one result per
// item, filled on the main thread and taken by the gather jobs.
struct SphereBatchQueryList
{
    static constexpr uint32_t kCapacity = 79;
    uint32_t count;
    uint8_t open;
    SphereBatchQuery items[kCapacity];
    SphereBatchResult results[kCapacity];
    // The workspace's gather list the items went out in; its results are copied back into
    // `results` at collection. Null when the runner wrote `results` itself.
    BatchPool* work;
};

// For up to 79 moving objects, the world triangles near each, so per-frame collision work reads
// a short local list. A slot is gathered again only when its object's query sphere leaves the
// cached sphere, when it holds no batch, or when a refresh is forced. Main thread only; between
// launch and collection the gathers write the stale slots' batches.
class CachedTriangleList
{
public:
    static constexpr uint32_t kSlots = 79;
    static constexpr uint32_t kBatchesPerSlot = 44;
    static constexpr uint32_t kBatches = kSlots * kBatchesPerSlot;
    static constexpr uint8_t kNoKind = 255;
    static constexpr uint32_t kLowSlots = 8;

    // Runs a launched list: the frame's "PolySoup" fan-out over the scene's poly soups, which
    // writes each item's batches and result. Returns the join handle.
    using GatherRunner = Ot::Jobs::JobHandle (*)(CollisionBatchWorkspace* workspace,
                                                 SphereBatchQueryList* list, ScenePolySoupList* soups);

    CachedTriangleList() { Init(); }
    // Gives the memory back to the allocator it came from.
    ~CachedTriangleList();
    CachedTriangleList(const CachedTriangleList&) = delete;
    CachedTriangleList& operator=(const CachedTriangleList&) = delete;

    void Init();
    // The batches ("CachedTriangleList") and slots ("CachedObjectSlots"), 16-aligned, then every
    // slot laid out empty with kind 255. False when an allocation fails (retried next call).
    bool Prepare(CoreAllocator* allocator);
    static TriangleBatch4* AllocateBatches(CoreAllocator* allocator, uint32_t count);
    // The cache keeps its memory.
    bool Release() { return true; }
    void Shutdown() {}

    // Command lists. Records naming a slot past 78 are skipped.
    void RemoveObjects(const uint32_t* slots, uint32_t n);
    void AddObjects(const CacheAddRecord* records, uint32_t n);
    void UpdateObjects(const CacheUpdateRecord* records, uint32_t n);
    void UpdateSlot(uint32_t slot, const CacheUpdateRecord& record);
    void ForceRefresh(const uint32_t* slots, uint32_t n);
    void AppendBatches(const CacheBatchRecord* records, uint32_t n);

    // The frame's gathers: launched at frame begin, collected at frame end of the same sub-step
    // (the list lives in the workspace's arena).
    void LaunchQueries(CollisionBatchWorkspace* workspace, ScenePolySoupList* soups);
    void CollectQueries();
    void RunQueries(CollisionBatchWorkspace* workspace, ScenePolySoupList* soups);

    bool IsActive(uint32_t slot) const
    {
        return slot < kSlots && (activeMask[slot >> 6] >> (slot & 63) & 1u) != 0;
    }
    // Null before Prepare or for a slot past 78.
    const CachedObjectSlot* GetSlot(uint32_t slot) const
    {
        return slots != nullptr && slot < kSlots ? &slots[slot] : nullptr;
    }
    const TriangleBatch4* GetSlotBatches(uint32_t slot) const
    {
        return batches != nullptr && slot < kSlots ? &batches[slot * kBatchesPerSlot] : nullptr;
    }

    // The mesh's triangles near the sphere straight into the batches from firstBatch, on the
    // calling thread; the count written. Capacity is cut to the batches there are.
    uint32_t GatherSlotFromMesh(uint32_t firstBatch, uint32_t capacity, const Vector4& centre, float radius,
                                const ClusteredMesh& mesh);

    // The hand-over to the batch workspace's gather jobs: by default (and after a null is set)
    // RunGatherWorkList.
    static void SetGatherRunner(GatherRunner runner);
    static GatherRunner GetGatherRunner();
    // The items as one of the workspace's sphere-gather work lists, fanned out over "PolySoup"
    // jobs; an empty handle, nothing run and the list emptied (its slots stay stale) when the
    // workspace has no room for the work list.
    static Ot::Jobs::JobHandle RunGatherWorkList(CollisionBatchWorkspace* workspace,
                                                 SphereBatchQueryList* list, ScenePolySoupList* soups);

    TriangleBatch4* batches;
    CachedObjectSlot* slots;
    uint64_t activeMask[2];
    SphereBatchQueryList* pendingQueries;
    Ot::Jobs::JobHandle queryJob;
    Vector4 lowSlotRadius;

private:
    template <class F> void ForEachActive(F&& f)
    {
        for (uint32_t word = 0; word < 2; ++word)
            for (uint64_t bits = activeMask[word]; bits != 0; bits &= bits - 1)
            {
                const uint32_t slot = word * 64 + uint32_t(__builtin_ctzll(bits));
                if (slot >= kSlots)
                    return;
                f(slot);
            }
    }

    CoreAllocator* m_allocator = nullptr;
};
