#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/car_controls.h"

namespace VX::Scene
{
class SceneOutput;
}

// What the race cars ask of the modules built above them: the game flow, game logic and the
// vehicle world. The application fills the entries in when it builds its modules; an entry left
// empty answers "no" (no game started, no competitor, no vehicle), so the cars stay idle rather
// than guess.
struct RaceCarLinks
{
    // Game flow: the byte a flow behaviour sets once the game has started.
    const uint8_t* gameStarted = nullptr;

    // Game logic.
    bool (*isCarSelectShowing)() = nullptr;
    // The car-select screen's control source fills a car without an owner.
    void (*fillCarSelectControls)(CarControls& out) = nullptr;
    // An active competitor fills the controls and answers true; false leaves them alone.
    bool (*fillCompetitorControls)(uint32_t owner, CarControls& out) = nullptr;
    // The competitor's AI driver pose when it is placed, moving and none of the five blocking
    // flags is set: direction, speed and position; false otherwise.
    bool (*getDriverPose)(uint32_t owner, KoMathVPU::Vector4& direction, float& speed,
                          KoMathVPU::Vector4& position) = nullptr;
    // The per-competitor value game logic keeps for the owner.
    KoMathVPU::Vector4 (*getOwnerValue)(uint32_t owner) = nullptr;
    bool (*isCompetitorHitByEmp)(uint32_t owner) = nullptr;
    // 2 for an AI competitor; -1 for none.
    int32_t (*getCompetitorType)(uint32_t owner) = nullptr;
    // The local player's race car, -1 for none.
    int32_t (*getLocalPlayerRaceCar)() = nullptr;
    // Game logic's two per-car presence flags.
    bool (*getCarPresenceFlags)(int32_t car, bool& first, bool& second) = nullptr;
    // A cutscene of kind 3 with its flag runs.
    bool (*isCutsceneRunning)() = nullptr;

    // The world module: the zone flag under a position (the hint speeds up the next query) and
    // whether the zone there has a given kind.
    uint8_t (*getWorldZoneFlag)(const KoMathVPU::Vector4& position, int32_t& hint) = nullptr;
    bool (*isInZoneOfKind)(const KoMathVPU::Vector4& position, uint32_t kind) = nullptr;

    // The vehicle world: the vehicle of a race-car slot (-1 none) and what the cars read of it.
    bool (*isSlotMapped)(int32_t slot) = nullptr;
    bool (*getVehicleVelocity)(int32_t slot, KoMathVPU::Vector4& out) = nullptr;
    // The slot's vehicle is wrecked (drive state not 0) / has either status byte set.
    bool (*isWrecked)(int32_t slot) = nullptr;
    bool (*hasStatusFlag)(int32_t slot) = nullptr;
    // Fills the car's placement slot in the vehicle world's inbox (applied at its next step).
    void (*fillPlacementSlot)(int32_t car, const KoMathVPU::Matrix44& world,
                              const KoMathVPU::Vector4& velocity, uint8_t moving, uint8_t flag) = nullptr;

    // The scene's result stream of this step; no ground probe is read while it is null.
    const VX::Scene::SceneOutput* sceneOutput = nullptr;
};
