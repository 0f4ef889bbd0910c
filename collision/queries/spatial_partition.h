#pragma once
#include <cstdint>

#include "core/math/vector.h"

class CoreAllocator;
struct IndexListSet;
struct CollisionVolume;
struct PartitionNode;
struct PartitionParams;

// What the scene asks of its spatial partition: objects (16-bit indexes, up to 10,000) found
// near a sphere, a segment, a volume, a plane set or a camera frustum, each written into the
// open list of an index list set. The operations with a body here are the defaults an
// implementation may keep.
class SpatialPartition
{
public:
    virtual ~SpatialPartition() = default;

    virtual bool Init(const PartitionParams& params, CoreAllocator* allocator) = 0;
    virtual void ShutdownStep() {}
    virtual bool ResetTree() { return true; }
    virtual bool IsShutDown() { return true; }
    virtual void Notify(uint32_t word) { (void)word; }
    virtual bool QuerySphere(uint32_t mask, const KoMathVPU::Vector4& sphere, IndexListSet& list) = 0;
    virtual bool QuerySegment(uint32_t mask, const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end,
                              IndexListSet& list) = 0;
    virtual bool QueryPlanes(uint32_t mask, const KoMathVPU::Vector4 planes[8], IndexListSet& list) = 0;
    virtual bool QueryVolume(uint32_t mask, const CollisionVolume& volume,
                             const KoMathVPU::Matrix44& transform, IndexListSet& list) = 0;
    virtual bool QueryFrustum(uint32_t mask, const KoMathVPU::Vector4 planes[8],
                              const KoMathVPU::Matrix44& view, IndexListSet& list)
    {
        (void)mask, (void)planes, (void)view, (void)list;
        return false;
    }
    virtual void Rebalance() = 0;
    virtual void MoveObject(uint16_t object, const KoMathVPU::Vector4& sphere) = 0;
    virtual void SetObjectRadius(uint16_t object, float radius) = 0;
    virtual void CullCandidates(const KoMathVPU::Vector4 frustum[8], uint32_t mask,
                                const uint16_t* candidates, uint32_t count, IndexListSet& list)
    {
        (void)frustum, (void)mask, (void)candidates, (void)count, (void)list;
    }
    virtual PartitionNode* InsertObject(uint16_t object) = 0;
    virtual void RemoveObject(uint16_t object) = 0;
};
