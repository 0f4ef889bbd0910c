#pragma once
#include <cstdint>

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

// The least version of the scene's object tests, enough for the scene module to drive them: it
// keeps a record of the calls and arguments the scene's tests look at, and answers with results
// a test scripts through its public fields.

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
