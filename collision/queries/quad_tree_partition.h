#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/queries/index_list_set.h"
#include "collision/queries/object_chain.h"
#include "collision/queries/spatial_partition.h"
#include "collision/volumes/collision_volume.h"
#include "core/jobs/job_manager.h"
#include "core/math/vector.h"

class CoreAllocator;
class VolumeQueryWorkspace;

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

struct PartitionParams
{
    uint32_t kind; // 1: the quadtree
    uint32_t depth;
    Vector4 centre;
    float side;
    float looseness;
    uint32_t splitThreshold;
    uint32_t splitDepthLimit;
};

struct PartitionObject
{
    uint32_t viewMask;
    uint16_t next;
    uint16_t prev;
};
static_assert(sizeof(PartitionObject) == 8);

// Centre x, y, z and radius w.
using ObjectSphere = Vector4;

struct alignas(16) PartitionNode
{
    Vector4 centre;      // x, z the cell's centre; y the middle of the content's heights
    Vector4 halfExtents; // (sizes.w, heights.z, sizes.w, sizes.w): the box the frustum tests use
    Vector4 sizes;       // largest radius, half side, radius limit, loose half extent
    Vector4 heights;     // lowest y, highest y, half height
    uint16_t parent;     // 0xFFFF at the root
    uint16_t firstChild; // 0xFFFF for a leaf; children (-x,-z), (+x,-z), (-x,+z), (+x,+z)
    int32_t objectCount;
    PartitionObject* objects;
    uint16_t head;
    uint16_t tail;
    uint32_t flags; // bit 0: changed since the last refit (set up to the root)
    uint32_t viewMask;
    uint32_t subtreeCount;

    static constexpr uint32_t kChanged = 1;
    bool IsLeaf() const { return firstChild == 0xFFFF; }

    // The segment {start, end, unit direction} against the node's query box.
    static bool SegmentTouchesBox(const PartitionNode* node, const Vector4 segment[3]);
};
static_assert(sizeof(PartitionNode) == 96);

// What one frustum job reads: the tree through pointers and up to ten views.
struct FrustumTestUserData
{
    static constexpr uint32_t kBytes = 2048;
    static constexpr uint32_t kViews = 10;

    PartitionNode* nodes;
    uint32_t* childMask;
    PartitionObject* objects;
    ObjectSphere* spheres;
    uint32_t nodeCount;
    uint32_t objectCapacity;
    Vector4 planes[kViews][8];
    Matrix44 matrices[kViews];
    uint32_t viewMasks[kViews];
    uint32_t viewCount;
    FrustumTestResults* results;
    uint32_t resultCapacity;
    uint32_t options; // bit 0: no sphere stage
};
static_assert(sizeof(FrustumTestUserData) <= FrustumTestUserData::kBytes);

// A one-node-at-a-time cull's request: the view, its mask and the list whole subtrees go to.
struct NodeCullRequest
{
    Matrix44 view;
    uint32_t viewMask;
    IndexListSet* list;
};

struct FrustumJobSlot
{
    Ot::Jobs::JobHandle handle;
    FrustumTestUserData userData;
    FrustumTestResults results;
    uint8_t running;
    uint8_t pending;
};

// The scene's loose quadtree over the x-z plane: up to 10,000 objects, each a sphere with a
// view mask, in cells whose radius limit halves with each level. Crowded cells split and emptied
// ones collapse at each rebalance; frustum tests run as jobs. Main thread only, except the jobs,
// which read the tree between launch and gather while nothing may change it.
class QuadTreePartition : public SpatialPartition
{
public:
    static constexpr uint32_t kObjects = 10000;
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint32_t kSplitNodes = 8192;
    static constexpr uint32_t kJobSlots = 4;
    static constexpr float kRefitMargin = 5.0f;
    static constexpr float kEmptyLow = 1e6f;
    static constexpr float kEmptyHigh = -1e6f;
    static constexpr float kSegmentCentreTolerance = 1e-4f;

    // The partition's memory, 16-aligned, from the allocator's block request; null on failure.
    static void* Create(uint32_t size, CoreAllocator* allocator);

    QuadTreePartition();
    // Gives back what Init took; the object's own block is its creator's.
    ~QuadTreePartition() override;
    QuadTreePartition(const QuadTreePartition&) = delete;
    QuadTreePartition& operator=(const QuadTreePartition&) = delete;

    // Takes the node pool, the masks, the group pool and the four slots' index arrays from the
    // allocator and builds the complete tree of `depth` levels. False when an allocation failed:
    // the partition is then unusable (ResetTree false, nothing can be inserted).
    bool Init(const PartitionParams& params, CoreAllocator* allocator) override;
    void BuildTree(uint32_t level, uint32_t node, uint16_t parent);
    // Lays the tree out afresh from the root (every chain empty); the root's half side becomes
    // 4 x side. False only when Init did not succeed.
    bool ResetTree() override;
    void ResetNode(uint32_t node, const Vector4& centre, float size);

    PartitionObject* SetObject(uint16_t object, uint32_t viewMask, const ObjectSphere& sphere);
    // Null (nothing changed) for an object past the table, one already in the tree, or an
    // unusable partition.
    PartitionNode* InsertObject(uint16_t object) override;
    // Stores the object's sphere and mask, then inserts it: InsertObject's result.
    PartitionNode* AddObject(uint16_t object, uint32_t viewMask, const ObjectSphere& sphere);
    void RemoveObjectDirect(uint16_t object) { RemoveObject(object); }
    // Writes the mask in place (node masks follow at the next refit); the object's index.
    uint16_t SetObjectMask(uint16_t object, uint32_t viewMask);
    void RemoveObject(uint16_t object) override;
    void SetObjectRadius(uint16_t object, float radius) override;
    void MoveObject(uint16_t object, const ObjectSphere& sphere) override;

    bool FitsNode(uint16_t object, const PartitionNode* node) const;
    void CheckVerticalRange(PartitionNode* node, uint16_t object);
    void MarkChanged(PartitionNode* node);
    PartitionNode* ChildContaining(const Vector4& point, PartitionNode* node);

    void Refit(uint32_t node);
    // 0 outside, 1 inside, 2 partly inside the view's clip space.
    static uint32_t ClassifyNodeBox(const PartitionNode* node, const Matrix44& view);
    // Node k's class in bits 4k to 4k + 3.
    static uint32_t ClassifyFourNodeBoxes(const PartitionNode* const nodes[4], const Matrix44& view);
    void EmitSubtree(uint32_t node, uint32_t mask, IndexListSet& list);
    void CullCandidates(const Vector4 frustum[8], uint32_t mask, const uint16_t* candidates, uint32_t count,
                        IndexListSet& list) override;
    // 1, or 0 when the slot already holds ten views or the slot number is past 3.
    uint32_t AddView(uint32_t viewMask, const Vector4 frustum[8], const Matrix44& view, uint32_t slot);
    static Vector4 GetPlane(const Vector4 frustum[8], uint32_t k);
    // Culls node by node: inside subtrees go to the request's list, partly inside nodes' chains
    // to the out array (at most `capacity` entries; count raised per entry written).
    void CollectNodeObjects(uint32_t node, const NodeCullRequest& request, uint16_t* out, uint32_t& count,
                            uint32_t capacity);

    // Split, collapse and refit.
    void Rebalance() override;
    void CollapsePass(uint32_t node, uint32_t level);
    void CollapseInto(uint32_t node, uint32_t target, uint32_t level);
    void SplitPass(uint32_t node, uint32_t level);
    void SplitNode(uint32_t node, uint32_t level);

    // Queries: each appends to the list's open list the objects found and returns whether that
    // list has counted any. A subtree is entered only when its mask meets the query's.
    bool QuerySphere(uint32_t mask, const Vector4& sphere, IndexListSet& list) override;
    bool QueryPlanes(uint32_t mask, const Vector4 planes[8], IndexListSet& list) override;
    bool QueryFrustum(uint32_t mask, const Vector4 planes[8], const Matrix44& view,
                      IndexListSet& list) override;
    virtual bool QueryFrustumWide(uint32_t mask, const Vector4 planes[8], const Matrix44& view,
                                  IndexListSet& list);
    // Rewrites the partition's box and sphere volumes: one thread at a time.
    bool QueryVolume(uint32_t mask, const CollisionVolume& volume, const Matrix44& transform,
                     IndexListSet& list) override;
    bool QuerySegment(uint32_t mask, const Vector4& start, const Vector4& end, IndexListSet& list) override;
    bool QuerySegmentScalar(uint32_t mask, const Vector4& start, const Vector4& end, IndexListSet& list);
    static void NodeBoxCorners(const PartitionNode* node, Vector4 corners[8]);

    // Frustum-test jobs.
    void LaunchFrustumJobs();
    void GatherFrustumResults(IndexListSet& set);
    void SetJobManager(Ot::Jobs::JobManager* manager) { jobManager = manager; }

    uint32_t NodeIndex(const PartitionNode* node) const { return uint32_t(node - nodes); }
    PartitionNode* GetNode(uint32_t node) { return &nodes[node]; }
    PartitionNode* GetObjectNode(uint16_t object) const
    {
        return object < kObjects ? objectNode[object] : nullptr;
    }
    uint32_t GetNodeCount() const { return 4u * groupCount + 1u; }
    bool IsUsable() const { return usable; }

    PartitionObject objectEntries[kObjects];
    ObjectSphere spheres[kObjects];
    PartitionNode* objectNode[kObjects];
    uint32_t depth = 0;
    uint32_t baseGroups = 0;
    Vector4 side = {};
    Vector4 looseness = {};
    Vector4 origin = {};
    PartitionNode* root = nullptr;
    PartitionNode* nodes = nullptr;
    uint16_t* groupFirst = nullptr;
    // The child groups: element g is groupFirst[g], the first node of group g.
    IndexPool groupPool = {nullptr, nullptr, 0, 0, 0};
    uint16_t groupCount = 0;
    uint32_t* childMask = nullptr;
    uint32_t splitThreshold = 0;
    uint32_t splitDepthLimit = 0;
    PartitionObject* objectArray = nullptr;
    FrustumJobSlot slots[kJobSlots];
    // The volume query's objects: a box and a sphere placed per node and object, and the pair
    // query of the volume library built for (100, 100).
    CollisionVolume boxVolume = {};
    CollisionVolume sphereVolume = {};
    Matrix44 boxTransform = {};
    Matrix44 sphereTransform = {};
    VolumeQueryWorkspace* pairQuery = nullptr;

private:
    struct SegmentState;
    void SphereVisit(uint32_t node, uint32_t mask, const Vector4& sphere, IndexListSet& list);
    void PlanesVisit(uint32_t node, uint32_t mask, const Vector4 planes[8], const Matrix44* view,
                     IndexListSet& list);
    void WideGroup(uint32_t firstChild, uint32_t mask, const Vector4 planes[8], const Matrix44& view,
                   IndexListSet& list);
    void VolumeVisit(uint32_t node, uint32_t mask, const CollisionVolume& volume, const Matrix44& transform,
                     IndexListSet& list);
    bool VolumeOverlaps(const CollisionVolume& volume, const Matrix44& transform,
                        const CollisionVolume& other, const Matrix44& otherTransform);
    void SegmentVisit(uint32_t node, const SegmentState& s, IndexListSet& list);
    void ScalarSegmentVisit(uint32_t node, const SegmentState& s, const Vector4 segment[3],
                            IndexListSet& list);

    uint16_t TakeGroup();
    void GiveGroup(uint16_t group);
    void LinkTail(PartitionNode* node, uint16_t object);
    void Unlink(PartitionNode* node, uint16_t object);
    uint32_t Level(const PartitionNode* node) const;

    // Launched jobs read the tree: nothing may change it before their gather.
    bool NoJobRunning() const
    {
        for (const FrustumJobSlot& s : slots)
            if (s.running)
                return false;
        return true;
    }

    bool usable = false;
    Ot::Jobs::JobManager* jobManager = nullptr;
    // Where Init's blocks came from; null until Init has taken any.
    CoreAllocator* m_allocator = nullptr;
    void* m_pairBlock = nullptr;
};

// Whether the segment from origin with the reciprocal delta passes each axis' slab of the box
// somewhere in [0, 1] (the three intervals are not intersected with one another).
bool SegmentBoxSlabs(const Vector4& minimum, const Vector4& maximum, const Vector4& origin,
                     const Vector4& inverseDelta);
// Four boxes at once; bit k for box k.
uint32_t SegmentBoxSlabs(const Vector4 minimum[4], const Vector4 maximum[4], const Vector4& origin,
                         const Vector4& inverseDelta);

// The segment-sphere test of the segment query, four spheres at once; bit k for sphere k. A
// sphere the segment only touches is hit.
uint32_t SegmentHitsFourSpheres(const Vector4 spheres[4], const Vector4& start, const Vector4& direction,
                                float length);

// The frustum job's body: the user data's views walked over the tree into its results.
void RunFrustumTestViews(const FrustumTestUserData& data, uint16_t* candidates);
// The job entry: (user data, its size); borrows a scratch buffer for the candidates.
void FrustumTestJobEntry(uintptr_t userData, uintptr_t size, uintptr_t, uintptr_t);
uint32_t FrustumJobClassifyNode(const PartitionNode* node, const Matrix44& view);
