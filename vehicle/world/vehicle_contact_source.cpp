#include "vehicle/world/vehicle_contact_source.h"

#include "physics/pair_contact_set.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sim_world.h"

using KoMathVPU::Vector4;

PhysicsObject* GetVehicleEntryObject(const VehicleSimWorld& sim, int32_t entry)
{
    if (sim.entries == nullptr || entry < 0 || entry >= VehicleSimWorld::kEntryCount ||
        sim.entries[entry].inUse == 0)
        return nullptr;
    void* object = sim.entries[entry].object;
    switch (sim.entries[entry].kind)
    {
    case VehicleSimWorld::kKindGeneric:
        return static_cast<GenericPhysicsObject*>(object);
    case VehicleSimWorld::kKindRaceCar:
        return static_cast<RaceCarPhysicsObject*>(object);
    case VehicleSimWorld::kKindTraffic:
        return static_cast<TrafficPhysicsObject*>(object);
    case VehicleSimWorld::kKindHelicopter:
        return static_cast<HelicopterPhysicsObject*>(object);
    case VehicleSimWorld::kKindSpikeStrip:
        return static_cast<SpikeStripPhysicsObject*>(object);
    default:
        return nullptr;
    }
}

void VehicleContactSource::Construct()
{
    input = VehicleContactInput();
    input.manifolds = manifolds;
    input.bodyEntries = bodyEntries;
    input.bodyTransforms = bodyTransforms;
    input.bodyCount = kPhysicsBodySlots;
    input.entryMainBodies = entryMainBodies;
    for (int16_t& e : bodyEntries)
        e = -1;
    for (int16_t& b : entryMainBodies)
        b = -1;
    for (KoMathVPU::Matrix44& m : bodyTransforms)
        m = KoMathVPU::Matrix44{};
}

void VehicleContactSource::Gather(const PhysicsWorld& physics, const VehicleSimWorld& sim)
{
    const IslandManager& islands = physics.islandManager;
    // Bodies: their transforms, and the entry whose object holds them.
    for (uint32_t i = 0; i < kPhysicsBodySlots; ++i)
    {
        bodyEntries[i] = -1;
        const RigidBody* body = islands.GetBody(int32_t(i));
        bodyTransforms[i] = body != nullptr
                                ? KoMathVPU::Matrix44{{body->axisX, body->axisY, body->axisZ, body->position}}
                                : KoMathVPU::Matrix44{};
    }
    for (uint32_t entry = 0; entry < kEntries; ++entry)
    {
        entryMainBodies[entry] = -1;
        const PhysicsObject* object = GetVehicleEntryObject(sim, int32_t(entry));
        if (object == nullptr)
            continue;
        for (int32_t b = 0; b < object->bodyCount && b < PhysicsObject::kMaxBodies; ++b)
            if (const RigidBody* body = object->bodies[b];
                body != nullptr && body->GetIndex() < kPhysicsBodySlots)
                bodyEntries[body->GetIndex()] = int16_t(entry);
        if (const RigidBody* main = object->GetMainBody();
            main != nullptr && main->GetIndex() < kPhysicsBodySlots)
            entryMainBodies[entry] = int16_t(main->GetIndex());
    }

    // Pair sets: one manifold each. The sets' normals point from B to A and the manifolds' from
    // A, so both are turned round; the means and points are the solve's.
    uint32_t count = 0, pointCount = 0;
    for (uint32_t s = 0; islands.pairSets != nullptr && s < islands.pairSetCount && count < kManifolds; ++s)
    {
        const PairContactSet& set = islands.pairSets[s];
        if (set.bodyIndexA >= kPhysicsBodySlots || set.bodyIndexB >= kPhysicsBodySlots)
            continue;
        VehicleContactManifold& m = manifolds[count++];
        m = VehicleContactManifold();
        m.pointA = {set.meanPointA.x, set.meanPointA.y, set.meanPointA.z, 0.0f};
        m.pointB = {set.meanPointB.x, set.meanPointB.y, set.meanPointB.z, 0.0f};
        m.normal = {-set.meanNormal.x, -set.meanNormal.y, -set.meanNormal.z, set.GetTotalNormalImpulse()};
        m.relativeVelocity = {set.relativeVelocity.x, set.relativeVelocity.y, set.relativeVelocity.z, 0.0f};
        m.bodyA = uint16_t(set.bodyIndexA);
        m.bodyB = uint16_t(set.bodyIndexB);
        m.active = set.rowCount > 0 ? 1 : 0;
        m.points = points + pointCount;
        for (uint32_t r = 0; set.rows != nullptr && r < set.rowCount && pointCount < kPoints; ++r)
        {
            const PairContactRow& row = set.rows[r];
            points[pointCount++] = {
                {-row.normal.x, -row.normal.y, -row.normal.z, 0.0f}, row.localPointA, row.localPointB};
            ++m.pointCount;
        }
    }
    input.manifoldCount = count;
}
