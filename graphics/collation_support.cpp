/*
 * Chooses detail levels for cars and characters, copies override messages into fixed tables,
 * builds and posts ground rays, records entity requests and hands views on to the groundcover and
 * the render interface. The free functions hold the rules and work on plain data, while the
 * GraphicsModule methods look positions up by id and pass them in. Both override readers share one
 * stream walk and one clamped copy. A record keeps its last count until ClearCounts runs, so the
 * counts must be cleared before a new set of streams is read.
 */
#include "graphics/collation_support.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "collision/volumes/scene_queries.h"
#include "graphics/effect_camera_history.h"
#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The thresholds ascend, so the first one past the distance is the tightest. With scale 2 and
// offset 5, a distance of 40 fails (15 - 5) * 2 = 20 and passes (30 - 5) * 2 = 50, which gives
// level 1. The test is strict, so a distance equal to a threshold moves on to the next level.
uint32_t DetailLevelForDistance(float distance, float scale, float offset)
{
    for (uint32_t i = 0; i < 4; ++i)
        if ((kCarDetailThresholds[i] - offset) * scale > distance)
            return i;
    return kLowestDetailLevel;
}

// Writes all eight slots on every call, so nothing from an earlier assignment survives in out.
void AssignDetailLevels(const Vector4& camera, float scale, float offset,
                        const Vector4* const positions[kDetailSlots], const DetailLevelRules& rules,
                        DetailLevelSlots& out)
{
    out.count = kDetailSlots;
    for (uint32_t car = 0; car < kDetailSlots; ++car)
    {
        // Tested before the position, so a slot without a car takes the forced level too.
        if (rules.forcedLevel >= 0)
        {
            out.levels[car] = uint32_t(rules.forcedLevel);
            continue;
        }
        if (positions[car] == nullptr)
        {
            out.levels[car] = kLowestDetailLevel;
            continue;
        }
        const Vector4& p = *positions[car];
        const float dx = p.x - camera.x, dy = p.y - camera.y, dz = p.z - camera.z;
        uint32_t level = DetailLevelForDistance(std::sqrt(dx * dx + dy * dy + dz * dz), scale, offset);
        // The distance only decides among levels 1 to 4 for other cars: one at 10 units would get
        // 0 and is raised to 1. The local player's car gets 0 even at 200 units. A negative
        // localPlayerCar matches no slot.
        if (rules.playerCarView != 0 || int32_t(car) == rules.localPlayerCar)
            level = 0;
        else if (level == 0)
            level = 1;
        out.levels[car] = level;
    }
}

namespace
{
// Calls visit(header, values) for every whole record of the stream.
template <class Visit> void WalkMessages(const uint8_t* stream, uint32_t bytes, Visit&& visit)
{
    if (stream == nullptr)
        return;
    uint32_t at = 0;
    // The size check below keeps at from passing bytes, so this unsigned difference cannot wrap. A
    // tail shorter than a header ends the walk.
    while (bytes - at >= sizeof(OverrideMessageHeader))
    {
        OverrideMessageHeader h;
        // Copied out rather than cast, so the stream needs no particular alignment.
        std::memcpy(&h, stream + at, sizeof h);
        // Twelve values take 12 + 24 = 36 bytes, rounded up to 48. Even a count of 0 gives 16, so
        // the walk moves forward on every record.
        const uint32_t size = OverrideMessageBytes(h.count);
        // A record that would run past the stream ends the walk.
        if (size > bytes - at)
            return;
        visit(h, stream + at + sizeof h);
        at += size;
    }
}

// N must equal the length of the record's value array, since it is the only bound on the copy.
// Values past n keep their old contents, so readers must stop at count. A second message for the
// same record replaces the first.
template <class Record, uint32_t N>
void CopyValues(Record& record, const OverrideMessageHeader& h, const uint8_t* values)
{
    const uint32_t n = h.count < N ? h.count : N;
    std::memcpy(record.values, values, 2 * size_t(n));
    record.count = n;
}
} // namespace

// Only the counts are reset; the old values stay in place, unreachable for a reader that honours
// count.
void LightOverrideTables::ClearCounts()
{
    for (LightOverrideRecord& r : light)
        r.count = 0;
    for (RangeOverrideRecord& r : range)
        r.count = 0;
}

void LightOverrideTables::ReadLightOverrideMessages(const uint8_t* stream, uint32_t bytes)
{
    WalkMessages(stream, bytes,
                 [this](const OverrideMessageHeader& h, const uint8_t* values)
                 {
                     if (h.kind != 0 || h.bytes[2] != kLightOverrideTag || h.index >= kLightRecords)
                         return;
                     CopyValues<LightOverrideRecord, 8>(light[h.index], h, values);
                 });
}

void LightOverrideTables::ReadRangeOverrideMessages(const uint8_t* stream, uint32_t bytes)
{
    // Clamped to the table size, so a larger rangeCount cannot lead to an index past the 64
    // records.
    const uint32_t registered = rangeCount < kRangeRecords ? rangeCount : kRangeRecords;
    WalkMessages(stream, bytes,
                 [this, registered](const OverrideMessageHeader& h, const uint8_t* values)
                 {
                     // With three registered ids, kind 16 gives 2 and is stored, while kind 17
                     // gives 3 and is dropped.
                     if (h.kind < kFirstRangeId || h.kind - kFirstRangeId >= registered)
                         return;
                     CopyValues<RangeOverrideRecord, 32>(range[h.kind - kFirstRangeId], h, values);
                 });
}

ReflectionProbeRay GroundProbeRay(const Matrix44& world, uint16_t groupMask)
{
    const Vector4& p = world.rows[3];
    ReflectionProbeRay ray;
    // Clears the padding as well as the fields, so the whole ray has defined bytes.
    std::memset(&ray, 0, sizeof ray);
    ray.start = Vector4{p.x, p.y + 0.1f, p.z, p.w};
    // Measured from the raised start: an entity at y = 4 gets a ray from 4.1 down to -0.9.
    ray.end = Vector4{ray.start.x, ray.start.y - 5.0f, ray.start.z, ray.start.w};
    ray.filter = groupMask;
    ray.kind = 2;
    ray.ignore = 0xFFFF;
    ray.zero = 0;
    ray.priority = 255;
    return ray;
}

// The scene's nearest-hit list takes the ray field for field: the group mask is the tag its hit
// carries back, and kind 2 asks for the world geometry only.
static_assert(sizeof(VX::Scene::SegmentRequest) == sizeof(ReflectionProbeRay));
// The names cross over between the two types: this ray's filter is the request's tag, and this
// ray's kind is the request's filter. Matching them by name would swap the two.
static_assert(offsetof(VX::Scene::SegmentRequest, tag) == offsetof(ReflectionProbeRay, filter));
static_assert(offsetof(VX::Scene::SegmentRequest, filter) == offsetof(ReflectionProbeRay, kind));
static_assert(offsetof(VX::Scene::SegmentRequest, ignoredObject) == offsetof(ReflectionProbeRay, ignore));
static_assert(offsetof(VX::Scene::SegmentRequest, mode) == offsetof(ReflectionProbeRay, zero));
static_assert(offsetof(VX::Scene::SegmentRequest, extra) == offsetof(ReflectionProbeRay, priority));

bool PostGroundProbe(const Matrix44& world, uint16_t groupMask, VX::Scene::SceneQueryBuffer& queries)
{
    return PostProbeRay(GroundProbeRay(world, groupMask), queries);
}

// AddSegment returns null when it cannot append, which becomes false here.
bool PostProbeRay(const ReflectionProbeRay& ray, VX::Scene::SceneQueryBuffer& queries)
{
    return VX::Scene::SceneQueryList::AddSegment(queries.segmentNearest, ray.filter, ray.kind, ray.priority,
                                                 ray.start, ray.end, ray.ignore, ray.zero) != nullptr;
}

void GetMaterialVectors(const ShadowParameterBlock& block, Vector4& a, Vector4& b)
{
    float z, w;
    // The words hold the bit patterns of floats. Copying the bytes keeps the pattern, where a
    // conversion from uint32_t would change the value.
    std::memcpy(&z, &block.words[0], 4);
    std::memcpy(&w, &block.words[1], 4);
    a = Vector4{block.x + block.y, -(block.x - block.y), z, w};
    b = Vector4{block.x, block.x, block.x, block.x};
}

void GraphicsModule::AssignCarDetailLevels(const Vector4& camera, float scale, float offset,
                                           const uint32_t* carIds, uint32_t count,
                                           DetailLevelSlots& out) const
{
    // Starts as all null, so a car that is not in carIds counts as having no position.
    const Vector4* positions[kDetailSlots] = {};
    for (uint32_t i = 0; i < count && carIds != nullptr; ++i)
        if (carIds[i] < kDetailSlots)
            positions[carIds[i]] = raceCarPositions.Find(carIds[i]);
    AssignDetailLevels(camera, scale, offset, positions, detailRules, out);
}

void GraphicsModule::AssignCharacterDetailLevels(const Vector4& camera, float scale, float offset,
                                                 const uint32_t* characterIds, uint32_t count)
{
    DetailLevelSlots& out = characterDetailLevels;
    out.count = kDetailSlots;
    for (uint32_t& level : out.levels)
        level = kLowestDetailLevel;
    for (uint32_t i = 0; i < count && characterIds != nullptr; ++i)
    {
        const Vector4* p = characterPositions.Find(characterIds[i]);
        if (p == nullptr)
            continue;
        const float dx = p->x - camera.x, dy = p->y - camera.y, dz = p->z - camera.z;
        // Find returned a position, so the id is below kEntries, which equals kDetailSlots, and
        // the index is in range.
        out.levels[characterIds[i]] =
            DetailLevelForDistance(std::sqrt(dx * dx + dy * dy + dz * dz), scale, offset);
    }
}

// Results line up with the inputs by index. A car without a position gets 0 and costs no
// environment read. A null pointer skips its own half and leaves the other to run.
void GraphicsModule::ComputeCarLightValues(const uint32_t* carIds, uint32_t carCount, float* carValues,
                                           const Vector4* lightPositions, uint32_t lightCount,
                                           float* lightValues)
{
    for (uint32_t i = 0; i < carCount && carIds != nullptr && carValues != nullptr; ++i)
    {
        const Vector4* p = raceCarPositions.Find(carIds[i]);
        carValues[i] = p != nullptr ? environment.GetLightValueAt(*p) : 0.0f;
    }
    for (uint32_t i = 0; i < lightCount && lightPositions != nullptr && lightValues != nullptr; ++i)
        lightValues[i] = environment.GetLightValueAt(lightPositions[i]);
}

// Replaces the slot's list instead of adding to it, and returns how many entities went in.
// Entities beyond the 128th are left out.
uint32_t GraphicsModule::PostEntityRequests(uint32_t slot, const EntityRequestSource* entities,
                                            uint32_t count)
{
    EntityRequestSlots& t = entityRequests;
    if (slot >= EntityRequestSlots::kSlots)
        return 0;
    // Sets only the busy bit and later clears only that bit, so the other flags keep their values.
    t.flags = uint8_t(t.flags | EntityRequestSlots::kBusy);
    uint32_t posted = 0;
    t.counts[slot] = 0;
    for (uint32_t i = 0; i < count && entities != nullptr; ++i)
    {
        const EntityRequestSource& e = entities[i];
        if (e.active == 0 || e.hasModel == 0 || t.counts[slot] >= EntityRequestSlots::kEntities)
            continue;
        t.entities[slot][t.counts[slot]++] = e.id;
        ++posted;
    }
    // Counted even when no entity was posted, because the slot has a request of its own.
    ++t.frameRequests[slot];
    t.flags = uint8_t(t.flags & ~EntityRequestSlots::kBusy);
    return posted;
}

void GraphicsRenderer::SubmitGroundcover(const RenderCamera& camera, const Vector4 planes[8],
                                         const GroundcoverCollectionList& collections)
{
    if (planes == nullptr)
        return;
    // Keeps the address, not a copy, so the caller's list must live until the groundcover has been
    // drawn.
    groundcoverCollections = &collections;
    const Matrix44& world = camera.cameraToWorld;
    groundcover.LaunchJob(collections, camera.frustumMatrix, world.rows[3], world.rows[2], planes);
}

void GraphicsRenderer::SubmitRenderInterface(RenderInterfaceModule* module, void* meshParticles,
                                             FrameViewBlock* parameters)
{
    if (renderInterfaceView == 0 || module == nullptr)
        return;
    // The particles build into the effects view's geometry, seen through the motion blur's
    // camera history.
    EffectRenderView view;
    view.builder = frame.views[1].Builder();
    EffectCameraHistory(renderFrame.postFx.motionBlur, view.camera);
    module->SubmitView(objectLists, meshParticles, parameters, view);
}
