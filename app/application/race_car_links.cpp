/*
 * Connects the race cars to the other modules: InstallRaceCarLinks fills a table of functions
 * through which they ask for vehicle state, contacts, surfaces, camera, paint and game logic. The
 * links look their modules up in the module directory when they are called, not when they are
 * installed, and a missing module gives an empty answer such as false, null, 0 or -1. Data mostly
 * flows towards the race cars, copied into views the caller owns. FillPlacementSlot goes the other
 * way and posts a request to the vehicle world's inbox. The spark contacts sit in buffers shared
 * by all cars, so one car's contacts must be used before the next car is filled.
 */
#include "app/application/race_car_links.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "app/application/vehicle_asset_streamer.h"
#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "flow/global_load_all_flag.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"
#include "collision/queries/triangle_batch4.h"
#include "effects/quon_values.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "resource/loader/resource_manager.h"
#include "resource/world_paint_map.h"
#include "racecar/audio_environment.h"
#include "racecar/race_car_contact_effects.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_wheel_effects.h"
#include "traffic/traffic_module.h"
#include "app/modules/inbox_posting_mark.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_status_queries.h"
#include "vehicle/vehicle_world_module.h"
#include "world/world_module.h"

namespace
{
// The result is not kept between calls, so a vehicle world that comes or goes later is noticed.
// Callers must test for null.
VehicleWorldModule* FindVehicleWorld()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    return handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
}

// The slot is checked before the vehicle world sees it, so callers may pass any number: -1, the
// usual "no car", gives null just like a slot without a vehicle.
VehiclePhysicsObject* RaceCarVehicle(int32_t slot)
{
    VehicleWorldModule* world = FindVehicleWorld();
    return world != nullptr && slot >= 0 && slot < VehicleWorldInbox::kRaceCars ? world->GetCarVehicle(slot)
                                                                                : nullptr;
}
// Turns one contact record into the rumble's view of it. The entity type comes from the other
// side's id, while the motion and mass come from its body, found through its entry in the
// simulation.
void FillRumbleContact(const VehicleSimWorld& sim, const VehicleContactRecord& record, RumbleContact& out)
{
    out.otherEntityType = GetEntityTypeTable().Get(record.otherEntityId);
    out.severity = record.severity;
    out.ownPoints = record.ownPoints;
    out.closingSpeed = record.ClosingSpeed();
    const PhysicsObject* other = GetVehicleEntryObject(sim, int32_t(record.otherEntry));
    const RigidBody* body = other != nullptr ? other->GetMainBody() : nullptr;
    if (body == nullptr)
    {
        // Without a body the other side counts as inactive, and its velocity and inverse mass are
        // not written.
        out.otherInactive = 1;
        return;
    }
    out.otherVelocity = body->linearVelocity;
    // The w lanes of a body's vectors can carry other values, as torque.w does just below, so this
    // one is cleared to leave a plain direction.
    out.otherVelocity.w = 0.0f;
    // The inverse mass is kept in the w lane of the torque vector.
    out.otherInverseMass = body->torque.w;
    out.otherInactive = (body->flags & RigidBody::kFlagInactive) != 0 ? 1 : 0;
}

// Fails before writing anything when the world, the vehicle or its chassis body is missing. On
// success the contact fields are written only where there are contacts: worldContact and the two
// counts are not reset here, so the caller must pass a cleared view or old contacts remain.
bool FillRumbleVehicle(int32_t slot, RumbleVehicleView& out)
{
    VehicleWorldModule* world = FindVehicleWorld();
    VehiclePhysicsObject* vehicle = RaceCarVehicle(slot);
    if (world == nullptr || vehicle == nullptr || vehicle->chassisBody == nullptr)
        return false;
    const RigidBody& body = *vehicle->chassisBody;
    out.speed = vehicle->signedSpeedMph.x;
    // The drive value the engine's rumble follows: the throttle pedal the driver holds (0 to 1).
    out.driveValue = vehicle->driverInputs.axes.y;
    // A race car's vehicle is always the race-car kind.
    out.running = static_cast<const RaceCarPhysicsObject*>(vehicle)->GetEngineState() == 2 ? 1 : 0;
    out.linearVelocity = body.linearVelocity;
    out.linearVelocity.w = 0.0f;
    out.heading = body.axisZ;
    // The body's pose as a matrix: three axes, then the position in row 3.
    out.body.rows[0] = body.axisX;
    out.body.rows[1] = body.axisY;
    out.body.rows[2] = body.axisZ;
    out.body.rows[3] = body.position;
    for (uint32_t w = 0; w < 4; ++w)
    {
        out.wheelTouching[w] = vehicle->wheels[w].touching;
        // The material is the seven bits from bit 8 of the surface word. For example 0x8523 shifts
        // to 0x85, and the mask drops the top bit to leave 5.
        out.wheelMaterial[w] = uint8_t((vehicle->wheels[w].contactSurface >> 8) & 0x7Fu);
    }
    const CollisionAnalyzer& analyzer = world->collisionAnalyzer;
    // carWorldContacts is indexed by car slot, and is read only for a car that is in the vehicle
    // set and when the array exists.
    if (world->IsVehicleInSet(slot) && analyzer.carWorldContacts != nullptr)
    {
        const WorldContactRecord& contact = analyzer.carWorldContacts[slot];
        out.worldContact = 1;
        out.contactImpulse = world->GetCarContactImpulse(slot);
        out.contactPoint = contact.point;
        // The contact's force is carried in the w lane of its normal.
        out.contactForce = contact.normal.w;
        out.contactSurfaceKind = (contact.surface >> 8) & 0x7Fu;
    }
    const VehicleContactLists& lists = world->contactLists;
    const VehicleSimWorld& sim = world->simWorld;
    if (const VehicleContactRecord* records = lists.GetCarContacts(slot))
    {
        // The view has room for kContacts records; further ones are dropped.
        out.vehicleContactCount = std::min(lists.GetCarContactCount(slot), RumbleVehicleView::kContacts);
        for (uint32_t i = 0; i < out.vehicleContactCount; ++i)
            FillRumbleContact(sim, records[i], out.vehicleContacts[i]);
    }
    if (const RaceCarContactRecord* records = lists.GetCarExtendedContacts(slot))
    {
        out.raceCarContactCount =
            std::min(lists.GetCarExtendedContactCount(slot), RumbleVehicleView::kContacts);
        // An extended record wraps an ordinary contact record, so the same function fills both
        // lists.
        for (uint32_t i = 0; i < out.raceCarContactCount; ++i)
            FillRumbleContact(sim, records[i].contact, out.raceCarContacts[i]);
    }
    return true;
}
// Leaves out untouched when it answers false. The chassis body gives the velocity, the vehicle
// itself gives the pose, and the damage and engine state come from the race-car type.
bool FillCarVehicleState(int32_t slot, CarVehicleState& out)
{
    VehiclePhysicsObject* vehicle = RaceCarVehicle(slot);
    if (vehicle == nullptr || vehicle->chassisBody == nullptr)
        return false;
    // A race car's vehicle is always the race-car kind.
    const auto* car = static_cast<const RaceCarPhysicsObject*>(vehicle);
    const RigidBody& body = *vehicle->chassisBody;
    // The car's own pose, not its body's: the main body need not sit at the car's origin.
    out.world = vehicle->GetWorldMatrix();
    // An inactive body is reported as standing still, whatever velocity it still stores.
    out.velocity = body.IsInactive() ? KoMathVPU::Vector4{} : body.linearVelocity;
    out.velocity.w = 0.0f;
    out.engineState = car->GetEngineState();
    // The vehicle's damage: what the damage rule and the damage commands leave on it.
    out.hasDamage = 1;
    out.damageLevel = car->damageLevel;
    out.damageScalars[0] = car->damageExtra.x;
    out.damageScalars[1] = car->damageExtra.y;
    out.driveState = car->driveState;
    // Either of the two impactDisabled values is enough to raise the flag.
    out.statusFlag = vehicle->impactDisabled[0] != 0 || vehicle->impactDisabled[1] != 0 ? 1 : 0;
    for (uint32_t w = 0; w < 4; ++w)
    {
        const VehicleWheel& wheel = vehicle->wheels[w];
        for (uint32_t row = 0; row < 4; ++row)
            out.wheelFrames[w].rows[row] = wheel.frame[row];
        out.wheelGeometryX[w] = wheel.geometry.x;
        // The value handed out as wheelContact is the z lane of the wheel's slip state.
        out.wheelContact[w] = wheel.slipState.z;
    }
    return true;
}

// Unlike the vehicle world or graphics, the slot's pointer is used directly as the module's state,
// with no handle to go through.
const GameLogicModuleState* FindGameLogic()
{
    return static_cast<const GameLogicModuleState*>(
        GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

// The world paint map the mode manager holds, as zones: empty (false) unless its resource is in
// memory.
bool FillPaintZones(ListenerZoneMap& out)
{
    // Cleared first, so a false answer leaves an empty map rather than the caller's old one.
    out = {};
    const GameLogicModuleState* logic = FindGameLogic();
    // Kept for the life of the thread, so that whatever out points to in it stays valid after the
    // return. The next call on the same thread refills it, so a map should not be held across
    // calls.
    thread_local LoadedPaintMap loaded;
    if (logic == nullptr || !logic->ReadPaintMap(loaded))
        return false;
    out.map = loaded.map;
    out.mapBytes = loaded.mapBytes;
    out.imports = loaded.records;
    out.importCount = loaded.recordCount;
    return true;
}

// The paint under (x, z): the render interface's paint entry of the map's value there, its
// colour and its value blended from day to night by the environment's light switch.
bool PaintAt(float x, float z, KoMathVPU::Vector4& colour, float& value)
{
    // colour and value are written only once every check has passed, so a false answer leaves them
    // as they were.
    ListenerZoneMap zones;
    if (!FillPaintZones(zones))
        return false;
    // The map holds one byte for each place: kNone for no paint, otherwise the index of an import
    // of the render interface.
    const uint8_t p = zones.ValueAt(x, z);
    const auto* ri = static_cast<const ModuleHandle*>(GetModuleDirectory().GetInboxSlot(InboxSlot::RenderInterfaceHandle));
    const RenderInterfaceModule* renderInterface = ri != nullptr ? ri->Module<RenderInterfaceModule>() : nullptr;
    if (p == WorldPaintMap::kNone || renderInterface == nullptr)
        return false;
    // An entry: the colour at 0x20, the day and night values at 0x30 and 0x34.
    const DovResource::THandle entry = renderInterface->GetImportHandle(p);
    const uint8_t* data = entry.GetData();
    // The last value read starts at 0x34 and takes four bytes, so the entry must be at least 0x38
    // bytes long.
    if (data == nullptr || entry.GetBytes() < 0x38)
        return false;
    float day = 0.0f, night = 0.0f;
    // Copied with memcpy because the resource is raw bytes, with no promise of type or alignment.
    std::memcpy(&colour, data + 0x20, sizeof colour);
    std::memcpy(&day, data + 0x30, sizeof day);
    std::memcpy(&night, data + 0x34, sizeof night);
    ModuleHandle* graphicsHandle = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
    GraphicsModule* graphics = graphicsHandle != nullptr ? graphicsHandle->Module<GraphicsModule>() : nullptr;
    // Without the graphics module the factor is 0, which gives the day value.
    const float night01 = graphics != nullptr ? graphics->GetEnvironmentState()->lightSwitchFactor : 0.0f;
    // With day 2, night 6 and a factor of 0.25 the result is 2 + 4 * 0.25 = 3.
    value = day + (night - day) * night01;
    return true;
}

const RaceCarModule* FindRaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

// Fills all four wheels or none; wheels4 must have room for four.
bool FillEffectWheels(int32_t slot, WheelEffectWheel* wheels4)
{
    VehiclePhysicsObject* vehicle = RaceCarVehicle(slot);
    if (vehicle == nullptr || wheels4 == nullptr)
        return false;
    // Every wheel is checked before the first is written, so a vehicle with an incomplete wheel
    // leaves the caller's array unchanged.
    for (uint32_t w = 0; w < 4; ++w)
        if (vehicle->wheels[w].body == nullptr || vehicle->wheels[w].shape == nullptr)
            return false;
    for (uint32_t w = 0; w < 4; ++w)
    {
        const VehicleWheel& wheel = vehicle->wheels[w];
        WheelEffectWheel& out = wheels4[w];
        out.transform = Vehicle::GetTransform(wheel);
        out.linearVelocity = Vehicle::GetLinearVelocity(wheel);
        // The helpers for spin rate and radius return vectors, with the number in the x lane.
        out.spinRate = Vehicle::GetAngularSpeedAboutRightAxis(wheel).x;
        out.shapeRadius = Vehicle::GetShapeRadius(wheel).x;
        out.shapeLength = Vehicle::GetShapeLength(wheel);
        out.contactNormal = wheel.contactNormal;
        out.contactSurface = wheel.contactSurface;
        out.contactPoint = wheel.contactPoint;
        out.slipState = wheel.slipState;
        out.skidState = wheel.skidState;
        out.effectLevels = wheel.effectLevels;
        out.inContact = wheel.inContact;
        out.smokeEnabled = wheel.smokeEnabled;
    }
    return true;
}

// The sparks read the step's contact records through these views; one car is filled at a time,
// on the main thread.
constexpr uint32_t kSparkContacts = 64;
// ContactEffectCar receives pointers into these buffers, not copies, so filling another car
// overwrites what an earlier view shows.
SparkRaceCarContact gSparkRaceCarContacts[kSparkContacts];
SparkVehicleContact gSparkVehicleContacts[kSparkContacts];
SparkWorldContact gSparkWorldContact;

// The velocity of a point carried by the car's main body, or zero without one. It is handed out as
// a function and looks the vehicle up when called, so it follows the body's motion at that moment.
KoMathVPU::Vector4 FirstBodyPointVelocity(int32_t slot, const KoMathVPU::Vector4& point)
{
    VehiclePhysicsObject* vehicle = RaceCarVehicle(slot);
    const RigidBody* body = vehicle != nullptr ? vehicle->GetMainBody() : nullptr;
    return body != nullptr ? body->GetPointVelocity(point) : KoMathVPU::Vector4{};
}

// The vehicle world's triangle batches around the car are laid out as the effects' triangle
// groups: nine corner rows, the lane mask, the tag words, three rows the cache does not read.
static_assert(sizeof(ko::collision::TriangleBatch4) == sizeof(QuonTriangleGroup) &&
              offsetof(ko::collision::TriangleBatch4, presence) == offsetof(QuonTriangleGroup, mask) &&
              offsetof(ko::collision::TriangleBatch4, words) == offsetof(QuonTriangleGroup, flags));

// Returns the number of groups and points *groups at the mesh's own batches, without a copy. The
// caller does not own them, and *groups is not written when the answer is 0.
uint32_t WorldTriangles(int32_t slot, const QuonTriangleGroup** groups)
{
    const VehiclePhysicsObject* vehicle = RaceCarVehicle(slot);
    const PhysicsShape* mesh = vehicle != nullptr ? vehicle->meshShape : nullptr;
    // The type is tested before the batches are asked for. Refusing counts of zero or less also
    // protects the conversion to unsigned below, where -1 would become 4294967295.
    if (mesh == nullptr || mesh->type != uint32_t(ShapeType::TriangleMesh) || mesh->Batches() == nullptr ||
        mesh->BatchCount() <= 0)
        return 0;
    *groups = reinterpret_cast<const QuonTriangleGroup*>(mesh->Batches());
    return uint32_t(mesh->BatchCount());
}

// Gathers what a car's sparks and scrapes need: its box, its contacts with cars, vehicles and the
// world, and a function for the velocity of a point. The box is written only if the car's record
// has collision data; otherwise the caller's values stay.
bool FillContactEffects(int32_t slot, ContactEffectCar& out)
{
    VehicleWorldModule* world = FindVehicleWorld();
    const RaceCarModule* cars = FindRaceCars();
    if (world == nullptr || cars == nullptr || RaceCarVehicle(slot) == nullptr)
        return false;
    // Contact records name their sides by entity id, not by car slot, so the id is needed to find
    // this car's side.
    const uint32_t carId = cars->CarIndexToEntityId(slot);
    // The car's box: its collision volume about the volume's centre.
    if (const RaceCarRecord* record = cars->GetCarRecord(slot))
        if (const auto* collision =
                reinterpret_cast<const VehicleCollisionData*>(record->collisionData.GetData()))
        {
            const KoMathVPU::Vector4& c = collision->centreOffset;
            const KoMathVPU::Vector4& e = collision->halfExtents;
            // A centre of (0, 0.5, 0) with half extents (1, 0.5, 2) gives a box from (-1, 0, -2)
            // to (1, 1, 2).
            out.boxMin = {c.x - e.x, c.y - e.y, c.z - e.z, 0.0f};
            out.boxMax = {c.x + e.x, c.y + e.y, c.z + e.z, 0.0f};
        }
    // The vehicle has no special-lamp byte yet.
    out.specialLamp = false;
    out.pointVelocity = FirstBodyPointVelocity;

    const VehicleContactLists& lists = world->contactLists;
    // Set before the list is asked for, because a null list skips the block and would leave an old
    // count.
    out.raceCarContactCount = 0;
    if (const RaceCarContactRecord* records = lists.GetCarExtendedContacts(slot))
    {
        out.raceCarContactCount = std::min(lists.GetCarExtendedContactCount(slot), kSparkContacts);
        for (uint32_t i = 0; i < out.raceCarContactCount; ++i)
        {
            const VehicleContactRecord& r = records[i].contact;
            // The last value tells whether the record's own side is this car, since the record may
            // be written from the other car's side.
            gSparkRaceCarContacts[i] = {r.normals, r.ownPoints, r.severity, r.ownEntityId == carId};
        }
    }
    out.raceCarContacts = gSparkRaceCarContacts;
    out.vehicleContactCount = 0;
    if (const VehicleContactRecord* records = lists.GetCarContacts(slot))
    {
        // At most kSparkContacts records are kept, the size of the shared buffer.
        out.vehicleContactCount = std::min(lists.GetCarContactCount(slot), kSparkContacts);
        for (uint32_t i = 0; i < out.vehicleContactCount; ++i)
        {
            const VehicleContactRecord& r = records[i];
            const bool mine = r.ownEntityId == carId;
            // The other side is whichever id is not this car's. For car 40, a record owned by 41
            // against 40 is not its own, and the other is 41.
            const uint32_t other = mine ? r.otherEntityId : r.ownEntityId;
            gSparkVehicleContacts[i] = {
                r.normals, r.ownPoints, r.ClosingSpeed(), GetEntityTypeTable().Get(other), other, mine};
        }
    }
    out.vehicleContacts = gSparkVehicleContacts;
    const CollisionAnalyzer& analyzer = world->collisionAnalyzer;
    // Null tells the sparks that the car has no world contact in this step.
    out.worldContact = nullptr;
    if (world->IsVehicleInSet(slot) && analyzer.carWorldContacts != nullptr)
    {
        const WorldContactRecord& contact = analyzer.carWorldContacts[slot];
        gSparkWorldContact = {contact.normal, contact.point, contact.surface};
        // Points at the shared copy, which the next car with a world contact overwrites.
        out.worldContact = &gSparkWorldContact;
    }
    // The first id of the traffic module's entity block.
    const ModuleHandle* traffic = GetModuleDirectory().GetHandle(HandleSlot::Traffic);
    // The module pointer is tested as well as the handle, because the result is dereferenced at
    // once. Without traffic the first id is 0.
    out.trafficFirstId = traffic != nullptr && traffic->module != nullptr
                             ? traffic->Module<TrafficModule>()->system.firstEntityId
                             : 0;
    return true;
}

// The model library's definition of a surface index, or null.
const uint8_t* SelectSurface(uint32_t surface, uint8_t insideSpecialZone)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
    WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
    if (world == nullptr || !world->HasModelLibrary())
        return nullptr;
    DovResource::THandle definition;
    world->GetModelLibrary()->SelectModel(&definition, surface, insideSpecialZone);
    // Only the data pointer leaves the function. The handle ends here, so the caller has no hold
    // on the resource.
    return definition.GetData();
}

// A surface's crash effect 1..4 (by strength: above 0.75, above 0.5, up to 0.25, between): the
// model library keeps each surface's four in its fraction table and picks them by the same
// bands, so a fraction inside each band names its effect. None for another number or surface.
EffectRef CrashRumble(uint32_t surfaceKind, uint32_t effect)
{
    // Indexed by effect number less one, and not in order of strength: effect 3 is the weakest
    // band and effect 4 lies between it and effect 2.
    static constexpr float kBandFraction[4] = {1.0f, 0.6f, 0.1f, 0.3f};
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
    WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
    // The range check keeps effect - 1 within the table; an effect of 0 would wrap to a huge
    // unsigned index.
    if (world == nullptr || !world->HasModelLibrary() || effect < 1 || effect > 4)
        return {};
    DovResource::THandle chosen;
    // Effect 4 reads 0.3, which lies between 0.25 and 0.5 and so makes the library pick the fourth
    // model.
    world->GetModelLibrary()->SelectModelByFraction(&chosen, kBandFraction[effect - 1], surfaceKind);
    EffectRef out;
    // The reference keeps the block's address in 32 bits, so it can name only blocks that lie
    // below 4 GB.
    out.block = uint32_t(reinterpret_cast<uintptr_t>(chosen.entry.Get()));
    out.offset = chosen.offset;
    return out;
}

// A surface kind's rolling rumble: the first extra model of its entry in the world's surface
// list (the second is its effects' definition).
EffectRef RollingRumble(uint32_t surfaceKind)
{
    // Gives an empty reference without a world or library, as CrashRumble does, but each surface
    // kind has a single rolling effect and so no band is needed.
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
    WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
    if (world == nullptr || !world->HasModelLibrary())
        return {};
    DovResource::THandle chosen;
    world->GetModelLibrary()->GetFirstExtraModel(&chosen, surfaceKind);
    EffectRef out;
    out.block = uint32_t(reinterpret_cast<uintptr_t>(chosen.entry.Get()));
    out.offset = chosen.offset;
    return out;
}

// The car's placement slot in the vehicle world's request table, applied at its next step.
void FillPlacementSlot(int32_t car, const KoMathVPU::Matrix44& world, const KoMathVPU::Vector4& velocity,
                       uint8_t moving, uint8_t flag)
{
    auto* inbox = static_cast<VehicleWorldInbox*>(GetModuleDirectory().GetInboxSlot(InboxSlot::VehicleWorld));
    // A request for a car out of range, or without an inbox, is dropped without notice to the
    // caller.
    if (inbox == nullptr || car < 0 || car >= VehicleWorldInbox::kRaceCars)
        return;
    // The mark lives until the function returns, so it must be made before the entry is touched
    // for all the writes below to fall within it.
    InboxPostingMark posting(&inbox->flags);
    // There is one entry for each car, so a second request before the vehicle world's step
    // replaces the first.
    RaceCarRequestEntry& entry = inbox->raceCarRequests[car];
    entry.recreate = 1;
    entry.request.transform = world;
    entry.request.linearVelocity = velocity;
    // The car is placed without spin, whatever it was doing before.
    entry.request.angularVelocity = {};
    entry.request.flags[0] = moving;
    entry.request.flags[1] = flag;
}
} // namespace

// Every asset link and the installation share this one streamer, which is created at the first
// call and lives until the program ends.
VehicleAssetStreamer& GetRaceCarAssetStreamer()
{
    static VehicleAssetStreamer streamer;
    return streamer;
}

// Fills the table with functions that keep no state of their own. links must outlive its users,
// and sceneOutput is stored as a bare pointer, so the caller keeps it alive for as long as the
// links are in use.
void InstallRaceCarLinks(RaceCarLinks& links, const VX::Scene::SceneOutput* sceneOutput)
{
    // Done before the asset links are set, so that none of them can reach a streamer that is not
    // yet constructed. Each further installation constructs the same shared streamer again.
    GetRaceCarAssetStreamer().Construct();
    links.requestVehicleAssets = [](uint32_t slot, uint64_t vehicleId, int32_t priority)
    { GetRaceCarAssetStreamer().Request(slot, vehicleId, priority); };
    links.releaseVehicleAssets = [](uint32_t slot) { GetRaceCarAssetStreamer().Release(slot); };
    links.updateVehicleAssets = [] { GetRaceCarAssetStreamer().Update(); };
    links.resetVehicleAssets = [] { GetRaceCarAssetStreamer().Reset(); };
    links.getVehicleAssets = [](uint32_t slot, VehicleAssets& out)
    { return GetRaceCarAssetStreamer().Get(slot, out); };
    // The address is stored, not the value, so the race cars see the flag change after the
    // installation.
    links.gameStarted = &GlobalLoadAllFlag;
    links.sceneOutput = sceneOutput;
    links.cameraInterior = []
    {
        const auto* camera = static_cast<const CameraEntityModuleState*>(
            GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
        return camera != nullptr && camera->IsInternalDrivingCam();
    };
    // The words remain the camera's; the race cars get a pointer to read through, or null without
    // a camera.
    links.cameraListenerWords = []() -> const uint32_t*
    {
        const auto* camera = static_cast<const CameraEntityModuleState*>(
            GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
        return camera != nullptr ? camera->GetListenerWords() : nullptr;
    };
    // Handed out without a type, so the reader must know that it is the camera's state.
    links.cameraAudioSet = []() -> const void*
    {
        const auto* camera = static_cast<const CameraEntityModuleState*>(
            GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
        return camera != nullptr ? camera->GetCameraState() : nullptr;
    };
    // The collation reads this same link for its local car, so -1 here also means no local car in
    // the drawn views.
    links.getLocalPlayerRaceCar = []
    {
        const auto* state = static_cast<const GameLogicModuleState*>(
            GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
        return state != nullptr ? state->GetLocalPlayerRaceCarIndex() : -1;
    };
    // False for a slot out of range as well, since RaceCarVehicle answers null for it.
    links.isSlotMapped = [](int32_t slot) { return RaceCarVehicle(slot) != nullptr; };
    // Gives the chassis body's stored velocity even when the body is inactive, where
    // FillCarVehicleState reports zero. out is left alone on false.
    links.getVehicleVelocity = [](int32_t slot, KoMathVPU::Vector4& out)
    {
        VehiclePhysicsObject* vehicle = RaceCarVehicle(slot);
        if (vehicle == nullptr || vehicle->chassisBody == nullptr)
            return false;
        out = vehicle->chassisBody->linearVelocity;
        out.w = 0.0f;
        return true;
    };
    // Without the vehicle world no car counts as wrecked.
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
    // Forward, backward or at rest (0), as the vehicle world keeps it; 0 without the world.
    links.getCarTravelDirection = [](int32_t car)
    {
        const VehicleWorldModule* world = FindVehicleWorld();
        return world != nullptr ? world->GetCarTravelDirection(car) : 0;
    };
    links.isLocalCompetitorBeingBusted = []
    {
        const GameLogicModuleState* logic = FindGameLogic();
        return logic != nullptr && logic->IsLocalCompetitorBeingBusted();
    };
    links.getRumbleVehicle = FillRumbleVehicle;
    links.getCarVehicleState = FillCarVehicleState;
    // This gets the same table, so a link assigned after this call wins over one of the same name
    // set inside it, and one assigned before may be replaced.
    InstallRaceCarOnlineLinks(links);
    links.isClockPaused = []
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
        const GraphicsModule* graphics = handle != nullptr ? handle->Module<GraphicsModule>() : nullptr;
        return graphics != nullptr && graphics->IsClockPaused();
    };
    links.getEffectWheels = FillEffectWheels;
    links.getContactEffects = FillContactEffects;
    links.getWorldTriangles = WorldTriangles;
    links.selectSurface = SelectSurface;
    links.getCrashRumble = CrashRumble;
    links.getRollingRumble = RollingRumble;
    links.readForceFeedbackEffect = ForceFeedbackPlayer::ReadResourceEffect;
    links.fillPlacementSlot = FillPlacementSlot;
    links.getLocalCompetitor = []
    {
        const GameLogicModuleState* logic = FindGameLogic();
        return logic != nullptr ? logic->GetLocalCompetitorIndex() : -1;
    };
    // An inactive competitor answers -1 just like an unknown one, even if it still names a car.
    // The conversion to a signed number turns 0xFFFFFFFF into -1 before the lookup.
    links.getCompetitorRaceCar = [](uint32_t competitor)
    {
        const GameLogicModuleState* logic = FindGameLogic();
        const Competitor* c = logic != nullptr ? logic->GetCompetitor(int32_t(competitor)) : nullptr;
        return c != nullptr && c->active != 0 ? c->car : -1;
    };
    links.getCompetitorType = [](uint32_t owner)
    {
        const GameLogicModuleState* logic = FindGameLogic();
        return logic != nullptr ? logic->GetCompetitorType(int32_t(owner)) : -1;
    };
    // The player of a slot is the active competitor that slot's player drives.
    links.getPlayerCompetitor = [](uint32_t slot)
    {
        const GameLogicModuleState* logic = FindGameLogic();
        // The game logic is tested in the loop's condition, so without it the loop ends at once
        // and the answer is -1.
        for (int32_t i = 0; logic != nullptr && i < GameLogicModule::kCompetitors; ++i)
        {
            const Competitor* c = logic->GetCompetitor(i);
            // The first match wins, so the lowest index is answered if two active competitors name
            // the same player.
            if (c != nullptr && c->active != 0 && c->player == int32_t(slot))
                return i;
        }
        return -1;
    };
    links.getOwnerValue = [](uint32_t owner)
    {
        // Starts at zero, which is the answer without game logic.
        KoMathVPU::Vector4 value = {};
        if (const GameLogicModuleState* logic = FindGameLogic())
            logic->GetDrivingFactVector(value, int32_t(owner));
        return value;
    };
    links.isCompetitorHitByEmp = [](uint32_t owner)
    {
        const GameLogicModuleState* logic = FindGameLogic();
        return logic != nullptr && logic->IsCompetitorHitByEMP(int32_t(owner));
    };
    // The return value tells whether the two flags can be used; without game logic they are not
    // written.
    links.getCarPresenceFlags = [](int32_t car, bool& first, bool& second)
    {
        const GameLogicModuleState* logic = FindGameLogic();
        return logic != nullptr && logic->GetCarFlags(car, first, second);
    };
    links.isCutsceneRunning = []
    {
        const GameLogicModuleState* logic = FindGameLogic();
        const DovViewModels::CutsceneManager* cutscene = logic != nullptr ? logic->GetCutsceneManager() : nullptr;
        return cutscene != nullptr && cutscene->IsPlaying();
    };
    // A car stands in the world while the zone under it is loaded and handed to the scene: the
    // race cars wait for that before the vehicle world takes the car.
    links.getWorldZoneFlag = [](const KoMathVPU::Vector4& position, int32_t& hint) -> uint8_t
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
        const WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
        if (world == nullptr)
            return 0;
        // hint belongs to the caller and is passed by address, so the search can both read and
        // change it.
        const int32_t zone = world->FindZoneAt(position, &hint);
        // A negative zone means that none was found, and it must not reach IsZonePublished.
        return zone >= 0 && world->IsZonePublished(zone) ? 1 : 0;
    };
    // The world paint map the mode manager loads: the zone kinds its imports name, the paint the
    // cars' surface tint takes, the listener's zones.
    links.isInZoneOfKind = [](const KoMathVPU::Vector4& position, uint32_t kind)
    {
        ListenerZoneMap zones;
        // A paint map that is not in memory gives the same false as a position outside the zone.
        return FillPaintZones(zones) && zones.IsInZoneOfKind(position.x, position.z, kind);
    };
    links.getPaintAt = PaintAt;
    links.getListenerZones = FillPaintZones;
    // While this is false, selectSurface answers null and both rumble links give empty references,
    // since they make the same test.
    links.hasModelLibrary = []
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
        const WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
        return world != nullptr && world->HasModelLibrary();
    };
}
