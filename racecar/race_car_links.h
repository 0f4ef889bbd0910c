#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/car_controls.h"
#include "resource/loader/resource_handle.h"

namespace VX::Scene
{
class SceneOutput;
}

struct QuonTriangleGroup;
// An effect as loaded data names it: the resource word and the offset into it. A first word of 0
// (the null handle's) means none.
struct WheelEffectWheel;
struct ContactEffectCar;
struct RaceCarPhysicsState;
struct ListenerZoneMap;

struct EffectRef
{
    uint32_t block = 0;
    uint32_t offset = 0;
    bool IsNone() const { return block == 0; }
};

// One of the local car's contact records as the controller rumble reads it, with the other
// party's active body.
struct RumbleContact
{
    uint32_t otherEntityType = 0;
    uint32_t severity = 0;
    // The summed contact points, and the closing speed of the pair.
    KoMathVPU::Vector4 ownPoints = {};
    float closingSpeed = 0.0f;
    KoMathVPU::Vector4 otherVelocity = {};
    float otherInverseMass = 0.0f;
    uint8_t otherInactive = 0;
};

// What the controller rumble reads of the local car's vehicle in one sub-step.
struct RumbleVehicleView
{
    static constexpr uint32_t kContacts = 64;
    // A world contact crashes the car when the x of its contact impulse is larger than this.
    static constexpr float kCrashImpulse = 2.0f;

    // The signed speed value and the drive value; the running flag.
    float speed = 0.0f;
    float driveValue = 0.0f;
    uint8_t running = 0;
    // The active body: linear velocity, heading and transform (rows right, up, at, position).
    KoMathVPU::Vector4 linearVelocity = {};
    KoMathVPU::Vector4 heading = {};
    KoMathVPU::Matrix44 body = {};
    uint8_t wheelTouching[4] = {};
    uint8_t wheelMaterial[4] = {};
    // The car touched the static world this update: its world contact and contact impulse (per
    // unit of mass: x the contact's closing speed).
    uint8_t worldContact = 0;
    KoMathVPU::Vector4 contactImpulse = {};
    KoMathVPU::Vector4 contactPoint = {};
    float contactForce = 0.0f;
    float contactMagnitude = 0.0f;
    uint32_t contactSurfaceKind = 0;
    // The car's records in the vehicle table and in the race-car table.
    RumbleContact vehicleContacts[kContacts];
    uint32_t vehicleContactCount = 0;
    RumbleContact raceCarContacts[kContacts];
    uint32_t raceCarContactCount = 0;
};

// A car slot's streamed vehicle assets as the vehicle asset streamer holds them: the slot
// flags (2 idle, bit 0 requested, bits 2, 4 and 5 the vehicle data, bit 6 the engine bank), the
// vehicle id asked for and the four handles (model, engine bank, graphics record, collision).
struct VehicleAssets
{
    static constexpr uint16_t kIdle = 2;
    static constexpr uint16_t kRequested = 0x01;
    static constexpr uint16_t kDataIn = 0x34;
    static constexpr uint16_t kBankIn = 0x40;

    uint16_t slotFlags = kIdle;
    uint64_t requestedId = 0;
    DovResource::THandle vehicleData;
    DovResource::THandle engineBank;
    DovResource::THandle vehicleDataB;
    DovResource::THandle vehicleDataC;

    bool IsRequested() const { return (slotFlags & kRequested) != 0; }
    // Requested, with both the vehicle data and the engine bank in.
    bool IsComplete() const
    {
        return (slotFlags & (kRequested | kDataIn | kBankIn)) == (kRequested | kDataIn | kBankIn);
    }
};

// What the race cars copy from a race car's vehicle after the vehicle world has stepped, and
// what the recovery pass tests.
struct CarVehicleState
{
    // Rows right, up, at and the position.
    KoMathVPU::Matrix44 world = {};
    // The active body's linear velocity, zero while that body is disabled.
    KoMathVPU::Vector4 velocity = {};
    // 0 off, 1 ignition on, 2 any other powertrain state.
    uint32_t engineState = 0;
    // The vehicle keeps damage values: its level vector and the x and y of its scalar vector.
    uint8_t hasDamage = 0;
    KoMathVPU::Vector4 damageLevel = {};
    float damageScalars[2] = {};
    uint32_t driveState = 0;
    // Either of the two impact-disable bytes.
    uint8_t statusFlag = 0;
    // Per wheel: its display frame (rows and position, world space), lane x of its geometry and
    // its contact value (non-zero while it carries load).
    KoMathVPU::Matrix44 wheelFrames[4] = {};
    float wheelGeometryX[4] = {};
    float wheelContact[4] = {};
    // The engine sound started an engine cue this update; the powertrain holds a launch.
    uint8_t cueFlag = 0;
    uint8_t launchHold = 0;
};

// The paint under a position as the render interface knows it: the colour and the surface value
// (already blended for the time of day); false where the map has no paint or no entry.
using PaintLookup = bool (*)(float x, float z, KoMathVPU::Vector4& colour, float& value);

// What the race cars ask of the modules built above them: the game flow, game logic and the
// vehicle world. The application fills the entries in when it builds its modules; an entry left
// empty answers "no" (no game started, no competitor, no vehicle), so the cars stay idle rather
// than guess.
struct RaceCarLinks
{
    // Game flow: the byte a flow behaviour sets once the game has started.
    const uint8_t* gameStarted = nullptr;

    // The player camera: an in-car view is shown, and the listener words of the view's audio set
    // the local car's sounds are started with.
    bool (*cameraInterior)() = nullptr;
    const uint32_t* (*cameraListenerWords)() = nullptr;
    // The view's audio set itself: the play settings of the local player's car.
    const void* (*cameraAudioSet)() = nullptr;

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
    // The local player's competitor, -1 for none.
    int32_t (*getLocalCompetitor)() = nullptr;
    // The race car of an active competitor, -1 for none or an inactive one.
    int32_t (*getCompetitorRaceCar)(uint32_t competitor) = nullptr;

    // The players module: the competitor of the player in a slot (-1 for an empty slot) and
    // the player's state word (1: receives camera-target messages).
    int32_t (*getPlayerCompetitor)(uint32_t slot) = nullptr;
    uint32_t (*getPlayerState)(uint32_t slot) = nullptr;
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

    // The vehicle world's travel direction of a car, -1 unset.
    int32_t (*getCarTravelDirection)(int32_t car) = nullptr;
    // A bust sequence of the local player's competitor is in progress (the drivers' reaction).
    bool (*isLocalCompetitorBeingBusted)() = nullptr;
    // This sub-step is the frame's rendered one (the graphics clock is paused for it).
    bool (*isClockPaused)() = nullptr;
    // The world paint map and the render interface's paint entries.
    PaintLookup getPaintAt = nullptr;
    // The world paint map as the listener's zones read it; false (and left empty) while no map
    // is loaded.
    bool (*getListenerZones)(ListenerZoneMap& out) = nullptr;

    // The vehicle of a race-car slot as the cars copy it; false without one.
    bool (*getCarVehicleState)(int32_t slot, CarVehicleState& out) = nullptr;

    // The controller rumble: the vehicle of a race-car slot, false without one; the world's
    // surface rumble (crash effect 1..4 of a surface kind's table, its rolling effect) and
    // whether the world has a model library.
    bool (*getRumbleVehicle)(int32_t slot, RumbleVehicleView& out) = nullptr;
    // The wheel and contact effects: the four wheels of a slot's vehicle (false without one), its
    // contacts, box, special-lamp byte and point velocities (the rest of the record the race cars
    // fill), the model library's surface definition for a surface index, and the render
    // interface's effects bindings.
    bool (*getEffectWheels)(int32_t slot, WheelEffectWheel* wheels4) = nullptr;
    bool (*getContactEffects)(int32_t slot, ContactEffectCar& out) = nullptr;
    const uint8_t* (*selectSurface)(uint32_t surface, uint8_t insideSpecialZone) = nullptr;
    const uint8_t* (*getEffectsBindings)() = nullptr;
    // The world triangles the vehicle world holds around the car, as triangle groups; their count
    // (0 and nothing stored when the car has none).
    uint32_t (*getWorldTriangles)(int32_t slot, const QuonTriangleGroup** groups) = nullptr;
    // The local car has moved on: the vehicle world's records of the slot's vehicle entry go to
    // the render interface's refresh when the vehicle world marks that entry for one; false (and
    // nothing handed on) otherwise.
    bool (*refreshLocalCarRecords)(int32_t slot) = nullptr;
    bool (*hasModelLibrary)() = nullptr;
    EffectRef (*getCrashRumble)(uint32_t surfaceKind, uint32_t effect) = nullptr;
    EffectRef (*getRollingRumble)(uint32_t surfaceKind) = nullptr;
    // Where a rumble effect's curves lie, from the reference the rumble list and the crash table
    // give (the loaded resources' reader in the game); the module's force-feedback players take it
    // as they start. Without one they hold their effects without curves.
    const uint8_t* (*readForceFeedbackEffect)(uint32_t effect, uint32_t offset) = nullptr;

    // The vehicle asset streamer, whose caches build on the world's slot streamer: request,
    // release, the per-step update, the release-time reset and a slot's assets (false for a bad
    // slot).
    void (*requestVehicleAssets)(uint32_t slot, uint64_t vehicleId, int32_t priority) = nullptr;
    void (*releaseVehicleAssets)(uint32_t slot) = nullptr;
    void (*updateVehicleAssets)() = nullptr;
    void (*resetVehicleAssets)() = nullptr;
    bool (*getVehicleAssets)(uint32_t slot, VehicleAssets& out) = nullptr;

    // The scene's result stream of this step; no ground probe is read while it is null.
    const VX::Scene::SceneOutput* sceneOutput = nullptr;

    // The online exchange. Game logic: the player slot that gets the local car's update this
    // sub-step (-1 none), the distance band (0..5) between two cars and the car of the camera's
    // competitor (-1 none). The vehicle world: a slot's vehicle captured into a network state
    // (false without one) and a received state posted to its remote-state list (false when the
    // list is full).
    int32_t (*getUpdateRecipient)() = nullptr;
    int32_t (*getCarDistanceBand)(int32_t carA, int32_t carB) = nullptr;
    int32_t (*getCameraTargetCar)() = nullptr;
    bool (*captureCarState)(int32_t slot, RaceCarPhysicsState& out, uint64_t time, bool full) = nullptr;
    bool (*postRemoteCarState)(int32_t car, const RaceCarPhysicsState& state) = nullptr;
};
