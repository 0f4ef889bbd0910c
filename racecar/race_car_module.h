#pragma once
#include <cstdint>

#include "app/input/force_feedback_player.h"
#include "app/modules/entity_table.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"
#include "core/math/light_random_table.h"
#include "core/math/vector.h"
#include "racecar/car_controls.h"
#include "racecar/entity.h"
#include "racecar/race_car_commands.h"

// What the vehicle world takes from a race car's data to build its vehicle: the set-up words and
// the physics definition of its model.
struct RaceCarVehicleData
{
    uint32_t dataWords[2] = {};
    const void* physicsDefinition = nullptr;
    uint32_t definitionIndex = 0;
};

// One of the eight race cars: an entity of type 6 with what the rest of the program asks of a
// race car.
class RaceCarRecord : public Entity
{
public:
    static constexpr uint32_t kEntityType = 6;
    static constexpr uint32_t kRollingStart = 2;
    static constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

    // The entity's defaults under type 6, with the record's own starting values.
    void Construct(uint32_t entityId);
    void PostUpdate() override {}

    static constexpr uint32_t kDamageZones = 64;
    enum EngineState : uint32_t
    {
        kEngineOff = 0,
        kEngineIgnition = 1,
        kEngineRunning = 2,
    };
    enum VehicleLoadState : uint32_t
    {
        kNoVehicle = 0,
        kVehicleLoading = 1,
        kVehicleLoaded = 2,
    };

    KoMathVPU::Vector4 damageLevel = {};
    float damageScalars[2] = {};
    KoMathVPU::Vector4 damageZones[kDamageZones] = {};
    uint32_t owner = kNoOwner;
    int32_t vehicleWorldSlot = -1;
    int32_t driverCharacter = -1;
    uint32_t engineState = kEngineOff;
    uint32_t colourIndex = 0;
    uint32_t vehicleLoadState = kNoVehicle;
    uint8_t controlFlag = 0;
    uint32_t headlights = 1;
    uint8_t siren = 0;
    int32_t sirenPattern = 0;
    uint8_t vulnerableToWrecking = 0;
    uint8_t damageAllowed = 1;
    uint8_t invulnerable = 0;
    uint8_t invulnerableSent = 0;
    float invulnerableTimer = 0.0f;
    uint32_t driveState = 0;
    float toughness = 1.0f;
    float spoiler = 0.0f;
    float airBrake = 0.0f;
    float vents = 0.0f;
    uint8_t hardStopAllowed = 1;
    uint16_t modelNumber = 0;
    uint32_t startMode = 0;
    CarControls controls;
    RaceCarVehicleData vehicleData;
};

// The race-car module: the eight cars, their 32 wheels and the block of 40 entity ids they hold.
// Its lifecycle and frame steps are still the runner's least version: they only log.
class RaceCarModule : public ModuleStandIn
{
public:
    static constexpr int32_t kCars = 8;
    static constexpr uint32_t kWheelsPerCar = 4;
    static constexpr uint32_t kWheels = kCars * kWheelsPerCar;
    static constexpr uint32_t kEntityIds = kWheels + kCars;
    // The ring's generator starts here on every run, so its values never change.
    static constexpr uint64_t kRandomSeed = (uint64_t(828455289u) << 32) | 4217601728u;

    RaceCarModule() : ModuleStandIn("RaceCar", 6) {}

    // Takes the 40 ids (wheels first, then the cars), builds and registers the wheels and the
    // records, and seeds the random ring. Without ids left in the table the cars keep ids past
    // it, which every lookup answers with nothing.
    void Construct();
    bool Prepare() { return StandInPrepare(); }
    void PreSceneUpdate() { Log("PreSceneUpdate"); }
    void PostSceneUpdate() { Log("PostSceneUpdate"); }
    void PostVehicleUpdate() { Log("PostVehicleUpdate"); }
    // States 0 and 1 restart the force-feedback players and move on to 2, which is done; any
    // other state is not.
    bool Shutdown();
    // Releases the records and the wheels and clears the force-feedback players.
    void Release();

    static bool IsCarIndex(int32_t car) { return car >= 0 && car < kCars; }

    // Queries by car index 0..7; any other index gets the empty answer.
    int32_t EntityIdToCarIndex(uint32_t entityId) const { return int32_t(entityId - baseEntityId); }
    uint32_t CarIndexToEntityId(int32_t car) const
    {
        return IsCarIndex(car) ? baseEntityId + uint32_t(car) : 0xFFFFFFFFu;
    }
    bool IsActiveCarEntityId(uint32_t entityId) const
    {
        const uint32_t car = entityId - baseEntityId;
        return car < uint32_t(kCars) && cars[car].IsActive();
    }
    // The entity-table entry of the car's id.
    Entity* GetCarEntity(int32_t car) const;
    RaceCarRecord* GetCarRecord(int32_t car) { return IsCarIndex(car) ? &cars[car] : nullptr; }
    const RaceCarRecord* GetCarRecord(int32_t car) const { return IsCarIndex(car) ? &cars[car] : nullptr; }
    bool IsCarActive(int32_t car) const { return IsCarIndex(car) && cars[car].IsActive(); }
    bool HasCarModel(int32_t car) const { return IsCarIndex(car) && cars[car].HasModel(); }
    bool IsCarSceneSynced(int32_t car) const { return IsCarIndex(car) && cars[car].IsSceneSynced(); }
    // Exactly three state bits set, whichever they are, with a model and active.
    bool IsCarFullyReady(int32_t car) const;
    // False (out left alone) for a bad index.
    bool GetCarPosition(KoMathVPU::Vector4& out, int32_t car) const;
    bool GetCarForwardAxis(KoMathVPU::Vector4& out, int32_t car) const;
    CarControls* GetCarControls(int32_t car) { return IsCarIndex(car) ? &cars[car].controls : nullptr; }
    WheelEntity* GetWheel(int32_t car, uint32_t wheel)
    {
        return IsCarIndex(car) && wheel < kWheelsPerCar ? &wheels[uint32_t(car) * kWheelsPerCar + wheel] : nullptr;
    }

    // Runs every command of the inbox in posting order and empties it. Records too short for
    // their command and cars outside 0..7 are skipped.
    void ProcessCommands(ModuleCommandBuffer& inbox);
    // The first inactive car is rebuilt for the owner and answers the poster's completion
    // record; with none free, the answer is car -1 and no record changes. The car taken, or -1.
    int32_t CreateCar(const RaceCarCommands::SpawnVehicleCommand& command);
    // Defers while the car's vehicle is still loading and a stream is asked for (the last
    // change wins); otherwise the car takes the vehicle id.
    void SetVehicle(int32_t car, uint32_t vehicleId, uint8_t stream);
    // Level in [0, 1] (NaN counts as 0); spread marks every step-th of the 64 damage zones.
    void SetCarDamage(int32_t car, float level, uint8_t spread);

    struct PendingVehicleChange
    {
        int32_t car = -1;
        uint32_t vehicleId = 0;
    };

    static constexpr uint32_t kForceFeedbackPlayers = 3;

    uint32_t shutdownState = 0;
    ForceFeedbackPlayer forceFeedback[kForceFeedbackPlayers];
    PendingVehicleChange pendingChange;
    uint8_t localRumbleEnabled = 0;
    EntityIdBlock* entityBlock = nullptr;
    uint32_t baseEntityId = EntityTable::kIds;
    // Front left, front right, rear left, rear right of car 0, then car 1 ...
    WheelEntity wheels[kWheels];
    RaceCarRecord cars[kCars];
    LightRandomTable randomRing;
};

using RaceCarInbox = ModuleCommandBufferStorage<1024, 32768>;
