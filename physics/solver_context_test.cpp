/*
 * Drives SolverContext::SolveIsland on small islands and checks what it leaves in the bodies,
 * contact rows and joints. The fixture wires a context and an island record to its own arrays; a
 * test then adjusts the bodies, optionally adds a floor contact or a pooled joint, and solves.
 * Results are read back from the same bodies, because a solve works in place. Table-driven tests
 * therefore call SetUp again before each case, and it has to come before any per-case change.
 */
#include "physics/solver_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/linear_arena.h"
#include "physics/body_contact_set.h"
#include "physics/island_builder.h"
#include "physics/joints.h"
#include "physics/physics_storage.h"
#include "physics/rigid_body.h"
#include "physics/rigid_body_test_support.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace solver_context_test
{
const float kStep = 1.0f / 60.0f;

// The context and the island hold plain pointers into the fixture's arrays, so those arrays have
// to stay in place between SetUp and the solve.
class SolveIslandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Bodies stand 10 apart along x. Body 0 is at the origin, so the tests can compare its
        // position directly with the distance moved.
        for (uint32_t i = 0; i < 4; ++i)
        {
            MakeTestBody(bodies[i], 1.0f, Vector4{float(i) * 10.0f, 0, 0, 0});
            bodies[i].index = i;
            bodyList[i] = uint16_t(i);
        }
        context.bodies = bodies;
        context.bodyCount = 4;
        context.bodySets = sets;
        context.bodySetCount = 2;
        context.velocityPasses = 2;
        // With two sub-steps gravity arrives in halves, which the strut test relies on for its
        // remaining half-step of fall.
        context.restitutionSubSteps = 2;
        context.dt = Vector4Splat(kStep);
        // invDt is the reciprocal of dt and is stored separately, so a test that changes one must
        // change the other.
        context.invDt = Vector4Splat(60.0f);
        context.restTime = Vector4Splat(1.0f);
        context.linearRestSpeed = Vector4Splat(0.5f);
        context.angularRestSpeed = Vector4Splat(0.2f);
        // Zeroing comes before the pointers are filled in. It also drops the contact and
        // constraint counts of an earlier case, so a test that adds nothing solves free bodies.
        std::memset(&island, 0, sizeof island);
        island.bodies = bodyList;
        // Only body 0 is in the island by default; a test that needs its neighbours raises the
        // count.
        island.bodyCount = 1;
        island.families[0] = setList;
        rows.assign(8, ContactRow{});
    }
    // The 15 is the length of the linear and angular arrays, and bounds how many bodies the island
    // may have.
    bool Solve() { return context.SolveIsland(island, linear, angular, 15); }
    // Body 0 resting 0.01 into a floor at y = 0 (its point at y -0.01 below the plane).
    void AddFloor()
    {
        sets[0].InitHeader(rows.data(), 0, Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 0.5f},
                           Vector4{0, 0, 0, 0.5f});
        sets[0].AddRow(bodies[0], Vector4{0, 1, 0, 0}, Vector4{0, 0, 0, 0}, Vector4{0, -0.01f, 0, 0},
                       Vector4{0, 0, 0, 0});
        // The island names a contact set by its index in sets, and the set is seen only once its
        // family count is raised.
        setList[0] = 0;
        island.familyCounts[0] = 1;
    }

    RigidBody bodies[4];
    uint16_t bodyList[4] = {};
    uint16_t setList[2] = {};
    BodyContactSet sets[2] = {};
    // AddFloor hands the address of these rows to a set, so the vector must not be resized after
    // that.
    std::vector<ContactRow> rows;
    SolverContext context;
    IslandRecord island;
    // Room for the saved velocities, one entry per body of the island.
    Vector4 linear[15];
    Vector4 angular[15];
};

TEST_F(SolveIslandTest, ALoneBodyFallsAndEndsUnderTheUsualLimits)
{
    // The w lane of linearImpulse carries gravity: -9.81 over a step of 0.05 ends as a y velocity
    // of -0.4905.
    bodies[0].linearImpulse.w = -9.81f;
    bodies[0].SetLinearVelocity(Vector4{1, 0, 0, 0});
    context.dt = Vector4Splat(0.05f);
    context.invDt = Vector4Splat(20.0f);
    ASSERT_TRUE(Solve());
    EXPECT_NEAR(bodies[0].position.x, 0.05f, 1e-6f) << "moved by the velocity it started with";
    // Exactly zero, because the fall gained in this step shows in the velocity but not yet in the
    // position.
    EXPECT_EQ(bodies[0].position.y, 0.0f);
    EXPECT_NEAR(bodies[0].linearVelocity.y, -9.81f * 0.05f, 1e-5f) << "gravity over both sub-steps";
    EXPECT_EQ(bodies[0].linearVelocity.w, 447.04f);
    EXPECT_EQ(bodies[0].angularVelocity.w, 1490.13f);
    // The rest timer lives in angularImpulse.w. A speed of 1 is above the rest speed of 0.5, so
    // the timer starts over at one step.
    EXPECT_NEAR(bodies[0].angularImpulse.w, 0.05f, 1e-7f) << "a fast body's timer restarts at dt";
}

TEST_F(SolveIslandTest, TheVelocityPassesMoveTheBodyOutOfTheFloorButKeepItsVelocity)
{
    AddFloor();
    ASSERT_TRUE(Solve());
    EXPECT_TRUE(rows[0].IsActive());
    EXPECT_GT(bodies[0].position.y, 0.005f) << "pushed out of the floor";
    EXPECT_NEAR(bodies[0].linearVelocity.y, 0.0f, 1e-4f) << "the push does not stay in the velocity";

    // Without the passes every row is active and nothing is displaced.
    SetUp();
    // SetUp zeroed the island's family counts and replaced the rows, so the contact has to be
    // added again.
    AddFloor();
    context.runVelocityPasses = 0;
    ASSERT_TRUE(Solve());
    EXPECT_TRUE(rows[0].IsActive());
    EXPECT_EQ(sets[0].activeCount, 1);
    EXPECT_EQ(bodies[0].position.y, 0.0f);
}

TEST_F(SolveIslandTest, HeldAndInactiveBodiesAreNotIntegrated)
{
    struct Case
    {
        uint8_t flags;
        bool moves;
    };
    for (const Case& c : {Case{0, true}, Case{RigidBody::kFlagBit2, false}})
    {
        SetUp();
        bodies[0].SetLinearVelocity(Vector4{6, 0, 0, 0});
        bodies[0].flags = c.flags;
        // An axis of length 2 shows whether the solve renormalises the frame, even for a body it
        // does not move.
        bodies[0].axisX = Vector4{2, 0, 0, 0};
        ASSERT_TRUE(Solve());
        // At speed 6 a free body travels 0.1 in one step, while a held one must stay at exactly 0.
        EXPECT_EQ(bodies[0].position.x != 0.0f, c.moves) << int(c.flags);
        EXPECT_NEAR(bodies[0].axisX.x, 1.0f, 1e-6f) << "the rows are made orthonormal either way";
    }
}

TEST_F(SolveIslandTest, TheIslandRestsOnlyWhenEveryBodyHasBeenSlowForTheRestTime)
{
    struct Case
    {
        float timerA, timerB;
        float speedB;
        bool rests;
        float newTimer;
    };
    // In the first case body 0 has waited long enough, but body 1 only reaches 0.5 + 1/60, so
    // neither rests and both end with body 1's timer. When the island rests, both timers end at
    // the rest time of 1.
    const Case cases[] = {
        {2.0f, 0.5f, 0.0f, false, 0.5f + kStep},
        {2.0f, 1.0f, 0.0f, true, 1.0f},
        // A body at the rest speed exactly is not slow.
        {2.0f, 2.0f, 0.5f, false, kStep},
        {2.0f, 2.0f, 0.49f, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        island.bodyCount = 2;
        bodies[0].SetRestTime(c.timerA);
        bodies[1].SetRestTime(c.timerB);
        bodies[1].SetLinearVelocity(Vector4{0, 0, c.speedB, 0});
        ASSERT_TRUE(Solve());
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(bodies[i].IsInactive(), c.rests) << c.timerB << " " << c.speedB;
            EXPECT_NEAR(bodies[i].angularImpulse.w, c.newTimer, 1e-6f) << c.timerB << " " << c.speedB;
        }
        if (c.rests)
        {
            // Resting removes the leftover speed too: the 0.49 of the last case becomes exactly 0.
            EXPECT_EQ(bodies[1].linearVelocity.z, 0.0f);
        }
    }
}

TEST_F(SolveIslandTest, RestingMarksTheIslandsJointsAndWakingClearsThem)
{
    alignas(16) uint8_t memory[1024];
    LinearArena arena;
    arena.Init(memory, sizeof memory);
    arena.SetAlignment(16);
    ko::physics::TypedPool::Slot slots[4];
    ko::physics::TypedPool pool;
    pool.Init(&arena, slots, 4);
    pool.AddRange(Joint::kTypePointPair, 128, 2);
    pool.ClearAllSlots();
    PointPairJoint* joint = PointPairJoint::Allocate(pool);
    joint->Set(bodies[0], 0, 1, Vector4{0, 0, 0, 0}, Vector4{0, -1, 0, 0}, 1);
    context.jointsA = &pool;
    // The island refers to a joint by its pool index, which is resolved through context.jointsA,
    // so the index must come from that same pool.
    uint16_t joints[1] = {uint16_t(pool.IndexOf(joint))};
    island.constraints[2] = joints;
    island.constraintCounts[2] = 1;
    island.bodyCount = 2;
    // Both timers are far beyond the rest time of 1, so a single solve is enough to put the island
    // to rest.
    bodies[0].SetRestTime(5.0f);
    bodies[1].SetRestTime(5.0f);
    bodies[1].position = Vector4{0, -0.5f, 0, 0};
    ASSERT_TRUE(Solve());
    EXPECT_TRUE(bodies[0].IsInactive());
    EXPECT_TRUE(joint->header.IsInactive());
    // Only body 0 is woken by hand. Its timer reaches just 1/60, which keeps the whole island from
    // resting, so the solve must clear the inactive state of body 1 and the joint as well.
    bodies[0].SetRestTime(0.0f);
    bodies[0].SetInactive(false);
    ASSERT_TRUE(Solve());
    EXPECT_FALSE(joint->header.IsInactive());
    EXPECT_FALSE(bodies[1].IsInactive());
}

TEST_F(SolveIslandTest, TheRestitutionSubStepsHoldAJointedBodyOnItsStrut)
{
    // Body 1 hangs on a level strut of a held, heavy body 0. Gravity comes in the two sub-steps;
    // the joint's sub-step pass takes away what the first added, so only the last half-step's
    // fall is left.
    alignas(16) uint8_t memory[1024];
    LinearArena arena;
    arena.Init(memory, sizeof memory);
    arena.SetAlignment(16);
    ko::physics::TypedPool::Slot slots[4];
    ko::physics::TypedPool pool;
    pool.Init(&arena, slots, 4);
    pool.AddRange(Joint::kTypePointPair, 128, 2);
    pool.ClearAllSlots();
    MakeTestBody(bodies[0], 1e6f, Vector4{0.4f, 2.0f, -0.7f, 0});
    bodies[0].index = 0;
    bodies[0].flags = RigidBody::kFlagBit2;
    // Same y and z as body 0, so the strut lies along x and gravity pulls straight across it.
    bodies[1].position = Vector4{1.7f, 2.0f, -0.7f, 0};
    bodies[1].linearImpulse.w = -9.81f;
    PointPairJoint* joint = PointPairJoint::Allocate(pool);
    joint->Set(bodies[0], 0, 1, Vector4{0, 0, 0, 0}, Vector4{2.5f, 0, 0, 0}, 1);
    context.jointsA = &pool;
    uint16_t joints[1] = {uint16_t(pool.IndexOf(joint))};
    island.constraints[2] = joints;
    island.constraintCounts[2] = 1;
    island.bodyCount = 2;
    context.dt = Vector4Splat(0.05f);
    context.invDt = Vector4Splat(20.0f);
    ASSERT_TRUE(Solve());
    // Half a step of fall is -0.24525; without the joint's sub-step pass it would be the full
    // -0.4905.
    EXPECT_NEAR(bodies[1].linearVelocity.y, -9.81f * 0.025f, 1e-3f);
    EXPECT_NEAR(bodies[1].linearVelocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(bodies[1].linearVelocity.z, 0.0f, 1e-4f);
}

TEST_F(SolveIslandTest, AnIslandLargerThanTheSavedVelocitiesIsRefused)
{
    island.bodyCount = 4;
    bodies[0].SetLinearVelocity(Vector4{6, 0, 0, 0});
    EXPECT_FALSE(context.SolveIsland(island, linear, angular, 3));
    // The refusal has to come before any body is integrated, or this would be 0.1.
    EXPECT_EQ(bodies[0].position.x, 0.0f);
    // The limit is inclusive: four bodies fit in four entries.
    EXPECT_TRUE(context.SolveIsland(island, linear, angular, 4));
}
} // namespace solver_context_test
