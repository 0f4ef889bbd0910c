#include "app/application/vehicle_controller_links.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "racecar/car_lamps.h"
#include "racecar/vehicle_controller_services.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"
#include "world/world_module.h"

namespace vehicle_controller_links
{
VehicleWorldModule* FindVehicleWorld()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    return handle != nullptr && handle->module != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
}

const GameLogicModuleState* FindGameLogic()
{
    return static_cast<const GameLogicModuleState*>(
        GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

// The vehicle physics object of an entry, or null for a free entry or one of another kind.
const VehiclePhysicsObject* EntryVehicle(const VehicleSimWorld& sim, int32_t entry)
{
    if (sim.entries == nullptr || entry < 0 || entry >= VehicleSimWorld::kEntryCount ||
        sim.entries[entry].inUse == 0)
        return nullptr;
    void* object = sim.entries[entry].object;
    switch (sim.entries[entry].kind)
    {
    case VehicleSimWorld::kKindRaceCar:
        return static_cast<const RaceCarPhysicsObject*>(object);
    case VehicleSimWorld::kKindTraffic:
        return static_cast<const TrafficPhysicsObject*>(object);
    default:
        return nullptr;
    }
}

bool GetVehicle(uint16_t id, VehicleControllerView& out)
{
    const VehicleWorldModule* world = FindVehicleWorld();
    if (world == nullptr)
        return false;
    const VehicleSimWorld& sim = world->simWorld;
    const int32_t entry = sim.FindEntryById(id);
    if (entry == VehicleSimWorld::kEntryCount)
        return false;
    out = VehicleControllerView();
    const VehiclePhysicsObject* vehicle = EntryVehicle(sim, entry);
    if (vehicle == nullptr)
        return true;
    sim.GetVehicleCentreOfMass(out.centreOfMass, id);
    sim.GetVehicleAngularVelocity(out.angularVelocity, id);
    vehicle->GetControlVector(&out.controlVector);
    out.impactDisabled = vehicle->impactDisabled[0] != 0 || vehicle->impactDisabled[1] != 0 ? 1 : 0;
    if (sim.entries[entry].kind == VehicleSimWorld::kKindRaceCar)
    {
        const auto* car = static_cast<const RaceCarPhysicsObject*>(vehicle);
        out.driveState = car->driveState;
        out.damageRegion = car->damageLevel;
        out.deformationA = car->damageExtra.x;
        out.deformationB = car->damageExtra.y;
        // Flag byte D, third of the bytes peers send (B, C, D, A, F, E).
        out.flagD = car->knockedA;
        // The control vector's first lane is the signed value the steering-linked parts follow:
        // the front wheels' steering, as the drivers' input reads it. The driving model's
        // turn-side factor (sin of the handbrake turn's angle) never goes below 0, so a part
        // following it would never turn the other way.
        out.controlVector = KoMathVPU::Vector4Splat(car->steering.wheelAngle);
    }
    return true;
}

// A world light of the id: its light record and where it stands. False for an id the world's
// lights do not hold or a light bound to no record.
bool GetWorldLamp(uint32_t id, const uint8_t*& record, KoMathVPU::Matrix44& world)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
    if (handle == nullptr || handle->module == nullptr)
        return false;
    WorldLight* light = handle->Module<WorldModule>()->GetLightRecord(id);
    if (light == nullptr)
        return false;
    const uint8_t* found = light->FindLightRecord();
    const KoMathVPU::Matrix44* transform = light->GetTransform();
    if (found == nullptr || transform == nullptr)
        return false;
    record = found;
    world = *transform;
    return true;
}
} // namespace vehicle_controller_links

void InstallVehicleControllerServices()
{
    VehicleControllerServices& s = GetVehicleControllerServices();
    s = VehicleControllerServices();
    s.getVehicle = vehicle_controller_links::GetVehicle;
    s.getCompetitorValue = [](uint32_t competitor)
    {
        KoMathVPU::Vector4 v = {};
        if (const GameLogicModuleState* state = vehicle_controller_links::FindGameLogic())
            state->GetDrivingFactVector(v, int32_t(competitor));
        return v;
    };
    s.isCompetitorListedForLocalPlayer = [](uint32_t competitor)
    {
        const GameLogicModuleState* state = vehicle_controller_links::FindGameLogic();
        return state != nullptr && state->IsCompetitorInLocalPursuit(int32_t(competitor));
    };
    GetCarLightingServices().getWorldLamp = vehicle_controller_links::GetWorldLamp;
    s.getLocalPlayerRaceCarIndex = []
    {
        const GameLogicModuleState* state = vehicle_controller_links::FindGameLogic();
        return state != nullptr ? state->GetLocalPlayerRaceCarIndex() : -1;
    };
}
