#include "gamelogic/pursuit/weapons/weapon_class_world.h"

#include "app/modules/module_directory.h"
#include "core/time/date_time.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/roads/road_world.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_commands.h"
#include "vehicle/damage_commands.h"
#include "vehicle/models/spike_strip_physics_object.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"
#include "vehicle/world_object_commands.h"

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

static_assert(sizeof(VehicleWorldCommands::PushTrafficCommand) == 48, "vehicle-world command 22 is 48 bytes");

GameLogicModuleData* PublishedModule()
{
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return state != nullptr ? state->module : nullptr;
}

const VehicleWorldModule* VehicleWorld()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    return handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
}

void CreateEntity(RequestStatus& reply, const DovResource::THandle& model, uint32_t tag, const Matrix44& transform,
                  const Vector4& velocity)
{
    WorldCommands::CreatePropWithVector(reply, model, tag, transform, velocity, 4, 3);
}

void DestroyEntity(uint32_t tag)
{
    WorldCommands::RemoveProp(tag, 4);
}

bool AreaLoaded(const Vector4& position, float radius)
{
    const RoadWorld::Links& roads = RoadWorld::GetLinks();
    return roads.isAreaLoaded != nullptr && roads.isAreaLoaded(position, radius);
}

// The vehicle world's matrix and velocity of the entity; a strip's scale is the extents its
// body has grown to. Any other object keeps the caller's scale. An object the vehicle world holds
// no body for (its model gave it none) is not simulated: it keeps the caller's matrix and
// velocity, where a bodiless object's matrix would be all zero.
bool EntityOf(uint16_t entityId, WeaponClassWorld::EntityState& out)
{
    const VehicleWorldModule* world = VehicleWorld();
    if (world == nullptr || !world->simWorld.HasEntryId(entityId))
        return false;
    const auto* object = static_cast<const PhysicsObject*>(world->simWorld.GetObjectById(entityId));
    if (object == nullptr || object->GetMainBody() != nullptr)
    {
        world->GetVehicleMatrix(&out.matrix, entityId);
        world->GetVehicleVelocity(&out.velocity, entityId);
    }
    if (object != nullptr && object->IsA(&SpikeStripPhysicsObject::kTypeToken))
        out.scale = static_cast<const SpikeStripPhysicsObject*>(object)->currentExtents;
    return true;
}

// The race car's four wheels as its vehicle holds them: each wheel body's position and its
// shape's radius. The exemption is the protection the race car last mirrored to the vehicle
// world. None while the car has no vehicle in the vehicle world or a wheel is not set up.
bool CarWheels(int32_t car, WeaponClassWorld::Wheels& out)
{
    const VehicleWorldModule* world = VehicleWorld();
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    const RaceCarModule* cars = handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
    const RaceCarRecord* record = cars != nullptr ? cars->GetCarRecord(car) : nullptr;
    if (world == nullptr || record == nullptr)
        return false;
    const VehiclePhysicsObject* vehicle = world->GetCarVehicle(car);
    if (vehicle == nullptr)
        return false;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const VehicleWheel& wheel = vehicle->wheels[i];
        if (wheel.body == nullptr || wheel.shape == nullptr)
            return false;
        out.wheels[i].contact = Vehicle::GetTransform(wheel).rows[3];
        out.wheels[i].radius = Vehicle::GetShapeRadius(wheel).x;
    }
    out.exempt = record->invulnerableSent;
    return true;
}

void ScaleStrip(uint16_t entityId, const Vector4& scale, float seconds)
{
    VehicleWorldCommands::SetEffectCommand c;
    c.colour = scale;
    c.entryId = entityId;
    c.strength = seconds;
    GameLogicPost::Post(InboxSlot::VehicleWorld, c, false);
}

void ContractStrip(uint16_t entityId, float seconds)
{
    VehicleWorldCommands::FadeEffectCommand c;
    c.entryId = entityId;
    c.strength = seconds;
    GameLogicPost::Post(InboxSlot::VehicleWorld, c, false);
}

void SpikeHit(int32_t victimCar, int32_t ownerCar, uint8_t helicopterStrip)
{
    VehicleWorldCommands::WeaponHitCommand c;
    c.victim = victimCar;
    c.attacker = ownerCar;
    c.flag = helicopterStrip;
    GameLogicPost::Post(InboxSlot::VehicleWorld, c, false);
}

void PushVehicle(const Vector4& direction, float strength, uint32_t vehicleId)
{
    VehicleWorldCommands::PushTrafficCommand c;
    c.push = {direction.x, direction.y, direction.z, strength};
    c.handle = int32_t(vehicleId);
    GameLogicPost::Post(InboxSlot::VehicleWorld, c, false);
}

void BurstTyres(int32_t car, int32_t count, const uint8_t* tyres)
{
    if (car >= 0)
        RaceCarCommands::BurstTyres(uint32_t(car), count, tyres);
}

void LandingSound(const Matrix44& matrix)
{
    RaceCarCommands::Command36(matrix);
}

// In the traffic module's own layout: a record of another size would not be read there.
void ReleaseTrafficCar(uint32_t vehicleId)
{
    TrafficTakeObjectCommand c{};
    c.header = ModuleCommandHeader(kTrafficTakeObject);
    c.entityId = uint16_t(vehicleId);
    GameLogicPost::Post(InboxSlot::Traffic, c, false);
}

int32_t RoadKind(int32_t road)
{
    const GameLogicModuleData* module = PublishedModule();
    const RoadRecord* r = module != nullptr && road >= 0 ? module->roads.GetRoad(road) : nullptr;
    return r == nullptr ? -1 : (r->flags & RoadNetworkRoad::kShortcut) != 0 ? 1 : 0;
}

uint64_t LocalFileTime()
{
    DateTime now;
    now.SetUseLocalTime(1);
    now.SetToNow();
    return now.GetFileTime();
}

void RecordAward(uint32_t award)
{
    if (GameLogicModuleData* module = PublishedModule())
        module->awards.Record(award);
}

void CreditBounty(uint32_t scoreType)
{
    if (GameLogicModuleData* module = PublishedModule())
        module->scoring.RegisterBountyScore(module->competitors.localIndex, scoreType, -1);
}
} // namespace

namespace WeaponClassWorld
{
Links DefaultLinks()
{
    Links l;
    l.createEntity = CreateEntity;
    l.destroyEntity = DestroyEntity;
    l.isAreaLoaded = AreaLoaded;
    // Left empty, each answering "none": a model resource gives no bounds box the game reads, the
    // traffic module keeps no roadblock cars (the test world's roadblocks have none), the AI
    // drivers carry no roadblock hit chance and the competitors keep no event lists.
    l.entityState = EntityOf;
    l.carWheels = CarWheels;
    l.scaleStrip = ScaleStrip;
    l.contractStrip = ContractStrip;
    l.spikeHit = SpikeHit;
    l.pushVehicle = PushVehicle;
    l.burstTyres = BurstTyres;
    l.landingSound = LandingSound;
    l.releaseTrafficCar = ReleaseTrafficCar;
    l.roadKind = RoadKind;
    l.clockSeed = LocalFileTime;
    l.recordAward = RecordAward;
    l.creditBounty = CreditBounty;
    return l;
}

Links& GetLinks()
{
    static Links links = DefaultLinks();
    return links;
}

void ResetLinks()
{
    GetLinks() = DefaultLinks();
}

bool FindPublishedRoadblock(Vector4& position, int32_t& owner)
{
    const GameLogicModuleData* module = PublishedModule();
    const WeaponsManager* weapons = module != nullptr ? module->modes.weaponsManager : nullptr;
    const Weapon* roadblock = weapons != nullptr ? weapons->FindWeaponOfType(WeaponType::RoadBlock) : nullptr;
    if (roadblock == nullptr)
        return false;
    roadblock->GetPosition(position);
    owner = int32_t(roadblock->owner);
    return true;
}
} // namespace WeaponClassWorld
