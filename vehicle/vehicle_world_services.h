#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

class LinearArena;
class PhysicsJobSet;
class VehiclePhysicsObject;
class VehicleSimWorld;
struct CollisionWorld;
struct IslandManager;

// Least versions of the vehicle world's members whose own code belongs to the race-car driving
// code (the network extrapolation, the contact analysis and lists) and to the damage tracking.
// Each keeps the operations and the state the module's lifecycle and update call, so the
// module's order of work holds while their insides land with their own issues.

// Steps the remote race cars ahead in a physics world of its own while the game is online.
class NetworkExtrapolator
{
public:
    void Construct()
    {
        pendingCount = 0;
        raceCarBits = 0;
        steps = 0;
    }
    bool Prepare()
    {
        pendingCount = 0;
        return true;
    }
    bool Shutdown() { return true; }
    void Release() {}
    void ClearPending() { pendingCount = 0; }
    void Step(void* physicsWorld, CollisionWorld* collisionWorld, IslandManager* islandManager, PhysicsJobSet* jobSet,
              void* scratch, uint32_t scratchBytes, void* vehicleTable, int32_t level)
    {
        (void)physicsWorld;
        (void)collisionWorld;
        (void)islandManager;
        (void)jobSet;
        (void)scratch;
        (void)scratchBytes;
        (void)vehicleTable;
        lastLevel = level;
        ++steps;
    }
    void AddCar(int32_t car, VehiclePhysicsObject* vehicle)
    {
        (void)vehicle;
        if (car >= 0 && car < 8)
            raceCarBits = uint8_t(raceCarBits | (1u << car));
    }
    void RemoveCar(int32_t car)
    {
        if (car >= 0 && car < 8)
            raceCarBits = uint8_t(raceCarBits & ~(1u << car));
    }
    bool HoldsCar(int32_t car) const { return car >= 0 && car < 8 && (raceCarBits >> car) & 1u; }

    uint32_t pendingCount = 0;
    uint8_t raceCarBits = 0;
    uint32_t steps = 0;
    int32_t lastLevel = -1;
};

// Per race car the car-against-car and car-against-object contacts of the step.
class CollisionAnalyser
{
public:
    void Construct() { updates = 0; }
    bool Prepare(LinearArena* arena) { return arena != nullptr; }
    void Update(const KoMathVPU::Vector4& inverseDt)
    {
        (void)inverseDt;
        ++updates;
    }

    uint32_t updates = 0;
};

// One 112-byte contact record of a vehicle, as the world's contact events read it: words 24 and
// 25 are the two sides' ids; the other side of an entry is their sum less its own.
struct alignas(16) VehicleEntryContact
{
    KoMathVPU::Vector4 pointA;
    KoMathVPU::Vector4 pointB;
    KoMathVPU::Vector4 normal;
    KoMathVPU::Vector4 relativeVelocity;
    KoMathVPU::Vector4 vectors[2];
    uint32_t idA;
    uint32_t idB;
    uint32_t words[2];
};
static_assert(sizeof(VehicleEntryContact) == 112);
static_assert(offsetof(VehicleEntryContact, idA) == 96 && offsetof(VehicleEntryContact, idB) == 100);

// The per-vehicle lists of contact records of the step.
class VehicleContactLists
{
public:
    static constexpr int32_t kEntries = 46;

    void Construct() { updates = 0; }
    bool Prepare(LinearArena* arena) { return arena != nullptr; }
    void Update(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& inverseDt)
    {
        (void)dt;
        (void)inverseDt;
        ++updates;
    }
    const void* GetCarContacts(int32_t car) const
    {
        (void)car;
        return nullptr;
    }
    int32_t GetCarContactCount(int32_t car) const
    {
        (void)car;
        return 0;
    }
    // An entry's records of the step; null and 0 until the contact analysis fills them.
    const VehicleEntryContact* GetEntryContacts(int32_t entry) const
    {
        return entry >= 0 && entry < kEntries ? entryContacts[entry] : nullptr;
    }
    int32_t GetEntryContactCount(int32_t entry) const
    {
        if (entry < 0 || entry >= kEntries || entryContacts[entry] == nullptr)
            return 0;
        return entryContactCounts[entry];
    }

    uint32_t updates = 0;
    const VehicleEntryContact* entryContacts[kEntries] = {};
    int32_t entryContactCounts[kEntries] = {};
};

// Per race car the damage, hit and last-attacker records.
class VehicleDamageManager
{
public:
    void Construct() { Reset(); }
    void Reset()
    {
        damageSwitch = 1;
        preSteps = 0;
        impactClears = 0;
    }
    void PreStep() { ++preSteps; }
    // The impact records that involve the car go.
    void ClearImpactsOf(int32_t car)
    {
        (void)car;
        ++impactClears;
    }

    // Copied into every race-car vehicle at its creation.
    uint8_t damageSwitch = 1;
    uint32_t preSteps = 0;
    uint32_t impactClears = 0;
};

// The traffic vehicles' slots; filled by the traffic code.
struct PhysicsVehicleSlots
{
    void Construct() {}
    void PreSolve(VehicleSimWorld& world) { (void)world; }
};

// A competitor's engine sound channel, keyed to the vehicle that drives it.
struct CompetitorEngineChannel
{
    const void* vehicle = nullptr;
    uint8_t active = 0;
};

// The player's engine sound record; its fields go to the player car's sound set-up.
struct PlayerEngineSound
{
    uint32_t voiceSet[2] = {};
    const void* soundData = nullptr;
    const void* soundTuning = nullptr;
};
