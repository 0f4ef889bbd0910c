// The physics world's step split into stages for steps over a chosen few objects.
#include "physics/physics_world.h"

// Runs collision in separate launch, finish and sort calls. Each launch keeps in its own flag
// whether its jobs went out, one finish waits for both kinds, and the sort then checks contacts
// and merges their runs. Call them in that order, since a second launch before the finish
// overwrites the flag its wait depends on.
bool PhysicsWorld::LaunchObjectCollision(const KoMathVPU::Vector4& dt)
{
    m_objectCollisionLaunched = collisionWorld.IsStarted() && LaunchMeshCollide(dt);
    return m_objectCollisionLaunched;
}

bool PhysicsWorld::LaunchObjectPairCollision(PhysicsObject* const* objects, const KoMathVPU::Vector4& dt)
{
    // Cleared first, so an early return leaves the finish no pair jobs to wait for.
    m_objectPairsLaunched = false;
    if (!collisionWorld.IsStarted() || objects == nullptr)
        return false;
    // The step's own candidate list: each object goes by its slot number.
    int32_t ids[kPhysicsVehicleSlots];
    uint16_t slots[kObjectPairObjects];
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < kPhysicsVehicleSlots; ++slot)
    {
        ids[slot] = -1;
        // Objects after the eighth one present keep id -1 and enter no pair.
        if (objects[slot] != nullptr && n < kObjectPairObjects)
        {
            ids[slot] = int32_t(slot);
            slots[n++] = uint16_t(slot);
        }
    }
    // Eight objects make 8 * 7 / 2 = 28 pairs of four values, 112 in all; slots 2, 5 and 9 give
    // (2,5), (2,9), (5,9).
    uint16_t entries[4 * kObjectPairObjects * (kObjectPairObjects - 1) / 2];
    int32_t entryCount = 0;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
        {
            uint16_t* e = entries + 4 * entryCount++;
            e[0] = slots[i];
            e[1] = slots[j];
            e[2] = e[3] = 0;
        }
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
        // Cleared so that a repeated finish without a new launch waits for nothing.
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
    // Without a job set or with a negative slot there is no job to wait for.
    if (jobSet != nullptr && mergeSlot >= 0)
        jobSet->Wait(mergeSlot);
    collisionWorld.launchSlots[5] = -1;
}
