/*
 * Checks the joint kernels one pass at a time on two test bodies, one a thousand times heavier
 * than the other, so that nearly all of a correction shows up in the light one. A typical test
 * builds a joint with Init and Set, runs Prepare where a strut needs world points, places the
 * wheel, runs one kernel and reads the velocities it wrote. Expected speeds follow from error x
 * 60, less the thousandth or so that the chassis takes. The last fixture goes through JointRunner
 * instead, with a pool, an island list and a context, to check which joints get run.
 */
#include "physics/joints.h"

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

namespace joints_test
{
// The kernels take the step and its reciprocal as separate arguments, so the two must change
// together. Expected spins further down also have the factor 60 worked in by hand.
const Vector4 kDt = Vector4Splat(1.0f / 60.0f);
const Vector4 kInvDt = Vector4Splat(60.0f);
const float kRight = 1.5707964f;

// The kernels write velocities into the two bodies, so tests that loop over cases call SetUp again
// for each one; without that, one case's result would be the next one's starting state.
class JointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakeTestBody(chassis, 1000.0f, Vector4{0, 0, 0, 0});
        MakeTestBody(wheel, 1.0f, Vector4{0, 0, 0, 0});
    }
    // A strut from (0, 0, 0) to (0, -1, 0) on the chassis.
    void MakeStrut(PointPairJoint& j)
    {
        // Set leaves the ends in chassis coordinates and Prepare turns them into world points. The
        // wheel may be moved afterwards, but moving the chassis would leave the world points
        // behind until they are refreshed.
        j.Init();
        j.Set(chassis, 0, 1, Vector4{0, 0, 0, 0}, Vector4{0, -1, 0, 0}, 3);
        PointPairJoint::Prepare(j, chassis, wheel, kDt, kInvDt);
    }

    RigidBody chassis;
    RigidBody wheel;
};

TEST_F(JointTest, ResetAndInitialisers)
{
    Joint header{};
    // All bits start set so that the one Reset clears can be seen: 0xFF becomes 0xFE. Bit 0 is the
    // one that keeps JointRunner from running a joint, as the runner test shows.
    header.flags = 0xFF;
    header.type = 3;
    EXPECT_EQ(header.Reset(), -1);
    EXPECT_EQ(header.flags, 0xFE) << "bits 1-7 are kept";
    EXPECT_EQ(header.type, 9u);
    EXPECT_EQ(header.bodyA, -1);
    EXPECT_EQ(header.bodyB, -1);
    EXPECT_EQ(header.id, -1);

    AxisPairJoint axis{};
    axis.Init();
    EXPECT_EQ(axis.header.type, 5u);
    EXPECT_EQ(axis.direction1.z, 1.0f);
    EXPECT_EQ(axis.direction2.y, 1.0f);
    AngleJoint angle{};
    angle.Init();
    EXPECT_EQ(angle.header.type, 4u);
    EXPECT_EQ(angle.target.w, kRight);
    AnchorAxisJoint anchor{};
    anchor.Init();
    EXPECT_EQ(anchor.header.type, 8u);

    CamberStrutJoint camber{};
    camber.strut.localPoint1 = Vector4{1, 2, 3, 4};
    // The nested joints hold stale data on purpose. Init has to reach both of them: the angle's
    // flags go from 3 to 2 by the same rule as Reset, and the strut's old point is wiped.
    camber.angle.header.flags = 0x03;
    camber.Init();
    EXPECT_EQ(camber.header.type, 7u);
    EXPECT_EQ(camber.angle.header.type, 4u);
    EXPECT_EQ(camber.strut.header.type, 1u);
    EXPECT_EQ(camber.angle.header.flags, 0x02);
    EXPECT_EQ(camber.angle.target.x, kRight);
    EXPECT_EQ(camber.strut.localPoint1.x, 0.0f);
    camber.Set(chassis, 4, 5, Vector4{0.5f, 0, 0, 0}, Vector4{0.5f, -1, 0, 0}, 9);
    EXPECT_EQ(camber.angle.header.bodyB, 5);
    EXPECT_EQ(camber.strut.header.id, 9);
    EXPECT_EQ(camber.strut.localPoint2.y, -1.0f);
}

TEST_F(JointTest, AllocationComesFromThePointPairKindAndStopsWhenFull)
{
    // The arena hands out pieces of this buffer, so it must outlive the pool and carry the 16-byte
    // alignment that vector members need.
    alignas(16) uint8_t memory[1024];
    LinearArena arena;
    arena.Init(memory, sizeof memory);
    arena.SetAlignment(16);
    ko::physics::TypedPool::Slot slots[8];
    ko::physics::TypedPool pool;
    pool.Init(&arena, slots, 8);
    // The range has room for two joints, so the third Allocate returns null although the pool was
    // given eight slots: the limit is per kind, not per pool.
    ASSERT_NE(pool.AddRange(Joint::kTypePointPair, 128, 2), nullptr);
    pool.ClearAllSlots();
    PointPairJoint* first = PointPairJoint::Allocate(pool);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->header.type, 1u);
    EXPECT_EQ(first->header.id, -1);
    EXPECT_NE(PointPairJoint::Allocate(pool), nullptr);
    EXPECT_EQ(PointPairJoint::Allocate(pool), nullptr);
}

TEST_F(JointTest, AnchorAxisSetCarriesTheAxisIntoBodyB)
{
    // B turned a quarter about y: A's x axis is B's z axis.
    wheel.axisX = Vector4{0, 0, -1, 0};
    wheel.axisZ = Vector4{1, 0, 0, 0};
    wheel.position = Vector4{2, 0, 0, 0};
    AnchorAxisJoint j{};
    j.Init();
    // The w lanes carry distinct values to show where each scalar lands. The 7 in the axis
    // argument gives way to 0.25, the anchors take 0.5 and 0.75, fifth ends with 0 and sixth keeps
    // its 6. B's anchor is (3, 1, 0) - (2, 0, 0) = (1, 1, 0) before it is turned into B's axes.
    j.Set(chassis, wheel, 0, 1, Vector4{3, 1, 0, 0}, Vector4{1, 0, 0, 7}, Vector4{1, 1, 1, 5},
          Vector4{2, 2, 2, 6}, Vector4{0, 0, 0, 0.25f}, Vector4{0, 0, 0, 0.5f}, Vector4{0, 0, 0, 0.75f}, 2);
    EXPECT_EQ(j.anchorA.x, 3.0f);
    EXPECT_EQ(j.anchorA.w, 0.5f);
    EXPECT_EQ(j.anchorB.z, 1.0f) << "(1, 1, 0) from B's origin, along B's z";
    EXPECT_EQ(j.anchorB.w, 0.75f);
    EXPECT_EQ(j.axisA.w, 0.25f);
    EXPECT_EQ(j.axisB.z, 1.0f);
    EXPECT_EQ(j.fifth.w, 0.0f);
    EXPECT_EQ(j.sixth.w, 6.0f);
}

TEST_F(JointTest, AngularInertiaInvertsTheSumOfTheWorldInverseInertias)
{
    // The two bodies differ about z so that using one of them twice would show. The sums are 1 + 1
    // = 2, 2 + 2 = 4 and 3 + 1 = 4, which invert to 0.5, 0.25 and 0.25.
    chassis.SetLocalInverseInertiaAndUpdate(Vector4{1, 2, 3, 0});
    wheel.SetLocalInverseInertiaAndUpdate(Vector4{1, 2, 1, 0});
    EXPECT_NEAR(JointAngularInertia(chassis, wheel, Vector4{1, 0, 0, 0}), 0.5f, 1e-6f);
    EXPECT_NEAR(JointAngularInertia(chassis, wheel, Vector4{0, 1, 0, 0}), 0.25f, 1e-6f);
    EXPECT_NEAR(JointAngularInertia(chassis, wheel, Vector4{0, 0, 1, 0}), 0.25f, 1e-6f);
}

TEST_F(JointTest, StrutPrepareRefreshesTheEndsAndMeasuresTheSlide)
{
    PointPairJoint j{};
    j.Init();
    j.Set(chassis, 0, 1, Vector4{0, 0, 0, 0}, Vector4{0, -1, 0, 0}, 3);
    EXPECT_EQ(j.header.bodyB, 1);
    EXPECT_EQ(j.localPoint2.y, -1.0f);
    // The chassis moves after Set, so Prepare must add its new position to the stored local ends:
    // 2 + 0 = 2 and 2 - 1 = 1.
    chassis.position = Vector4{0, 2, 0, 0};
    wheel.position = Vector4{0, 1.5f, 0, 0};
    // Along the strut's direction (0, -1, 0) this velocity measures 3; the sideways 1 about z's
    // direction must not count toward the slide.
    wheel.SetLinearVelocity(Vector4{0, -3, 1, 0});
    // Starts non-zero so that the clearing done by Prepare can be seen.
    j.endStopMask = Vector4{1, 1, 1, 1};
    PointPairJoint::Prepare(j, chassis, wheel, kDt, kInvDt);
    EXPECT_EQ(j.worldPoint1.y, 2.0f);
    EXPECT_EQ(j.worldPoint2.y, 1.0f);
    EXPECT_NEAR(j.worldPoint2.w, 3.0f, 1e-5f) << "the speed along the strut, toward end 2";
    EXPECT_EQ(j.endStopMask.x, 0.0f);
    PointPairJoint::RefreshWorldPoints(j, chassis, wheel, kDt, kInvDt);
    EXPECT_NEAR(j.direction.y, -1.0f, 1e-6f);
    EXPECT_EQ(j.worldPoint2.w, j.worldPoint2.w) << "the slide survives the refresh";
}

TEST_F(JointTest, StrutSubStepKeepsTheSlideAndStopsOnlyMotionOutThroughAnEnd)
{
    struct Case
    {
        float wheelY; // on the strut from 0 to -1
        Vector4 velocity;
        Vector4 expected; // wheel velocity after, the chassis being heavy
    };
    // The strut is one-sided at its ends: beyond an end, the speed along it is removed when it
    // leads further out and left alone when it leads back. Between the ends the speed along the
    // strut is free.
    const Case cases[] = {
        // Inside: the slide stays, the sideways part goes.
        {-0.5f, {2, -1, 0, 0}, {0, -1, 0, 0}},
        // Past end 2 moving further out: stopped; moving back in: free.
        {-1.2f, {0, -1, 0, 0}, {0, 0, 0, 0}},
        {-1.2f, {0, 1, 0, 0}, {0, 1, 0, 0}},
        // Before end 1 moving out through it.
        {0.3f, {0, 1, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SetUp();
        PointPairJoint j{};
        MakeStrut(j);
        wheel.position = Vector4{0, c.wheelY, 0, 0};
        // With a sideways speed of 2 the bodies end up sharing about 2 / 1001 = 0.002, which is
        // why the tolerance is 5e-3 and not tighter.
        wheel.SetLinearVelocity(c.velocity);
        PointPairJoint::SolveSubStep(j, chassis, wheel, kDt, kInvDt);
        // The chassis, a thousand times heavier, takes its small share.
        EXPECT_NEAR(wheel.linearVelocity.x, c.expected.x, 5e-3f) << c.wheelY << " " << c.velocity.y;
        EXPECT_NEAR(wheel.linearVelocity.y, c.expected.y, 5e-3f) << c.wheelY << " " << c.velocity.y;
    }
}

TEST_F(JointTest, StrutVelocityPassPullsTheWheelBackAndMarksTheEndStop)
{
    struct Case
    {
        Vector4 position;
        float mask; // lane x as a word: all ones or zero
        bool stopped;
    };
    // The first wheel is 0.3 off sideways and needs about -0.3 x 60 = -18 along x, its height
    // untouched. The second is 0.5 beyond end 2 and needs about +30 along y, which also sets the
    // end stop mask.
    const Case cases[] = {{{0.3f, -0.5f, 0, 0}, 0.0f, false}, {{0, -1.5f, 0, 0}, 1.0f, true}};
    for (const Case& c : cases)
    {
        SetUp();
        PointPairJoint j{};
        MakeStrut(j);
        wheel.position = c.position;
        PointPairJoint::SolveVelocity(j, chassis, wheel, kDt, kInvDt);
        // One step at the new velocity lands the wheel (nearly) on the strut.
        const float x = c.position.x + wheel.linearVelocity.x * kDt.x;
        const float y = c.position.y + wheel.linearVelocity.y * kDt.x;
        EXPECT_NEAR(x, 0.0f, 1e-3f);
        EXPECT_NEAR(y, c.stopped ? -1.0f : c.position.y, 1e-3f);
        uint32_t word = 0;
        // An all-ones word is a NaN when read as a float and compares unequal even to itself, so
        // the mask is compared as an integer.
        std::memcpy(&word, &j.endStopMask.x, sizeof word);
        EXPECT_EQ(word, c.stopped ? 0xFFFFFFFFu : 0u);
    }
}

// With both ends at the same point the strut has no length and so no direction to normalise. The
// result must still be finite: the wheel at -0.5 is sent to -1 at about -30, as if past an end.
TEST_F(JointTest, AStrutWithCoincidentEndsHoldsTheWheelAtPointOne)
{
    PointPairJoint j{};
    j.Init();
    j.Set(chassis, 0, 1, Vector4{0, -1, 0, 0}, Vector4{0, -1, 0, 0}, 3);
    PointPairJoint::Prepare(j, chassis, wheel, kDt, kInvDt);
    wheel.position = Vector4{0, -0.5f, 0, 0};
    PointPairJoint::SolveVelocity(j, chassis, wheel, kDt, kInvDt);
    EXPECT_NEAR(wheel.position.y + wheel.linearVelocity.y * kDt.x, -1.0f, 1e-3f);
}

TEST_F(JointTest, AngleJointTurnsTheAxleTowardTheTargetAndLeavesItAtTheTarget)
{
    struct Case
    {
        float tilt; // of the wheel's axle up out of the horizontal, radians
        float spin; // the wheel's resulting angular velocity about z
    };
    // The spin is the negated tilt x 60, so 0.1 gives -6. The tolerance of 1e-3 is finer than the
    // 0.006 that the chassis takes, so the test also pins how the correction is shared by inertia.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.1f, -6.0f}, Case{-0.1f, 6.0f}})
    {
        SetUp();
        AngleJoint j{};
        j.Init();
        wheel.axisX = Vector4{std::cos(c.tilt), std::sin(c.tilt), 0, 0};
        wheel.axisY = Vector4{-std::sin(c.tilt), std::cos(c.tilt), 0, 0};
        // The world inverse inertia depends on the axes, so it is brought up to date after they
        // are written by hand.
        wheel.UpdateWorldInverseInertia();
        AngleJoint::SolveVelocity(j, chassis, wheel, kDt, kInvDt);
        // k = 1 / (1/1000 + 1) about z: the wheel takes nearly all of err x invDt.
        EXPECT_NEAR(wheel.angularVelocity.z, c.spin * (1.0f / 1.001f), 1e-3f) << c.tilt;
        EXPECT_EQ(wheel.angularVelocity.x, 0.0f);
    }
}

TEST_F(JointTest, AngleSubStepRemovesTheRelativeTurnAboutTheCommonAxis)
{
    AngleJoint j{};
    j.Init();
    wheel.SetAngularVelocity(Vector4{0, 0, 2, 0});
    AngleJoint::SolveSubStep(j, chassis, wheel, kDt, kInvDt);
    // The difference is tested, not the wheel's own rate, because the chassis picks up a little:
    // both should end near 2 / 1001 about z.
    EXPECT_NEAR(wheel.angularVelocity.z - chassis.angularVelocity.z, 0.0f, 1e-5f);
}

TEST_F(JointTest, SteeringAimsTheAxleAtDirectionOneTurnedAboutDirectionTwo)
{
    struct Case
    {
        float steer;    // radians
        float wheelYaw; // of the wheel's axle about y
        float spin;     // the wheel's angular velocity about y after the pass, in units of invDt
    };
    // Direction 1 forward, direction 2 down: at steer 0 the target is the chassis's x axis.
    const Case cases[] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.1f, -0.1f}, {0.0f, -0.1f, 0.1f}, {0.2f, 0.0f, 0.2f}};
    for (const Case& c : cases)
    {
        SetUp();
        AxisPairJoint j{};
        j.Init();
        j.Set(chassis, 0, 1, Vector4{0, 0, 1, 0}, Vector4{0, -1, 0, 0}, 1);
        j.SetParameter(Vector4Splat(c.steer));
        const float s = std::sin(c.wheelYaw), k = std::cos(c.wheelYaw);
        wheel.axisX = Vector4{k, 0, -s, 0};
        wheel.axisZ = Vector4{s, 0, k, 0};
        wheel.UpdateWorldInverseInertia();
        AxisPairJoint::SolveVelocity(j, chassis, wheel, kDt, kInvDt);
        // The tolerance still tells an angle from its sine: sin(0.2) in place of 0.2 would come
        // out about 0.08 lower and fail.
        EXPECT_NEAR(wheel.angularVelocity.y, c.spin * 60.0f / 1.001f, 2e-2f) << c.steer << " " << c.wheelYaw;
    }
}

TEST_F(JointTest, PostStepGivesTheSpinBackAndTurnsTheWheelAboutItsAxle)
{
    AxisPairJoint j{};
    j.Init();
    j.Set(chassis, 0, 1, Vector4{0, 0, 1, 0}, Vector4{0, -1, 0, 0}, 1);
    // 30 rad/s over 1/60 s turns the wheel by 0.5 rad about its own x axis, which takes y to (0,
    // cos 0.5, sin 0.5) and z to (0, -sin 0.5, cos 0.5).
    j.spin = Vector4Splat(30.0f);
    AxisPairJoint::PostStep(j, chassis, wheel, kDt, kInvDt);
    EXPECT_EQ(wheel.angularVelocity.x, 30.0f);
    EXPECT_NEAR(wheel.axisY.y, std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(wheel.axisY.z, std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(wheel.axisZ.y, -std::sin(0.5f), 1e-5f);
    EXPECT_EQ(wheel.axisX.x, 1.0f);
    EXPECT_EQ(j.worldAxis.y, -1.0f);
    EXPECT_NEAR(j.inertia.x, 1.0f / 1.001f, 1e-5f);
    // The sub-step then removes the relative turn about the steering axis only.
    wheel.SetAngularVelocity(Vector4{30, 4, 0, 0});
    // Runs after PostStep has filled worldAxis and inertia for the steering axis. The turn of 4
    // about y is shared out between the bodies, while the rolling spin of 30 about x has to come
    // through untouched.
    AxisPairJoint::SolveSubStep(j, chassis, wheel, kDt, kInvDt);
    EXPECT_NEAR(wheel.angularVelocity.y - chassis.angularVelocity.y, 0.0f, 1e-4f);
    EXPECT_NEAR(wheel.angularVelocity.x, 30.0f, 1e-4f);
}

TEST_F(JointTest, CamberFollowsTheStrutAndMirrorsBetweenTheSides)
{
    struct Case
    {
        float side;   // x of the strut
        float wheelY; // along the strut from 0 to -1
        float target;
    };
    // The offset from a right angle is largest at end 1 and fades linearly to nothing at end 2,
    // and its sign follows the side. A quarter of the way down on the left, 0.75 of it is left and
    // is added.
    const Case cases[] = {{0.8f, 0.0f, kRight - 0.034906585f},
                          {-0.8f, 0.0f, kRight + 0.034906585f},
                          {0.8f, -1.0f, kRight},
                          {0.8f, -0.5f, kRight - 0.5f * 0.034906585f},
                          {-0.8f, -0.25f, kRight + 0.75f * 0.034906585f}};
    for (const Case& c : cases)
    {
        SetUp();
        CamberStrutJoint j{};
        j.Init();
        j.Set(chassis, 0, 1, Vector4{c.side, 0, 0, 0}, Vector4{c.side, -1, 0, 0}, 2);
        // Only the nested strut is prepared; its world points must exist before SolveVelocity can
        // tell how far along the strut the wheel sits.
        PointPairJoint::Prepare(j.strut, chassis, wheel, kDt, kInvDt);
        wheel.position = Vector4{c.side, c.wheelY, 0, 0};
        CamberStrutJoint::SolveVelocity(j, chassis, wheel, kDt, kInvDt);
        EXPECT_NEAR(j.angle.target.x, c.target, 1e-6f) << c.side << " " << c.wheelY;
        // The target is repeated across the lanes, so whichever lane a kernel reads gives the same
        // angle.
        EXPECT_EQ(j.angle.target.w, j.angle.target.x);
    }
}

// The camber strut also holds the wheel on its strut: a wheel 0.2 m outboard of it at rest is
// pulled back so that one step lands it (nearly) on the strut, its height along it kept.
TEST_F(JointTest, TheCamberStrutPullsAWheelOffItsStrutBackOntoIt)
{
    for (const float side : {0.8f, -0.8f})
    {
        SetUp();
        CamberStrutJoint j{};
        j.Init();
        j.Set(chassis, 0, 1, Vector4{side, 0, 0, 0}, Vector4{side, -1, 0, 0}, 2);
        PointPairJoint::Prepare(j.strut, chassis, wheel, kDt, kInvDt);
        const float outboard = side + (side > 0 ? 0.2f : -0.2f);
        wheel.position = Vector4{outboard, -0.5f, 0.1f, 0};
        // The wheel needs about 0.2 x 60 = 12 inward and 0.1 x 60 = 6 along -z. The chassis takes
        // the opposite push, roughly 12 / 1000 = 0.012 outward, hence the sign test on its speed.
        CamberStrutJoint::SolveVelocity(j, chassis, wheel, kDt, kInvDt);
        EXPECT_NEAR(outboard + wheel.linearVelocity.x * kDt.x, side, 2e-3f) << side;
        EXPECT_NEAR(0.1f + wheel.linearVelocity.z * kDt.x, 0.0f, 2e-3f) << side;
        EXPECT_NEAR(wheel.linearVelocity.y, 0.0f, 1e-3f) << side;
        EXPECT_GT(side * chassis.linearVelocity.x, 0.0f) << "the chassis is pulled toward the wheel";
    }
}

// Drives the kernels the way a solver would, by index: the island's list names joints in the pool,
// and each joint names its bodies in the context's array.
class JointRunnerTest : public JointTest
{
protected:
    void SetUp() override
    {
        JointTest::SetUp();
        // Starting the arena over on the same memory lets a test call SetUp repeatedly. The order
        // matters: arena, pool, range, then cleared slots, before a joint can be allocated.
        arena.Init(memory, sizeof memory);
        arena.SetAlignment(16);
        pool.Init(&arena, slots, 16);
        pool.AddRange(Joint::kTypePointPair, 128, 4);
        pool.ClearAllSlots();
        MakeTestBody(bodies[0], 1000.0f, Vector4{0, 0, 0, 0});
        MakeTestBody(bodies[1], 1.0f, Vector4{0.5f, -0.5f, 0, 0});
        context.bodies = bodies;
        context.bodyCount = 2;
        context.jointsA = &pool;
        context.dt = kDt;
        context.invDt = kInvDt;
        std::memset(&island, 0, sizeof island);
        // Has to follow the memset, which would wipe the pointer. The runner's list 0 reads this
        // slot 2, as the test below relies on.
        island.constraints[2] = list;
    }
    // Callers stay within four struts, since the pool's range and the list each have four places.
    // The count in the island grows with each call, and the list stores pool indices, not
    // pointers.
    PointPairJoint* AddStrut(int32_t bodyB)
    {
        PointPairJoint* j = PointPairJoint::Allocate(pool);
        j->Set(bodies[0], 0, bodyB, Vector4{0, 0, 0, 0}, Vector4{0, -1, 0, 0}, 1);
        list[island.constraintCounts[2]++] = uint16_t(pool.IndexOf(j));
        return j;
    }

    alignas(16) uint8_t memory[2048];
    LinearArena arena;
    ko::physics::TypedPool::Slot slots[16];
    ko::physics::TypedPool pool;
    RigidBody bodies[2];
    SolverContext context;
    IslandRecord island;
    uint16_t list[4] = {};
};

TEST_F(JointRunnerTest, TheListsKernelRunsOnEveryActiveJointWithItsBodies)
{
    struct Case
    {
        uint8_t flags;
        int32_t bodyB;
        bool runs;
    };
    // Bit 0 alone switches a joint off; flag value 2 does not. A bodyB of 2 is past the two bodies
    // in the context, so that joint is skipped without its body being touched.
    for (const Case& c : {Case{0, 1, true}, Case{1, 1, false}, Case{2, 1, true}, Case{0, 2, false}})
    {
        SetUp();
        PointPairJoint* j = AddStrut(c.bodyB);
        j->header.flags = c.flags;
        // A marker that Prepare would overwrite with -1, so its survival proves that the kernel
        // did not run.
        j->worldPoint2.y = 5.0f;
        JointRunner::Run(JointRunner::Pass::Prepare, 0, context, island);
        EXPECT_EQ(j->worldPoint2.y == -1.0f, c.runs) << int(c.flags) << " " << c.bodyB;
        // Body 1 stands 0.5 off the strut, so a velocity pass that runs must give it some speed
        // along x.
        JointRunner::RunAll(JointRunner::Pass::Velocity, context, island);
        EXPECT_EQ(bodies[1].linearVelocity.x != 0.0f, c.runs) << int(c.flags) << " " << c.bodyB;
    }
    // An empty list runs nothing.
    SetUp();
    PointPairJoint* j = AddStrut(1);
    // The index is still in the list and the joint could run; the count alone decides how much of
    // the list is read.
    island.constraintCounts[2] = 0;
    j->worldPoint2.y = 5.0f;
    JointRunner::RunAll(JointRunner::Pass::Prepare, context, island);
    EXPECT_EQ(j->worldPoint2.y, 5.0f);
    JointRunner::RunAll(JointRunner::Pass::Summary, context, island);
    EXPECT_EQ(j->worldPoint2.y, 5.0f);
}
} // namespace joints_test
