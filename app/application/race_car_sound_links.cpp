/*
 * Gathers, for one race car at a time, the physics, contact and damage data that the car sound
 * code reads, and hands it over as a plain snapshot. Installing the source publishes three
 * functions: one fills the snapshot, one resolves a surface's contact sounds and one gives speed
 * for wind noise. The snapshot is built from the vehicle world, with the race car, traffic and
 * game logic modules adding identities and states. Modules are looked up on each call, and a
 * missing optional one leaves defaults while a missing vehicle world makes the call fail.
 */
#include "app/application/race_car_sound_links.h"

#include <algorithm>
#include <cmath>

#include "app/modules/entity_table.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_collision_sound.h"
#include "racecar/race_car_module.h"
#include "resource/loader/resource_handle.h"
#include "traffic/traffic_module.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_status_queries.h"
#include "vehicle/vehicle_world_module.h"
#include "world/world_module.h"

namespace
{
constexpr uint8_t kRaceCarEntityType = 6;
// The layer of a surface's sound records that holds the car-contact sounds.
constexpr uint32_t kCarContactSurfaceLayer = 1;

// The traffic module, whose records tell the state of a traffic vehicle a car touches.
const TrafficModule* TrafficBehind()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Traffic);
    return handle != nullptr ? handle->Module<TrafficModule>() : nullptr;
}

VehicleWorldModule* SoundVehicleWorld()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    return handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
}

const RaceCarModule* SoundRaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

// Contact points arrive as a sum, so a sum of x = 8 with w = 4 gives a mean x of 2. With a count
// of zero the divisor becomes 1, which avoids a division by zero. The result's w is set to 1 and
// no longer holds the count.
KoMathVPU::Vector4 MeanPoint(const KoMathVPU::Vector4& summed)
{
    // The w lane counts the points summed.
    const float n = summed.w > 0.0f ? summed.w : 1.0f;
    return KoMathVPU::Vector4{summed.x / n, summed.y / n, summed.z / n, 1.0f};
}

// The w lane of the normals holds the strength, so it is left out of the length and copied
// separately. Normals of (0, 3, 4) have length 5 and become (0, 0.6, 0.8). A zero length gives a
// zero normal instead of NaN, so users of the shape can't assume unit length.
CarSoundInputs::ContactShape ShapeOf(const VehicleContactRecord& record)
{
    CarSoundInputs::ContactShape shape;
    const KoMathVPU::Vector4& n = record.normals;
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    shape.normal = length > 0.0f ? KoMathVPU::Vector4{n.x / length, n.y / length, n.z / length, 0.0f}
                                 : KoMathVPU::Vector4{};
    shape.patch[0] = record.patchAxis1;
    shape.patch[1] = record.patchAxis2;
    shape.strength = n.w;
    return shape;
}

// The type is written only when there is an impact, so a caller that passes a pointer should
// initialise its variable or test the result first.
bool HasCarImpact(const VehicleDamageManager& damage, int32_t car, uint32_t* type)
{
    if (!damage.HasImpact(car))
        return false;
    if (type != nullptr)
        *type = damage.impacts[car].type;
    return true;
}
} // namespace

// On false the output is left as it was, since every check comes before the first write. On true
// it has been reset and refilled, and optional parts are marked by their flags or counts.
bool FillCarSoundInputs(int32_t slot, CarSoundInputs& out)
{
    VehicleWorldModule* world = SoundVehicleWorld();
    if (world == nullptr || slot < 0 || slot >= VehicleWorldInbox::kRaceCars)
        return false;
    VehiclePhysicsObject* vehicle = world->GetCarVehicle(slot);
    if (vehicle == nullptr || vehicle->chassisBody == nullptr)
        return false;
    // A race car's vehicle is always the race-car kind.
    const auto* car = static_cast<const RaceCarPhysicsObject*>(vehicle);
    const RigidBody& body = *vehicle->chassisBody;
    // The later sections write only when they have data, so without this reset a world hit or
    // contact count from an earlier call would survive in a reused snapshot.
    out = CarSoundInputs{};
    out.driveState = car->driveState;
    out.status[0] = vehicle->impactDisabled[0];
    out.status[1] = vehicle->impactDisabled[1];
    for (uint32_t w = 0; w < 4; ++w)
    {
        // Each touching wheel sets its own bit: wheels 0 and 3 on the ground give 1 + 8 = 9. The
        // surface below is copied for every wheel, touching or not, so the bit is what tells
        // whether there is contact.
        if (vehicle->wheels[w].touching != 0)
            out.wheelsOnGround = uint8_t(out.wheelsOnGround | (1u << w));
        out.wheelSurfaces[w] = vehicle->wheels[w].contactSurface;
    }
    out.airborne = vehicle->isAirborne;
    out.allWheelFlagsSet = Vehicle::AllWheelFlagsSet(*world, slot) ? 1 : 0;
    // An inactive body counts as standing still, whatever velocity it still stores.
    out.bodyVelocity = body.IsInactive() ? KoMathVPU::Vector4{} : body.linearVelocity;
    out.bodyVelocity.w = 0.0f;
    out.bodyAxes[0] = body.axisX;
    out.bodyAxes[1] = body.axisY;
    out.bodyAxes[2] = body.axisZ;
    out.speedRatio = Vehicle::GetSpeedRatio(*world, slot).x;
    out.topSpeed = car->handling.aero.topSpeed;
    out.gear = car->gearbox.gear;
    out.frontSteering = car->steering.wheelAngle;
    const RaceCarModule* raceCars = SoundRaceCars();
    out.entityId = raceCars != nullptr ? raceCars->CarIndexToEntityId(slot) : 0;

    const VehicleDamageManager& damage = world->damageManager;
    const CollisionAnalyzer& analyzer = world->collisionAnalyzer;
    // The hit fields are meaningful only when hasWorldHit is set. The contact array may be absent,
    // so it is tested before being indexed by slot.
    if (world->IsVehicleInSet(slot) && analyzer.carWorldContacts != nullptr)
    {
        const WorldContactRecord& contact = analyzer.carWorldContacts[slot];
        out.hasWorldHit = 1;
        out.worldHitPoint = contact.point;
        out.worldHitPoint.w = 1.0f;
        // The record packs scalars into spare w lanes: closing speed in the second point and
        // strength in the normal. That is why the copied point and normal get their own w values
        // of 1 and 0.
        out.worldHitClosingSpeed = contact.secondPoint.w;
        out.worldHitStrength = contact.normal.w;
        out.worldHitNormal = KoMathVPU::Vector4{contact.normal.x, contact.normal.y, contact.normal.z, 0.0f};
        out.worldHitPatch[0] = contact.patchAxis1;
        out.worldHitPatch[1] = contact.patchAxis2;
        out.worldHitSurface = contact.surface;
    }
    if (HasCarImpact(damage, slot, nullptr))
    {
        const KoMathVPU::Vector4& v = damage.impacts[slot].impactVector;
        out.hasLastImpact = 1;
        out.lastImpactForce = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }
    const bool moving = !body.IsInactive();
    // The contact and knock flags count only while the body is active, but both impactDisabled
    // entries together are enough even at rest. With contactFlagA set on an inactive body and just
    // one entry disabled, the result is 0.
    out.impactFlagged =
        ((car->contactFlagA != 0 || car->contactFlagB != 0 || car->knockedA != 0) && moving) ||
                (vehicle->impactDisabled[0] != 0 && vehicle->impactDisabled[1] != 0)
            ? 1
            : 0;

    const VehicleContactLists& lists = world->contactLists;
    if (const RaceCarContactRecord* records = lists.GetCarExtendedContacts(slot))
    {
        // The count is capped so the loop stays within kMaxContacts entries; contacts beyond that
        // are dropped in list order, not by severity.
        out.raceCarContactCount =
            std::min(lists.GetCarExtendedContactCount(slot), CarSoundInputs::kMaxContacts);
        for (uint32_t i = 0; i < out.raceCarContactCount; ++i)
        {
            const RaceCarContactRecord& r = records[i];
            CarSoundInputs::RaceCarContact& c = out.raceCarContacts[i];
            c.point = MeanPoint(r.contact.ownPoints);
            c.otherCar = raceCars != nullptr ? raceCars->EntityIdToCarIndex(r.contact.otherEntityId) : -1;
            c.impactType = int32_t(r.impactType);
            c.severity = r.contact.severity;
            uint32_t type = 0;
            // This looks at the other car's recorded impact, not this one's. The type is read only
            // after HasCarImpact has succeeded and filled it.
            c.otherLastImpactKind4 =
                HasCarImpact(damage, c.otherCar, &type) && type == ImpactRecord::kCarHitOtherHard ? 1 : 0;
            c.ownEntityId = r.contact.ownEntityId;
            c.otherEntityId = r.contact.otherEntityId;
            c.closingSpeed = r.contact.ClosingSpeed();
            c.shape = ShapeOf(r.contact);
        }
    }
    const auto* logic =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    out.nearbyOpponentAboutToBeWrecked = logic != nullptr && logic->IsPursuitOpponentAboutToBeWrecked() ? 1 : 0;
    // This list is separate from the extended race-car contacts above and has its own count. Its
    // partners can be traffic as well as race cars, so each one is classified through the entity
    // table.
    if (const VehicleContactRecord* records = lists.GetCarContacts(slot))
    {
        out.vehicleContactCount = std::min(lists.GetCarContactCount(slot), CarSoundInputs::kMaxContacts);
        for (uint32_t i = 0; i < out.vehicleContactCount; ++i)
        {
            const VehicleContactRecord& r = records[i];
            CarSoundInputs::VehicleContact& c = out.vehicleContacts[i];
            c.point = MeanPoint(r.ownPoints);
            c.closingSpeed = r.ClosingSpeed();
            const uint8_t type = GetEntityTypeTable().Get(r.otherEntityId);
            if (type == kTrafficEntityType)
            {
                c.partner.kind = CarContactPartner::kTraffic;
                // The partner stays marked as traffic even without the traffic module; only its
                // state keeps the reset value.
                if (const TrafficModule* traffic = TrafficBehind())
                    traffic->system.GetContactState(r.otherEntityId, c.partner.trafficState);
            }
            else if (type == kRaceCarEntityType && raceCars != nullptr &&
                     raceCars->IsActiveCarEntityId(r.otherEntityId))
                c.partner.kind = CarContactPartner::kRaceCar;
            c.ownEntityId = r.ownEntityId;
            c.otherEntityId = r.otherEntityId;
            c.shape = ShapeOf(r);
        }
    }
    return true;
}

// Null means no world module, no model library or no record data, so callers need a single test.
// The lookup takes two steps, because the selected record holds another handle and the sounds are
// that handle's data.
const CarSurfaceSounds* FindCarSurfaceSounds(uint32_t surfaceIndex)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
    WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
    if (world == nullptr || !world->HasModelLibrary())
        return nullptr;
    DovResource::THandle record;
    uint32_t tier = 0;
    world->GetModelLibrary()->SelectLodModel(&record, surfaceIndex, kCarContactSurfaceLayer, 0, &tier);
    // The surface-sound record names the sound record by a handle.
    const auto* named = reinterpret_cast<const DovResource::THandle*>(record.GetData());
    return named != nullptr ? reinterpret_cast<const CarSurfaceSounds*>(named->GetData()) : nullptr;
}

// Leaves both outputs unchanged on false. It needs only a vehicle in the slot, not a chassis body,
// so it can succeed where FillCarSoundInputs fails. The speed is signed and in miles per hour.
bool GetCarWindSpeed(int32_t slot, float& speed, float& ratio)
{
    VehicleWorldModule* world = SoundVehicleWorld();
    if (world == nullptr || slot < 0 || slot >= VehicleWorldInbox::kRaceCars ||
        world->GetCarVehicle(slot) == nullptr)
        return false;
    speed = world->GetCarVehicle(slot)->signedSpeedMph.x;
    ratio = Vehicle::GetSpeedRatio(*world, slot).x;
    return true;
}

void InstallCarSoundSource()
{
    // The functions are matched to the source's members by position, so their order must follow
    // its declaration. The whole source is replaced, so installing again is harmless.
    GetCarSoundSource() = CarSoundSource{FillCarSoundInputs, FindCarSurfaceSounds, GetCarWindSpeed};
}
