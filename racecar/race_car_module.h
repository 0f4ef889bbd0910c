#pragma once
#include <bit>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"
#include "core/math/vector.h"

// What the vehicle world reads of a race car's entity while it builds the car's vehicle: the
// physics data of its model and where it stands.
struct RaceCarEntityData
{
    uint8_t attachedToModel = 0;
    uint32_t dataWords[2] = {};
    const void* physicsDefinition = nullptr;
    uint32_t definitionIndex = 0;
    KoMathVPU::Matrix44 transform = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                      {0.0f, 1.0f, 0.0f, 0.0f},
                                      {0.0f, 0.0f, 1.0f, 0.0f},
                                      {0.0f, 0.0f, 0.0f, 1.0f}}};
    KoMathVPU::Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};

    const KoMathVPU::Matrix44& GetTransform() const { return transform; }
};

// The control values a race car hands its vehicle each sub-step: five floats and three bytes of
// its control record.
struct RaceCarControls
{
    float values[5] = {};
    uint8_t bytes[3] = {};
};

// Least version of the per-race-car record: the fields the vehicle world reads.
struct RaceCarRecord
{
    static constexpr uint32_t kRollingStart = 2;

    uint8_t active = 0;
    uint8_t attached = 0;
    // Ready when exactly three bits are set.
    uint64_t partMask = 0;
    uint32_t entityId = 0;
    uint16_t modelNumber = 0;
    uint32_t startMode = 0;
    RaceCarControls controls;
    RaceCarEntityData entity;
};

// Least version of the race-car module's lifecycle, its three sub-step points and the car
// queries of the vehicle world.
class RaceCarModule : public ModuleStandIn
{
public:
    static constexpr int32_t kCars = 8;

    RaceCarModule() : ModuleStandIn("RaceCar", 6) {}

    void Construct() { Log("Construct"); }
    bool Prepare() { return StandInPrepare(); }
    void PreSceneUpdate() { Log("PreSceneUpdate"); }
    void PostSceneUpdate() { Log("PostSceneUpdate"); }
    void PostVehicleUpdate() { Log("PostVehicleUpdate"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    static bool IsCarIndex(int32_t car) { return car >= 0 && car < kCars; }
    bool IsCarActive(int32_t car) const { return IsCarIndex(car) && cars[car].active != 0; }
    bool IsCarReady(int32_t car) const
    {
        return IsCarIndex(car) && cars[car].attached != 0 && cars[car].active != 0 &&
               std::popcount(cars[car].partMask) == 3;
    }
    RaceCarRecord* GetCarRecord(int32_t car) { return IsCarIndex(car) ? &cars[car] : nullptr; }
    RaceCarEntityData* GetCarEntity(int32_t car) { return IsCarIndex(car) ? &cars[car].entity : nullptr; }
    uint32_t CarIndexToEntityId(int32_t car) const { return IsCarIndex(car) ? cars[car].entityId : 0xFFFFFFFFu; }

    RaceCarRecord cars[kCars];
};

using RaceCarInbox = ModuleCommandBufferStorage<1024, 32768>;
