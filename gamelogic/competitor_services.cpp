/*
 * Lets the competitors reach the AI, race car, vehicle world and camera modules without holding on
 * to any of them. Commands are passed on to the module concerned, while reads look the module up
 * afresh and hand back a copied state or a plain "none" answer when it is absent. ReadCar joins
 * the race car's record with its physics vehicle, if it has one. Its transform is then what a
 * caller passes to ReadCarContacts, which expresses the impacts in the car's own frame.
 */
#include "gamelogic/competitor_services.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/ai_module.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "core/math/scalar.h"
#include "gamelogic/game_logic_constants.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_support.h"
#include "resource/vehicle_list.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/module_interfaces.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_wheel.h"
#include "vehicle/vehicle_world_module.h"
#include "vehicle/world/collision_analyzer.h"

namespace
{
// Copies the command whole into the inbox under its posting bit; false when it took none.
bool PostInto(ModuleCommandBuffer* inbox, const void* command, uint32_t size)
{
    if (inbox == nullptr)
        return false;
    // Has to stay alive over both the allocation and the copy, so that the command is complete
    // before the posting ends. Being a scoped object, it also ends on the early return when no
    // room was given.
    RaceCarSupport::RaceCarPosting posting(inbox);
    void* place = inbox->AllocateCommand(size);
    if (place == nullptr)
        return false;
    std::memcpy(place, command, size);
    return true;
}

const VehicleWorldModule* VehicleWorld()
{
    return FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
}

// The engine's revs and limit and the gear, and the knock and tumble flags the impacts set.
void ReadEngine(const RaceCarPhysicsObject& vehicle, CompetitorServices::CarState& s)
{
    s.rpm = vehicle.engineSpeed.rpm.x;
    s.maxRpm = vehicle.engineSpeed.definition != nullptr ? vehicle.engineSpeed.definition->maxRpm : 0.0f;
    s.gear = vehicle.gearbox.gear;
    // Either knock flag alone counts as spun.
    s.spun = vehicle.knockedA != 0 || vehicle.knockedB != 0 ? 1 : 0;
    s.rolled = vehicle.tumbling;
}

// A contact's direction (summed or single normals in xyz) in the car's frame, scaled by the
// strength; zero for a contact without a direction.
KoMathVPU::Vector4 ImpactInCarFrame(const KoMathVPU::Vector4& normal, float strength,
                                    const KoMathVPU::Matrix44& transform)
{
    // The length is divided out, so summed normals give a direction and strength alone sets the
    // size. The dot products with rows 0 to 2 measure that direction along the car's own axes. For
    // a normal of (0, 0, 2), strength 3 and an identity transform, length is 2, scale is 1.5 and
    // the result is (0, 0, 3).
    const float length = std::sqrt(ko::math::Dot3(normal, normal));
    // Written as a negated test so that a NaN length ends here too, and not just zero; it also
    // keeps the division below from dividing by zero.
    if (!(length > 0.0f))
        return KoMathVPU::Vector4{};
    const float scale = strength / length;
    return KoMathVPU::Vector4{ko::math::Dot3(normal, transform.rows[0]) * scale,
                              ko::math::Dot3(normal, transform.rows[1]) * scale,
                              ko::math::Dot3(normal, transform.rows[2]) * scale, 0.0f};
}

const RaceCarModule* RaceCars()
{
    return FindModule<RaceCarModule>(HandleSlot::RaceCar);
}

const RaceCarPhysicsObject* CarVehicle(int32_t car)
{
    // The index is checked before the world is asked. Null covers a missing world, a bad index and
    // a car without a vehicle alike, so callers need a single test.
    const VehicleWorldModule* world = VehicleWorld();
    if (world == nullptr || car < 0 || car >= VehicleWorldInbox::kRaceCars)
        return nullptr;
    // Every race car's vehicle is built as a race-car physics object.
    return static_cast<const RaceCarPhysicsObject*>(world->GetCarVehicle(car));
}
} // namespace

namespace CompetitorServices
{
void CreateDriver(RequestStatus& status, uint32_t competitor, uint32_t driveMode, const AIDriveRequest* request)
{
    // Without a request the AI drivers take the defaults.
    AICommands::CreateDriver(status, competitor, request, driveMode);
}

void RemoveDriver(uint32_t competitor)
{
    AICommands::RemoveDriver(competitor);
}

void RequestAIRecord(RequestStatus& status, uint32_t competitor)
{
    AICommands::RequestAIRecord(status, competitor);
}

void ReleaseAIRecord(uint32_t competitor)
{
    AICommands::ReleaseAIRecord(competitor);
}

void SetPlayerCompetitor(uint32_t slot, uint32_t competitor)
{
    PlayerCommands::SetPlayerCompetitor(slot, competitor);
}

bool PostRaceCarCommand(const void* command, uint32_t size)
{
    return PostInto(GetModuleDirectory().GetInbox(InboxSlot::RaceCar), command, size);
}

CarState ReadCar(int32_t car)
{
    CarState s;
    const RaceCarModule* module = RaceCars();
    const RaceCarRecord* record = module != nullptr ? module->GetCarRecord(car) : nullptr;
    // Without a module or a record the state goes back as constructed, so callers always get a
    // CarState and never an error.
    if (record == nullptr)
        return s;
    s.loaded = module->HasCarModel(car) ? 1 : 0;
    s.active = module->IsCarActive(car) ? 1 : 0;
    s.wrecked = record->IsNotDrivable() ? 1 : 0;
    s.police = IsPoliceCar(car) ? 1 : 0;
    s.headlightZone = record->headlightZone;
    s.wreckWarning = record->wreckWarning;
    s.headlightsOn = record->headlights != 0 ? 1 : 0;
    s.damage = record->damageLevel.x;
    // The siren's pattern is the mode: 0 off, 1..3 its tones.
    s.sirenMode = record->sirenPattern > 0 && record->sirenPattern <= 3 ? uint32_t(record->sirenPattern) : 0;
    s.vehicleId = record->GetModelId();
    s.secondVehicleId = record->GetColourId();
    const KoMathVPU::Matrix44& m = record->worldMatrix;
    // Row 3 of the world matrix is the car's position and row 2 its forward direction.
    s.position = m.rows[3];
    s.direction = m.rows[2];
    s.transform = m;
    s.distanceDriven = record->distanceDriven;
    s.vehicle = module->GetCarVehicleListEntry(car);
    // The manufacturer is found through the vehicle's entry, so it can be looked up only once that
    // entry is known.
    if (s.vehicle != nullptr)
        s.manufacturer = module->GetVehicleList().Manufacturers().FindEntry(s.vehicle->manufacturer);
    const RaceCarPhysicsObject* vehicle = CarVehicle(car);
    s.physical = vehicle != nullptr ? 1 : 0;
    if (vehicle != nullptr)
    {
        // The physics vehicle gives a signed speed in miles per hour, and it is also the one
        // source of the engine values.
        s.speed = vehicle->signedSpeedMph.x;
        ReadEngine(*vehicle, s);
    }
    else
    {
        const KoMathVPU::Vector4& v = record->velocity;
        // Without a vehicle the speed is the length of the record's velocity, so it is never
        // negative. Dividing by the factor turns metres per second into miles per hour: 20 m/s
        // comes out at about 44.7.
        s.speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) / VehicleWheel::kMphToMetresPerSecond;
    }
    const VehicleWorldModule* world = FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
    // A car without a physics vehicle counts as travelling forwards, with the value 1.
    s.travelDirection = world != nullptr && vehicle != nullptr ? world->GetCarTravelDirection(car) : 1;
    return s;
}

CarContacts ReadCarContacts(int32_t car, const KoMathVPU::Matrix44& transform)
{
    CarContacts c;
    const VehicleWorldModule* world = VehicleWorld();
    if (world == nullptr || CarVehicle(car) == nullptr)
        return c;
    const CollisionAnalyzer& analyser = world->collisionAnalyzer;
    if (world->IsVehicleInSet(car))
    {
        // Touching the world and having an impact vector are separate facts: the flag is set from
        // the vehicle set even when there is no contact array to take a normal from.
        c.world = 1;
        if (analyser.carWorldContacts != nullptr)
        {
            const KoMathVPU::Vector4& n = analyser.carWorldContacts[car].normal;
            // The w of the normal carries the strength of the contact.
            c.impactWithWorld = ImpactInCarFrame(n, n.w, transform);
        }
    }
    const VehicleContactLists& lists = world->contactLists;
    const uint32_t vehicles = lists.GetCarContactCount(car);
    const VehicleContactRecord* vehicleContacts = lists.GetCarContacts(car);
    if (vehicles > 0 && vehicleContacts != nullptr)
    {
        c.entities = 1;
        // The last record is taken as the latest: with 3 contacts that is index 2. The count test
        // above keeps the subtraction from wrapping round at 0.
        const VehicleContactRecord& latest = vehicleContacts[vehicles - 1];
        c.impactWithEntity = ImpactInCarFrame(latest.normals, latest.normals.w, transform);
    }
    const uint32_t cars = lists.GetCarExtendedContactCount(car);
    const RaceCarContactRecord* carContacts = lists.GetCarExtendedContacts(car);
    if (cars > 0 && carContacts != nullptr)
    {
        c.competitors = 1;
        const RaceCarContactRecord& latest = carContacts[cars - 1];
        // The strength between race cars is also weighted by the kind of impact: a w of 4 with a
        // factor of 0.5 gives 2.
        const float strength =
            latest.contact.normals.w * GameLogicConstants::CompetitorImpactFactor(latest.impactType);
        c.impactWithCompetitor = ImpactInCarFrame(latest.contact.normals, strength, transform);
    }
    return c;
}

// Returns -1 both when no vehicle world is there to ask and when the car has no vehicle in it.
int32_t FindCarInContact(int32_t car)
{
    const VehicleWorldModule* world = VehicleWorld();
    return world != nullptr && CarVehicle(car) != nullptr ? world->FindCarInContact(car) : -1;
}

bool GetCameraPosition(KoMathVPU::Vector4& out)
{
    const auto* camera =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
    const KoMathVPU::Vector4* position = camera != nullptr ? camera->GetCameraPosition() : nullptr;
    // On false, out is left as it was, so callers must test the result before using it.
    if (position == nullptr)
        return false;
    out = *position;
    return true;
}

bool IsPoliceCar(int32_t car)
{
    const RaceCarModule* module = RaceCars();
    const VehicleListEntry* entry = module != nullptr && car >= 0 ? module->GetCarVehicleListEntry(car) : nullptr;
    // The lowest bit of the entry's first flag word marks a police vehicle; a car without an entry
    // is not police.
    return entry != nullptr && (entry->flags[0] & 1u) != 0;
}

const AIControls* GetDriverControls(int32_t driver)
{
    // Only a driver that wrote its controls this frame has any to give.
    if (!AIInterface::IsDriverInUse(driver) || !AIInterface::HasDriverControls(driver))
        return nullptr;
    // Hands out a pointer to the control block, not a copy of it.
    return AIInterface::GetDriverControlBlock(driver);
}
} // namespace CompetitorServices
