/*
 * Replies to object tests from preset public fields: the four test methods bump one shared counter
 * and overwrite one candidate count before answering, so objectTests runs over all of them while
 * lastCandidateCount tells only of the latest.
 */
#include "collision/queries/scene_collision_services.h"

#include "collision/queries/collision_batch_workspace.h"
#include "core/memory/allocator.h"

#include <algorithm>
#include <cstring>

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
    // With contactCount 5 and capacity 3, three copies of the same contact go out and 3 is
    // returned.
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
    // On a miss the caller's record is left untouched; only the return value tells.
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
    // The 32 slots of objects bound the copy too: objectCount 40 with capacity 64 copies 32.
    const uint32_t count = std::min({objectCount, capacity, kMaxScripted});
    std::memcpy(out, objects, count * sizeof(uint16_t));
    return count;
}
