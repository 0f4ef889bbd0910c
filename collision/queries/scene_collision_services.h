#pragma once
#include <cstdint>

#include "collision/queries/partition_result_block.h"
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"
#include "core/memory/linear_arena.h"

class CoreAllocator;
class CollisionBatchWorkspace;
class ScenePolySoupList;
class SceneObjectTable;
class SceneShapeStore;
namespace ko
{
struct BitTable;
}
namespace VX::Scene
{
struct GroupTable;
}

// Least versions of the scene's query machinery, enough for the scene module to drive them: each
// keeps a record of the calls and arguments the scene's tests look at, and answers with results
// a test scripts through its public fields. The triangle cache's slots are kept for real.

struct PartitionParameters
{
    uint32_t kind;
    uint32_t levels;
    uint32_t words[2];
    Vector4 origin;
    float extent;
    float looseness;
    uint32_t bucketCount;
    uint32_t depth;
};

class SpatialPartition
{
public:
    static constexpr uint32_t kMaxCalls = 64;
    static constexpr uint32_t kMaxAnswer = 64;
    static constexpr uint32_t kMaxFrustumTests = 16;

    struct Call
    {
        const char* operation;
        uint32_t entity;
        uint32_t word;
        Vector4 vector;
        uint8_t watched[2]; // the two watched bytes at the time of the call
    };
    struct FrustumTest
    {
        uint32_t mask;
        const Vector4* frustum;
        const void* request;
        uint32_t jobSlot;
    };

    bool Prepare(const PartitionParameters& parameters, CoreAllocator* allocator);
    bool Shutdown();
    void Release();

    void InsertEntity(uint32_t entity, uint32_t value, const Vector4& bounds);
    void RemoveEntity(uint32_t entity);
    void MoveEntity(uint32_t entity, const Vector4& position);
    void UpdateEntitySphere(uint32_t entity, const Vector4& sphere);
    void SetEntityWord(uint32_t entity, uint32_t word);
    void EndCommands();

    // Each writes one run of the scripted answer into the block and returns its length.
    uint32_t QuerySegment(uint32_t filter, const Vector4& start, const Vector4& end,
                          PartitionResultBlock& block);
    uint32_t QuerySphere(uint32_t filter, const Vector4& sphere, PartitionResultBlock& block);
    uint32_t QueryFrustum(uint32_t filter, const Vector4* planes, PartitionResultBlock& block);
    uint32_t QueryVolume(uint32_t filter, const Matrix44& placement, const VolumeImage& image,
                         PartitionResultBlock& block);
    uint32_t QueryMultiLevel(const Vector4* frustum, uint32_t levelMask, PartitionResultBlock& block);

    void AddFrustumTest(uint32_t mask, const Vector4* frustum, const void* request, uint32_t jobSlot);
    void LaunchFrustumTests();
    // One run of the scripted answer per added test, then the tests are forgotten.
    void GatherFrustumResults(PartitionResultBlock& block);

    // Script and record.
    bool prepareResult = true;
    bool shutdownResult = true;
    uint16_t answer[kMaxAnswer] = {};
    uint32_t answerCount = 0;
    PartitionParameters lastParameters = {};
    CoreAllocator* lastAllocator = nullptr;
    Call calls[kMaxCalls] = {};
    uint32_t callCount = 0;
    uint32_t queryCount = 0;
    uint32_t lastFilter = 0;
    uint32_t lastLevelMask = 0;
    // Bytes a test wants to see at every call (busy bits of the buffers around the scene).
    const void* watch[2] = {};
    FrustumTest frustumTests[kMaxFrustumTests] = {};
    uint32_t frustumTestCount = 0;
    uint32_t launches = 0;

private:
    void Record(const char* operation, uint32_t entity, uint32_t word, const Vector4& vector);
    uint32_t Answer(PartitionResultBlock& block);
};

// The block the volume-list test works in.
struct FineTestBlock
{
    static constexpr uint32_t kBytes = 45104;
    uint32_t state;
    uint8_t bytes[kBytes - 4];

    void Init() { state = 1; }
    void Finish() { state = 0; }
};
static_assert(sizeof(FineTestBlock) == FineTestBlock::kBytes);

// Object tests of the contact generator.
class SceneQuery
{
public:
    static constexpr uint32_t kMaxScripted = 32;

    struct ObjectHit
    {
        Vector4 point;
        Vector4 normal;
        uint16_t object;
        float fraction;
    };

    bool Prepare(SceneObjectTable* table, SceneShapeStore* store);
    bool Shutdown();
    void Release();

    // Each returns the scripted answer; candidates are the partition's entities.
    uint32_t SegmentContacts(const VX::Scene::SegmentRequest& request, const uint16_t* candidates, uint32_t n,
                             VX::Scene::ResultContact* contacts, uint32_t capacity);
    bool SegmentObjectTest(const VX::Scene::SegmentRequest& request, const uint16_t* candidates, uint32_t n,
                           ObjectHit* hit);
    bool VolumeObjectTest(const Matrix44& placement, const VolumeImage& image, uint16_t ignoredObject,
                          const uint16_t* candidates, uint32_t n, float* value);
    uint32_t VolumeObjectList(const VX::Scene::VolumeRequest& request, const uint16_t* candidates, uint32_t n,
                              FineTestBlock* block, uint16_t* objects, uint32_t capacity);

    bool prepareResult = true;
    bool shutdownResult = true;
    uint32_t contactCount = 0; // object contacts per segment-contacts test
    VX::Scene::ResultContact contact = {};
    bool objectHit = false;
    ObjectHit hit = {};
    float value = 0.0f;
    uint16_t objects[kMaxScripted] = {};
    uint32_t objectCount = 0;
    uint32_t objectTests = 0;
    uint32_t lastCandidateCount = 0;
    VolumeImage lastImage = {};
    SceneObjectTable* objectTable = nullptr;
    SceneShapeStore* shapeStore = nullptr;
};

// World triangles cached around moving objects: 79 slots of up to 44 triangles each.
class CachedTriangleList
{
public:
    static constexpr uint32_t kSlots = 79;
    static constexpr uint32_t kTrianglesPerSlot = 44;
    static constexpr uint8_t kFreeKind = 255;

    struct alignas(16) Slot
    {
        float centre[3];
        float radius;
        uint32_t firstTriangle;
        uint32_t triangleCount;
        uint8_t kind;
        uint8_t refresh;
        uint8_t inUse;
        uint8_t unused[5];
    };
    static_assert(sizeof(Slot) == 32);

    // "CachedObjectSlots" (79 x 32 bytes, alignment 16) from the allocator; slot k starts at
    // triangle 44 k, empty, kind 255. False when the allocator gives nothing.
    bool Prepare(CoreAllocator* allocator);
    // Both give the slots back to the allocator they came from.
    bool Shutdown();
    void Release();
    ~CachedTriangleList() { Release(); }

    void ReleaseSlots(const uint32_t* slots, uint32_t n);
    void AcquireSlots(const VX::Scene::SlotAcquisition* entries, uint32_t n);
    void MoveSlots(const VX::Scene::SlotMove* entries, uint32_t n);
    void RefreshSlots(const uint32_t* slots, uint32_t n);
    void InsertTriangles(const VX::Scene::TriangleInsertion* entries, uint32_t n);
    void BeginUpdate(CollisionBatchWorkspace* workspace, ScenePolySoupList* soups);
    void EndUpdate(CollisionBatchWorkspace* workspace, ScenePolySoupList* soups);

    const Slot* GetSlot(uint32_t k) const { return m_slots != nullptr && k < kSlots ? &m_slots[k] : nullptr; }
    // The largest cached radius among slots 0 to 7.
    float GetLargestVehicleRadius() const;

    bool shutdownResult = true;
    CollisionBatchWorkspace* lastWorkspace = nullptr;
    uint32_t beginUpdates = 0;
    uint32_t endUpdates = 0;

private:
    Slot* m_slots = nullptr;
    CoreAllocator* m_allocator = nullptr;
};
