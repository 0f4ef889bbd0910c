// Which traffic vehicles a view draws, and their drawing.
#include <cmath>

#include "graphics/graphics_module.h"
#include "graphics/lamp_pattern.h"
#include "racecar/car_lamps.h"
#include "racecar/race_car_renderer.h"
#include "traffic/traffic_peers.h"
#include "traffic/traffic_system.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

using KoMathVPU::Vector4;
using namespace TrafficLimits;

namespace
{
// Both bits are needed together; IsLeaving compares against the whole mask, so either bit alone
// does not count.
constexpr uint8_t kLeavingBits = 0x01 | 0x04;
// The lamp masks of a vehicle's glows: with breakable lamps, and without.
constexpr uint32_t kBreakableLampMask = 25;
// 17 is 16 + 1 and 25 is 16 + 8 + 1, so breakable lamps add just the bit of value 8.
constexpr uint32_t kLampMask = 17;
// The traffic glows take no intensity of their own.
constexpr float kLampIntensity = 1.0f;
} // namespace

// The record index picks the pool whose flags are read. The tests must stay in ascending order,
// because each subtraction relies on the earlier ranges being ruled out. Records from
// kCutsceneFirst up match no branch, keep flags at 0 and so are never leaving.
bool TrafficSystem::IsLeaving(uint32_t i) const
{
    uint8_t flags = 0;
    if (i < kDrivers)
        flags = drivers[i].releaseFlags;
    else if (i < kPlacedFirst)
        flags = parkedPool.requests[i - kParkedFirst].flags;
    else if (i < kCutsceneFirst)
        flags = placedPool.requests[i - kPlacedFirst].flags;
    // Flags 0x07 give 0x05 and pass; flags 0x01 give 0x01 and fail.
    return (flags & kLeavingBits) == kLeavingBits;
}

bool TrafficSystem::GetProbeSphere(uint32_t entityId, Vector4& out) const
{
    // The subtraction is unsigned, so an id just below firstEntityId wraps to 0xFFFFFFFF and the
    // single upper bound test rejects ids on both sides of the range.
    const uint32_t i = entityId - firstEntityId;
    if (i >= kRecords || !alive.Test(i))
        return false;
    out = spheres[i];
    return true;
}

// On false the three outputs are left as the caller had them.
bool TrafficSystem::GetShadowPose(uint32_t entityId, KoMathVPU::Matrix44& world, Vector4& bounds,
                                  bool& resting) const
{
    const uint32_t i = entityId - firstEntityId;
    if (i >= kRecords || !alive.Test(i))
        return false;
    world = entities[i].worldMatrix;
    bounds = entities[i].modelBounds;
    const VehicleWorldModule* vehicleWorld = TrafficPeers::VehicleWorld();
    // The slots are looked up by entity id, not by the record index i.
    const TrafficPhysicsObject* body =
        vehicleWorld != nullptr ? vehicleWorld->simWorld.trafficSlots.Find(int32_t(entityId)) : nullptr;
    const RigidBody* main = body != nullptr ? body->GetMainBody() : nullptr;
    // Without a vehicle world, a physics object or a main body the vehicle counts as resting; only
    // an active main body makes this false.
    resting = main == nullptr || main->IsInactive();
    return true;
}

// Rebuilds the visible set from nothing on each call, then returns how many records were written
// to out. An id listed twice sets one bit but can take two records.
uint32_t TrafficSystem::SelectEntities(const Vector4& viewPosition, const TrafficVehicleDrawRequest& templateRecord,
                                       const uint32_t* ids, uint32_t count, TrafficRenderRecord* out)
{
    visible.Clear();
    uint32_t records = 0;
    for (uint32_t k = 0; ids != nullptr && k < count; ++k)
    {
        const uint32_t i = ids[k] - firstEntityId;
        if (i >= kRecords || !alive.Test(i))
            continue;
        const TrafficVehicleEntity& entity = entities[i];
        if (entity.model.GetData() == nullptr)
            continue;
        const Vector4& p = entity.worldMatrix.rows[3];
        const float dx = p.x - viewPosition.x, dy = p.y - viewPosition.y, dz = p.z - viewPosition.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The negated test also drops a NaN distance, which a plain >= would let through. A
        // vehicle exactly at presenceRadius is out.
        if (!(distance < presenceRadius))
            continue;
        // The bit is set before the next test, so a leaving vehicle, or one that finds out full or
        // null, is still visible without a record. That test continues rather than breaks so later
        // ids still get their bits.
        visible.Set(i);
        if (IsLeaving(i) || records >= kMaxRenderRecords || out == nullptr)
            continue;
        TrafficRenderRecord& r = out[records++];
        r.vehicle = i;
        // The template is shared by the whole view; distance is the one field set per vehicle, so
        // it must follow this copy.
        r.request = templateRecord;
        r.request.body.distance = distance;
    }
    return records;
}

void TrafficSystem::SubmitEntities(const TrafficRenderRecord* records, uint32_t count, const TrafficVehiclePass& pass,
                                   const Vector4& keyLightColour, VisibleEntityList* drawn) const
{
    for (uint32_t k = 0; records != nullptr && k < count; ++k)
    {
        const uint32_t i = records[k].vehicle;
        // Only the index range is checked here, not alive or the model, so the records should come
        // from a selection that still holds.
        if (i >= kRecords)
            continue;
        entities[i].Render(pass, records[k].request);
        // A full list stops the recording of ids, not the drawing.
        if (drawn != nullptr && drawn->count < VisibleEntityList::kCapacity)
            drawn->ids[drawn->count++] = entities[i].GetId();
    }
    // Written once after the loop, even when there are no records.
    if (pass.draw.context != nullptr)
        RaceCarRenderer::WriteCarConstant(*pass.draw.context, RaceCarRenderer::kKeyLightColour, &keyLightColour,
                                          sizeof keyLightColour);
}

uint32_t TrafficSystem::SubmitModelParts(const TrafficRenderRecord* records, uint32_t count) const
{
    uint32_t batches = 0;
    for (uint32_t k = 0; records != nullptr && k < count; ++k)
    {
        const uint32_t i = records[k].vehicle;
        if (i >= kRecords)
            continue;
        const TrafficVehicle& v = vehicles[i];
        const bool breakable = (v.lampFlags & TrafficVehicle::kLampBreakable) != 0;
        // Parked cars glow only with breakable lamps.
        if (i >= kParkedFirst && i < kPlacedFirst && !breakable)
            continue;
        if (v.model >= kModels)
            continue;
        // Declared inside the loop so each vehicle starts with null entries and a zero total.
        const EntityController* found[LampEmitterBatch::kMaxControllers] = {};
        uint32_t total = 0;
        const uint32_t n = RaceCarRenderer::GatherLampEmitters(modelComponents[v.model], found,
                                                               LampEmitterBatch::kMaxControllers, total);
        if (n == 0)
            continue;
        // The variation comes from the record index, not from k, so it does not shift with the
        // vehicle's place in the list.
        RenderInterface::AddLampEmitterBatch(entities[i].worldMatrix, found, n, RaceCarRenderer::LampVariation(i),
                                             breakable ? kBreakableLampMask : kLampMask, total, kLampIntensity);
        ++batches;
    }
    // Counts batches, which can be fewer than the records given, since vehicles without emitters
    // are skipped.
    return batches;
}
