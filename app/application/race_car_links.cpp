#include "app/application/race_car_links.h"

#include <algorithm>

#include "app/application/vehicle_asset_streamer.h"
#include "app/modules/module_directory.h"
#include "flow/game_flow_hold.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/graphics_module.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_status_queries.h"
#include "vehicle/vehicle_world_module.h"
#include "world/world_module.h"

namespace
{
VehicleWorldModule* FindVehicleWorld()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    return handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
}

VehiclePhysicsObject* RaceCarVehicle(int32_t slot)
{
    VehicleWorldModule* world = FindVehicleWorld();
    return world != nullptr && slot >= 0 && slot < VehicleWorldInbox::kRaceCars ? world->GetCarVehicle(slot)
                                                                                : nullptr;
}
// The physics object an entry of the vehicle table holds, by its pool kind; null for a free entry.
PhysicsObject* EntryObject(const VehicleSimWorld& sim, uint32_t entry)
{
    if (sim.entries == nullptr || entry >= uint32_t(VehicleSimWorld::kEntryCount) ||
        sim.entries[entry].inUse == 0)
        return nullptr;
    void* object = sim.entries[entry].object;
    switch (sim.entries[entry].kind)
    {
    case VehicleSimWorld::kKindGeneric:
        return static_cast<GenericPhysicsObject*>(object);
    case VehicleSimWorld::kKindRaceCar:
        return static_cast<RaceCarPhysicsObject*>(object);
    case VehicleSimWorld::kKindTraffic:
        return static_cast<TrafficPhysicsObject*>(object);
    case VehicleSimWorld::kKindHelicopter:
        return static_cast<HelicopterPhysicsObject*>(object);
    case VehicleSimWorld::kKindSpikeStrip:
        return static_cast<SpikeStripPhysicsObject*>(object);
    default:
        return nullptr;
    }
}

void FillRumbleContact(const VehicleSimWorld& sim, const VehicleContactRecord& record, RumbleContact& out)
{
    out.otherEntityType = GetEntityTypeTable().Get(record.otherEntityId);
    out.severity = record.severity;
    out.ownPoints = record.ownPoints;
    out.closingSpeed = record.ClosingSpeed();
    const PhysicsObject* other = EntryObject(sim, record.otherEntry);
    const RigidBody* body = other != nullptr ? other->GetMainBody() : nullptr;
    if (body == nullptr)
    {
        out.otherInactive = 1;
        return;
    }
    out.otherVelocity = body->linearVelocity;
    out.otherVelocity.w = 0.0f;
    out.otherInverseMass = body->torque.w;
    out.otherInactive = (body->flags & RigidBody::kFlagInactive) != 0 ? 1 : 0;
}

bool FillRumbleVehicle(int32_t slot, RumbleVehicleView& out)
{
    VehicleWorldModule* world = FindVehicleWorld();
    VehiclePhysicsObject* vehicle = RaceCarVehicle(slot);
    if (world == nullptr || vehicle == nullptr || vehicle->chassisBody == nullptr)
        return false;
    const RigidBody& body = *vehicle->chassisBody;
    out.speed = vehicle->signedSpeedMph.x;
    // A race car's vehicle is always the race-car kind.
    out.running = static_cast<const RaceCarPhysicsObject*>(vehicle)->GetEngineState() == 2 ? 1 : 0;
    out.linearVelocity = body.linearVelocity;
    out.linearVelocity.w = 0.0f;
    out.heading = body.axisZ;
    out.body.rows[0] = body.axisX;
    out.body.rows[1] = body.axisY;
    out.body.rows[2] = body.axisZ;
    out.body.rows[3] = body.position;
    for (uint32_t w = 0; w < 4; ++w)
    {
        out.wheelTouching[w] = vehicle->wheels[w].touching;
        out.wheelMaterial[w] = uint8_t((vehicle->wheels[w].contactSurface >> 8) & 0x7Fu);
    }
    const CollisionAnalyzer& analyzer = world->collisionAnalyzer;
    if (((analyzer.carWorldMask >> uint32_t(slot)) & 1u) != 0 && analyzer.carWorldContacts != nullptr)
    {
        const WorldContactRecord& contact = analyzer.carWorldContacts[slot];
        out.worldContact = 1;
        out.contactPoint = contact.point;
        out.contactForce = contact.normal.w;
        out.contactSurfaceKind = (contact.surface >> 8) & 0x7Fu;
    }
    const VehicleContactLists& lists = world->contactLists;
    const VehicleSimWorld& sim = world->simWorld;
    if (const VehicleContactRecord* records = lists.GetCarContacts(slot))
    {
        out.vehicleContactCount = std::min(lists.GetCarContactCount(slot), RumbleVehicleView::kContacts);
        for (uint32_t i = 0; i < out.vehicleContactCount; ++i)
            FillRumbleContact(sim, records[i], out.vehicleContacts[i]);
    }
    if (const RaceCarContactRecord* records = lists.GetCarExtendedContacts(slot))
    {
        out.raceCarContactCount =
            std::min(lists.GetCarExtendedContactCount(slot), RumbleVehicleView::kContacts);
        for (uint32_t i = 0; i < out.raceCarContactCount; ++i)
            FillRumbleContact(sim, records[i].contact, out.raceCarContacts[i]);
    }
    return true;
}
bool FillCarVehicleState(int32_t slot, CarVehicleState& out)
{
    VehiclePhysicsObject* vehicle = RaceCarVehicle(slot);
    if (vehicle == nullptr || vehicle->chassisBody == nullptr)
        return false;
    // A race car's vehicle is always the race-car kind.
    const auto* car = static_cast<const RaceCarPhysicsObject*>(vehicle);
    const RigidBody& body = *vehicle->chassisBody;
    out.world.rows[0] = body.axisX;
    out.world.rows[1] = body.axisY;
    out.world.rows[2] = body.axisZ;
    out.world.rows[3] = body.position;
    out.velocity = body.IsInactive() ? KoMathVPU::Vector4{} : body.linearVelocity;
    out.velocity.w = 0.0f;
    out.engineState = car->GetEngineState();
    // The vehicle keeps no damage values of its own yet: the record keeps its own.
    out.hasDamage = 0;
    out.driveState = car->driveState;
    out.statusFlag = vehicle->impactDisabled[0] != 0 || vehicle->impactDisabled[1] != 0 ? 1 : 0;
    for (uint32_t w = 0; w < 4; ++w)
    {
        const VehicleWheel& wheel = vehicle->wheels[w];
        for (uint32_t row = 0; row < 4; ++row)
            out.wheelFrames[w].rows[row] = wheel.frame[row];
        out.wheelGeometryX[w] = wheel.geometry.x;
        out.wheelContact[w] = wheel.slipState.z;
    }
    return true;
}
} // namespace

VehicleAssetStreamer& GetRaceCarAssetStreamer()
{
    static VehicleAssetStreamer streamer;
    return streamer;
}

void InstallRaceCarLinks(RaceCarLinks& links, const VX::Scene::SceneOutput* sceneOutput)
{
    GetRaceCarAssetStreamer().Construct();
    links.requestVehicleAssets = [](uint32_t slot, uint64_t vehicleId, int32_t priority)
    { GetRaceCarAssetStreamer().Request(slot, vehicleId, priority); };
    links.releaseVehicleAssets = [](uint32_t slot) { GetRaceCarAssetStreamer().Release(slot); };
    links.updateVehicleAssets = [] { GetRaceCarAssetStreamer().Update(); };
    links.resetVehicleAssets = [] { GetRaceCarAssetStreamer().Reset(); };
    links.getVehicleAssets = [](uint32_t slot, VehicleAssets& out)
    { return GetRaceCarAssetStreamer().Get(slot, out); };
    links.gameStarted = &GameStartedFlag;
    links.sceneOutput = sceneOutput;
    links.getLocalPlayerRaceCar = []
    {
        const auto* state = static_cast<const GameLogicModuleState*>(
            GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
        return state != nullptr ? state->GetLocalPlayerRaceCarIndex() : -1;
    };
    links.isSlotMapped = [](int32_t slot) { return RaceCarVehicle(slot) != nullptr; };
    links.getVehicleVelocity = [](int32_t slot, KoMathVPU::Vector4& out)
    {
        VehiclePhysicsObject* vehicle = RaceCarVehicle(slot);
        if (vehicle == nullptr || vehicle->chassisBody == nullptr)
            return false;
        out = vehicle->chassisBody->linearVelocity;
        out.w = 0.0f;
        return true;
    };
    links.isWrecked = [](int32_t slot)
    {
        const VehicleWorldModule* world = FindVehicleWorld();
        return world != nullptr && Vehicle::IsWrecked(*world, slot);
    };
    links.hasStatusFlag = [](int32_t slot)
    {
        const VehicleWorldModule* world = FindVehicleWorld();
        return world != nullptr && Vehicle::HasStatusFlag(*world, slot);
    };
    // The vehicle world applies a car's placement slot at its next step.
    links.fillPlacementSlot = [](int32_t car, const KoMathVPU::Matrix44& world,
                                 const KoMathVPU::Vector4& velocity, uint8_t moving, uint8_t flag)
    {
        auto* inbox =
            static_cast<VehicleWorldInbox*>(GetModuleDirectory().GetInboxSlot(InboxSlot::VehicleWorld));
        if (inbox == nullptr || car < 0 || car >= VehicleWorldInbox::kRaceCars)
            return;
        // Busy while the slot is written; a caller that already holds the inbox keeps it held.
        const bool held = (inbox->flags & ModuleCommandBuffer::kPosting) != 0;
        inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kPosting);
        RaceCarRequestEntry& entry = inbox->raceCarRequests[car];
        entry.recreate = 1;
        entry.request.transform = world;
        entry.request.linearVelocity = velocity;
        entry.request.angularVelocity = {};
        entry.request.flags[0] = moving;
        entry.request.flags[1] = flag;
        if (!held)
            inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kPosting);
    };
    links.getRumbleVehicle = FillRumbleVehicle;
    links.getCarVehicleState = FillCarVehicleState;
    links.isClockPaused = []
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
        const GraphicsModule* graphics = handle != nullptr ? handle->Module<GraphicsModule>() : nullptr;
        return graphics != nullptr && graphics->IsClockPaused();
    };
    // A car stands in the world while the zone under it is loaded and handed to the scene: the
    // race cars wait for that before the vehicle world takes the car.
    links.getWorldZoneFlag = [](const KoMathVPU::Vector4& position, int32_t& hint) -> uint8_t
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
        const WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
        if (world == nullptr)
            return 0;
        const int32_t zone = world->FindZoneAt(position, &hint);
        return zone >= 0 && world->IsZonePublished(zone) ? 1 : 0;
    };
    links.hasModelLibrary = []
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
        const WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
        return world != nullptr && world->HasModelLibrary();
    };
}
