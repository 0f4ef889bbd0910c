/*
 * Runs one physics step for the cars chosen by a bit mask. It lists their collision volumes,
 * starts contact generation, updates the wheels of awake cars, enters bodies and joints in a
 * graph, and then finishes the contacts, builds constraints and islands, and solves. The physics
 * work is reached through callbacks, and a null one skips its phase. The volume and object arrays
 * live in the caller's scratch buffer until the step ends.
 */
#include "vehicle/vehicle_world_step.h"

#include "core/memory/linear_arena.h"
#include "physics/rigid_body.h"
#include "physics/second_pool_joints.h"
#include "vehicle/physics_object_classes.h"

namespace
{
// One car for each bit of the 8-bit car mask. The scratch arrays are sized from this, with one
// volume per car added for the chassis.
constexpr int32_t kStepCars = 8;
// Every volume of eight cars, padded up to the group size.
constexpr uint32_t kMaxStepVolumes =
    (kStepCars * (PhysicsObject::kMaxShapes + 1) + VehicleStep::kVolumeGroup - 1) /
    VehicleStep::kVolumeGroup * VehicleStep::kVolumeGroup;

// The body a shape rides on: shapes 0 to 3 are the wheels' (bodies 1 to 4), the others the
// main body's.
uint16_t ShapeBody(const PhysicsObject& vehicle, int32_t shape)
{
    if (shape < 4)
        return uint16_t(shape + 1);
    // A car without a main body index uses body 0; casting a negative index would give a huge body
    // number.
    return uint16_t(vehicle.mainBodyIndex >= 0 ? vehicle.mainBodyIndex : 0);
}

// An edge's kind names the record's pool and its kind there. The anti-roll joints are records of
// the second pool whose header type (0) is the spring's, so their kind is taken from the car.
uint8_t EdgeKind(const RaceCarPhysicsObject& v, const Joint& joint, uint8_t base)
{
    // Compares addresses, as the joint lists point at the header inside the axis joint. A match
    // ignores both the joint's own type and the base passed in.
    for (const AxisJoint* antiRoll : v.antiRollJoints)
        if (antiRoll != nullptr && &antiRoll->header == &joint)
            return uint8_t(AxisJoint::kPoolKind + VehicleStep::kConstraintKindBase);
    return uint8_t(joint.type + base);
}

void AddEdges(const VehicleStepPhysics& physics, const RaceCarPhysicsObject& v, Joint* const* joints,
              int32_t count, uint8_t base)
{
    if (physics.addEdge == nullptr)
        return;
    // Empty places in the joint list are skipped.
    for (int32_t j = 0; j < count; ++j)
        if (const Joint* joint = joints[j])
            if (physics.addEdge != nullptr)
                physics.addEdge(physics.context, EdgeKind(v, *joint, base), uint16_t(joint->id),
                                uint16_t(joint->bodyA), uint16_t(joint->bodyB));
}
} // namespace

void VehicleWorldStep(uint8_t carMask, const VehicleStepCars& cars, const VehicleStepPhysics& physics,
                      LinearArena& scratch, void* scratchBuffer, uint32_t scratchSize,
                      const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& invDt)
{
    // 1.
    scratch.Init(scratchBuffer, scratchSize);
    // Must come before the first Allocate, so that both arrays get this alignment.
    scratch.SetAlignment(VehicleStep::kScratchAlignment);
    RaceCarPhysicsObject* vehicles[kStepCars] = {};
    int32_t slots[kStepCars] = {};
    uint32_t vehicleCount = 0;
    // Packs the chosen cars without gaps and remembers their slots. With mask 0b00100100, slots 2
    // and 5 become vehicles 0 and 1, and slots holds {2, 5}. A slot without a vehicle is passed
    // over.
    for (int32_t slot = 0; slot < kStepCars && cars.vehicle != nullptr; ++slot)
        if ((carMask >> slot) & 1u)
            if (RaceCarPhysicsObject* v = cars.vehicle(cars.context, slot))
            {
                slots[vehicleCount] = slot;
                vehicles[vehicleCount++] = v;
            }
    // Reserved for eight full cars whatever the mask, so whether the buffer is big enough does not
    // depend on how many cars take part.
    auto* volumes = static_cast<StepVolume*>(scratch.Allocate(kMaxStepVolumes * sizeof(StepVolume)));
    PhysicsObject** objects =
        static_cast<PhysicsObject**>(scratch.Allocate(kStepCars * sizeof(PhysicsObject*)));
    if (volumes == nullptr || objects == nullptr)
    {
        // A buffer too small for eight cars' volumes steps nothing.
        scratch.Release();
        return;
    }
    for (uint32_t i = 0; i < vehicleCount; ++i)
        objects[i] = vehicles[i];
    // 2: Update vols.
    if (physics.resetVolumes != nullptr)
        physics.resetVolumes(physics.context);
    uint32_t volumeCount = 0;
    for (uint32_t i = 0; i < vehicleCount; ++i)
    {
        const RaceCarPhysicsObject& v = *vehicles[i];
        const uint16_t entry = uint16_t(v.entryIndex);
        for (int32_t s = 0; s < v.shapeCount; ++s)
            if (v.shapes[s] != nullptr)
                volumes[volumeCount++] = StepVolume{entry, uint16_t(s), ShapeBody(v, s), uint16_t(slots[i])};
        // The chassis takes the shape number just past the ordinary ones, so it cannot be confused
        // with them, and ShapeBody places it on the main body.
        if (v.chassisShape != nullptr)
            volumes[volumeCount++] = StepVolume{entry, uint16_t(PhysicsObject::kMaxShapes),
                                                ShapeBody(v, PhysicsObject::kMaxShapes), uint16_t(slots[i])};
    }
    // Fills the last group with empty entries; if a group were four, 10 volumes would become 12.
    // The capacity is rounded up the same way, so the filling fits, and a count of zero adds
    // nothing.
    while (volumeCount % VehicleStep::kVolumeGroup != 0)
        volumes[volumeCount++] =
            StepVolume{StepVolume::kEmpty, StepVolume::kEmpty, StepVolume::kEmpty, StepVolume::kEmpty};
    // 3: World con gen start.
    if (physics.launchCollision != nullptr)
        physics.launchCollision(physics.context, volumes, volumeCount, objects, vehicleCount, dt);
    // 4: Handling, only for cars that are awake.
    for (uint32_t i = 0; i < vehicleCount; ++i)
    {
        RaceCarPhysicsObject& v = *vehicles[i];
        const RigidBody* active = v.GetMainBody();
        // A car with no main body is not skipped; only a body that reports itself inactive is.
        if (active != nullptr && active->IsInactive())
            continue;
        v.ProbeWheelGround(false);
        v.TransferWheelSpinToJoints();
    }
    // 5: Add to islands.
    if (physics.resetGraph != nullptr)
        physics.resetGraph(physics.context);
    // Sleeping cars enter the graph too, unlike in the handling loop above.
    for (uint32_t i = 0; i < vehicleCount; ++i)
    {
        const RaceCarPhysicsObject& v = *vehicles[i];
        for (int32_t b = 0; b < v.bodyCount; ++b)
            if (const RigidBody* body = v.bodies[b])
                if (physics.useNode != nullptr)
                    physics.useNode(physics.context, body->GetIndex());
        // The two lists use different bases, so an edge's kind also tells which pool its joint id
        // belongs to.
        AddEdges(physics, v, v.joints, v.jointCount, VehicleStep::kJointKindBase);
        AddEdges(physics, v, v.extraJoints, v.extraJointCount, VehicleStep::kConstraintKindBase);
    }
    // 6-10: World con gen end, Sort contacts, Build constraints, Generate Islands, Solve.
    if (physics.finishCollision != nullptr)
        physics.finishCollision(physics.context);
    if (physics.sortContacts != nullptr)
        physics.sortContacts(physics.context, dt);
    if (physics.buildConstraints != nullptr)
        physics.buildConstraints(physics.context, dt, invDt);
    // Gets the object array again, which is why the scratch memory may not be released before this
    // point.
    if (physics.buildIslands != nullptr)
        physics.buildIslands(physics.context, objects, vehicleCount);
    if (physics.solve != nullptr)
        physics.solve(physics.context, dt, invDt);
    // 11.
    scratch.Release();
}
