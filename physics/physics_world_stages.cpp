// The physics world's step split into stages for steps over a chosen few objects.
#include "physics/physics_world.h"
#include "physics/vehicle_pair_candidates.h"

bool PhysicsWorld::LaunchObjectCollision(const KoMathVPU::Vector4& dt)
{
    m_objectCollisionLaunched = collisionWorld.IsStarted() && LaunchMeshCollide(dt);
    return m_objectCollisionLaunched;
}

bool PhysicsWorld::LaunchObjectPairCollision(PhysicsObject* const* objects, const KoMathVPU::Vector4& dt)
{
    m_objectPairsLaunched = false;
    if (!collisionWorld.IsStarted() || objects == nullptr)
        return false;
    // The step's own candidate list: each object goes by its slot number.
    int32_t ids[kPhysicsVehicleSlots];
    for (uint32_t slot = 0; slot < kPhysicsVehicleSlots; ++slot)
        ids[slot] = int32_t(slot);
    constexpr int32_t kEntries = ko::physics::AllPairsOf(kObjectPairObjects);
    uint16_t entries[4 * kEntries];
    const int32_t entryCount = ko::physics::ListAllVehiclePairs(ids, objects, kPhysicsVehicleSlots,
                                                                kObjectPairObjects, entries, kEntries);
    ko::physics::VehiclePairSource source;
    source.entries = entries;
    source.entryCount = entryCount;
    source.vehicleIds = ids;
    source.objects = objects;
    source.vehicleCount = kPhysicsVehicleSlots;
    collisionWorld.broadPhase.BeginStep(source, dt);
    m_objectPairsLaunched = collisionWorld.broadPhase.pairCount != 0 && LaunchPairCollide(dt);
    return m_objectPairsLaunched;
}

void PhysicsWorld::FinishObjectCollision()
{
    if (m_objectCollisionLaunched)
    {
        m_objectCollisionLaunched = false;
        FinishMeshCollide();
    }
    if (m_objectPairsLaunched)
    {
        m_objectPairsLaunched = false;
        FinishPairCollide();
    }
}

void PhysicsWorld::SortObjectContacts(const uint8_t* objectBytes, const void* exclusionPlanes)
{
    if (!collisionWorld.IsStarted())
        return;
    CheckContacts(objectBytes, exclusionPlanes);
    const int32_t mergeSlot = LaunchRunMerge();
    if (jobSet != nullptr && mergeSlot >= 0)
        jobSet->Wait(mergeSlot);
    collisionWorld.launchSlots[5] = -1;
}
