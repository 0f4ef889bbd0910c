/*
 * Lays skid marks and keeps tyre smoke going for traffic vehicles that have a body in the vehicle
 * world. TrafficSystem::UpdateTyreEffects finds the bodies, copies their wheels into
 * TyreEffectWheel values and hands them to TyreEffects::UpdateBody with the handle words of the
 * body's slot. For each wheel, SkidMarks turns the mark into trail calls, then UpdateSmoke
 * creates, moves or stops an emitter. The handle words carry the state from frame to frame, so a
 * word goes back to kNone when its effect ends.
 */
#include "traffic/traffic_tyre_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"
#include "graphics/render_interface_module.h"
#include "traffic/traffic_peers.h"
#include "traffic/traffic_system.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/physics_vehicle_slots.h"
#include "vehicle/vehicle_wheel.h"
#include "vehicle/vehicle_world_module.h"
#include "world/model_library.h"
#include "world/world_module.h"

namespace tyre_effects_detail
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

constexpr uint32_t kNone = kEffectHandleNone;

// Null data, as from a surface without a definition, gives a default reference, which the callers
// test with IsNull. Copying the bytes asks no alignment of the offset.
DovResource::THandle ReadSurfaceRef(const uint8_t* data, uint32_t offset)
{
    DovResource::THandle ref;
    if (data != nullptr)
        std::memcpy(&ref, data + offset, sizeof ref);
    return ref;
}

float TyreDot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The smoke block: position with the size, direction with the wheel's rim speed.
void WriteSmoke(EffectEmitterRecord& record, const TyreEffectWheel& wheel, const Vector4& direction, float speed,
                bool flag)
{
    EffectEmitterRecord::Body& b = record.body;
    // The old w is written back, so the smoke size given at creation stays for the emitter's whole
    // life.
    b.wheel.contact[0] = {wheel.contactPoint.x, wheel.contactPoint.y, wheel.contactPoint.z, b.wheel.contact[0].w};
    b.wheel.contact[1] = {direction.x, direction.y, direction.z, speed};
    b.wheel.velocity = wheel.linearVelocity;
    // Rows 0 and 1 of the record are left alone; only the direction and position follow the wheel.
    b.wheel.transform.rows[2] = {direction.x, direction.y, direction.z, b.wheel.transform.rows[2].w};
    b.wheel.transform.rows[3] = {wheel.contactPoint.x, wheel.contactPoint.y, wheel.contactPoint.z,
                                 flag ? 1.0f : 0.0f};
    record.state = uint8_t(record.state | kEmitterEmitting);
}

// The smoking flag and the state of the handle pick one of three paths: stop, rewrite in place, or
// create. The surface is read only for creating, so a live emitter keeps its effect when the wheel
// rolls onto another surface.
void UpdateSmoke(uint32_t& handle, const TyreEffectWheel& wheel, const Vector4& direction, const uint8_t* surface,
                 const TyreEffectTargets& targets)
{
    if (targets.emitters == nullptr)
        return;
    EffectEmitterTable& table = *targets.emitters;
    // Asked again on each call, so a handle whose emitter has ended elsewhere leads to a new
    // emitter, not to a write into the old record.
    const bool valid = table.IsEmitting(handle);
    if (wheel.smoking == 0)
    {
        if (valid)
            table.Stop(handle);
        handle = kNone;
        return;
    }
    // Spin is signed, the rim speed is not: -20 rad/s at a radius of 0.35 gives 7.
    const float speed = std::fabs(wheel.spin) * wheel.radius;
    // The sense is inverted: surface bit 1 clear gives true, which WriteSmoke stores as 1.0.
    const bool flag = (wheel.contactSurface & 2u) == 0;
    if (valid)
    {
        WriteSmoke(*table.GetRecord(handle), wheel, direction, speed, flag);
        return;
    }
    // A surface that raises no smoke gets no emitter.
    const DovResource::THandle effect = ReadSurfaceRef(surface, TyreEffects::kSmokeEffect);
    if (effect.IsNull())
    {
        handle = kNone;
        return;
    }
    const Vector4 contact[5] = {{wheel.contactPoint.x, wheel.contactPoint.y, wheel.contactPoint.z, wheel.smokeSize},
                                {direction.x, direction.y, direction.z, speed},
                                {},
                                {},
                                {}};
    // The ground normal replaces the wheel's own up row, so the frame follows the road.
    Matrix44 basis = {{wheel.transform.rows[0], wheel.contactNormal, direction, wheel.contactPoint}};
    const Vector4 caller = {0.0f, 0.0f, 0.0f, 0.0f};
    table.CreateWheel(&handle, contact, basis, wheel.linearVelocity, caller, flag, effect, 0);
}
} // namespace tyre_effects_detail

using namespace tyre_effects_detail;

namespace TyreEffects
{
float Braking(float brake, float handbrake)
{
    return brake > handbrake ? brake : handbrake;
}

// An axle of (0.6, 0, 0.8) over flat ground (0, 1, 0) gives (-0.8, 0, 0.6). Swapping the operands
// would reverse the direction.
Vector4 RollDirection(const TyreEffectWheel& wheel)
{
    const Vector4& a = wheel.transform.rows[0];
    const Vector4& n = wheel.contactNormal;
    Vector4 d = {a.y * n.z - a.z * n.y, a.z * n.x - a.x * n.z, a.x * n.y - a.y * n.x, 0.0f};
    float length = std::sqrt(TyreDot3(d, d));
    // The negated comparison also catches a NaN length, which length <= 1e-6f would let through to
    // the division.
    if (!(length > 1e-6f))
    {
        d = wheel.transform.rows[2];
        d.w = 0.0f;
        length = std::sqrt(TyreDot3(d, d));
        // With no usable at row either, world z keeps the promise of a unit result.
        if (!(length > 1e-6f))
            return {0.0f, 0.0f, 1.0f, 0.0f};
    }
    return {d.x / length, d.y / length, d.z / length, 0.0f};
}

// Entry w of both handle arrays belongs to wheel w, so the wheels must come in the same order
// every frame.
void UpdateBody(uint32_t smokeHandles[4], uint32_t trailHandles[4], const TyreEffectWheel wheels[4], float braking,
                const TyreEffectTargets& targets)
{
    for (uint32_t w = 0; w < 4; ++w)
    {
        const TyreEffectWheel& wheel = wheels[w];
        const Vector4 direction = RollDirection(wheel);
        // A contactSurface of 0x0102 means surface 1 with the flag bit set; the mask limits the
        // index to 0..127.
        const uint32_t surfaceIndex = (wheel.contactSurface >> 8) & 0x7fu;
        const uint8_t* surface = targets.selectSurface != nullptr ? targets.selectSurface(surfaceIndex) : nullptr;

        // Skid mark: only a braking vehicle on a surface with a skid material marks the road.
        bool marked = false;
        if (wheel.skidding != 0 && braking > 0.0f && !ReadSurfaceRef(surface, kSkidMaterial).IsNull())
        {
            // The wheel's radius serves as the mark's width, and the braking value is capped at 1.
            SkidMarks::AddSegment(targets, trailHandles[w], wheel.contactPoint, wheel.contactNormal, wheel.radius,
                                  braking > 1.0f ? 1.0f : braking, (wheel.contactSurface & 2u) != 0 ? 1u : 0u);
            marked = true;
        }
        // One failed condition is enough to end the trail, so a later skid starts a new one and
        // does not bridge the gap.
        if (!marked)
            SkidMarks::End(targets, trailHandles[w]);

        UpdateSmoke(smokeHandles[w], wheel, direction, surface, targets);
    }
}
} // namespace TyreEffects

namespace SkidMarks
{
// Width is passed only on creation; later points carry none.
void AddSegment(const TyreEffectTargets& targets, uint32_t& trail, const Vector4& contact, const Vector4& normal,
                float width, float value, uint32_t list)
{
    if (targets.trailHandles == nullptr || targets.trailCommands == nullptr)
        return;
    if (SkidTrails::IsHandleValid(*targets.trailHandles, trail))
        SkidTrails::AddPoint(targets.trailHandles, targets.trailCommands, trail, contact, normal, value, list);
    else
        SkidTrails::Create(targets.trailHandles, targets.trailCommands, &trail, contact, normal, value, width, list);
}

void End(const TyreEffectTargets& targets, uint32_t& trail)
{
    if (targets.trailHandles == nullptr || targets.trailCommands == nullptr)
        return;
    if (SkidTrails::IsHandleValid(*targets.trailHandles, trail))
        SkidTrails::Release(targets.trailHandles, targets.trailCommands, trail);
    // Cleared even when the handle had already gone stale. Without trail tables the early return
    // leaves the word as it was.
    trail = kNone;
}
} // namespace SkidMarks

namespace tyre_effects_detail
{
WorldModule* RunningWorld()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
    WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
    return world != nullptr && world->IsRunning() ? world : nullptr;
}

// Null when the world is not running or has no model library; UpdateBody then sees a surface with
// neither skid material nor smoke.
const uint8_t* WorldSurface(uint32_t surface)
{
    WorldModule* world = RunningWorld();
    if (world == nullptr || !world->HasModelLibrary())
        return nullptr;
    DovResource::THandle definition;
    world->GetModelLibrary()->SelectModel(&definition, surface, 0);
    return definition.GetData();
}

// Needs a wheel with both body and shape, which the caller checks first.
void ReadWheel(const VehicleWheel& in, TyreEffectWheel& out)
{
    out.transform = Vehicle::GetTransform(in);
    out.linearVelocity = Vehicle::GetLinearVelocity(in);
    out.spin = Vehicle::GetAngularSpeedAboutRightAxis(in).x;
    out.radius = Vehicle::GetShapeRadius(in).x;
    out.smokeSize = Vehicle::GetShapeLength(in).x;
    out.contactPoint = in.contactPoint;
    out.contactNormal = in.contactNormal;
    out.contactSurface = in.contactSurface;
    out.skidding = in.inContact;
    out.smoking = in.smokeEnabled;
}
} // namespace tyre_effects_detail

void TrafficSystem::UpdateTyreEffects()
{
    if (RunningWorld() == nullptr)
        return;
    VehicleWorldModule* world = TrafficPeers::VehicleWorld();
    auto* render =
        static_cast<RenderInterfaceState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::RenderInterfaceState));
    if (world == nullptr || render == nullptr)
        return;
    const PhysicsVehicleSlots& slots = world->simWorld.trafficSlots;
    TyreEffectTargets targets;
    targets.emitters = &render->emitters;
    targets.trailHandles = &render->trailHandles;
    targets.trailCommands = render->trailCommands;
    targets.selectSurface = WorldSurface;
    // The busy bit is set after the last early return, and the loop skips vehicles with continue
    // alone, so the clearing line below is reached on every path.
    render->flags = uint8_t(render->flags | ModuleHandle::kBusy);
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        const TrafficVehicle& v = vehicles[i];
        if ((v.flags & TrafficVehicle::kInUse) == 0 || (v.flags & TrafficVehicle::kPhysical) == 0)
            continue;
        // With a first id of 100, record 3 looks for the body with key 103.
        const int32_t key = int32_t(firstEntityId + i);
        TrafficPhysicsObject* body = slots.Find(key);
        const int32_t slot = slots.FindIndex(key);
        // The effect handles are indexed by body slot, not by vehicle record, so a slot outside
        // kEffectSlots would reach past their arrays.
        if (body == nullptr || slot < 0 || slot >= int32_t(kEffectSlots))
            continue;
        TyreEffectWheel wheels[4];
        bool ready = true;
        for (uint32_t w = 0; w < 4; ++w)
        {
            if (body->wheels[w].body == nullptr || body->wheels[w].shape == nullptr)
                ready = false;
            else
                ReadWheel(body->wheels[w], wheels[w]);
        }
        // UpdateBody reads all four wheels, so one incomplete wheel leaves out the whole vehicle.
        if (!ready)
            continue;
        const float braking = TyreEffects::Braking(body->trafficControls.brake, body->trafficControls.handbrake);
        TyreEffects::UpdateBody(effectRecords[slot], skidTrails[slot], wheels, braking, targets);
    }
    render->flags = uint8_t(render->flags & ~ModuleHandle::kBusy);
}
