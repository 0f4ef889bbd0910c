#pragma once
// What the AI module reads of the modules that are not below it: game logic's competitors,
// nitrous and weapons, and the traffic system's active vehicles, together with the race cars and
// the vehicle world, all read through one table the application fills in. An entry left empty
// answers "no" (no competitor, no car, nothing active).
#include <cstdint>

#include "core/math/vector.h"
#include "resource/ai_data.h"

struct AIRoadExclusions;

// A race car as the AI snapshots it: its entity's rows and velocity, its model's size value
// (with whether a model is attached), its owner and the race-car record's value.
struct AIRaceCarView
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 forward;
    KoMathVPU::Vector4 velocity;
    float modelSize;
    uint8_t hasModel;
    int32_t owner;
    float raceCarValue;
    // The vehicle list's top speed of the car's model, in mph (0 when the list gives none).
    float topSpeedMph;
};

// The car's physics vehicle this frame: the first float of its pair, its state word and byte,
// whether the vehicle world lists it in its contact set, and its per-car entry.
struct AIVehicleView
{
    float value;
    uint32_t word;
    uint8_t byte;
    uint8_t inContactSet;
    uint8_t entryFlagged;
    uint32_t entryState;
};

// A driven or placed traffic vehicle: its rows, velocity and its model's size value.
struct AITrafficView
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 forward;
    KoMathVPU::Vector4 velocity;
    float modelSize;
};

// An active weapon object of the weapons manager.
struct AIWeaponObjectView
{
    uint32_t type;
    uint8_t placed;
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 forward;
    float size;
};

struct AIModuleLinks
{
    // Game logic.
    bool (*isCompetitorActive)(int32_t competitor) = nullptr;
    // -1 when the competitor has no race car.
    int32_t (*getCompetitorRaceCar)(int32_t competitor) = nullptr;
    int32_t (*getLocalPlayerCompetitor)() = nullptr;
    bool (*isCop)(int32_t competitor) = nullptr;
    bool (*isHitByEmp)(int32_t competitor) = nullptr;
    // A placed weapon names the competitor, or some placed weapon is in state 2 or 6.
    bool (*weaponsTest)(int32_t competitor) = nullptr;
    bool (*canStartBoost)(int32_t competitor) = nullptr;
    bool (*isBoosting)(int32_t competitor) = nullptr;
    // Percent.
    float (*getNitrous)(int32_t competitor) = nullptr;
    bool (*isWeaponReady)(int32_t competitor, uint32_t type) = nullptr;
    bool (*isWeaponActive)(int32_t competitor, uint32_t type) = nullptr;
    // The competitor's car is active and not wrecked.
    bool (*isCarUsable)(int32_t competitor) = nullptr;
    bool (*isInHardStop)(int32_t competitor) = nullptr;
    // 0..1; 0 when the mode is not running or knows no distance.
    float (*getRaceProgress)(int32_t competitor) = nullptr;
    // The race's length in metres, 0 or less when there is none.
    float (*getRaceLength)() = nullptr;
    // The kind the game mode gives the competitor; chasers prefer kind 1.
    int32_t (*getCompetitorKind)(int32_t competitor) = nullptr;
    // The race route's junction choices, up to `capacity`; returns how many it wrote.
    uint32_t (*getRaceRouteChoices)(RouteTable::Choice* out, uint32_t capacity) = nullptr;
    // The first live weapon object of that type with its flag byte; false when there is none.
    bool (*findWeaponByType)(uint32_t type, AIWeaponObjectView& out, uint8_t& flag) = nullptr;
    // The game clock in microseconds.
    uint64_t (*getGameClockUs)() = nullptr;
    // The car's physics vehicle's four wheel values; false without a vehicle.
    bool (*getWheelValues)(int32_t car, float out[4]) = nullptr;
    // The roads a wandering escaper keeps off; null for none.
    const AIRoadExclusions* (*getRoadExclusions)() = nullptr;
    // The competitor status table's count: how many of the field are under way.
    int32_t (*getStatusCount)() = nullptr;
    // The weapons manager's live weapon objects of that type.
    uint32_t (*countLiveWeapons)(uint32_t type) = nullptr;
    // The route record index game logic keeps for the competitor, -1 for none.
    int32_t (*getCompetitorRecord)(int32_t competitor) = nullptr;
    uint32_t (*getWeaponObjectCount)() = nullptr;
    bool (*getWeaponObject)(uint32_t index, AIWeaponObjectView& out) = nullptr;

    // Race cars: false unless the car is active and has its entity.
    bool (*getRaceCar)(int32_t car, AIRaceCarView& out) = nullptr;
    // Vehicle world: false when the car has no physics vehicle this frame.
    bool (*getCarVehicle)(int32_t car, AIVehicleView& out) = nullptr;
    // Vehicle world: the race car touching the car, -1 for none.
    int32_t (*findCarInContact)(int32_t car) = nullptr;
    // Vehicle world: the stored points of the car's contacts, up to `capacity` of them in order:
    // its car-versus-car records that have a race car in them, its extended records, then its
    // recorded impact when there is one. Returns how many it wrote.
    uint32_t (*getCarContactPoints)(int32_t car, KoMathVPU::Vector4* out, uint32_t capacity) = nullptr;

    // Traffic: the seven words of the 409-bit active set (null when traffic is not there), and a
    // vehicle of it.
    const uint64_t* (*getTrafficActiveSet)() = nullptr;
    bool (*getTrafficVehicle)(uint32_t index, AITrafficView& out) = nullptr;

    // The world's controllers' road graph, which the module sets when it binds its data.
    const struct AIData** worldAIData = nullptr;
};
