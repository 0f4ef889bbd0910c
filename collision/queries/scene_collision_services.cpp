#include "collision/queries/scene_collision_services.h"

#include "collision/queries/collision_batch_workspace.h"
#include "core/memory/allocator.h"

#include <algorithm>
#include <cstring>

// ---- ScenePartitionStandIn ----

bool ScenePartitionStandIn::Prepare(const PartitionParameters& parameters, CoreAllocator* allocator)
{
    lastParameters = parameters;
    lastAllocator = allocator;
    return prepareResult;
}

bool ScenePartitionStandIn::Shutdown()
{
    return shutdownResult;
}

void ScenePartitionStandIn::Release() {}

void ScenePartitionStandIn::Record(const char* operation, uint32_t entity, uint32_t word,
                                   const Vector4& vector)
{
    if (callCount >= kMaxCalls)
        return;
    Call& call = calls[callCount++];
    call = Call{operation, entity, word, vector, {0, 0}};
    for (int i = 0; i < 2; ++i)
        if (watch[i] != nullptr)
            call.watched[i] = *static_cast<const uint8_t*>(watch[i]);
}

void ScenePartitionStandIn::InsertEntity(uint32_t entity, uint32_t value, const Vector4& bounds)
{
    Record("InsertEntity", entity, value, bounds);
}

void ScenePartitionStandIn::RemoveEntity(uint32_t entity)
{
    Record("RemoveEntity", entity, 0, Vector4{});
}

void ScenePartitionStandIn::MoveEntity(uint32_t entity, const Vector4& position)
{
    Record("MoveEntity", entity, 0, position);
}

void ScenePartitionStandIn::UpdateEntitySphere(uint32_t entity, const Vector4& sphere)
{
    Record("UpdateEntitySphere", entity, 0, sphere);
}

void ScenePartitionStandIn::SetEntityWord(uint32_t entity, uint32_t word)
{
    Record("SetEntityWord", entity, word, Vector4{});
}

void ScenePartitionStandIn::EndCommands()
{
    Record("EndCommands", 0, 0, Vector4{});
}

uint32_t ScenePartitionStandIn::Answer(PartitionResultBlock& block)
{
    ++queryCount;
    Record("Query", 0, 0, Vector4{});
    if (!block.OpenRun())
        return 0;
    for (uint32_t i = 0; i < answerCount && i < kMaxAnswer; ++i)
        block.Append(answer[i]);
    const uint32_t n = block.GetOpenRunLength();
    block.CloseRun();
    return n;
}

uint32_t ScenePartitionStandIn::QuerySegment(uint32_t filter, const Vector4&, const Vector4&,
                                             PartitionResultBlock& block)
{
    lastFilter = filter;
    return Answer(block);
}

uint32_t ScenePartitionStandIn::QuerySphere(uint32_t filter, const Vector4&, PartitionResultBlock& block)
{
    lastFilter = filter;
    return Answer(block);
}

uint32_t ScenePartitionStandIn::QueryFrustum(uint32_t filter, const Vector4*, PartitionResultBlock& block)
{
    lastFilter = filter;
    return Answer(block);
}

uint32_t ScenePartitionStandIn::QueryVolume(uint32_t filter, const Matrix44&, const VolumeImage&,
                                            PartitionResultBlock& block)
{
    lastFilter = filter;
    return Answer(block);
}

uint32_t ScenePartitionStandIn::QueryMultiLevel(const Vector4*, uint32_t levelMask,
                                                PartitionResultBlock& block)
{
    lastLevelMask = levelMask;
    return Answer(block);
}

void ScenePartitionStandIn::AddFrustumTest(uint32_t mask, const Vector4* frustum, const void* request,
                                           uint32_t jobSlot)
{
    Record("AddFrustumTest", 0, jobSlot, Vector4{});
    if (frustumTestCount < kMaxFrustumTests)
        frustumTests[frustumTestCount++] = FrustumTest{mask, frustum, request, jobSlot};
}

void ScenePartitionStandIn::LaunchFrustumTests()
{
    Record("LaunchFrustumTests", 0, frustumTestCount, Vector4{});
    ++launches;
}

void ScenePartitionStandIn::GatherFrustumResults(PartitionResultBlock& block)
{
    for (uint32_t k = 0; k < frustumTestCount; ++k)
        Answer(block);
    frustumTestCount = 0;
}

// ---- SceneQuery ----

bool SceneQuery::Prepare(SceneObjectTable* table, SceneShapeStore* store)
{
    objectTable = table;
    shapeStore = store;
    return prepareResult;
}

bool SceneQuery::Shutdown()
{
    return shutdownResult;
}

void SceneQuery::Release() {}

uint32_t SceneQuery::SegmentContacts(const VX::Scene::SegmentRequest&, const uint16_t*, uint32_t n,
                                     VX::Scene::ResultContact* contacts, uint32_t capacity)
{
    ++objectTests;
    lastCandidateCount = n;
    const uint32_t count = std::min(contactCount, capacity);
    for (uint32_t i = 0; i < count; ++i)
        contacts[i] = contact;
    return count;
}

bool SceneQuery::SegmentObjectTest(const VX::Scene::SegmentRequest&, const uint16_t*, uint32_t n,
                                   ObjectHit* out)
{
    ++objectTests;
    lastCandidateCount = n;
    if (objectHit)
        *out = hit;
    return objectHit;
}

bool SceneQuery::VolumeObjectTest(const Matrix44&, const VolumeImage& image, uint16_t, const uint16_t*,
                                  uint32_t n, float* out)
{
    ++objectTests;
    lastCandidateCount = n;
    lastImage = image;
    *out = value;
    return objectHit;
}

uint32_t SceneQuery::VolumeObjectList(const VX::Scene::VolumeRequest&, const uint16_t*, uint32_t n,
                                      FineTestBlock* block, uint16_t* out, uint32_t capacity)
{
    ++objectTests;
    lastCandidateCount = n;
    block->ids.Reset();
    const uint32_t count = std::min({objectCount, capacity, kMaxScripted});
    std::memcpy(out, objects, count * sizeof(uint16_t));
    return count;
}
