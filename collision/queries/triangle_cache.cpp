/*
 * Keeps a run of gathered triangle batches for each of 79 slots and decides which runs must be
 * gathered again. Prepare has to succeed first; until then the record functions return without
 * effect. Adds set a slot's active bit and cached radius, and updates compare the new sphere with
 * the cached one to set the stale flag. LaunchQueries lists the active stale slots for the gather
 * runner, and CollectQueries waits and stores the counts. Item and slot are paired only by walking
 * the mask in the same order twice, so mask and flags must not change between the two calls.
 */
#include "collision/queries/triangle_cache.h"

#include "collision/queries/clustered_mesh.h"
#include "collision/queries/collision_batch_workspace.h"
#include "collision/queries/scene_poly_soup_list.h"
#include "core/memory/allocator.h"

#include <cmath>
#include <cstring>

namespace
{
// Shared by every cache in the process; null selects RunGatherWorkList.
CachedTriangleList::GatherRunner g_gatherRunner = nullptr;

// The blocks start out null, so an allocator that fills in nothing is seen by the caller as a
// failed allocation.
void* AllocateBlock(CoreAllocator* allocator, uint32_t size, const char* tag)
{
    ko::core::MemoryRequirements requirements;
    requirements.Set(size, 16);
    ko::core::MemoryBlocks blocks = {{nullptr, nullptr, nullptr, nullptr}};
    allocator->AllocateBlocks(&blocks, &requirements, tag);
    return blocks.blocks[ko::core::MemoryKindMain];
}
} // namespace

void CachedTriangleList::SetGatherRunner(GatherRunner runner)
{
    g_gatherRunner = runner;
}

CachedTriangleList::GatherRunner CachedTriangleList::GetGatherRunner()
{
    return g_gatherRunner != nullptr ? g_gatherRunner : RunGatherWorkList;
}

Ot::Jobs::JobHandle CachedTriangleList::RunGatherWorkList(CollisionBatchWorkspace* workspace,
                                                          SphereBatchQueryList* list,
                                                          ScenePolySoupList* soups)
{
    Ot::Jobs::JobHandle join;
    WorkList* work = workspace->CreateBufferedWorkList(list->count);
    if (work == nullptr)
    {
        // Nothing went out: with no items the collection leaves every slot stale, so each is
        // gathered again next frame instead of being marked current with no triangles.
        list->count = 0;
        // The handle is still a default one and list->work is null, so CollectQueries has nothing
        // to wait for or copy.
        return join;
    }
    for (uint32_t i = 0; i < list->count; ++i)
    {
        const SphereBatchQuery& q = list->items[i];
        const BatchSphereGatherItem item{q.sphere, q.destination, q.capacity};
        // Items are appended in list order because CollectQueries reads payload k as the result of
        // item k.
        work->header.Append(&item);
    }
    CollisionBatchWorkspace::ReadyWorkList(*work);
    list->work = work;
    workspace->RunTriangleGatherList(join, *work, *soups);
    return join;
}

// Writes batches only: no slot's batchCount changes, so the caller has to use the returned count.
uint32_t CachedTriangleList::GatherSlotFromMesh(uint32_t firstBatch, uint32_t capacity, const Vector4& centre,
                                                float radius, const ClusteredMesh& mesh)
{
    if (batches == nullptr || firstBatch >= kBatches)
        return 0;
    // The check above keeps this subtraction from wrapping. With firstBatch 3470 and capacity 44,
    // 3476 - 3470 leaves 6.
    if (capacity > kBatches - firstBatch)
        capacity = kBatches - firstBatch;
    const Vector4 box[2] = {
        Vector4{centre.x - radius, centre.y - radius, centre.z - radius, centre.w - radius},
        Vector4{centre.x + radius, centre.y + radius, centre.z + radius, centre.w + radius}};
    uint32_t count = 0;
    mesh.GatherTriangleBatches(box, &batches[firstBatch], capacity, &count);
    return count;
}

// Nulls the pointers without freeing, so it is only for an object that holds no memory yet, as in
// the constructor.
void CachedTriangleList::Init()
{
    batches = nullptr;
    slots = nullptr;
    activeMask[0] = activeMask[1] = 0;
    pendingQueries = nullptr;
    queryJob = Ot::Jobs::JobHandle();
    lowSlotRadius = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

CachedTriangleList::~CachedTriangleList()
{
    if (m_allocator == nullptr)
        return;
    // The sizes handed back must match those Prepare asked for, so both places use the same
    // constants.
    if (batches != nullptr)
        m_allocator->Free(batches, kBatches * sizeof(TriangleBatch4));
    if (slots != nullptr)
        m_allocator->Free(slots, kSlots * sizeof(CachedObjectSlot));
}

TriangleBatch4* CachedTriangleList::AllocateBatches(CoreAllocator* allocator, uint32_t count)
{
    return static_cast<TriangleBatch4*>(
        AllocateBlock(allocator, count * uint32_t(sizeof(TriangleBatch4)), "CachedTriangleList"));
}

bool CachedTriangleList::Prepare(CoreAllocator* allocator)
{
    // Memory once taken is kept, so a retried or repeated prepare asks for no more.
    if (batches == nullptr || slots == nullptr)
    {
        // The destructor frees both arrays through one allocator, so a second one is refused. Once
        // both arrays exist the argument is not looked at.
        if (allocator == nullptr || (m_allocator != nullptr && m_allocator != allocator))
            return false;
        // Stored before allocating, so the destructor can free the batches even when the slots
        // could not be had.
        m_allocator = allocator;
        if (batches == nullptr)
            batches = AllocateBatches(allocator, kBatches);
        if (slots == nullptr)
            slots = static_cast<CachedObjectSlot*>(
                AllocateBlock(allocator, kSlots * uint32_t(sizeof(CachedObjectSlot)), "CachedObjectSlots"));
        if (batches == nullptr || slots == nullptr)
            return false;
    }
    for (uint32_t k = 0; k < kSlots; ++k)
    {
        CachedObjectSlot& s = slots[k];
        s.centre[0] = s.centre[1] = s.centre[2] = 0.0f;
        s.radius = 0.0f;
        // Runs are fixed and never overlap: slot 78 starts at 3432 and ends at 3476, the size of
        // the array.
        s.firstBatch = kBatchesPerSlot * k;
        s.batchCount = 0;
        s.overflowCount = 0;
        s.kind = kNoKind;
        // Cleared too: a slot added but not yet updated must not be gathered on leftover bytes.
        s.stale = 0;
        s.staleCopy = 0;
    }
    return true;
}

// Leaves batchCount, kind and staleCopy as they were; the next add resets the count and kind.
void CachedTriangleList::RemoveObjects(const uint32_t* list, uint32_t n)
{
    if (slots == nullptr)
        return;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t k = list[i];
        if (k >= kSlots)
            continue;
        CachedObjectSlot& s = slots[k];
        s.centre[0] = s.centre[1] = s.centre[2] = 0.0f;
        s.radius = 0.0f;
        s.overflowCount = 0;
        s.stale = 0;
        // Slot 70 is bit 6 of word 1: 70 >> 6 is 1 and 70 & 63 is 6.
        activeMask[k >> 6] &= ~(uint64_t(1) << (k & 63));
    }
}

void CachedTriangleList::AddObjects(const CacheAddRecord* records, uint32_t n)
{
    if (slots == nullptr)
        return;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t k = records[i].slot;
        if (k >= kSlots)
            continue;
        CachedObjectSlot& s = slots[k];
        // With no batches held, the next update marks the slot stale wherever the object is.
        s.batchCount = 0;
        // This radius is the one gathered with. Its excess over the update's radius is the
        // distance an object can move before a new gather.
        s.radius = records[i].radius;
        s.kind = records[i].kind;
        activeMask[k >> 6] |= uint64_t(1) << (k & 63);
    }
}

void CachedTriangleList::UpdateObjects(const CacheUpdateRecord* records, uint32_t n)
{
    if (slots == nullptr)
        return;
    for (uint32_t i = 0; i < n; ++i)
    {
        const CacheUpdateRecord& r = records[i];
        if (r.slot >= kSlots)
            continue;
        UpdateSlot(r.slot, r);
        // Grows only: neither a smaller sphere nor a removal lowers it.
        if (r.slot < kLowSlots && r.sphere.w > lowSlotRadius.x)
            lowSlotRadius = Vector4{r.sphere.w, r.sphere.w, r.sphere.w, r.sphere.w};
    }
}

void CachedTriangleList::UpdateSlot(uint32_t slot, const CacheUpdateRecord& record)
{
    if (slots == nullptr || slot >= kSlots)
        return;
    CachedObjectSlot& s = slots[slot];
    // Clears an earlier ForceRefresh too, so a forced refresh has to follow the slot's update to
    // take effect.
    s.stale = 0;
    s.staleCopy = 0;
    const float dx = record.sphere.x - s.centre[0];
    const float dy = record.sphere.y - s.centre[1];
    const float dz = record.sphere.z - s.centre[2];
    // The new sphere lies inside the cached one while d plus its radius is at most s.radius. With
    // 30 cached and 20 asked, a move of 10 stays and 10.01 gathers again.
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A NaN distance compares false: the slot stays unless it is empty.
    if (d + record.sphere.w > s.radius || s.batchCount == 0)
    {
        s.centre[0] = record.sphere.x;
        s.centre[1] = record.sphere.y;
        s.centre[2] = record.sphere.z;
        s.stale = 1;
        s.staleCopy = 1;
    }
}

// The centre and radius stay, so the same sphere is gathered again. An inactive slot keeps the
// flag but is not launched.
void CachedTriangleList::ForceRefresh(const uint32_t* list, uint32_t n)
{
    if (slots == nullptr)
        return;
    for (uint32_t i = 0; i < n; ++i)
        if (list[i] < kSlots)
        {
            slots[list[i]].stale = 1;
            slots[list[i]].staleCopy = 1;
        }
}

void CachedTriangleList::AppendBatches(const CacheBatchRecord* records, uint32_t n)
{
    if (slots == nullptr || batches == nullptr)
        return;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t k = records[i].slot;
        if (k >= kSlots)
            continue;
        CachedObjectSlot& s = slots[k];
        // Further records for a full slot are dropped, and overflowCount does not record them.
        if (s.batchCount >= kBatchesPerSlot)
            continue;
        std::memcpy(&batches[s.firstBatch + s.batchCount], &records[i].triangle, sizeof(TriangleBatch4));
        ++s.batchCount;
    }
}

void CachedTriangleList::LaunchQueries(CollisionBatchWorkspace* workspace, ScenePolySoupList* soups)
{
    if (soups == nullptr || soups->entries == nullptr || workspace == nullptr || slots == nullptr)
        return;
    LinearArena& arena = workspace->GetArena();
    auto* list = static_cast<SphereBatchQueryList*>(arena.Allocate(sizeof(SphereBatchQueryList)));
    if (list == nullptr)
        return;
    // The arena hands out raw memory and no constructor runs, so each field read later has to be
    // set here.
    list->count = 0;
    list->open = 0;
    list->work = nullptr;
    ForEachActive(
        [&](uint32_t k)
        {
            const CachedObjectSlot& s = slots[k];
            if (!s.stale)
                return;
            SphereBatchQuery& q = list->items[list->count];
            // Cannot run past the items: each active slot is visited once, and there are 79 of
            // both.
            q.sphere = Vector4{s.centre[0], s.centre[1], s.centre[2], s.radius};
            q.destination = &batches[s.firstBatch];
            q.capacity = uint16_t(kBatchesPerSlot);
            list->results[list->count] = SphereBatchResult{0, 0, 0};
            ++list->count;
        });
    pendingQueries = list;
    list->open = 1;
    queryJob = Ot::Jobs::JobHandle();
    // An empty list skips the runner but stays pending, and collection then just closes it.
    if (list->count != 0)
        queryJob = GetGatherRunner()(workspace, list, soups);
}

void CachedTriangleList::CollectQueries()
{
    SphereBatchQueryList* list = pendingQueries;
    if (list == nullptr)
        return;
    if (queryJob.IsValid())
        queryJob.Wait(nullptr, nullptr, -1);
    queryJob = Ot::Jobs::JobHandle();
    list->open = 0;
    // Payloads are read only after the wait above, when the jobs have finished writing them.
    if (WorkList* work = list->work)
    {
        CollisionBatchWorkspace::IdleWorkList(*work);
        for (uint32_t k = 0; k < list->count; ++k)
        {
            const auto* r = reinterpret_cast<const BatchSphereGatherResult*>(
                work->templateWords.payloadStorage + uint64_t(k) * work->templateWords.payloadStride);
            list->results[k] = SphereBatchResult{r->records, 0, r->overflow};
        }
        list->work = nullptr;
    }
    uint32_t i = 0;
    ForEachActive(
        [&](uint32_t k)
        {
            CachedObjectSlot& s = slots[k];
            // When the runner emptied the list, every slot returns here and remains stale with its
            // old batches.
            if (!s.stale || i >= list->count)
                return;
            const SphereBatchResult& r = list->results[i++];
            // Clamped so that readers of the run never go past its 44 batches.
            s.batchCount = r.batchesWritten <= kBatchesPerSlot ? r.batchesWritten : kBatchesPerSlot;
            s.overflowCount = uint16_t(r.overflowCount & 0xFFFF);
            s.stale = 0;
            s.staleCopy = 0;
        });
    // A second collection now returns at once, and nothing points into the arena after it is
    // reset.
    pendingQueries = nullptr;
}

void CachedTriangleList::RunQueries(CollisionBatchWorkspace* workspace, ScenePolySoupList* soups)
{
    LaunchQueries(workspace, soups);
    CollectQueries();
}
