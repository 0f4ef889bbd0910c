/*
 * Solves the second pool's joints on a few bodies and compares the resulting speeds with
 * hand-worked impulses. The point joint tests call the rows directly, with A at the origin and B
 * one unit below, so the line between them has length 1 and points down. The last fixture goes
 * through the whole island solve instead: joints are taken from a typed pool, their pool indices
 * are listed in the island record, and the solver context is given both pool and bodies.
 */
#include "physics/second_pool_joints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/memory/linear_arena.h"
#include "physics/island_builder.h"
#include "physics/physics_storage.h"
#include "physics/rigid_body.h"
#include "physics/rigid_body_test_support.h"
#include "physics/solver_context.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace second_pool_joints_test
{
const Vector4 kSubDt = Vector4Splat(1.0f / 120.0f);
const Vector4 kInvSubDt = Vector4Splat(120.0f);
const Vector4 kDt = Vector4Splat(1.0f / 60.0f);
const Vector4 kInvDt = Vector4Splat(60.0f);
const Vector4 kZero = {0, 0, 0, 0};

class PointJointTest : public ::testing::Test
{
protected:
    // Tests also call this between cases, since a solved row leaves the bodies with new
    // velocities.
    void SetUp() override
    {
        MakeTestBody(a, 1.0f, Vector4{0, 0, 0, 0});
        MakeTestBody(b, 1.0f, Vector4{0, -1, 0, 0});
        joint.Init();
    }
    // Anchors at the centres: k = 2, m' k = 1.
    void Set(float restLength, float stiffness, float parting, float closing, const Vector4& axis = kZero)
    {
        joint.Set(a, b, 0, 1, a.position, b.position, Vector4{restLength, stiffness, parting, 123.0f},
                  closing, axis, 4);
    }

    RigidBody a, b;
    PointJoint joint{};
};

TEST_F(PointJointTest, SetKeepsTheAnchorsInTheBodiesAndTheDampingInTheirLanes)
{
    // A is moved before Set, and an anchor at its new centre still comes out as zero in A's
    // coordinates.
    a.position = Vector4{1, 2, 3, 0};
    Set(0.8f, 600.0f, 0.5f, 0.25f);
    EXPECT_EQ(joint.header.type, 0u);
    EXPECT_EQ(joint.header.id, 4);
    EXPECT_EQ(joint.anchorA.x, 0.0f);
    EXPECT_EQ(joint.anchorA.w, 0.25f);
    EXPECT_EQ(joint.anchorB.w, 0.0f);
    EXPECT_EQ(joint.parameters.w, 123.0f);
}

TEST_F(PointJointTest, TheSpringPullsOrPushesByItsStretchAndNothingAtRestLength)
{
    struct Case
    {
        float restLength;
        float speedA; // A's vertical speed after the row (B's is its negation)
    };
    // s = 600, subDt 1/120: J = -0.5 x 600 x (1 - L) / 120 along B's direction from A.
    const Case cases[] = {{1.0f, 0.0f}, {0.8f, -0.5f}, {1.2f, 0.5f}};
    for (const Case& c : cases)
    {
        SetUp();
        Set(c.restLength, 600.0f, 0.0f, 0.0f);
        // With rest length 0.8 the amount is -0.5; A takes the opposite along the downward n and
        // so moves at -0.5, toward B.
        PointJoint::SolveSecondRow(joint, a, b, kSubDt, kInvSubDt, kDt, kInvDt);
        EXPECT_NEAR(a.linearVelocity.y, c.speedA, 1e-4f) << c.restLength;
        EXPECT_NEAR(b.linearVelocity.y, -c.speedA, 1e-4f) << c.restLength;
    }
}

TEST_F(PointJointTest, ASuspensionSpringCarriesItsLoadAtTheSetUpPosition)
{
    // Rest length = anchor distance + extension, stiffness = 2 x load / extension.
    const float load = 3000.0f;
    const float extension = 0.1f;
    MakeTestBody(a, 1000.0f, Vector4{0, 0, 0, 0});
    MakeTestBody(b, 1000.0f, Vector4{0, -1, 0, 0});
    // Rest length 1.1 leaves the spring 0.1 short, with stiffness 60000. The row's factor 0.5
    // cancels the 2 here: 0.5 x 60000 x 0.1 / 120 = 25, which is 3000 / 120.
    Set(1.0f + extension, 2.0f * load / extension, 0.0f, 0.0f);
    PointJoint::SolveSecondRow(joint, a, b, kSubDt, kInvSubDt, kDt, kInvDt);
    EXPECT_NEAR(a.linearVelocity.y * 1000.0f, load / 120.0f, 1e-2f)
        << "an impulse of load x subDt, upward on A";
}

TEST_F(PointJointTest, TheDamperEasesTheRelativeSpeedButNeverReversesIt)
{
    struct Case
    {
        float speedB;  // B's vertical speed; A is still
        float damping; // both factors
        float after;   // the relative speed along the joint afterwards
    };
    // vrel x (1 - 0.5 c subDt k) with k = 2: c = 60 halves it; c = 600 would reverse it: 0.
    const Case cases[] = {
        {-2.0f, 60.0f, 1.0f}, {2.0f, 60.0f, -1.0f}, {-2.0f, 600.0f, 0.0f}, {2.0f, 0.0f, -2.0f}};
    for (const Case& c : cases)
    {
        SetUp();
        // Damping 600 gives a factor of 1 - 5 = -4, which would turn a parting speed of 2 into -8;
        // the row takes zero instead.
        Set(1.0f, 0.0f, c.damping, c.damping);
        b.SetLinearVelocity(Vector4{0, c.speedB, 0, 0});
        PointJoint::SolveFirstRow(joint, a, b, kSubDt, kInvSubDt, kDt, kInvDt);
        // n points from A down to B: the parting speed is -(vB.y - vA.y).
        EXPECT_NEAR(-(b.linearVelocity.y - a.linearVelocity.y), c.after, 1e-4f)
            << c.speedB << " " << c.damping;
    }
}

TEST_F(PointJointTest, WithAnAxisOnlyBodyAIsMovedAndTheAmountIsKept)
{
    // The axis has length 2 and the row makes it a unit vector, so the speeds below are those of
    // (0, 1, 0).
    Set(0.5f, 600.0f, 0.0f, 0.0f, Vector4{0, 2, 0, 0});
    PointJoint::SolveSecondRow(joint, a, b, kSubDt, kInvSubDt, kDt, kInvDt);
    EXPECT_EQ(b.linearVelocity.y, 0.0f);
    // k = kA alone: the whole -0.5 x 600 x 0.5 / 120 along +y reaches A, negated.
    EXPECT_NEAR(a.linearVelocity.y, 1.25f, 1e-4f);
    // The sum uses the full step of 1/60, not the sub-step of 1/120, and keeps the amount's sign,
    // opposite to A's motion along the axis.
    EXPECT_NEAR(joint.anchorB.w, -1.25f / 60.0f, 1e-6f);
}

// A pooled joint is initialised again when its slot is reused: nothing of the last set survives.
TEST(SecondPoolJointTest, AnAxisJointInitialisedAgainForgetsItsBodiesAndVectors)
{
    RigidBody a;
    MakeTestBody(a, 1.0f, Vector4{0, 0, 0, 0});
    AxisJoint joint{};
    joint.Init();
    joint.Set(a, 3, 4, Vector4{0, 0, 1, 0}, Vector4{1, 2, 3, 0}, Vector4{4, 5, 6, 0}, 7);
    EXPECT_EQ(joint.header.bodyB, 4);
    EXPECT_EQ(joint.first.y, 2.0f);
    EXPECT_EQ(joint.second.z, 6.0f);
    // Set's values are still in the joint; Init alone has to put the bodies back to -1 and the
    // vectors to zero.
    joint.Init();
    EXPECT_EQ(joint.header.type, AxisJoint::kType);
    EXPECT_EQ(joint.header.bodyA, -1);
    EXPECT_EQ(joint.header.bodyB, -1);
    for (const Vector4* v : {&joint.direction, &joint.first, &joint.second})
    {
        EXPECT_EQ(v->x, 0.0f);
        EXPECT_EQ(v->y, 0.0f);
        EXPECT_EQ(v->z, 0.0f);
    }
}

TEST(SecondPoolJointTest, ThreeBodyAnglesAreKeptInDegreesAndItsRowHoldsTheBand)
{
    ThreeBodyJoint joint{};
    joint.Init();
    // The band runs from about -5.7 to 11.5 degrees.
    joint.Set(0, 1, 2, Vector4Splat(-0.1f), Vector4Splat(0.2f), 3);
    EXPECT_EQ(joint.header.type, 2u);
    EXPECT_EQ(joint.bodyC, 2);
    EXPECT_NEAR(joint.lowerAngles.x, -0.1f * 57.29578f, 1e-5f);
    EXPECT_NEAR(joint.upperAngles.w, 0.2f * 57.29578f, 1e-5f);

    RigidBody a, b, c;
    MakeTestBody(a, 1.0f, Vector4{1, 1, 0, 0}); // 45 degrees up: above the band
    MakeTestBody(b, 1.0f, Vector4{1, 0, 0, 0}); // level: inside it
    MakeTestBody(c, 1.0f, Vector4{0, 0, 0, 0});
    a.SetLinearVelocity(Vector4{0, 2, 0, 0});
    b.SetLinearVelocity(Vector4{0, 2, 0, 0});
    // Inverse masses 1 + 1 and a rising speed of 2 give an impulse of 1, so A slows to 1 and C is
    // lifted to 1.
    ThreeBodyJoint::SolveRow(joint, a, b, c, kSubDt, kInvSubDt, kDt, kInvDt);
    EXPECT_NEAR(a.linearVelocity.y - c.linearVelocity.y, 0.0f, 1e-5f) << "stopped rising out of the band";
    EXPECT_EQ(b.linearVelocity.y, 2.0f) << "free inside it";
}

class SecondPoolSolveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        arena.Init(memory, sizeof memory);
        arena.SetAlignment(16);
        pool.Init(&arena, slots, 8);
        // Either joint fits in 128 bytes, as the static_assert beside their declarations requires.
        // Three such records make 384 bytes, which the arena's memory has to hold.
        pool.AddRange(PointJoint::kPoolKind, 128, 2);
        pool.AddRange(AxisJoint::kPoolKind, 128, 1);
        pool.ClearAllSlots();
        MakeTestBody(bodies[0], 1.0f, Vector4{0, 0, 0, 0});
        MakeTestBody(bodies[1], 1.0f, Vector4{0, -1, 0, 0});
        context.bodies = bodies;
        context.bodyCount = 2;
        context.jointsB = &pool;
        context.restitutionSubSteps = 2;
        context.dt = kDt;
        context.invDt = kInvDt;
        context.restTime = Vector4Splat(1.0f);
        context.linearRestSpeed = Vector4Splat(0.5f);
        context.angularRestSpeed = Vector4Splat(0.2f);
        // Zeroed before the lists are set, so the constraint kinds a test does not fill have a
        // count of zero.
        std::memset(&island, 0, sizeof island);
        island.bodies = bodyList;
        island.bodyCount = 2;
        island.constraints[17] = springs;
        island.constraints[18] = axes;
    }
    void* Take(uint32_t kind)
    {
        // The slot number is dropped; a test gets the pool index back from the record through
        // IndexOf.
        void* record = nullptr;
        int32_t slot = -1;
        pool.Acquire(kind, &record, &slot);
        return record;
    }

    alignas(16) uint8_t memory[1024];
    LinearArena arena;
    ko::physics::TypedPool::Slot slots[8];
    ko::physics::TypedPool pool;
    RigidBody bodies[2];
    uint16_t bodyList[2] = {0, 1};
    uint16_t springs[1] = {};
    uint16_t axes[1] = {};
    SolverContext context;
    IslandRecord island;
    Vector4 linear[2], angular[2];
};

TEST_F(SecondPoolSolveTest, TheSolveRunsThePointJointsUnlessTheyRestAndNeverTheAxisJoints)
{
    auto* spring = static_cast<PointJoint*>(Take(PointJoint::kPoolKind));
    spring->Init();
    spring->Set(bodies[0], bodies[1], 0, 1, bodies[0].position, bodies[1].position, Vector4{0.8f, 600, 0, 0},
                0.0f, kZero, 1);
    auto* axis = static_cast<AxisJoint*>(Take(AxisJoint::kPoolKind));
    axis->Init();
    axis->Set(bodies[0], 0, 1, Vector4{0, 1, 0, 0}, kZero, kZero, 2);
    springs[0] = uint16_t(pool.IndexOf(spring));
    axes[0] = uint16_t(pool.IndexOf(axis));
    island.constraintCounts[17] = 1;
    island.constraintCounts[18] = 1;
    // B falls at 3 while A is still. Had the axis joint run, it would have shared this speed along
    // y and left A at -1.5, so A's zero below shows that neither joint acted.
    bodies[1].SetLinearVelocity(Vector4{0, -3, 0, 0});
    spring->header.flags = Joint::kFlagInactive;
    ASSERT_TRUE(context.SolveIsland(island, linear, angular, 2));
    EXPECT_EQ(bodies[0].linearVelocity.y, 0.0f) << "a resting spring does nothing; the axis joint never runs";
    // Both damping factors are zero, so the damper row changes nothing and A's speed comes from
    // the spring, whose rest length is 0.8.
    spring->header.flags = 0;
    ASSERT_TRUE(context.SolveIsland(island, linear, angular, 2));
    EXPECT_LT(bodies[0].linearVelocity.y, 0.0f) << "the stretched spring pulls A toward B";
}
} // namespace second_pool_joints_test
