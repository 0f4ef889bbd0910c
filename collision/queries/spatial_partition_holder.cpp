/*
 * Runs the life of one spatial partition through two step counters and passes operations on to it.
 * Prepare moves prepareStep through 2 and 3 to 4 and then sets shutdownStep to 0, which arms
 * Shutdown; Shutdown ends by setting prepareStep back to 0. The partition object outlives a
 * shutdown, so a later Prepare only resets its tree. Operations outside the SpatialPartition
 * interface go through QuadTree(), which needs the kind to be the quadtree.
 */
#include "collision/queries/spatial_partition_holder.h"

#include "core/memory/allocator.h"

#include <cassert>
#include <new>

// Only a partition made by Prepare has a block here. One assigned to the public pointer from
// outside leaves m_block null and stays with its owner. The allocator must still be alive at this
// point.
SpatialPartitionHolder::~SpatialPartitionHolder()
{
    if (m_block == nullptr)
        return;
    // The object was built by placement new, so its destructor is called by hand, before the
    // memory under it is given back.
    static_cast<QuadTreePartition*>(m_block)->~QuadTreePartition();
    m_allocator->FreeBlocks(ko::core::MemoryBlocks{{m_block, nullptr, nullptr, nullptr}});
}

bool SpatialPartitionHolder::Prepare(const PartitionParams& params, CoreAllocator* allocator)
{
    // Steps 0, 1 and 4 start a new round. Step 3 is kept, so a call after an unfinished ResetTree
    // goes straight on to it.
    if (prepareStep < 2 || prepareStep == 4)
        prepareStep = 2;
    if (prepareStep == 2)
    {
        // Once a partition exists, the params and the allocator of later calls are not looked at.
        if (partition == nullptr)
        {
            // Stored before the check, so a refused kind can still be read from the holder. The
            // step stays at 2 and the next call tries again.
            kind = params.kind;
            if (kind != kQuadTree)
                return false;
            void* memory = QuadTreePartition::Create(kQuadTreeBytes, allocator);
            if (memory == nullptr)
                return false; // retried at the next call
            partition = new (memory) QuadTreePartition();
            m_allocator = allocator;
            m_block = memory;
            partition->Init(params, allocator);
        }
        prepareStep = 3;
    }
    // On false the step stays at 3, and the next call repeats only this part.
    if (!partition->ResetTree())
        return false;
    prepareStep = 4;
    shutdownStep = 0;
    return true;
}

// Does at most one shutdown step in a call. With no partition, or with shutdownStep already at 3,
// it finishes at once without asking the partition.
bool SpatialPartitionHolder::Shutdown()
{
    if (shutdownStep == 0)
        shutdownStep = 1;
    if (shutdownStep == 1 && partition != nullptr && !partition->IsShutDown())
    {
        // Whether this step was the last is asked at the next call, so a partition needing two
        // steps takes three calls.
        partition->ShutdownStep();
        return false;
    }
    shutdownStep = 3;
    // Makes the next Prepare start over; the partition and its memory are kept.
    prepareStep = 0;
    return true;
}

QuadTreePartition* SpatialPartitionHolder::QuadTree() const
{
    // The downcast below isn't checked at run time, so it relies on this condition. Callers in
    // this class return early when there is no partition.
    assert(partition != nullptr && kind == kQuadTree);
    return static_cast<QuadTreePartition*>(partition);
}

void SpatialPartitionHolder::Rebalance()
{
    if (partition == nullptr)
        return;
    partition->Rebalance();
}

void SpatialPartitionHolder::Notify(uint32_t word)
{
    if (partition == nullptr)
        return;
    partition->Notify(word);
}

bool SpatialPartitionHolder::QuerySphere(uint32_t mask, const Vector4& sphere, IndexListSet& list)
{
    // The list is left untouched here, and false can equally be the partition's own answer.
    if (partition == nullptr)
        return false;
    return partition->QuerySphere(mask, sphere, list);
}

bool SpatialPartitionHolder::QuerySegment(uint32_t mask, const Vector4& start, const Vector4& end,
                                          IndexListSet& list)
{
    if (partition == nullptr)
        return false;
    return partition->QuerySegment(mask, start, end, list);
}

bool SpatialPartitionHolder::QueryPlanes(uint32_t mask, const Vector4 planes[8], IndexListSet& list)
{
    if (partition == nullptr)
        return false;
    return partition->QueryPlanes(mask, planes, list);
}

bool SpatialPartitionHolder::QueryVolume(uint32_t mask, const CollisionVolume& volume,
                                         const Matrix44& transform, IndexListSet& list)
{
    if (partition == nullptr)
        return false;
    return partition->QueryVolume(mask, volume, transform, list);
}

bool SpatialPartitionHolder::QueryFrustum(uint32_t mask, const Vector4 planes[8], const Matrix44& view,
                                          IndexListSet& list)
{
    if (partition == nullptr)
        return false;
    return partition->QueryFrustum(mask, planes, view, list);
}

void SpatialPartitionHolder::CullCandidates(const Vector4 frustum[8], uint32_t mask,
                                            const uint16_t* candidates, uint32_t count, IndexListSet& list)
{
    if (partition == nullptr)
        return;
    partition->CullCandidates(frustum, mask, candidates, count, list);
}

void SpatialPartitionHolder::MoveObject(uint16_t object, const ObjectSphere& sphere)
{
    if (partition == nullptr)
        return;
    partition->MoveObject(object, sphere);
}

void SpatialPartitionHolder::SetObjectRadius(uint16_t object, float radius)
{
    if (partition == nullptr)
        return;
    partition->SetObjectRadius(object, radius);
}

void SpatialPartitionHolder::RemoveObject(uint16_t object)
{
    if (partition == nullptr)
        return;
    partition->RemoveObject(object);
}

PartitionNode* SpatialPartitionHolder::AddObject(uint16_t object, uint32_t viewMask,
                                                 const ObjectSphere& sphere)
{
    if (partition == nullptr)
        return nullptr;
    // An object already in the tree keeps the sphere its node was chosen by: a new one stored
    // without moving it would leave the object where queries no longer look for it.
    if (QuadTree()->GetObjectNode(object) != nullptr)
        return nullptr;
    // InsertObject is given only the index, so the sphere and mask must be in the object's entry
    // before it runs. Null here means nothing was inserted.
    if (QuadTree()->SetObject(object, viewMask, sphere) == nullptr)
        return nullptr;
    return partition->InsertObject(object);
}

void SpatialPartitionHolder::SetObjectMask(uint16_t object, uint32_t viewMask)
{
    if (partition == nullptr)
        return;
    QuadTree()->SetObjectMask(object, viewMask);
}

void SpatialPartitionHolder::LaunchFrustumJobs()
{
    if (partition == nullptr)
        return;
    QuadTree()->LaunchFrustumJobs();
}

uint32_t SpatialPartitionHolder::AddView(uint32_t viewMask, const Vector4 frustum[8], const Matrix44& view,
                                         uint32_t slot)
{
    if (partition == nullptr)
        return 0;
    return QuadTree()->AddView(viewMask, frustum, view, slot);
}

void SpatialPartitionHolder::GatherFrustumResults(IndexListSet& set)
{
    if (partition == nullptr)
        return;
    QuadTree()->GatherFrustumResults(set);
}
