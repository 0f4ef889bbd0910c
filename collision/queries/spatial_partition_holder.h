#pragma once
#include <cstdint>

#include "collision/queries/quad_tree_partition.h"
#include "collision/queries/spatial_partition.h"

// The scene's hold on its spatial partition: creates it (once) during the scene's prepare step,
// lays it out afresh at every later prepare, runs its shutdown steps and forwards every
// operation to it (an operation before the partition exists does nothing and finds nothing).
// The partition's memory stays with the allocator that gave it.
class SpatialPartitionHolder
{
public:
    // The quadtree object's block.
    static constexpr uint32_t kQuadTreeBytes = 589440;
    static constexpr uint32_t kQuadTree = 1;

    SpatialPartitionHolder() = default;
    // A partition this holder made goes back to the allocator it came from.
    ~SpatialPartitionHolder();
    SpatialPartitionHolder(const SpatialPartitionHolder&) = delete;
    SpatialPartitionHolder& operator=(const SpatialPartitionHolder&) = delete;

    // Called each frame until true: creation (kind 1 only) and Init once, then ResetTree.
    bool Prepare(const PartitionParams& params, CoreAllocator* allocator);
    // Called each frame until true.
    bool Shutdown();
    void Release() {}

    void Rebalance();
    void Notify(uint32_t word);
    bool QuerySphere(uint32_t mask, const Vector4& sphere, IndexListSet& list);
    bool QuerySegment(uint32_t mask, const Vector4& start, const Vector4& end, IndexListSet& list);
    bool QueryPlanes(uint32_t mask, const Vector4 planes[8], IndexListSet& list);
    bool QueryVolume(uint32_t mask, const CollisionVolume& volume, const Matrix44& transform,
                     IndexListSet& list);
    bool QueryFrustum(uint32_t mask, const Vector4 planes[8], const Matrix44& view, IndexListSet& list);
    void CullCandidates(const Vector4 frustum[8], uint32_t mask, const uint16_t* candidates, uint32_t count,
                        IndexListSet& list);
    void MoveObject(uint16_t object, const ObjectSphere& sphere);
    void SetObjectRadius(uint16_t object, float radius);
    void RemoveObject(uint16_t object);
    // Stores the sphere and mask in the quadtree's entry, then inserts: InsertObject's result.
    PartitionNode* AddObject(uint16_t object, uint32_t viewMask, const ObjectSphere& sphere);
    // Writes the mask in place; the object stays where it is until the next refit.
    void SetObjectMask(uint16_t object, uint32_t viewMask);

    void LaunchFrustumJobs();
    uint32_t AddView(uint32_t viewMask, const Vector4 frustum[8], const Matrix44& view, uint32_t slot);
    void GatherFrustumResults(IndexListSet& set);

    uint32_t prepareStep = 0;  // 0 to 4; 4: ready
    uint32_t shutdownStep = 3; // 0 to 3; 3: nothing to shut down
    uint32_t unused[2] = {};
    SpatialPartition* partition = nullptr;
    uint32_t kind = 0;

private:
    QuadTreePartition* QuadTree() const;

    CoreAllocator* m_allocator = nullptr; // set when this holder made the partition
    void* m_block = nullptr;
};

static_assert(sizeof(QuadTreePartition) <= SpatialPartitionHolder::kQuadTreeBytes);
