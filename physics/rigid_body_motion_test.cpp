/*
 * Checks the rigid body's set-up, speed limits, integration, damping, impulse queries, friction
 * and frames on small cases whose results can be worked out by hand. Most bodies come from
 * MovingBody, which runs Reset and then Init, because Init keeps the speed limits it finds. Exact
 * comparisons are used where a value is only copied or zeroed, and tolerances where reciprocal
 * estimates, powers or normalising take part.
 */
#include "physics/rigid_body.h"
#include "core/math/scalar.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
Matrix44 IdentityPose(Vector4 position = {0, 0, 0, 1})
{
    return Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, position}};
}

// A quarter turn about y: x goes to -z, z to x.
Matrix44 QuarterTurnPose()
{
    return Matrix44{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {2, 3, 4, 1}}};
}

// The body starts at rest, since Init stores zero velocities; the tests set the motion. Reset
// comes first because a fresh body has limits of 0, with which every velocity would be stored as
// zero.
RigidBody MovingBody(float mass)
{
    RigidBody b;
    b.Reset();
    b.Init(7, IdentityPose(), Vector4{0.5f, 0.25f, 0.125f, 0}, Vector4{0, 0, 0, mass}, Vector4{0, 0, 0, -9.81f});
    return b;
}

TEST(RigidBodyMotion, ResetGivesTheRestStateAndTheSpeedLimits)
{
    RigidBody b;
    // Fills lanes and flags with values other than the reset state, so a field that Reset skipped
    // would show up below.
    b.force = Vector4{1, 2, 3, 4};
    b.angularImpulse = Vector4{1, 1, 1, 9};
    b.flags = 0xFF;
    b.Reset();
    EXPECT_EQ(b.axisX.x, 1.0f);
    EXPECT_EQ(b.axisY.y, 1.0f);
    EXPECT_EQ(b.axisZ.z, 1.0f);
    EXPECT_EQ(b.position.w, 0.0f);
    EXPECT_EQ(b.GetMass().x, 0.0f);
    EXPECT_EQ(b.GetInverseMass().w, 0.0f);
    EXPECT_EQ(b.angularImpulse.w, 0.0f);
    EXPECT_EQ(b.linearVelocity.w, 447.04f);
    EXPECT_EQ(b.angularVelocity.w, 1490.13f);
    EXPECT_EQ(b.GetLinearSpeedLimit().y, 447.04f);
    EXPECT_EQ(b.flags, 0xF8) << "only bits 0 to 2 are cleared";
}

TEST(RigidBodyMotion, InitKeepsTheLimitsAndTheCentreOfMass)
{
    RigidBody b;
    b.Reset();
    b.centreOfMass = Vector4{0.1f, 0.2f, 0.3f, 0};
    b.SetSpeedLimits(Vector4{0, 0, 0, 50.0f}, Vector4{0, 0, 0, 60.0f});
    // Written straight to the field, so the later check for 0 shows that Init stops a body already
    // in motion.
    b.linearVelocity.x = 3.0f;
    b.flags = 0x07;
    b.Init(12, QuarterTurnPose(), Vector4{1.0f, 2.0f, 4.0f, 0}, Vector4{0, 0, 0, 4.0f}, Vector4{0, 0, 0, -9.81f});
    EXPECT_EQ(b.GetIndex(), 12u);
    EXPECT_EQ(b.centreOfMass.z, 0.3f);
    EXPECT_EQ(b.linearVelocity.w, 50.0f);
    EXPECT_EQ(b.angularVelocity.w, 60.0f);
    EXPECT_EQ(b.linearVelocity.x, 0.0f);
    EXPECT_EQ(b.force.w, 4.0f);
    EXPECT_NEAR(b.torque.w, 0.25f, 1e-7f);
    EXPECT_EQ(b.linearImpulse.w, -9.81f);
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.position.x, 2.0f);
    // The world inverse inertia of the turned body: world x is body z (4), world z is body x (1).
    EXPECT_FLOAT_EQ(b.worldInverseInertia[0].x, 4.0f);
    EXPECT_FLOAT_EQ(b.worldInverseInertia[1].y, 2.0f);
    EXPECT_FLOAT_EQ(b.worldInverseInertia[2].z, 1.0f);
    EXPECT_FLOAT_EQ(b.worldInverseInertia[0].z, 0.0f);
}

TEST(RigidBodyMotion, VelocitiesAtOrAboveTheLimitAreStoredAsZero)
{
    struct Case
    {
        Vector4 v;
        bool kept;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The fourth case has every component below the limit but a length of about 469, so it proves
    // the test is on length. Lane w = 9 in each input must not replace the stored limit.
    const Case cases[] = {{{447.0f, 0, 0, 9}, true},
                          {{447.04f, 0, 0, 9}, false},
                          {{0, 0, -447.04f, 9}, false},
                          {{300, 300, 200, 9}, false},
                          {{nan, 0, 0, 9}, false},
                          {{1, 2, 3, 9}, true}};
    for (const Case& c : cases)
    {
        RigidBody b;
        b.Reset();
        // Starting from 5 tells a stored zero apart from a rejected write that left the old
        // velocity in place.
        b.linearVelocity = Vector4{5, 5, 5, 447.04f};
        b.SetLinearVelocity(c.v);
        EXPECT_EQ(b.linearVelocity.w, 447.04f);
        if (c.kept)
            EXPECT_EQ(b.linearVelocity.x, c.v.x);
        else
        {
            EXPECT_EQ(b.linearVelocity.x, 0.0f);
            EXPECT_EQ(b.linearVelocity.y, 0.0f);
            EXPECT_EQ(b.linearVelocity.z, 0.0f);
        }
    }
    RigidBody b;
    b.Reset();
    b.SetAngularVelocity(Vector4{1490.13f, 0, 0, 0});
    EXPECT_EQ(b.angularVelocity.x, 0.0f);
    b.SetAngularVelocity(Vector4{1490.0f, 0, 0, 0});
    EXPECT_EQ(b.angularVelocity.x, 1490.0f);
    EXPECT_EQ(b.angularVelocity.w, 1490.13f);
    // 1490 + 1 = 1491 passes 1490.13, so the whole velocity becomes zero rather than being held at
    // the limit.
    b.AddAngularVelocity(Vector4{1.0f, 0, 0, 0});
    EXPECT_EQ(b.angularVelocity.x, 0.0f) << "the sum passes the limit";
}

TEST(RigidBodyMotion, IntegrationConsumesTheAccumulatorsAndKeepsTheirWLanes)
{
    RigidBody b = MovingBody(2.0f);
    // Force and impulse, and likewise torque and angular impulse, act on different axes, so each
    // accumulator's effect can be read separately. Only the force and torque are multiplied by the
    // 0.5 step.
    b.SetForce(Vector4{4, 0, 0, 0});
    b.SetLinearImpulse(Vector4{0, 2, 0, 0});
    b.SetTorque(Vector4{0, 0, 8, 0});
    b.SetAngularImpulse(Vector4{1, 0, 0, 0});
    b.SetRestTime(3.0f);
    b.IntegrateAccumulators(Vector4{0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_FLOAT_EQ(b.linearVelocity.x, 1.0f); // 4 x 0.5 / 2
    EXPECT_FLOAT_EQ(b.linearVelocity.y, 1.0f); // 2 / 2
    EXPECT_FLOAT_EQ(b.angularVelocity.z, 0.5f); // 8 x 0.5 x 0.125
    EXPECT_FLOAT_EQ(b.angularVelocity.x, 0.5f); // 1 x 0.5
    EXPECT_EQ(b.force.x, 0.0f);
    EXPECT_EQ(b.torque.z, 0.0f);
    EXPECT_EQ(b.linearImpulse.y, 0.0f);
    EXPECT_EQ(b.angularImpulse.x, 0.0f);
    EXPECT_EQ(b.force.w, 2.0f);
    // Compared with a tolerance because the inverse mass comes from a refined reciprocal estimate,
    // while the other w lanes are plain copies.
    EXPECT_NEAR(b.torque.w, 0.5f, 1e-7f);
    EXPECT_EQ(b.linearImpulse.w, -9.81f);
    EXPECT_EQ(b.angularImpulse.w, 3.0f);
}

TEST(RigidBodyMotion, AngularDampingActsPerBodyAxisAndNotOnAnEmptyStep)
{
    RigidBody b = MovingBody(1.0f);
    // The direct write goes round the limit test in SetAngularVelocity. That makes it visible
    // whether a damping call stored the velocity again.
    b.angularVelocity = Vector4{2000.0f, 0, 0, 1490.13f}; // above its limit
    b.DampAngularVelocity(Vector4{0.5f, 0.5f, 0.5f, 0}, Vector4{0, 0, 0, 0});
    EXPECT_EQ(b.angularVelocity.x, 2000.0f) << "dt 0 changes nothing";
    // The factors are all 1, but the result still passes through SetAngularVelocity, where 2000 is
    // over the limit and becomes 0. The step of 1e-3 is large enough not to count as empty.
    b.DampAngularVelocity(Vector4{0, 0, 0, 0}, Vector4{1e-3f, 1e-3f, 1e-3f, 1e-3f});
    EXPECT_EQ(b.angularVelocity.x, 0.0f) << "damping 0 still re-stores through the limit";

    b.Init(0, QuarterTurnPose(), Vector4{1, 1, 1, 0}, Vector4{0, 0, 0, 1}, Vector4{});
    // World x is the body's z axis: only the z factor applies to it.
    b.SetAngularVelocity(Vector4{4.0f, 2.0f, 0, 0});
    const float dt = 1.0f / 60.0f;
    // At dt = 1/60 the exponent is 1, so the factors are 0.9, 0.5 and 0.25. World x takes the body
    // z factor, 4 * 0.25 = 1, and y gives 2 * 0.5 = 1.
    b.DampAngularVelocity(Vector4{0.1f, 0.5f, 0.75f, 0}, Vector4{dt, dt, dt, dt});
    EXPECT_NEAR(b.angularVelocity.x, 1.0f, 1e-5f);
    EXPECT_NEAR(b.angularVelocity.y, 1.0f, 1e-5f);
    EXPECT_NEAR(b.angularVelocity.z, 0.0f, 1e-6f);
}

TEST(RigidBodyMotion, LinearDampingIsFrameRateIndependent)
{
    struct Case
    {
        float k, dt, factor;
    };
    // Twice the step squares the factor: 0.95 * 0.95 = 0.9025. In the last case full damping over
    // a zero step changes nothing, because the empty step returns before the power is taken.
    const Case cases[] = {{0.05f, 1.0f / 60.0f, 0.95f}, {0.05f, 1.0f / 30.0f, 0.9025f}, {1.0f, 0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        RigidBody b = MovingBody(1.0f);
        b.SetLinearVelocity(Vector4{10, -20, 40, 0});
        b.SetAngularVelocity(Vector4{1, 2, 3, 0});
        b.DampLinearVelocity(Vector4{c.k, c.k, c.k, c.k}, Vector4{c.dt, c.dt, c.dt, c.dt});
        b.DampAngularVelocityUniform(Vector4{c.k, c.k, c.k, c.k}, Vector4{c.dt, c.dt, c.dt, c.dt});
        EXPECT_NEAR(b.linearVelocity.x, 10 * c.factor, 1e-4f) << c.dt;
        EXPECT_NEAR(b.linearVelocity.z, 40 * c.factor, 1e-4f) << c.dt;
        EXPECT_NEAR(b.angularVelocity.y, 2 * c.factor, 1e-5f) << c.dt;
        EXPECT_EQ(b.linearVelocity.w, 447.04f);
    }
}

TEST(RigidBodyMotion, PoseIntegrationTurnsTheAxesAndLandsTheCentreOfMass)
{
    RigidBody b = MovingBody(1.0f);
    // An offset centre of mass makes the body origin swing during the turn, so the landing checks
    // fail if the position is integrated instead of the centre of mass.
    b.centreOfMass = Vector4{0.5f, -0.25f, 1.0f, 0};
    b.SetLinearVelocity(Vector4{3, 0, -6, 0});
    b.SetAngularVelocity(Vector4{0, 2.0f, 0.5f, 0});
    const Vector4 c = b.GetWorldCentreOfMass();
    const float dt = 1.0f / 60.0f;
    b.IntegratePose(Vector4{dt, dt, dt, dt});
    const Vector4 landed = b.GetWorldCentreOfMass();
    EXPECT_NEAR(landed.x, c.x + 3 * dt, 1e-6f);
    EXPECT_NEAR(landed.y, c.y, 1e-6f);
    EXPECT_NEAR(landed.z, c.z - 6 * dt, 1e-6f);
    for (const Vector4* a : {&b.axisX, &b.axisY, &b.axisZ})
        EXPECT_NEAR(ko::math::Dot3(*a, *a), 1.0f, 1e-6f);
    EXPECT_NEAR(ko::math::Dot3(b.axisX, b.axisY), 0.0f, 1e-6f);
    EXPECT_NEAR(ko::math::Dot3(b.axisY, b.axisZ), 0.0f, 1e-6f);
    // A turn about y moves axis x toward -z.
    EXPECT_LT(b.axisX.z, 0.0f);
    // The angular step crossed with axis x, (0, 2dt, 0.5dt) x (1, 0, 0), is (0, 0.5dt, -2dt). The
    // looser tolerance leaves room for the second-order change made by normalising.
    EXPECT_NEAR(b.axisX.z, -2.0f * dt, 1e-4f);
}

TEST(RigidBodyMotion, BoxInertiaAndImpulseQueries)
{
    RigidBody b = MovingBody(12.0f);
    b.SetBoxInertia(Vector4{1.0f, 2.0f, 3.0f, 0});
    EXPECT_NEAR(b.localInverseInertia.x, 1.0f / 13.0f, 1e-7f); // 12/12 (4 + 9)
    EXPECT_NEAR(b.localInverseInertia.y, 1.0f / 10.0f, 1e-7f);
    EXPECT_NEAR(b.localInverseInertia.z, 1.0f / 5.0f, 1e-7f);
    EXPECT_NEAR(b.worldInverseInertia[1].y, 0.1f, 1e-7f);

    RigidBody p = MovingBody(2.0f);
    // With zero inverse inertia the contact can't spin the body, so the off-centre point still has
    // an inverse mass of 1/2.
    p.SetLocalInverseInertiaAndUpdate(Vector4{0, 0, 0, 0});
    p.SetLinearVelocity(Vector4{0, -2.0f, 0, 0});
    const Vector4 up{0, 1, 0, 0};
    const Vector4 point{1, 0, 0, 1};
    EXPECT_NEAR(p.GetInverseMassAtPoint(point, up).x, 0.5f, 1e-7f);
    // The approach speed is 2 and the restitution 0.5, so the magnitude is 1.5 * 2 / 0.5 = 6. The
    // next call uses restitution 0: 2 / 0.5 = 4. The magnitude fills every lane, so any component
    // can be read.
    EXPECT_NEAR(p.ComputeCollisionImpulse(point, up, Vector4{0.5f, 0.5f, 0.5f, 0.5f}).y, 6.0f, 1e-5f);
    Vector4 k{};
    EXPECT_NEAR(p.ComputeCollisionImpulseAndMass(point, up, Vector4{}, &k).x, 4.0f, 1e-5f);
    EXPECT_NEAR(k.z, 0.5f, 1e-7f);
    // The point starts at y = 0 and moves at -2 for 0.5 s. Nothing has been integrated, so the
    // body itself stays put.
    EXPECT_NEAR(p.PredictPointPosition(point, Vector4{0.5f, 0.5f, 0.5f, 0.5f}).y, -1.0f, 1e-6f);

    // A spinning body: v + w x r.
    RigidBody s = MovingBody(1.0f);
    s.SetAngularVelocity(Vector4{0, 0, 1.0f, 0});
    // (0, 0, 1) x (2, 0, 0) = (0, 2, 0), with no linear velocity to add.
    const Vector4 v = s.GetPointVelocity(Vector4{2, 0, 0, 1});
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    const Vector4 local = s.GetLocalAngularVelocity();
    EXPECT_EQ(local.z, 1.0f);
    EXPECT_EQ(local.w, 0.0f);
}

TEST(RigidBodyMotion, FrictionOpposesSlidingAndLeavesAPointAtRestAlone)
{
    RigidBody b = MovingBody(1.0f);
    // Removing the spin makes the inverse mass at the contact exactly the body's own, 1, so
    // impulses and speed changes have equal numbers below.
    b.SetLocalInverseInertiaAndUpdate(Vector4{0, 0, 0, 0});
    const Vector4 up{0, 1, 0, 0};
    // The body is at rest, so the slide length is 0 and the method returns before touching the
    // accumulators.
    b.ApplyFrictionImpulse(Vector4{0, 0, 0, 1}, up, Vector4{0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(b.linearImpulse.x, 0.0f);
    EXPECT_EQ(b.linearImpulse.z, 0.0f);

    // Sliding along x at 4 while pressing down at 2: at most mu x 2 = 1 against the slide.
    b.SetLinearVelocity(Vector4{4.0f, -2.0f, 0, 0});
    b.ApplyFrictionImpulse(Vector4{0, 0, 0, 1}, up, Vector4{0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(b.linearImpulse.x, -1.0f, 1e-5f);
    EXPECT_NEAR(b.linearImpulse.y, 0.0f, 1e-6f);
    // Slower slide than mu x approach: the slide alone is stopped.
    RigidBody c = MovingBody(1.0f);
    c.SetLocalInverseInertiaAndUpdate(Vector4{0, 0, 0, 0});
    c.SetLinearVelocity(Vector4{0, -10.0f, 0.25f, 0});
    // The friction share would be 1 * 10, far above the slide of 0.25. The cap holds the impulse
    // at 0.25 so the point stops instead of being pushed backwards.
    c.ApplyFrictionImpulse(Vector4{0, 0, 0, 1}, up, Vector4{1, 1, 1, 1});
    EXPECT_NEAR(c.linearImpulse.z, -0.25f, 1e-5f);
}

TEST(RigidBodyMotion, FramesAndTheStoppingDeactivation)
{
    RigidBody b;
    b.Reset();
    b.Init(0, QuarterTurnPose(), Vector4{1, 1, 1, 0}, Vector4{0, 0, 0, 1}, Vector4{});
    // Local x is world -z, so the point lands on (2, 3, 4) + (0, 0, -1) = (2, 3, 3). The input has
    // w = 0 and is translated all the same.
    const Vector4 world = b.LocalToWorldPoint(Vector4{1, 0, 0, 0});
    EXPECT_EQ(world.x, 2.0f);
    EXPECT_EQ(world.z, 3.0f);
    const Vector4 back = b.WorldToLocalPoint(world);
    EXPECT_EQ(back.x, 1.0f);
    // WorldToLocalDirection repeats z in lane w, and the point version inherits that.
    EXPECT_EQ(back.w, back.z);
    b.SetLinearVelocity(Vector4{1, 2, 3, 0});
    b.SetForce(Vector4{1, 1, 1, 0});
    b.SetInactiveAndStop(true);
    EXPECT_TRUE(b.IsInactive());
    EXPECT_EQ(b.linearVelocity.y, 0.0f);
    EXPECT_EQ(b.force.x, 0.0f);
    // Stopping the body clears the force but must not take the mass in lane w with it.
    EXPECT_EQ(b.force.w, 1.0f);
    // Passing false only clears the flag; the velocities set to zero earlier aren't restored.
    b.SetInactiveAndStop(false);
    EXPECT_FALSE(b.IsInactive());
    b.centreOfMass = Vector4{0, 0, 1, 0};
    // The centre of mass lies along body z, which is world x here, so x is 2 + 1 = 3.
    EXPECT_EQ(b.GetCentreOfMassTransform().rows[3].x, 3.0f);
}
} // namespace
