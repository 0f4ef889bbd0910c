#include "collision/queries/spatial_partition_holder.h"

#include <cassert>
#include <new>

bool SpatialPartitionHolder::Prepare(const PartitionParams& params, CoreAllocator* allocator)
{
    if (prepareStep < 2 || prepareStep == 4)
        prepareStep = 2;
    if (prepareStep == 2)
    {
        if (partition == nullptr)
        {
            kind = params.kind;
            if (kind != kQuadTree)
                return false;
            void* memory = QuadTreePartition::Create(kQuadTreeBytes, allocator);
            if (memory == nullptr)
                return false; // retried at the next call
            partition = new (memory) QuadTreePartition();
            partition->Init(params, allocator);
        }
        prepareStep = 3;
    }
    if (!partition->ResetTree())
        return false;
    prepareStep = 4;
    shutdownStep = 0;
    return true;
}

bool SpatialPartitionHolder::Shutdown()
{
    if (shutdownStep == 0)
        shutdownStep = 1;
    if (shutdownStep == 1 && partition != nullptr && !partition->IsShutDown())
    {
        partition->ShutdownStep();
        return false;
    }
    shutdownStep = 3;
    prepareStep = 0;
    return true;
}

QuadTreePartition* SpatialPartitionHolder::QuadTree() const
{
    assert(partition != nullptr && kind == kQuadTree);
    return static_cast<QuadTreePartition*>(partition);
}

void SpatialPartitionHolder::Rebalance()
{
    partition->Rebalance();
}

void SpatialPartitionHolder::Notify(uint32_t word)
{
    partition->Notify(word);
}

bool SpatialPartitionHolder::QuerySphere(uint32_t mask, const Vector4& sphere, IndexListSet& list)
{
    return partition->QuerySphere(mask, sphere, list);
}

bool SpatialPartitionHolder::QuerySegment(uint32_t mask, const Vector4& start, const Vector4& end,
                                          IndexListSet& list)
{
    return partition->QuerySegment(mask, start, end, list);
}

bool SpatialPartitionHolder::QueryPlanes(uint32_t mask, const Vector4 planes[8], IndexListSet& list)
{
    return partition->QueryPlanes(mask, planes, list);
}

bool SpatialPartitionHolder::QueryVolume(uint32_t mask, const CollisionVolume& volume,
                                         const Matrix44& transform, IndexListSet& list)
{
    return partition->QueryVolume(mask, volume, transform, list);
}

bool SpatialPartitionHolder::QueryFrustum(uint32_t mask, const Vector4 planes[8], const Matrix44& view,
                                          IndexListSet& list)
{
    return partition->QueryFrustum(mask, planes, view, list);
}

void SpatialPartitionHolder::CullCandidates(const Vector4 frustum[8], uint32_t mask,
                                            const uint16_t* candidates, uint32_t count, IndexListSet& list)
{
    partition->CullCandidates(frustum, mask, candidates, count, list);
}

void SpatialPartitionHolder::MoveObject(uint16_t object, const ObjectSphere& sphere)
{
    partition->MoveObject(object, sphere);
}

void SpatialPartitionHolder::SetObjectRadius(uint16_t object, float radius)
{
    partition->SetObjectRadius(object, radius);
}

void SpatialPartitionHolder::RemoveObject(uint16_t object)
{
    partition->RemoveObject(object);
}

PartitionNode* SpatialPartitionHolder::AddObject(uint16_t object, uint32_t viewMask,
                                                 const ObjectSphere& sphere)
{
    if (QuadTree()->SetObject(object, viewMask, sphere) == nullptr)
        return nullptr;
    return partition->InsertObject(object);
}

void SpatialPartitionHolder::SetObjectMask(uint16_t object, uint32_t viewMask)
{
    QuadTree()->SetObjectMask(object, viewMask);
}

void SpatialPartitionHolder::LaunchFrustumJobs()
{
    QuadTree()->LaunchFrustumJobs();
}

uint32_t SpatialPartitionHolder::AddView(uint32_t viewMask, const Vector4 frustum[8], const Matrix44& view,
                                         uint32_t slot)
{
    return QuadTree()->AddView(viewMask, frustum, view, slot);
}

void SpatialPartitionHolder::GatherFrustumResults(IndexListSet& set)
{
    QuadTree()->GatherFrustumResults(set);
}
