#pragma once
#include <cstdint>

#include "collision/queries/partition_result_block.h"
#include "collision/queries/scene_query_context.h"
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
// a test scripts through its public fields.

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

class ScenePartitionStandIn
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
