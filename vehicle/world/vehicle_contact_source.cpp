/*
 * Turns the contact sets left by the physics solve into the flat arrays that the vehicle contact
 * code reads through VehicleContactInput. Construct wires the input to those arrays and to three
 * static callbacks, and has to run before the first Gather. Gather then refills the arrays: body
 * and entry maps first, then one manifold for each usable pair set, then contacts with the static
 * world, which need the maps to find their owner. The callbacks have no instance to work on, so
 * they answer from the simulation world that Gather last remembered.
 */
#include "vehicle/world/vehicle_contact_source.h"

#include <cfloat>

#include "app/modules/module_directory.h"
#include "collision/hulls/convex_hull.h"
#include "physics/pair_contact_set.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "physics/vehicle_contact_set.h"
#include "racecar/race_car_module.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sim_world.h"
#include "vehicle/world/race_car_contact_classification.h"

using KoMathVPU::Vector4;

namespace
{
// The world the input's lookups answer from: the last gathered one (main thread only).
const VehicleSimWorld* g_gatheredSim = nullptr;

// Clears w, which in some of the source vectors carries other data, so that it does not travel on
// as part of a position or direction.
Vector4 ContactSourceXyz(const Vector4& v)
{
    return {v.x, v.y, v.z, 0.0f};
}
} // namespace

// Finds the physics object of an entry, or null when the entry is out of range, not in use or of a
// kind not listed here. The stored pointer is untyped, so it is first cast to the concrete class
// named by the kind and only then converted to the base. Casting straight to the base would skip
// any pointer adjustment that conversion needs. A new kind needs its own case, or its entries are
// treated as having no object.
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
    // Starting from a fresh input drops old counts and callbacks before the pointers are set. The
    // arrays stay where they are, so Gather only has to change their contents and the counts.
    input = VehicleContactInput();
    input.manifolds = manifolds;
    input.bodyEntries = bodyEntries;
    input.bodyTransforms = bodyTransforms;
    input.bodyCount = kPhysicsBodySlots;
    input.entryMainBodies = entryMainBodies;
    input.raceCarWorldContacts = raceCarWorld;
    input.otherWorldContacts = otherWorld;
    input.moveToHull = &VehicleContactSource::MoveToHull;
    input.trafficSlotOfEntry = &VehicleContactSource::TrafficSlotOfEntry;
    input.describeRaceCar = &VehicleContactSource::DescribeRaceCar;
    // -1 means no owner here and no main body below; 0 would be a valid entry or body index.
    for (int16_t& e : bodyEntries)
        e = -1;
    for (int16_t& b : entryMainBodies)
        b = -1;
    for (KoMathVPU::Matrix44& m : bodyTransforms)
        m = KoMathVPU::Matrix44{};
}

// Rebuilds everything for one step. The simulation world is kept by address, so it has to stay
// alive for as long as the input's callbacks may be called.
void VehicleContactSource::Gather(const PhysicsWorld& physics, const VehicleSimWorld& sim)
{
    const IslandManager& islands = physics.islandManager;
    g_gatheredSim = &sim;
    // Bodies: their transforms, and the entry whose object holds them.
    for (uint32_t i = 0; i < kPhysicsBodySlots; ++i)
    {
        // Ownership is wiped for every slot before the entry loop writes it, so a body that has
        // left its object does not keep last step's entry.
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
        // Every body of an object maps to the same entry, so a contact on a secondary body still
        // counts for the whole vehicle. Should two entries hold the same body, the higher entry
        // wins because it is written last.
        for (int32_t b = 0; b < object->bodyCount && b < PhysicsObject::kMaxBodies; ++b)
            if (const RigidBody* body = object->bodies[b];
                body != nullptr && body->GetIndex() < kPhysicsBodySlots)
                bodyEntries[body->GetIndex()] = int16_t(entry);
        // The reverse map holds just the main body, the one that stands for the entry's position;
        // it stays -1 when there is none or its index lies beyond the slots.
        if (const RigidBody* main = object->GetMainBody();
            main != nullptr && main->GetIndex() < kPhysicsBodySlots)
            entryMainBodies[entry] = int16_t(main->GetIndex());
    }

    // Pair sets: one manifold each. The sets' normals point from B to A and the manifolds' from
    // A, so both are turned round; the means and points are the solve's.
    uint32_t count = 0, pointCount = 0;
    // Sets beyond kManifolds are dropped, in the order in which the island manager holds them.
    for (uint32_t s = 0; islands.pairSets != nullptr && s < islands.pairSetCount && count < kManifolds; ++s)
    {
        const PairContactSet& set = islands.pairSets[s];
        // Skipped before a manifold is claimed, so the manifolds stay packed from 0 to count - 1.
        if (set.bodyIndexA >= kPhysicsBodySlots || set.bodyIndexB >= kPhysicsBodySlots)
            continue;
        VehicleContactManifold& m = manifolds[count++];
        m = VehicleContactManifold();
        m.pointA = {set.meanPointA.x, set.meanPointA.y, set.meanPointA.z, 0.0f};
        m.pointB = {set.meanPointB.x, set.meanPointB.y, set.meanPointB.z, 0.0f};
        // The normal is negated, but the total impulse in w is not: a mean normal of (0, 0, 1)
        // with an impulse of 5 becomes (0, 0, -1) with 5.
        m.normal = {-set.meanNormal.x, -set.meanNormal.y, -set.meanNormal.z, set.GetTotalNormalImpulse()};
        m.relativeVelocity = {set.relativeVelocity.x, set.relativeVelocity.y, set.relativeVelocity.z, 0.0f};
        m.bodyA = uint16_t(set.bodyIndexA);
        m.bodyB = uint16_t(set.bodyIndexB);
        // A set without rows still takes up a manifold, marked inactive, so readers have to test
        // this flag.
        m.active = set.rowCount > 0 ? 1 : 0;
        // Manifolds share one point pool, each owning a consecutive slice: with sets of 4 and 2
        // rows the slices start at 0 and 4. When the pool runs out, a manifold keeps fewer points
        // than its set has rows, possibly none, so pointCount is the only valid bound.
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

    // One-body sets: each body's contacts with the static world.
    input.raceCarWorldContactCount = input.otherWorldContactCount = 0;
    // Both world lists draw on a single point pool, so its fill level is reset once, before either
    // kind of set is added.
    worldPointCount = 0;
    // These sets go first and so have first claim on the world contact lists and their points when
    // room is short.
    for (uint32_t s = 0; islands.vehicleSets != nullptr && s < islands.vehicleSetCount; ++s)
        AddWorldContact(islands.vehicleSets[s], sim);
    for (uint32_t s = 0; islands.bodySets != nullptr && s < islands.bodySetCount; ++s)
        AddWorldContact(islands.bodySets[s], sim);
}

// Appends one body's contact with the static world to the race-car list or to the other one. Sets
// with no rows, with a body that belongs to no entry, or arriving at a full list are left out
// without notice. It relies on the body map being filled already for this step.
void VehicleContactSource::AddWorldContact(const BodyContactSet& set, const VehicleSimWorld& sim)
{
    if (set.bodyIndex >= kPhysicsBodySlots || set.rowCount == 0)
        return;
    const int32_t entry = bodyEntries[set.bodyIndex];
    if (entry < 0)
        return;
    const bool raceCar = sim.GetRaceCarOfEntry(entry) >= 0;
    // A reference to the input's own counter, so the increment below both claims the slot and
    // publishes it.
    uint32_t& n = raceCar ? input.raceCarWorldContactCount : input.otherWorldContactCount;
    if (n >= kWorldContacts || set.rows == nullptr)
        return;
    WorldContact& c = (raceCar ? raceCarWorld : otherWorld)[n++];
    c = WorldContact();
    // The body's point, the plane's point, the normal from the geometry to the body, and the
    // body's velocity with the summed impulse.
    c.point = ContactSourceXyz(set.meanPoint);
    c.secondPoint = ContactSourceXyz(set.meanTarget);
    c.normal = ContactSourceXyz(set.meanNormal);
    c.relativeVelocity = set.savedVelocity;
    c.body = uint16_t(set.bodyIndex);
    // Points and features are written at the same index, so one start offset serves both and their
    // counts stay equal.
    c.points = worldPoints + worldPointCount;
    c.features = worldFeatures + worldPointCount;
    // Each row's plane point keeps the geometry's word (its surface) in w.
    for (uint32_t r = 0; r < set.rowCount && worldPointCount < kWorldPoints; ++r)
    {
        const ContactRow& row = set.rows[r];
        worldPoints[worldPointCount] = {ContactSourceXyz(row.normal), ContactSourceXyz(row.localPoint),
                                        ContactSourceXyz(row.target)};
        // The target goes in whole here, whereas the point above has its w cleared; surface data
        // is therefore found only in the features.
        worldFeatures[worldPointCount] = {ContactSourceXyz(row.normal), row.target};
        ++worldPointCount;
        ++c.pointCount;
        ++c.featureCount;
    }
}

// Moves a point to the closest point on the entry's convex hulls, leaving it unchanged when the
// entry has no object or no usable hull. Each hull is measured from the original point, and the
// result is written once at the end, so one hull's answer does not influence the next.
void VehicleContactSource::MoveToHull(int32_t entry, Vector4& point)
{
    const PhysicsObject* object =
        g_gatheredSim != nullptr ? GetVehicleEntryObject(*g_gatheredSim, entry) : nullptr;
    if (object == nullptr)
        return;
    float nearest = FLT_MAX;
    Vector4 best = point;
    for (int32_t i = kFirstBodyVolume; i < object->shapeCount && i < PhysicsObject::kMaxShapes; ++i)
    {
        const PhysicsShape* shape = object->shapes[i];
        if (shape == nullptr || shape->Kind() != uint32_t(ShapeType::ConvexHull) ||
            shape->area.hull.hull == nullptr)
            continue;
        // Into the hull's frame (its rows are orthonormal), the closest point, and back.
        const KoMathVPU::Matrix44Affine& t = shape->transform;
        // Row 3 is the translation. With orthonormal rows, dot products undo the rotation without
        // an inverse: for an unrotated hull at (10, 0, 0), the point (12, 1, 0) becomes (2, 1, 0),
        // and a closest point of (1, 1, 0) goes back to (11, 1, 0).
        const Vector4 d = {point.x - t.rows[3].x, point.y - t.rows[3].y, point.z - t.rows[3].z, 0.0f};
        auto dot = [](const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        const Vector4 local = {dot(d, t.rows[0]), dot(d, t.rows[1]), dot(d, t.rows[2]), 1.0f};
        Vector4 closest, distance;
        ko::collision::ConvexHull::ClosestPoint(closest, distance, shape->area.hull.hull, local,
                                                Vector4{1.0f, 1.0f, 1.0f, 1.0f});
        // Written as a negated less-than so that a NaN distance is rejected too; on a tie the
        // earlier hull stays.
        if (!(distance.x < nearest))
            continue;
        nearest = distance.x;
        best = {t.rows[3].x + t.rows[0].x * closest.x + t.rows[1].x * closest.y + t.rows[2].x * closest.z,
                t.rows[3].y + t.rows[0].y * closest.x + t.rows[1].y * closest.y + t.rows[2].y * closest.z,
                t.rows[3].z + t.rows[0].z * closest.x + t.rows[1].z * closest.y + t.rows[2].z * closest.z,
                point.w};
    }
    point = best;
}

// Searches the traffic slots for the one holding this entry's object; -1 when the entry has no
// object or the object sits in no slot.
int32_t VehicleContactSource::TrafficSlotOfEntry(int32_t entry)
{
    const PhysicsObject* object =
        g_gatheredSim != nullptr ? GetVehicleEntryObject(*g_gatheredSim, entry) : nullptr;
    if (object == nullptr)
        return -1;
    // A non-null object implies that a gathered world exists, so the pointer needs no second test.
    const PhysicsVehicleSlots& slots = g_gatheredSim->trafficSlots;
    // Both sides are compared as base pointers, since the same object may have different addresses
    // when seen through different classes.
    for (int32_t s = 0; s < PhysicsVehicleSlots::kSlots; ++s)
        if (slots.slots[s].vehicle != nullptr &&
            static_cast<const PhysicsObject*>(slots.slots[s].vehicle) == object)
            return s;
    return -1;
}

// Fills the description of one race car for the classification. It returns false only when the car
// has no race-car object or no main body. The module's record is optional: without it the result
// is still true, and recordVelocity and halfSize keep what the caller had in them.
bool VehicleContactSource::DescribeRaceCar(int32_t car, RaceCarContactParty& out)
{
    const VehiclePhysicsObject* v =
        g_gatheredSim != nullptr ? g_gatheredSim->GetCarVehicle(car) : nullptr;
    // The type test has to come before the downcast below, which does no checking of its own.
    if (v == nullptr || !v->IsA(&RaceCarPhysicsObject::kTypeToken))
        return false;
    const auto* vehicle = static_cast<const RaceCarPhysicsObject*>(v);
    const RigidBody* body = vehicle->GetMainBody();
    if (body == nullptr)
        return false;
    out.slot = car;
    out.position = body->position;
    out.right = body->axisX;
    out.up = body->axisY;
    out.forward = body->axisZ;
    out.signedSpeedMph = vehicle->signedSpeedMph.x;
    out.wheelPosition = vehicle->steering.wheelPosition;
    out.drifting = vehicle->drift.driftActive != 0;
    out.driftAmount = vehicle->drift.driftAmount;
    // The race-car record keeps the body box and the entity's velocity.
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    const RaceCarModule* cars = handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
    if (const RaceCarRecord* record = cars != nullptr ? cars->GetCarRecord(car) : nullptr)
    {
        out.recordVelocity = record->velocity;
        if (const auto* collision =
                reinterpret_cast<const VehicleCollisionData*>(record->collisionData.GetData()))
        {
            const Vector4& e = collision->halfExtents;
            // A box with a zero or negative side is ignored as a whole: (1, 0, 2) leaves halfSize
            // as it was instead of passing on a flat box.
            if (e.x > 0.0f && e.y > 0.0f && e.z > 0.0f)
                out.halfSize = {e.x, e.y, e.z, 1.0f};
        }
    }
    return true;
}
