/*
 * Advances one island by one step in two halves that share the bodies' velocity fields. The first
 * half lets the penetration passes push the velocities, moves the poses with them and then throws
 * them away by restoring the saved ones. The second half works on the real velocities:
 * restitution, joints and gravity in sub-steps, then wheel forces and friction over the whole
 * step, and last the rest test. Records are reached by the index lists of the island, and one
 * whose index finds nothing is skipped.
 */
#include "physics/solver_context.h"

#include <cassert>
#include <cmath>

#include "physics/body_contact_set.h"
#include "physics/chassis_contact_set.h"
#include "physics/island_builder.h"
#include "physics/joints.h"
#include "physics/pair_contact_set.h"
#include "physics/physics_storage.h"
#include "physics/rigid_body.h"
#include "physics/second_pool_joints.h"
#include "physics/vehicle_contact_set.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
// Neither inactive nor held (bit 2).
bool SolverMoves(const RigidBody& body)
{
    return (body.flags & (RigidBody::kFlagInactive | RigidBody::kFlagBit2)) == 0;
}

// The w lane is left out because the velocities carry their speed limit there.
float SolverLength(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The values index the island's families and familyCounts, so they must match the order in which
// those lists are filled.
enum SolverFamily : uint32_t
{
    kSolverBodySets = 0,
    kSolverChassisSets = 1,
    kSolverVehicleSets = 2
};
} // namespace

// Callers take null to mean that the record is skipped, so a bad index costs one contact or joint
// and not the whole island.
RigidBody* SolverContext::GetBody(int32_t index) const
{
    return index >= 0 && uint32_t(index) < bodyCount && bodies != nullptr ? &bodies[index] : nullptr;
}

// The record comes back untyped; the constraint kind whose list held the slot decides what it is
// cast to.
void* SolverContext::GetJointA(int32_t slot) const
{
    return jointsA != nullptr ? jointsA->GetSlotRecord(slot) : nullptr;
}

void* SolverContext::GetJointB(int32_t slot) const
{
    return jointsB != nullptr ? jointsB->GetSlotRecord(slot) : nullptr;
}

// Visits the bodies in list order. SolveIsland depends on that order being the same on each call
// to match saved velocities to bodies.
template <class F> void SolverContext::ForEachBody(const IslandRecord& island, F&& f) const
{
    for (int32_t i = 0; i < island.bodyCount; ++i)
        if (RigidBody* body = GetBody(island.bodies[i]))
            f(*body);
}

void SolverContext::SetJointsInactive(const IslandRecord& island, bool inactive) const
{
    // Starts at 1 because list 0 holds pair contact sets, not joints. Slots of kinds 1 to 16
    // belong to pool A and those of later kinds to pool B; the same slot number in the other pool
    // would be a different joint.
    for (uint32_t kind = 1; kind < kIslandConstraintKinds; ++kind)
        for (int32_t i = 0; i < island.constraintCounts[kind]; ++i)
        {
            const int32_t slot = island.constraints[kind][i];
            auto* joint = static_cast<Joint*>(kind <= 16 ? GetJointA(slot) : GetJointB(slot));
            // Records of both pools are written through Joint, which relies on their flags lying
            // at the same place.
            if (joint != nullptr)
                joint->flags = uint8_t(inactive ? (joint->flags | Joint::kFlagInactive)
                                                : (joint->flags & ~Joint::kFlagInactive));
        }
}

// J has to be the record type stored under kind, as nothing here checks it. Inactive joints and
// those with an end body that cannot be found are passed over.
template <class J, class F>
void SolverContext::ForEachSecondPoolJoint(const IslandRecord& island, uint32_t kind, F&& f) const
{
    for (int32_t i = 0; i < island.constraintCounts[kind]; ++i)
    {
        auto* joint = static_cast<J*>(GetJointB(island.constraints[kind][i]));
        if (joint == nullptr || joint->header.IsInactive())
            continue;
        RigidBody* a = GetBody(joint->header.bodyA);
        RigidBody* b = GetBody(joint->header.bodyB);
        if (a != nullptr && b != nullptr)
            f(*joint, *a, *b);
    }
}

// SolveIsland calls this on the whole-step context, so the members dt and invDt are those of the
// full step while subDt and invSubDt belong to the sub-step. The rows are given both pairs.
void SolverContext::SolveSecondPoolRows(const IslandRecord& island, const Vector4& subDt,
                                        const Vector4& invSubDt) const
{
    // Every point joint's damper first, then every spring.
    ForEachSecondPoolJoint<PointJoint>(island, kPointJointKind,
                                       [&](PointJoint& j, RigidBody& a, RigidBody& b)
                                       { PointJoint::SolveFirstRow(j, a, b, subDt, invSubDt, dt, invDt); });
    ForEachSecondPoolJoint<PointJoint>(island, kPointJointKind,
                                       [&](PointJoint& j, RigidBody& a, RigidBody& b)
                                       { PointJoint::SolveSecondRow(j, a, b, subDt, invSubDt, dt, invDt); });
    ForEachSecondPoolJoint<ThreeBodyJoint>(island, kThreeBodyJointKind,
                                           [&](ThreeBodyJoint& j, RigidBody& a, RigidBody& b)
                                           {
                                               // The loop helper resolves two bodies only, so the
                                               // third is looked up here and a joint without it is
                                               // skipped.
                                               if (RigidBody* c = GetBody(j.bodyC))
                                                   ThreeBodyJoint::SolveRow(j, a, b, *c, subDt, invSubDt, dt,
                                                                            invDt);
                                           });
}

bool SolverContext::SolveIsland(const IslandRecord& island, Vector4* savedLinear, Vector4* savedAngular,
                                uint32_t capacity) const
{
    // Counts all the island's bodies although only moving ones take a slot, so the saving loop
    // below cannot run past the arrays. A false return comes before anything has been changed.
    if (island.bodyCount < 0 || uint32_t(island.bodyCount) > capacity)
        return false;
    // The sets of each family, by the island's lists.
    auto bodySet = [&](int32_t i) -> BodyContactSet*
    {
        const uint16_t n = island.families[kSolverBodySets][i];
        return n < bodySetCount ? &bodySets[n] : nullptr;
    };
    auto vehicleSet = [&](int32_t i) -> VehicleContactSet*
    {
        const uint16_t n = island.families[kSolverVehicleSets][i];
        return n < vehicleSetCount ? &vehicleSets[n] : nullptr;
    };
    auto chassisSet = [&](int32_t i) -> ChassisContactSet*
    {
        const uint16_t n = island.families[kSolverChassisSets][i];
        return n < chassisSetCount ? &chassisSets[n] : nullptr;
    };
    // A chassis set joins its wheel to a chassis that the wheel's joints keep in the same island;
    // one whose chassis lies in another island is left alone, since that island may be solving
    // on another thread and both would write the chassis. A set on the main body itself has the
    // one body as both wheel and chassis, and runs like any other.
    auto inIsland = [&](int32_t body)
    {
        // A linear search, repeated for each chassis set in every sweep over them; its cost grows
        // with the island's body count.
        for (int32_t k = 0; k < island.bodyCount; ++k)
            if (int32_t(island.bodies[k]) == body)
                return true;
        return false;
    };
    auto forChassisSets = [&](auto&& f)
    {
        for (int32_t i = 0; i < island.familyCounts[kSolverChassisSets]; ++i)
            if (ChassisContactSet* set = chassisSet(i))
            {
                RigidBody* wheel = GetBody(int32_t(set->bodyIndex));
                RigidBody* chassis = GetBody(set->chassisBodyIndex);
                if (wheel != nullptr && chassis != nullptr && inIsland(set->chassisBodyIndex))
                    f(*set, *wheel, *chassis);
            }
    };
    auto pairSet = [&](int32_t i) -> PairContactSet*
    {
        const uint16_t n = island.constraints[0][i];
        return n < pairSetCount ? &pairSets[n] : nullptr;
    };
    auto forBodySets = [&](auto&& f)
    {
        for (int32_t i = 0; i < island.familyCounts[kSolverBodySets]; ++i)
            if (BodyContactSet* set = bodySet(i))
                if (RigidBody* body = GetBody(int32_t(set->bodyIndex)))
                    f(*set, *body);
    };
    auto forVehicleSets = [&](auto&& f)
    {
        for (int32_t i = 0; i < island.familyCounts[kSolverVehicleSets]; ++i)
            if (VehicleContactSet* set = vehicleSet(i))
                if (RigidBody* body = GetBody(int32_t(set->bodyIndex)))
                    f(*set, *body);
    };
    auto forPairSets = [&](auto&& f)
    {
        for (int32_t i = 0; i < island.constraintCounts[0]; ++i)
            if (PairContactSet* set = pairSet(i))
            {
                RigidBody* a = GetBody(int32_t(set->bodyIndexA));
                RigidBody* b = GetBody(int32_t(set->bodyIndexB));
                if (a != nullptr && b != nullptr)
                    f(*set, *a, *b);
            }
    };

    // 1: prepare.
    forBodySets([&](BodyContactSet& set, RigidBody& body) { set.Prepare(body); });
    forVehicleSets([&](VehicleContactSet& set, RigidBody& body) { set.Prepare(body); });
    forChassisSets([&](ChassisContactSet& set, RigidBody& wheel, RigidBody& chassis)
                   { set.Prepare(wheel, chassis); });
    forPairSets([&](PairContactSet& set, RigidBody& a, RigidBody& b) { set.Prepare(a, b); });
    JointRunner::RunAll(JointRunner::Pass::Prepare, *this, island);

    // 2: the velocities saved, under a limit the passes' pushes cannot reach.
    uint32_t saved = 0;
    // The limit scales with 1/dt so that the distance allowed in one step stays the same: at 1/120
    // s it is 7.4506669 x 120, about 894.08, which is again about 7.45 over the step.
    const float passLimit = kPassSpeedLimitPerInvDt * invDt.x;
    ForEachBody(island,
                [&](RigidBody& body)
                {
                    if (!SolverMoves(body))
                        return;
                    // Slots are packed: for a moving, a held and another moving body, the two
                    // moving ones take slots 0 and 1.
                    savedLinear[saved] = body.linearVelocity;
                    savedAngular[saved] = body.angularVelocity;
                    ++saved;
                    body.linearVelocity.w = passLimit;
                    body.angularVelocity.w = passLimit;
                });

    // 3: the velocity passes, or every row active without them.
    if (runVelocityPasses != 0)
    {
        // Each pass starts from the velocities the one before it left, so the corrections build
        // up. A count of zero or less runs no pass, and the branch below is not taken either.
        for (int32_t pass = 0; pass < velocityPasses; ++pass)
        {
            forBodySets([&](BodyContactSet& set, RigidBody& body) { set.SolvePenetration(body, dt, invDt); });
            forVehicleSets([&](VehicleContactSet& set, RigidBody& body)
                           { set.SolvePenetration(body, dt, invDt); });
            forChassisSets([&](ChassisContactSet& set, RigidBody& wheel, RigidBody& chassis)
                           { set.SolvePenetration(wheel, chassis, dt, invDt); });
            forPairSets([&](PairContactSet& set, RigidBody& a, RigidBody& b)
                        { set.SolvePenetration(a, b, dt, invDt); });
            // Joints run last in a pass, so after the final pass the poses are moved with
            // velocities the joints had the last say on.
            JointRunner::RunAll(JointRunner::Pass::Velocity, *this, island);
        }
    }
    else
    {
        // Takes a BodyContactSet so that one lambda serves the vehicle and chassis sets too, both
        // of which convert to it.
        auto activateAll = [](BodyContactSet& set, RigidBody&)
        {
            for (uint32_t r = 0; r < set.rowCount; ++r)
                set.MarkRowActive(set.rows[r], r);
        };
        forBodySets(activateAll);
        forVehicleSets([&](VehicleContactSet& set, RigidBody& body) { activateAll(set, body); });
        forChassisSets([&](ChassisContactSet& set, RigidBody& wheel, RigidBody&)
                       { activateAll(set, wheel); });
    }

    // 4-5: the poses moved, then the saved velocities back under the usual limits.
    ForEachBody(island,
                [&](RigidBody& body)
                {
                    // The velocities still hold the pushes of the passes, and this is their one
                    // use. Restoring the saved values before this loop would leave the
                    // penetrations in place.
                    if (SolverMoves(body))
                    {
                        body.IntegratePose(dt);
                        return;
                    }
                    // A body that is inactive or held keeps its position; only its axes and world
                    // inverse inertia are refreshed.
                    body.OrthonormaliseAxes();
                    body.UpdateWorldInverseInertia();
                });
    // Counts up just as the saving loop did. Nothing between the two loops may change a body's
    // flags or the island's list, or bodies would be handed each other's velocities.
    uint32_t restored = 0;
    ForEachBody(island,
                [&](RigidBody& body)
                {
                    if (!SolverMoves(body))
                        return;
                    body.SetLinearVelocity(savedLinear[restored]);
                    body.SetAngularVelocity(savedAngular[restored]);
                    ++restored;
                    // Written after the setters, so the usual limit stands whatever they leave in
                    // w.
                    body.linearVelocity.w = RigidBody::kLinearSpeedLimit;
                    body.angularVelocity.w = RigidBody::kAngularSpeedLimit;
                });

    // 6: summaries.
    forBodySets([&](BodyContactSet& set, RigidBody& body) { set.Summarise(body); });
    // The summaries run between the restore and the sub-steps, so they see the corrected poses
    // together with the real velocities.
    forVehicleSets([&](VehicleContactSet& set, RigidBody& body) { set.Summarise(body); });
    forChassisSets([&](ChassisContactSet& set, RigidBody& wheel, RigidBody& chassis)
                   { set.Summarise(wheel, chassis); });
    forPairSets([&](PairContactSet& set, RigidBody& a, RigidBody& b) { set.Summarise(a, b); });
    JointRunner::RunAll(JointRunner::Pass::Summary, *this, island);

    // 7: restitution sub-steps with gravity.
    const int32_t steps = restitutionSubSteps > 0 ? restitutionSubSteps : 1;
    // A copy, because the joint runner takes its step length from the context it is given. The
    // pointers are shared, so the sub-steps still act on the same bodies and joints.
    SolverContext sub = *this;
    // A dt of 1/60 s in 4 sub-steps gives 1/240 s, and an inverse of 240 on the next line. dt must
    // be above zero for that inverse to be finite.
    sub.dt = Vector4Splat(dt.x / float(steps));
    sub.invDt = KoMathVPU::ToVector4(KoMathVPU::ReciprocalRefined(KoMathVPU::Load(sub.dt)));
    for (int32_t step = 0; step < steps; ++step)
    {
        forBodySets([&](BodyContactSet& set, RigidBody& body)
                    { set.SolveRestitution(body, sub.dt, sub.invDt); });
        forPairSets([&](PairContactSet& set, RigidBody& a, RigidBody& b)
                    { set.SolveRestitution(a, b, sub.dt); });
        JointRunner::RunAll(JointRunner::Pass::SubStep, sub, island);
        forVehicleSets([&](VehicleContactSet& set, RigidBody& body) { set.SolveRestitution(body, sub.dt); });
        SolveSecondPoolRows(island, sub.dt, sub.invDt);
        ForEachBody(
            island,
            [&](RigidBody& body)
            {
                if (!SolverMoves(body))
                    return;
                const Vector4& v = body.linearVelocity;
                // The body's linearImpulse.w serves as its vertical acceleration and is added with
                // its sign: -9.6 over 1/240 s changes y by -0.04. Gravity comes after the contact
                // and joint rows, so their next run is in the following sub-step.
                body.SetLinearVelocity(Vector4{v.x, v.y + body.linearImpulse.w * sub.dt.x, v.z, 0.0f});
                body.IntegrateAccumulators(sub.dt);
            });
        // Unlike the other sets, the chassis sets run after gravity and the accumulators, so they
        // answer the velocity this sub-step ends with.
        forChassisSets([&](ChassisContactSet& set, RigidBody& wheel, RigidBody&)
                       { set.SolveRestitution(wheel, sub.dt); });
    }

    // 8: the wheels' forces first (the summed impulses of the step over dt are the load), then
    // friction.
    forChassisSets([&](ChassisContactSet& set, RigidBody& wheel, RigidBody& chassis)
                   { set.Finish(wheel, chassis, dt, invDt.x); });
    // Friction runs once per step and takes the full dt, not the sub-step's.
    forBodySets([&](BodyContactSet& set, RigidBody& body) { set.ApplyFriction(body, dt); });
    forVehicleSets([&](VehicleContactSet& set, RigidBody& body) { set.ApplyFriction(body, dt); });
    forPairSets([&](PairContactSet& set, RigidBody& a, RigidBody& b) { set.ApplyFriction(a, b, dt); });

    // 9: the rest test. One moving body keeps the whole island awake.
    float m = restTime.x;
    ForEachBody(island,
                [&](RigidBody& body)
                {
                    // Both speeds must be below their limits for a body to count as slow.
                    const bool slow = SolverLength(body.linearVelocity) < linearRestSpeed.x &&
                                      SolverLength(body.angularVelocity) < angularRestSpeed.x;
                    // Here angularImpulse.w is read as the time the body has been at rest. m ends
                    // as the smallest such time, or 0 once a body is too fast, since later times
                    // cannot raise it.
                    m = body.IsInactive() || slow ? std::fmin(m, body.angularImpulse.w) : 0.0f;
                });
    // m starts at restTime and can only fall, so this holds just when every body has rested long
    // enough. restTime must be above zero, or the 0 of a fast body would pass as well.
    const bool rests = m >= restTime.x;
    ForEachBody(island,
                [&](RigidBody& body)
                {
                    if (rests)
                        body.SetInactiveAndStop(true);
                    else
                        body.SetInactive(false);
                    // The whole island shares one timer. With a restTime of 0.5 and bodies at 0.5
                    // and 0.3, m is 0.3 and both go on from 0.3 + dt; a fast body sets them all
                    // back to dt.
                    body.SetRestTime(rests ? restTime.x : m + dt.x);
                });
    // Joints follow their bodies. The flag changes after the rows have run, so a second-pool joint
    // that entered this step inactive is solved again from the next one.
    SetJointsInactive(island, rests);
    return true;
}
