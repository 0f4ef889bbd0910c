#include "gamelogic/competitor_services.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_support.h"
#include "resource/vehicle_list.h"
#include "gamelogic/module_commands.h"
#include "traffic/ai_module.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_wheel.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
template <class Module> Module* ServiceModule(HandleSlot slot)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(slot);
    return handle != nullptr ? handle->Module<Module>() : nullptr;
}

// Copies the command whole into the inbox under its posting bit; false when it took none.
bool PostInto(ModuleCommandBuffer* inbox, const void* command, uint32_t size)
{
    if (inbox == nullptr)
        return false;
    RaceCarSupport::RaceCarPosting posting(inbox);
    void* place = inbox->AllocateCommand(size);
    if (place == nullptr)
        return false;
    std::memcpy(place, command, size);
    return true;
}

const RaceCarModule* RaceCars()
{
    return ServiceModule<RaceCarModule>(HandleSlot::RaceCar);
}

const RaceCarPhysicsObject* CarVehicle(int32_t car)
{
    const VehicleWorldModule* world = ServiceModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
    if (world == nullptr || car < 0 || car >= VehicleWorldInbox::kRaceCars)
        return nullptr;
    // Every race car's vehicle is built as a race-car physics object.
    return static_cast<const RaceCarPhysicsObject*>(world->GetCarVehicle(car));
}
} // namespace

namespace CompetitorServices
{
void CreateDriver(RequestStatus& status, uint32_t competitor, uint32_t driveMode)
{
    // No request of our own: the AI drivers take the defaults.
    AICommands::CreateDriver(status, competitor, nullptr, driveMode);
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
    if (record == nullptr)
        return s;
    s.loaded = module->HasCarModel(car) ? 1 : 0;
    s.active = module->IsCarActive(car) ? 1 : 0;
    s.wrecked = record->IsNotDrivable() ? 1 : 0;
    s.police = IsPoliceCar(car) ? 1 : 0;
    s.headlightZone = record->headlightZone;
    s.wreckWarning = record->wreckWarning;
    s.damage = record->damageLevel.x;
    // The siren's pattern is the mode: 0 off, 1..3 its tones.
    s.sirenMode = record->sirenPattern > 0 && record->sirenPattern <= 3 ? uint32_t(record->sirenPattern) : 0;
    s.vehicleId = record->GetModelId();
    s.secondVehicleId = record->GetColourId();
    const KoMathVPU::Matrix44& m = record->worldMatrix;
    s.position = m.rows[3];
    s.direction = m.rows[2];
    s.transform = m;
    s.distanceDriven = record->distanceDriven;
    s.vehicle = module->GetCarVehicleListEntry(car);
    const RaceCarPhysicsObject* vehicle = CarVehicle(car);
    s.physical = vehicle != nullptr ? 1 : 0;
    if (vehicle != nullptr)
        s.speed = vehicle->signedSpeedMph.x;
    else
    {
        const KoMathVPU::Vector4& v = record->velocity;
        s.speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) / VehicleWheel::kMphToMetresPerSecond;
    }
    const VehicleWorldModule* world = ServiceModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
    s.travelDirection = world != nullptr && vehicle != nullptr ? world->GetCarTravelDirection(car) : 1;
    return s;
}

bool IsPoliceCar(int32_t car)
{
    const RaceCarModule* module = RaceCars();
    const VehicleListEntry* entry = module != nullptr && car >= 0 ? module->GetCarVehicleListEntry(car) : nullptr;
    return entry != nullptr && (entry->flags[0] & 1u) != 0;
}

const float* GetDriverControls(int32_t driver)
{
    // The AI module keeps no driver records yet: no driver has controls to give.
    (void)driver;
    return nullptr;
}
} // namespace CompetitorServices
