#pragma once
#include <cstdint>

#include "core/math/vector.h"

class LinearArena;
class PhysicsJobSet;
class PhysicsObject;
class RigidBody;

// The physics world of one race. It is not an object of its own: its record starts the vehicle
// world module's state, which is handed wherever the physics world is expected. Until the
// collision, island and solver code lands it holds its tables and steps every object through
// its interface. Main thread only.

constexpr uint32_t kPhysicsVehicleSlots = 46;
constexpr uint32_t kPhysicsBodySlots = 192;

// Bodies, constraints and islands of the race. The frame solves them; for now it counts frames.
struct IslandManager
{
    void Construct() { frames = 0; }
    bool Start(LinearArena* arena) { return arena != nullptr; }
    void Clear() {}
    void Frame(const uint8_t* objectBytes, const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument)
    {
        (void)objectBytes;
        (void)dt;
        (void)dtArgument;
        ++frames;
    }

    uint32_t frames = 0;
};

// Collision shapes and contact lists. Its first word is the vehicle simulation world.
struct CollisionWorld
{
    void Construct();
    bool Start(LinearArena* arena) { return arena != nullptr; }
    void Clear() {}
    // A vehicle entry leaves the scene: its scene handle goes back.
    void ReleaseSceneHandle(int32_t entry) { (void)entry; }

    void* simWorld = nullptr;
    void* vehicleWorldState = nullptr;
};

// The objects of the race by entry, with the body-to-slot map and each slot's world matrix.
struct VehicleTable
{
    void Construct();
    // The slot's object, or null for an empty or unknown slot.
    PhysicsObject* Get(int32_t slot) const
    {
        return slot >= 0 && uint32_t(slot) < kPhysicsVehicleSlots ? objects[slot] : nullptr;
    }
    void PostStep(const KoMathVPU::Vector4& dt);
    // Stores the object at its pool entry index; false for an object without a valid entry.
    bool Register(PhysicsObject* object);
    // The object whose body this is, through the body-to-slot map at the body's index.
    PhysicsObject* GetObjectOfBody(const RigidBody& body) const;
    void SetBodySlot(uint32_t bodyIndex, int32_t slot)
    {
        if (bodyIndex < kPhysicsBodySlots)
            bodyToSlot[bodyIndex] = slot;
    }

    PhysicsObject* objects[kPhysicsVehicleSlots] = {};
    int32_t bodyToSlot[kPhysicsBodySlots];
    void* state = nullptr;
    KoMathVPU::Matrix44 matrices[kPhysicsVehicleSlots] = {};
};

class PhysicsWorld
{
public:
    void Construct(void* sideRecordAddress);
    // Once per race, from the race arena: false (nothing started) without an arena.
    bool Start(LinearArena* arena, PhysicsJobSet* jobs);
    // Collision, contacts and object updates; nothing when every lane of |dt| is within 2^-23.
    void Step(const uint8_t* objectBytes, const void* exclusionPlanes, const KoMathVPU::Vector4& dt,
              uint32_t stepArgument);
    // The island manager's frame, then each object's end of step.
    void SolveFrame(const uint8_t* objectBytes, const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument);
    void Reset();

    // An object enters the table at its entry's slot; false for a slot outside 0..45, a taken
    // slot or no object. The description and the flag belong to the object set-up.
    bool AddVehicle(PhysicsObject* object, int32_t slot, const void* description, uint32_t flag);
    // Takes the object out of every slot that holds it.
    void RemoveVehicle(const PhysicsObject* object);

    void* sideRecord = nullptr;
    IslandManager islandManager;
    CollisionWorld collisionWorld;
    VehicleTable vehicles;
    PhysicsJobSet* jobSet = nullptr;
};

// True when every lane of |dt| is at most 2^-23: the step is empty.
bool IsEmptyStep(const KoMathVPU::Vector4& dt);
