#pragma once
// The contact lists and the collision analyzer read the physics world's step through a
// VehicleContactInput; this fills one from the world's pair contact sets and bodies after the
// solve, with the vehicle entries' bodies looked up in the vehicle table.
#include <cstdint>

#include "physics/body_contact_set.h"
#include "physics/physics_world.h"
#include "vehicle/world/vehicle_contact_input.h"

class PhysicsObject;
class VehicleSimWorld;
struct RaceCarContactParty;

// The physics object a vehicle entry holds, by its pool kind; null for a free entry or one out
// of range.
PhysicsObject* GetVehicleEntryObject(const VehicleSimWorld& sim, int32_t entry);

class VehicleContactSource
{
public:
    static constexpr uint32_t kManifolds = IslandManager::kPairSetCapacity;
    static constexpr uint32_t kPoints = IslandManager::kPairRowCapacity;
    static constexpr uint32_t kEntries = 46;
    static constexpr uint32_t kWorldContacts =
        IslandManager::kBodySetCapacity + IslandManager::kVehicleSetCapacity;
    static constexpr uint32_t kWorldPoints = IslandManager::kRowCapacity;
    // The wheels are a vehicle's first four volumes; its body hulls follow.
    static constexpr int32_t kFirstBodyVolume = 4;

    // Empty tables, the input pointing at them.
    void Construct();
    // This step's pair sets as manifolds, its one-body sets as world contacts (race cars' and
    // the other vehicles' apart), every body's entry and transform, and each entry's main body.
    // The input's lookups answer from this world until the next gather.
    void Gather(const PhysicsWorld& physics, const VehicleSimWorld& sim);

    // The input's lookups, over the world of the last gather.
    static void MoveToHull(int32_t entry, KoMathVPU::Vector4& point);
    static int32_t TrafficSlotOfEntry(int32_t entry);
    static bool DescribeRaceCar(int32_t car, RaceCarContactParty& out);

    VehicleContactInput input;

private:
    VehicleContactManifold manifolds[kManifolds];
    ManifoldContactPoint points[kPoints];
    int16_t bodyEntries[kPhysicsBodySlots];
    KoMathVPU::Matrix44 bodyTransforms[kPhysicsBodySlots];
    int16_t entryMainBodies[kEntries];
    WorldContact raceCarWorld[kWorldContacts];
    WorldContact otherWorld[kWorldContacts];
    ManifoldContactPoint worldPoints[kWorldPoints];
    WorldContactFeature worldFeatures[kWorldPoints];
    uint32_t worldPointCount = 0;

    // One body's set against the static world as a world contact, into the list of its entry.
    void AddWorldContact(const BodyContactSet& set, const VehicleSimWorld& sim);
};
