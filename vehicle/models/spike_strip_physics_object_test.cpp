/*
 * Checks the strip's type identity, launch, deployment timing, spin damping and sliding effect
 * against values worked out by hand. Each test builds a Strip fixture, which wires one body and
 * one box to the object but leaves SetUp to the test. Step runs Update and then EndStep, the order
 * in which the timer feeds the extents. The effect test calls EndStep alone, since the effect is
 * handled there.
 */
#include "vehicle/models/spike_strip_physics_object.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/physics_shape.h"
#include "physics/rigid_body.h"

namespace spike_strip_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

const Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Until a test calls SetUp, extentScale is zero and an Update shrinks the volume to nothing, so
// tests that skip SetUp look only at extents, spin or effects.
struct Strip
{
    Strip()
    {
        strip.Init();
        body.Reset();
        body.SetMass(Vector4{0.0f, 0.0f, 0.0f, 20.0f});
        // The dimensions differ in every lane, so a mixed-up axis shows in the scaled results.
        volume.InitBox();
        volume.dimensions = Vector4{2.0f, 1.0f, 4.0f, 0.5f};
        strip.AddBody(&body);
        strip.mainBodyIndex = 0;
        strip.AddShape(&volume);
    }
    void Step(float dt)
    {
        const Vector4 step = KoMathVPU::Vector4Splat(dt);
        strip.Update(step, 0, nullptr);
        strip.EndStep(step, step, nullptr);
    }

    SpikeStripPhysicsObject strip;
    RigidBody body;
    PhysicsShape volume;
};

void ExpectLanes(const Vector4& v, float x, float y, float z, float w)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
    EXPECT_NEAR(v.w, w, 1e-5f);
}

TEST(SpikeStrip, IsItsOwnClassAndAPhysicsObject)
{
    Strip s;
    EXPECT_TRUE(s.strip.IsA(&SpikeStripPhysicsObject::kTypeToken));
    EXPECT_TRUE(s.strip.IsA(&PhysicsObject::kTypeToken));
    EXPECT_STREQ(s.strip.GetTypeToken(), "SpikeStripPhysicsObject");
    ExpectLanes(s.strip.currentExtents, 0.05f, 0.4f, 0.1f, 0.05f);
    // 4095 is the handle's value while the strip has no effect.
    EXPECT_EQ(s.strip.effectHandle, 4095u);
}

TEST(SpikeStrip, SetUpLimitsTheSpeedAndCollapsesTheVolume)
{
    struct Case
    {
        Vector4 velocity;
        Vector4 expected;
    };
    // One case is over the limit along an axis, one is over it diagonally (length 100, so the
    // shares are 0.6 and 0.8), and one is below it and must pass unchanged.
    const Case cases[] = {
        {{100.0f, 0.0f, 0.0f, 0.0f}, {53.6448f, 0.0f, 0.0f, 0.0f}},
        {{0.0f, 60.0f, -80.0f, 0.0f}, {0.0f, 53.6448f * 0.6f, -53.6448f * 0.8f, 0.0f}},
        {{10.0f, 0.0f, 5.0f, 0.0f}, {10.0f, 0.0f, 5.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        Strip s;
        // Put to sleep first, so that the check below proves SetUp wakes the body.
        s.body.SetInactive(true);
        s.strip.SetUp(kIdentity, c.velocity);
        EXPECT_NEAR(s.body.linearVelocity.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(s.body.linearVelocity.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(s.body.linearVelocity.z, c.expected.z, 1e-4f);
        EXPECT_FALSE(s.body.IsInactive()) << "woken";
        ExpectLanes(s.strip.extentScale, 2.0f, 1.0f, 4.0f, 0.5f);
        // Scale times collapsed extents: 2 x 0.05, 1 x 0.4 and 4 x 0.1. Lane w keeps the box's own
        // 0.5.
        ExpectLanes(s.volume.dimensions, 0.1f, 0.4f, 0.4f, 0.5f);
    }
}

TEST(SpikeStrip, DeploysRetractsFromTheTimeReachedAndSizesTheVolume)
{
    Strip s;
    s.strip.SetUp(kIdentity, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    // The full extents lie 1, 2, 1 and 1 above the collapsed ones, so each expected value is the
    // collapsed extent plus the share, taken twice in y.
    s.strip.Deploy(2.0f, Vector4{1.05f, 2.4f, 1.1f, 1.05f});
    s.Step(0.5f);
    s.Step(0.5f);
    // One second of two: half way from (0.05, 0.4, 0.1, 0.05).
    ExpectLanes(s.strip.deployTime, 1.0f, 1.0f, 1.0f, 1.0f);
    ExpectLanes(s.strip.currentExtents, 0.55f, 1.4f, 0.6f, 0.55f);
    EXPECT_EQ(s.strip.deploying, 1);
    // The volume takes the extents on the next update.
    s.strip.Update(KoMathVPU::Vector4Splat(0.0f), 0, nullptr);
    // A zero step copies the extents without moving the timer: 2 x 0.55, 1 x 1.4 and 4 x 0.6.
    ExpectLanes(s.volume.dimensions, 1.1f, 1.4f, 2.4f, 0.5f);

    // Retracting half way keeps the time reached, so the strip shrinks back the same way.
    s.strip.Retract(4.0f);
    EXPECT_EQ(s.strip.deploying, 0);
    EXPECT_EQ(s.strip.retracting, 1);
    ExpectLanes(s.strip.deployTime, 1.0f, 1.0f, 1.0f, 1.0f);
    ExpectLanes(s.strip.deployDuration, 4.0f, 4.0f, 4.0f, 4.0f);
    s.Step(0.5f);
    // The time falls from 1.0 to 0.5 and is now measured against 4 s, a share of 0.125: x is 0.05
    // + 0.125 and y is 0.4 + 2 x 0.125.
    ExpectLanes(s.strip.currentExtents, 0.175f, 0.65f, 0.225f, 0.175f);
    s.Step(0.5f);
    ExpectLanes(s.strip.deployTime, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(s.strip.retracting, 0);
    ExpectLanes(s.strip.currentExtents, 0.05f, 0.4f, 0.1f, 0.05f);
    // Further steps leave the time at 0.
    s.Step(0.5f);
    ExpectLanes(s.strip.deployTime, 0.0f, 0.0f, 0.0f, 0.0f);

    // A retraction that does not interrupt a deployment starts from its full duration.
    s.strip.Deploy(1.0f, Vector4{1.05f, 2.4f, 1.1f, 1.05f});
    s.Step(0.6f);
    // The time reaches 1.2 of 1.0; the share is held at 1, so the extents below are exactly the
    // full ones.
    s.Step(0.6f);
    EXPECT_EQ(s.strip.deploying, 0) << "done once the time reaches the duration";
    ExpectLanes(s.strip.currentExtents, 1.05f, 2.4f, 1.1f, 1.05f);
    s.strip.Retract(3.0f);
    ExpectLanes(s.strip.deployTime, 3.0f, 3.0f, 3.0f, 3.0f);
}

TEST(SpikeStrip, AZeroDurationJumpsToTheEndInsteadOfDividingByZero)
{
    Strip s;
    s.strip.Deploy(0.0f, Vector4{1.0f, 2.0f, 3.0f, 4.0f});
    // Time and duration are both 0, so the share is taken as 1 while deploying and as 0 while
    // retracting. Each phase also ends within this single step, as 0 already meets both end
    // conditions.
    s.Step(0.0f);
    ExpectLanes(s.strip.currentExtents, 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(s.strip.deploying, 0);
    s.strip.Retract(0.0f);
    s.Step(0.0f);
    ExpectLanes(s.strip.currentExtents, 0.05f, 0.4f, 0.1f, 0.05f);
    EXPECT_EQ(s.strip.retracting, 0);
}

TEST(SpikeStrip, DampsItsSpinPerBodyAxis)
{
    Strip s;
    s.body.SetAngularVelocity(Vector4{1.0f, 1.0f, 1.0f, 0.0f});
    // The damping is given per 1/60 s, so one step of that length applies it exactly once: 1 - 0.1
    // in x and y, 1 - 0.02 in z.
    s.strip.Update(KoMathVPU::Vector4Splat(1.0f / 60.0f), 0, nullptr);
    EXPECT_NEAR(s.body.angularVelocity.x, 0.9f, 1e-5f);
    EXPECT_NEAR(s.body.angularVelocity.y, 0.9f, 1e-5f);
    EXPECT_NEAR(s.body.angularVelocity.z, 0.98f, 1e-5f);
}

TEST(SpikeStrip, SlidingMakesAnEffectThatFollowsUntilItDiesOut)
{
    struct Case
    {
        Vector4 linear;
        Vector4 angular;
        bool sliding;
    };
    // The two slow cases have no vertical speed and so pass the direction test; the rest limits
    // alone decide them.
    const Case cases[] = {
        {{2.0f, 0.0f, 0.0f, 0.0f}, {}, true},
        // Under the rest limits (0.1 and 0.2) in every lane: at rest.
        {{0.09f, 0.0f, 0.0f, 0.0f}, {0.19f, 0.0f, 0.0f, 0.0f}, false},
        // Slow, but still turning.
        {{0.09f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.3f, 0.0f, 0.0f}, true},
        // Falling: the weighted horizontal part is below the vertical one's square.
        {{2.0f, -3.0f, 0.0f, 0.0f}, {}, false},
    };
    for (const Case& c : cases)
    {
        Strip s;
        s.body.SetLinearVelocity(c.linear);
        s.body.SetAngularVelocity(c.angular);
        EXPECT_EQ(s.strip.IsSliding(), c.sliding) << c.linear.x << " " << c.linear.y;
    }

    Strip s;
    EffectEmitterTable table;
    s.strip.effects = &table;
    s.body.SetLinearVelocity(Vector4{3.0f, 0.0f, 1.0f, 0.0f});
    // No phase is running and the step is zero, so the deployment part of EndStep is skipped and
    // the effect part still runs.
    s.strip.EndStep(KoMathVPU::Vector4Splat(0.0f), KoMathVPU::Vector4Splat(0.0f), nullptr);
    ASSERT_TRUE(table.IsEmitting(s.strip.effectHandle));
    const EffectEmitterHandle first = s.strip.effectHandle;
    EffectEmitterRecord* record = table.GetRecord(first);
    // The body is unrotated, so its up row (0, 1, 0) arrives reversed.
    ExpectLanes(record->body.moving.transform.rows[1], 0.0f, -1.0f, 0.0f, 0.0f);
    ExpectLanes(record->body.moving.velocity, 3.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_NE(record->state & kEmitterEmitting, 0);

    // At rest: no new effect, the running one follows and stops spawning.
    s.body.SetLinearVelocity(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    s.strip.EndStep(KoMathVPU::Vector4Splat(0.0f), KoMathVPU::Vector4Splat(0.0f), nullptr);
    // The strip keeps its handle after stopping the emitter; the emitter's state, not the handle,
    // tells whether it still runs.
    EXPECT_EQ(s.strip.effectHandle, first);
    ExpectLanes(record->body.moving.velocity, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(record->state & kEmitterEmitting, 0);
    // Once the render side lets it die, a strip at rest makes nothing new.
    record->state = 0;
    s.strip.EndStep(KoMathVPU::Vector4Splat(0.0f), KoMathVPU::Vector4Splat(0.0f), nullptr);
    EXPECT_EQ(s.strip.effectHandle, first);
    EXPECT_FALSE(table.IsEmitting(first));
}

} // namespace spike_strip_test
