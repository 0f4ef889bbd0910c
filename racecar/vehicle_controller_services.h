#pragma once
// What the car controllers (lamps, damage, moving parts) read of the rest of the game. The
// vehicle world and game logic sit above the race cars, so the application fills in the calls
// that reach them; a call left empty answers "nothing there". The graphics clock, the time of day
// and the render interface's emitters are found through the module directory unless a test
// gives its own.
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/car_part_pose.h"

class EffectEmitterTable;
class RenderInterfaceState;
class Entity;
class RaceCarRecord;

// A vehicle of the vehicle simulation world as the car controllers read it.
struct VehicleControllerView
{
    // The body's centre of mass in world space, and its angular velocity (zero while the body
    // is inactive).
    KoMathVPU::Vector4 centreOfMass = {};
    KoMathVPU::Vector4 angularVelocity = {};
    // Lane 0 positions the steering-linked parts.
    KoMathVPU::Vector4 controlVector = {};
    // The region damage vector and the two deformation values after it (0 to 1).
    KoMathVPU::Vector4 damageRegion = {};
    float deformationA = 0.0f;
    float deformationB = 0.0f;
    // 0 normal, 1 to 6 the kind of wreck.
    uint32_t driveState = 0;
    uint8_t flagD = 0;
    // Flag byte E or F: an impact has disabled the vehicle.
    uint8_t impactDisabled = 0;
};

struct VehicleControllerServices
{
    // False when no vehicle entry of the vehicle world holds the 16-bit id.
    bool (*getVehicle)(uint16_t vehicleId, VehicleControllerView& out) = nullptr;
    // Game logic: the competitor's value (zero lanes: none), whether the local player lists it,
    // and the local player's race car (-1 none).
    KoMathVPU::Vector4 (*getCompetitorValue)(uint32_t competitor) = nullptr;
    bool (*isCompetitorListedForLocalPlayer)(uint32_t competitor) = nullptr;
    int32_t (*getLocalPlayerRaceCarIndex)() = nullptr;
    // The render interface's damage-effect settings: the two pairs of spark interval bounds
    // (four floats), or null without them.
    const float* (*getSparkIntervals)() = nullptr;
    // Photo mode shows the car's damage only while its "showDamage" setting is on.
    bool (*isPhotoModeHidingDamage)() = nullptr;

    // Tests set these; empty ones are looked up in the module directory.
    const bool* clockPaused = nullptr;
    const bool* night = nullptr;
    RenderInterfaceState* renderInterface = nullptr;
};

VehicleControllerServices& GetVehicleControllerServices();

namespace VehicleControllers
{
// The drawn sub-step of the frame (the graphics clock is held for it).
bool IsClockPaused();
bool IsNight();
// The render interface's emitter table, or null without a render interface.
EffectEmitterTable* GetEmitters();
// Marks (or clears) the render interface's busy bit around emitter writes.
void SetEmittersBusy(bool on);
// The vehicle of the owner's id, false when the vehicle world does not hold it.
bool GetVehicle(const Entity* owner, VehicleControllerView& out);
// The owner as a race car (entity type 6), else null.
RaceCarRecord* AsRaceCar(Entity* owner);
// The owner's race-car index, -1 for other owners.
int32_t RaceCarIndex(Entity* owner);
// The owner's model (the null handle without an owner).
DovResource::THandle ModelData(const Entity* owner);

// Vectors 6 to 8 of a vehicle emitter: the race car's ground plane, the owner's first paint
// vector and the race car's surface tint (zero for other owners).
void GetEmitterParams(Entity* owner, KoMathVPU::Vector4 out[3]);

// The scratch pose the lamp and damage controllers copy a car's pose into before they read its
// part matrices; shared, main thread only.
CarPartPose& GetScratchPose();
// Copies the owner's pose into the scratch pose and finishes it; null when the owner has none.
const CarPartPose* CopyToScratchPose(Entity* owner);

// Emitter switches shared by the controllers: clear the spawning bit (the effect dies out on its
// own), or set it to a condition.
void StopSpawning(EffectEmitterTable& table, uint32_t handle);
void SetSpawning(EffectEmitterTable& table, uint32_t handle, bool on);
} // namespace VehicleControllers
