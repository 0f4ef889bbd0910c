// The physics world's step split into stages for steps over a chosen few objects.
#include "physics/physics_world.h"

bool PhysicsWorld::LaunchObjectCollision(const KoMathVPU::Vector4& dt)
{
    m_objectCollisionLaunched = collisionWorld.IsStarted() && LaunchMeshCollide(dt);
    return m_objectCollisionLaunched;
}

void PhysicsWorld::FinishObjectCollision()
{
    if (!m_objectCollisionLaunched)
        return;
    m_objectCollisionLaunched = false;
    FinishMeshCollide();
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
