#pragma once
#include <cstdint>

#include "collision/queries/collision_batch_workspace.h"
#include "collision/queries/overlap_generator.h"
#include "collision/queries/pair_contact_generator.h"
#include "collision/queries/scene_object_table.h"
#include "collision/queries/scene_poly_soup_list.h"
#include "collision/queries/scene_query_context.h"
#include "collision/queries/scene_shape_store.h"
#include "collision/queries/spatial_partition_holder.h"
#include "collision/queries/triangle_batch4.h"
#include "collision/queries/triangle_cache.h"
#include "collision/volumes/bit_table.h"
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"

class StackArena;
struct ModuleHandle;
struct MemoryArenaSet;

namespace VX::Scene
{
// One group byte per overlap object and the 24 x 24 matrix of group pairs; a set bit keeps
// the pair from contact generation.
struct GroupTable
{
    static constexpr uint32_t kGroups = 24;

    uint8_t groups[OverlapGenerator::kObjects] = {};
    ko::BitTable* mask = nullptr;

    // Bits (a, b) and (b, a); groups outside the mask are ignored.
    void SetPair(uint32_t a, uint32_t b, bool on);
    void SetAll(bool on);
    void SetGroup(uint32_t object, uint8_t group);
};

// The contact generator's three world lists, taken from the small frame stack.
struct TriCacheQueryBlock
{
    RequestList<WorldSegmentRequest, 256> contacts;
    RequestList<WorldSegmentRequest, 256> nearest;
    RequestList<CopiedRequest, 256> copied;

    void Init()
    {
        contacts.Construct();
        nearest.Construct();
        copied.Construct();
    }
};

// The game's collision scene: every collision object of the running game, the broad phase that
// pairs them, the world triangles cached around moving objects, and the answers to the queries
// other modules post. It reaches its inbox, its query buffer, its handle, the frame stacks and
// the resource module's memory set through the module directory. Main thread only.
// The scene's current set of four-triangle batches the cameras test their rays against: the
// records' base, the first batch of the set and how many batches it has. Empty until the world
// gives the scene one.
struct CameraCollisionSet
{
    const ko::collision::TriangleBatch4* batches = nullptr;
    uint32_t firstBatch = 0;
    uint32_t batchCount = 0;

    const ko::collision::TriangleBatch4* First() const
    {
        return batches != nullptr ? batches + firstBatch : nullptr;
    }
};

class SceneModule
{
public:
    static constexpr uint32_t kRunning = 9;
    static constexpr uint32_t kShutDown = 9;
    static constexpr uint32_t kViewTags = 16;
    static constexpr uint32_t kCachedSlotBytes = 79 * 32;
    static constexpr uint32_t kBitTableBytes =
        ko::BitTable::BlockSize(GroupTable::kGroups, GroupTable::kGroups);
    static constexpr uint32_t kWorldContacts = 32;
    // The batch workspace sits at the start of the contact generator's block, its scratch behind.
    static constexpr uint32_t kContactGeneratorBytes = ::kContactGeneratorBytes;

    SceneModule();
    // Gives back what Release has not: the group mask and the triangle cache's slots.
    ~SceneModule();
    SceneModule(const SceneModule&) = delete;
    SceneModule& operator=(const SceneModule&) = delete;

    // One call of the staged preparation; true once running. A failing stage is retried from
    // there on the next call.
    bool Prepare();
    bool IsRunning() const { return prepareStage == kRunning; }
    void BeginCollisionStep(CollisionBatchWorkspace* workspace);
    void ProcessCommands(bool clearRequests);
    bool GenerateOverlaps();
    void EndCollisionStep();
    void Synchronise();
    void SubmitVisibilityQueries();
    void CollectVisibilityResults();
    bool Shutdown();
    void Release();

    // --- members in their order ---
    uint32_t viewTags[kViewTags] = {};
    uint32_t prepareStage = 0;
    uint32_t shutdownStage = kShutDown;
    SpatialPartitionHolder spatialPartition;
    OverlapGenerator overlapGenerator;
    PairContactGenerator pairContactGenerator;
    SceneQueryContext queryContext;
    SceneObjectTable objectTable;
    SceneShapeStore shapeStore;
    GroupTable groupTable;
    CachedTriangleList triangleCache;
    ScenePolySoupList polySoupList;
    CollisionBatchWorkspace* batchWorkspace = nullptr;
    SceneOutput output;
    CameraCollisionSet cameraCollisionSet;

    // What the update phase's answers cost; kept for the frame's statistics.
    uint32_t listStatistics[6] = {};
    uint32_t largestNearestBatch = 0;

    // The scratch traffic of the last step that took scratch, oldest first: which stack, which
    // tag (null for a release), how big.
    struct ScratchEvent
    {
        const char* stack;
        const char* tag;
        uint32_t size;
    };
    static constexpr uint32_t kScratchEvents = 32;
    ScratchEvent scratchEvents[kScratchEvents] = {};
    uint32_t scratchEventCount = 0;

private:
    bool RunPrepareStage(uint32_t stage);
    void FreeGroupMask();
    bool RunShutdownStage(uint32_t stage);

    // Commands and their helpers.
    void Dispatch(uint32_t id, const void* data, uint32_t size, OverlapInput* changes);
    bool GetObjectBox(uint32_t object, Vector4* box);
    void QueueMoved(uint32_t object, OverlapInput* changes);
    void RemoveFromBroadPhase(uint32_t object, OverlapInput* changes);
    void HandOverRequests(SceneCommandBuffer* commands, bool withRefreshes);

    // Queries.
    void AnswerPartitionQueries(SceneQueryBuffer* queries);
    void GenerateContacts(SceneQueryBuffer* queries);
    void AnswerSegmentContacts(const SegmentRequest& r, SpatialPartitionBlock* block, FineTestBlock* fine,
                               TriCacheQueryBlock* world, CollisionBatchWorkspace* ws);
    void AnswerNearestHit(const SegmentRequest& r, SpatialPartitionBlock* block, TriCacheQueryBlock* world,
                          CollisionBatchWorkspace* ws);
    void AnswerBlocked(const SegmentRequest& r, SpatialPartitionBlock* block, CollisionBatchWorkspace* ws);
    void AnswerSphere(const SphereRequest& r, SpatialPartitionBlock* block, CollisionBatchWorkspace* ws);
    void AnswerVolumeValue(const VolumeRequest& r, SpatialPartitionBlock* block, CollisionBatchWorkspace* ws);
    void AnswerVolumeObjects(const VolumeRequest& r, SpatialPartitionBlock* block, FineTestBlock* fine);
    void AnswerWorldContacts(const WorldSegmentRequest& r, CollisionBatchWorkspace* ws);
    void AnswerWorldNearest(TriCacheQueryBlock* world, CollisionBatchWorkspace* ws);
    void WriteMiss(uint32_t tag);

    // The frame stacks and the shared buffers.
    void* TakeScratch(bool large, uint32_t size, const char* tag);
    bool FreeScratch(bool large, void* block, uint32_t size);
    static SceneCommandBuffer* GetCommandBuffer();
    static SceneQueryBuffer* GetQueryBuffer();
    static ModuleHandle* GetHandle();
    static MemoryArenaSet* GetMemoryArenas();

    CoreAllocator* m_firstAllocator = nullptr;
    CoreAllocator* m_secondAllocator = nullptr;
    LinearArena* m_linearArena = nullptr;
    CoreAllocator* m_maskAllocator = nullptr;
};

// Copies the pairs whose two objects belong to different entities (both records valid) into
// `to`, in order, while it has room; returns how many it copied.
uint32_t CopyPairsBetweenEntities(const RequestList<ScenePair, 128>& from, RequestList<ScenePair, 128>& to,
                                  const SceneObjectTable& table);
// 0, 1, 2, 5 and 6 to 0 to 4; every other value to 5.
constexpr uint32_t CompactKindIndex(uint32_t value)
{
    return value <= 2 ? value : value == 5 ? 3 : value == 6 ? 4 : 5;
}

// Writes {1, module} into the handle.
struct SceneHandle
{
    static void Construct(ModuleHandle& handle, SceneModule* module);
};
} // namespace VX::Scene
