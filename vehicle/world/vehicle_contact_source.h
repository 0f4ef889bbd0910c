#pragma once
// The contact lists and the collision analyzer read the physics world's step through a
// VehicleContactInput; this fills one from the world's pair contact sets and bodies after the
// solve, with the vehicle entries' bodies looked up in the vehicle table.
#include <cstdint>

#include "physics/physics_world.h"
#include "vehicle/world/vehicle_contact_input.h"

class PhysicsObject;
class VehicleSimWorld;

// The physics object a vehicle entry holds, by its pool kind; null for a free entry or one out
// of range.
PhysicsObject* GetVehicleEntryObject(const VehicleSimWorld& sim, int32_t entry);

class VehicleContactSource
{
public:
    static constexpr uint32_t kManifolds = IslandManager::kPairSetCapacity;
    static constexpr uint32_t kPoints = IslandManager::kPairRowCapacity;
    static constexpr uint32_t kEntries = 46;

    // Empty tables, the input pointing at them.
    void Construct();
    // This step's pair sets as manifolds, every body's entry and transform, and each entry's
    // main body.
    void Gather(const PhysicsWorld& physics, const VehicleSimWorld& sim);

    VehicleContactInput input;

private:
    VehicleContactManifold manifolds[kManifolds];
    ManifoldContactPoint points[kPoints];
    int16_t bodyEntries[kPhysicsBodySlots];
    KoMathVPU::Matrix44 bodyTransforms[kPhysicsBodySlots];
    int16_t entryMainBodies[kEntries];
};
