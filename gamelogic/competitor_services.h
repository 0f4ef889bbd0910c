#pragma once
// What the competitors ask of the other modules: the AI and player posts, the race-car commands
// they write themselves, and the car queries, each through the other module's published inbox or
// handle.
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "core/math/vector.h"

struct VehicleListEntry;
struct ManufacturerListEntry;

struct AIControls;
struct AIDriveRequest;

namespace CompetitorServices
{
// AI commands 2 (with the request, else the default one), 3, 6 and 7; player command 5.
void CreateDriver(RequestStatus& status, uint32_t competitor, uint32_t driveMode,
                  const AIDriveRequest* request = nullptr);
void RemoveDriver(uint32_t competitor);
void RequestAIRecord(RequestStatus& status, uint32_t competitor);
void ReleaseAIRecord(uint32_t competitor);
void SetPlayerCompetitor(uint32_t slot, uint32_t competitor);
// Race-car commands 0, 1 and 37, copied whole under the inbox's posting bit; false when the
// inbox took none.
bool PostRaceCarCommand(const void* command, uint32_t size);

// What the competitors read of a race car; all zero for a car that is not there.
struct CarState
{
    uint8_t loaded = 0;
    uint8_t active = 0;
    uint8_t wrecked = 0;
    uint8_t police = 0;
    uint8_t headlightZone = 0;
    uint8_t wreckWarning = 0;
    // The car's lamps are lit (the race cars' own headlight state).
    uint8_t headlightsOn = 0;
    // The car has a vehicle-world entry.
    uint8_t physical = 0;
    // -1 backwards, 0 at rest, 1 forwards.
    int32_t travelDirection = 0;
    float damage = 0.0f;
    float speed = 0.0f;
    uint32_t sirenMode = 0;
    uint32_t vehicleId = 0;
    uint32_t secondVehicleId = 0;
    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 direction{};
    KoMathVPU::Matrix44 transform{};
    float distanceDriven = 0.0f;
    // The car's vehicle-list entry, null when the car has none.
    const VehicleListEntry* vehicle = nullptr;
    // The car's vehicle-list manufacturer entry, null when the list has none for it.
    const ManufacturerListEntry* manufacturer = nullptr;
    // The engine and the state flags of the car's vehicle-world body; all zero without a body.
    float rpm = 0.0f;
    float maxRpm = 0.0f;
    int32_t gear = 0;
    // Knocked round by an impact, and tumbling over.
    uint8_t spun = 0;
    uint8_t rolled = 0;
};
CarState ReadCar(int32_t car);

// What the car ran into in the last vehicle-world update. Each impact is the latest contact of
// its kind: its direction turned into the car's frame (the car's transform rows) and scaled by
// its strength; zero without such a contact, and everything zero for a car without a slot.
struct CarContacts
{
    uint8_t world = 0;
    uint8_t entities = 0;
    uint8_t competitors = 0;
    KoMathVPU::Vector4 impactWithWorld{};
    KoMathVPU::Vector4 impactWithEntity{};
    KoMathVPU::Vector4 impactWithCompetitor{};
};
CarContacts ReadCarContacts(int32_t car, const KoMathVPU::Matrix44& transform);
// The race car touching the car in the last vehicle-world update, -1 when none.
int32_t FindCarInContact(int32_t car);
// The main camera's position; false without a camera module.
bool GetCameraPosition(KoMathVPU::Vector4& out);
bool IsPoliceCar(int32_t car);

// The AI driver's controls of the frame, null without a driver that wrote them.
const AIControls* GetDriverControls(int32_t driver);
} // namespace CompetitorServices
