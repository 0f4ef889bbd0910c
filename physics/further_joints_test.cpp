#include "physics/further_joints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/rigid_body.h"
#include "physics/rigid_body_test_support.h"

namespace further_joints_test
{
using KoMathVPU::Vector4;

const Vector4 kDt{1.0f / 60, 1.0f / 60, 1.0f / 60, 1.0f / 60};
const Vector4 kInvDt{60, 60, 60, 60};

void ExpectXyz(const Vector4& v, float x, float y, float z, float tol = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

Vector4 Minus(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0};
}

// Unit-mass bodies with unit inverse inertia, at rest.
struct FjBodies
{
    RigidBody a, b;
    FjBodies(const Vector4& pa, const Vector4& pb)
    {
        MakeTestBody(a, 1.0f, pa);
        MakeTestBody(b, 1.0f, pb);
    }
};

TEST(BallJoint, SetTakesBothAnchorsFromOnePoint)
{
    FjBodies f({0, 0, 0, 1}, {2, 0, 0, 1});
    BallJoint j;
    std::memset(&j, 0x5A, sizeof j);
    j.Init();
    EXPECT_EQ(j.header.type, 2u);
    EXPECT_EQ(j.header.bodyA, -1);
    EXPECT_EQ(j.header.id, -1);
    j.Set(f.a, f.b, 3, 4, {1, 0, 0, 1}, 12);
    EXPECT_EQ(j.header.bodyA, 3);
    EXPECT_EQ(j.header.bodyB, 4);
    EXPECT_EQ(j.header.id, 12);
    ExpectXyz(j.anchorA, 1, 0, 0);
    ExpectXyz(j.anchorB, -1, 0, 0);
}

TEST(BallJoint, VelocityPassClosesThePredictedGap)
{
    FjBodies f({0, 0, 0, 1}, {2, 0, 0, 1});
    BallJoint j;
    j.Init();
    j.Set(f.a, f.b, 0, 1, {1, 0, 0, 1}, 1);
    // Anchors together at rest: nothing moves.
    BallJoint::SolveVelocity(j, f.a, f.b, kDt, kInvDt);
    EXPECT_EQ(f.a.linearVelocity.x, 0.0f);
    EXPECT_EQ(f.b.angularVelocity.z, 0.0f);

    // B pulled 0.5 away along x: each gets 15 m/s toward the other and the gap closes in one step.
    f.b.position = Vector4{2.5f, 0, 0, 1};
    BallJoint::SolveVelocity(j, f.a, f.b, kDt, kInvDt);
    EXPECT_NEAR(f.a.linearVelocity.x, 15.0f, 1e-3f);
    EXPECT_NEAR(f.b.linearVelocity.x, -15.0f, 1e-3f);
    const Vector4 gap =
        Minus(f.b.PredictLocalPointPosition(j.anchorB, kDt), f.a.PredictLocalPointPosition(j.anchorA, kDt));
    ExpectXyz(gap, 0, 0, 0);
}

TEST(BallJoint, SubStepRemovesTheAnchorsRelativeVelocity)
{
    FjBodies f({0, 0, 0, 1}, {2, 0, 0, 1});
    BallJoint j;
    j.Init();
    j.Set(f.a, f.b, 0, 1, {1, 0, 0, 1}, 1);
    f.b.SetLinearVelocityRaw({0, 3, 0, 0});
    f.a.SetAngularVelocityRaw({0, 0, 0.5f, 0});
    BallJoint::SolveSubStep(j, f.a, f.b, kDt, kInvDt);
    const Vector4 p = f.a.LocalToWorldPoint(j.anchorA);
    ExpectXyz(Minus(f.b.GetPointVelocity(p), f.a.GetPointVelocity(p)), 0, 0, 0);
    // Momentum is shared, not made: the linear velocities still sum to 3 along y.
    EXPECT_NEAR(f.a.linearVelocity.y + f.b.linearVelocity.y, 3.0f, 1e-4f);
}

TEST(AngleJointPair, HoldsTheAxleAlongAsXAxis)
{
    // B's axle turned 0.1 rad about z: 0.1 short of square to A's up axis, square to its forward.
    FjBodies f({0, 0, 0, 1}, {1, 0, 0, 1});
    const float c = std::cos(0.1f), s = std::sin(0.1f);
    f.b.axisX = Vector4{c, s, 0, 0};
    f.b.axisY = Vector4{-s, c, 0, 0};
    f.b.UpdateWorldInverseInertia();
    AngleJointPair j{};
    j.Set(2, 3, 4);
    EXPECT_EQ(j.header.bodyA, 2);
    EXPECT_EQ(j.target.z, 1.5707964f);
    AngleJointPair::SolveVelocity(j, f.a, f.b, kDt, kInvDt);
    Vector4 up{}, forward{}, axle{};
    f.a.PredictDirection(up, f.a.axisY, kDt);
    f.a.PredictDirection(forward, f.a.axisZ, kDt);
    f.b.PredictDirection(axle, f.b.axisX, kDt);
    EXPECT_NEAR(up.x * axle.x + up.y * axle.y + up.z * axle.z, 0.0f, 2e-3f);
    EXPECT_NEAR(forward.x * axle.x + forward.y * axle.y + forward.z * axle.z, 0.0f, 2e-3f);
    // The turn was about z: no spin about the axle was given.
    EXPECT_NEAR(f.b.angularVelocity.x, 0.0f, 1e-3f);

    // At rest and aligned: untouched.
    FjBodies g({0, 0, 0, 1}, {1, 0, 0, 1});
    AngleJointPair::SolveVelocity(j, g.a, g.b, kDt, kInvDt);
    EXPECT_EQ(g.b.angularVelocity.z, 0.0f);
}

TEST(AngleJointPair, SubStepKeepsOnlyTheSpinAboutTheAxle)
{
    FjBodies f({0, 0, 0, 1}, {1, 0, 0, 1});
    f.b.SetAngularVelocityRaw({3, 1, 2, 0});
    AngleJointPair j{};
    j.Set(0, 1, 1);
    AngleJointPair::SolveSubStep(j, f.a, f.b, kDt, kInvDt);
    EXPECT_NEAR(f.b.angularVelocity.y - f.a.angularVelocity.y, 0.0f, 1e-4f);
    EXPECT_NEAR(f.b.angularVelocity.z - f.a.angularVelocity.z, 0.0f, 1e-4f);
    EXPECT_NEAR(f.b.angularVelocity.x, 3.0f, 1e-4f);
    // k = 1/2 for two unit bodies: 2 about z is -2 about -z, applied -1; 1 about y, applied
    // +0.5; in all -0.5.
    EXPECT_NEAR(j.applied.w, -0.5f, 1e-4f);
}

TEST(TwoAxisJoint, SetFrameAndPrediction)
{
    FjBodies f({0, 0, 0, 1}, {1, 2, 3, 1});
    TwoAxisJoint j;
    std::memset(&j, 0x5A, sizeof j);
    j.Init();
    EXPECT_EQ(j.header.type, 0u);
    EXPECT_EQ(j.header.bodyB, -1);
    j.Set(f.a, f.b, 0, 1, {1, 2, 3, 1}, {0, 0, 1, 0}, 5);
    ExpectXyz(j.worldAnchor, 1, 2, 3);
    ExpectXyz(j.worldAnchorB, 1, 2, 3);
    ExpectXyz(j.worldOffset, 1, 2, 4);
    ExpectXyz(j.anchorA, 1, 2, 3);
    ExpectXyz(j.anchorB, 0, 0, 0);
    ExpectXyz(j.offsetA, 1, 2, 4);
    ExpectXyz(j.frame[1], 0, 1, 0);
    ExpectXyz(j.transpose[2], 0, 0, 1);

    // Along z the helper is x; along x it is y.
    Vector4 rows[3];
    TwoAxisJoint::BuildFrame(j, rows);
    ExpectXyz(rows[0], 0, 1, 0);
    ExpectXyz(rows[1], -1, 0, 0);
    EXPECT_EQ(rows[2].w, 1.0f);
    ExpectXyz(j.transpose[0], 0, -1, 0);
    j.worldOffset = Vector4{2, 2, 3, 1};
    TwoAxisJoint::BuildFrame(j, rows);
    ExpectXyz(rows[0], 0, 0, 1);
    ExpectXyz(rows[1], 0, -1, 0);

    // B moving at (0, 1, 0) over half a second, from 0.25 along x off the anchor.
    f.b.position = Vector4{1.25f, 2, 3, 1};
    f.b.SetLinearVelocityRaw({0, 1, 0, 0});
    Vector4 e;
    TwoAxisJoint::GetPredictedSeparation(j, e, f.a, f.b, {0.5f, 0.5f, 0.5f, 0.5f});
    ExpectXyz(e, 0.25f, 0.5f, 0);
    TwoAxisJoint::RefreshWorldPoints(j, f.a, f.b);
    ExpectXyz(j.worldAnchorB, 1.25f, 2, 3);
    ExpectXyz(j.worldOffset, 1, 2, 4);
}

TEST(TwoAxisJoint, KernelsHoldAcrossTheLineAndLeaveItFree)
{
    // The line runs along z through (0, 0, 1); B's anchor is 0.3 off it in x and 0.4 along it.
    FjBodies f({0, 0, 0, 1}, {0, 0, 1, 1});
    TwoAxisJoint j;
    j.Init();
    j.Set(f.a, f.b, 0, 1, {0, 0, 1, 1}, {0, 0, 1, 0}, 1);
    f.b.position = Vector4{0.3f, 0, 1.4f, 1};
    TwoAxisJoint::SolveVelocity(j, f.a, f.b, kDt, kInvDt);
    Vector4 e;
    TwoAxisJoint::GetPredictedSeparation(j, e, f.a, f.b, kDt);
    ExpectXyz(e, 0, 0, 0.4f);

    // Sliding along the line stays; motion across it is removed.
    FjBodies g({0, 0, 0, 1}, {0, 0, 1, 1});
    TwoAxisJoint k;
    k.Init();
    k.Set(g.a, g.b, 0, 1, {0, 0, 1, 1}, {0, 0, 1, 0}, 1);
    g.b.SetLinearVelocityRaw({0, 2, 5, 0});
    TwoAxisJoint::SolveSubStep(k, g.a, g.b, kDt, kInvDt);
    const Vector4 w = Minus(g.b.GetPointVelocity(k.worldAnchorB), g.a.GetPointVelocity(k.worldAnchor));
    ExpectXyz(w, 0, 0, 5);
}

TEST(AngularAlignment, SetUpAndAlign)
{
    FjBodies f({0, 0, 0, 1}, {0, 0, 1, 1});
    AngularAlignment j{};
    j.accumulator = Vector4{1, 2, 3, 4};
    AngularAlignment::SetUp(j, f.a, f.b);
    ExpectXyz(j.matrix[0], 0.5f, 0, 0);
    ExpectXyz(j.matrix[2], 0, 0, 0.5f);
    EXPECT_EQ(j.accumulator.y, 2.0f);
    AngularAlignment::SetUpAndClear(j, f.a, f.b);
    EXPECT_EQ(j.accumulator.x, 0.0f);
    EXPECT_EQ(j.accumulator.w, 0.0f);

    // B turned 0.6 rad about x (its z axis off A's), spinning about x against A.
    const float c = std::cos(0.6f), s = std::sin(0.6f);
    f.b.axisY = Vector4{0, c, s, 0};
    f.b.axisZ = Vector4{0, -s, c, 0};
    f.b.UpdateWorldInverseInertia();
    f.b.SetAngularVelocityRaw({2, 0, 0, 0});
    // Switched off: nothing.
    AngularAlignment::Align(j, {0, 0, 1, 0}, f.a, f.b, kDt);
    EXPECT_EQ(f.b.angularVelocity.x, 2.0f);
    // Switched on: the spin about the axis between the two z axes is shared out.
    j.accumulator.x = 1.0f;
    AngularAlignment::Align(j, {0, 0, 1, 0}, f.a, f.b, kDt);
    EXPECT_NEAR(f.b.angularVelocity.x - f.a.angularVelocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(f.a.angularVelocity.x + f.b.angularVelocity.x, 2.0f, 1e-4f);
    // Aligned axes give no axis to work about.
    FjBodies g({0, 0, 0, 1}, {0, 0, 1, 1});
    g.b.SetAngularVelocityRaw({2, 0, 0, 0});
    AngularAlignment::Align(j, {0, 0, 1, 0}, g.a, g.b, kDt);
    EXPECT_EQ(g.b.angularVelocity.x, 2.0f);
}

TEST(BallAlignJoint, InitSetAndKernels)
{
    BallAlignJoint j;
    std::memset(&j, 0x5A, sizeof j);
    j.Init();
    EXPECT_EQ(j.header.type, 6u);
    EXPECT_EQ(j.ball.header.type, 2u);
    EXPECT_EQ(j.header.bodyA, -1);
    EXPECT_EQ(j.ball.header.bodyB, -1);
    EXPECT_EQ(j.ball.header.id, -1);
    EXPECT_EQ(j.header.flags & 1u, 0u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&j);
    for (int i = 304; i < 336; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[336], 0x5A) << "only eight words are cleared";

    FjBodies f({0, 0, 0, 1}, {2, 0, 0, 1});
    j.Set(f.a, f.b, 7, 8, {1, 0, 0, 1}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, 9);
    EXPECT_EQ(j.header.bodyA, 7);
    EXPECT_EQ(j.ball.header.bodyB, 8);
    EXPECT_EQ(j.ball.header.id, 9);
    ExpectXyz(j.axisA, 0, 0, 1);
    ExpectXyz(j.ball.anchorB, -1, 0, 0);
    float at336[4];
    std::memcpy(at336, bytes + 336, sizeof at336);
    EXPECT_EQ(at336[2], 1.0f);

    // The ball part closes a gap as on its own.
    f.b.position = Vector4{2.5f, 0, 0, 1};
    BallAlignJoint::SolveVelocity(j, f.a, f.b, kDt, kInvDt);
    const Vector4 gap = Minus(f.b.PredictLocalPointPosition(j.ball.anchorB, kDt),
                              f.a.PredictLocalPointPosition(j.ball.anchorA, kDt));
    ExpectXyz(gap, 0, 0, 0);
    ExpectXyz(j.alignment.matrix[0], 0.5f, 0, 0);
    BallAlignJoint::SolveSubStep(j, f.a, f.b, kDt, kInvDt);
    const Vector4 p = f.a.LocalToWorldPoint(j.ball.anchorA);
    ExpectXyz(Minus(f.b.GetPointVelocity(p), f.a.GetPointVelocity(p)), 0, 0, 0);
}

TEST(AngularAlignment, PredictedFormTakesTheAngleOutOverTheStep)
{
    FjBodies f({0, 0, 0, 1}, {0, 0, 1, 1});
    AngularAlignment j{};
    AngularAlignment::SetUpAndClear(j, f.a, f.b);
    // B turned 0.6 rad about x, both at rest.
    const float c = std::cos(0.6f), s = std::sin(0.6f);
    f.b.axisY = Vector4{0, c, s, 0};
    f.b.axisZ = Vector4{0, -s, c, 0};
    f.b.UpdateWorldInverseInertia();
    AngularAlignment::AlignPredicted(j, {0, 0, 1, 0}, f.a, f.b, kDt, kInvDt);
    EXPECT_EQ(f.a.angularVelocity.x, 0.0f) << "switched off";

    // 0.6 rad over 1/60 s at k = 0.5: 18 to A about x and -18 to B.
    j.accumulator.x = 1.0f;
    AngularAlignment::AlignPredicted(j, {0, 0, 1, 0}, f.a, f.b, kDt, kInvDt);
    EXPECT_NEAR(f.a.angularVelocity.x, 18.0f, 1e-3f);
    EXPECT_NEAR(f.b.angularVelocity.x, -18.0f, 1e-3f);
    EXPECT_NEAR(j.accumulator.w, 18.0f, 1e-3f);

    // Axes that stay together over the step give no axis to turn about.
    FjBodies g({0, 0, 0, 1}, {0, 0, 1, 1});
    g.b.SetAngularVelocityRaw({0, 0, 2, 0});
    AngularAlignment::AlignPredicted(j, {0, 0, 1, 0}, g.a, g.b, kDt, kInvDt);
    EXPECT_EQ(g.a.angularVelocity.z, 0.0f);
    EXPECT_EQ(g.b.angularVelocity.z, 2.0f);
}

// B turned by angle about y (its x axis toward -z), so the limit's angle reads +angle.
void TurnAboutY(RigidBody& body, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    body.axisX = Vector4{c, 0, -s, 0};
    body.axisY = Vector4{0, 1, 0, 0};
    body.axisZ = Vector4{s, 0, c, 0};
    body.UpdateWorldInverseInertia();
}

struct LimitFixture
{
    FjBodies f{{0, 0, 0, 1}, {0, 0, 1, 1}};
    AngleLimit j{};
    LimitFixture() { j.Set(f.a, f.b, {0, 2, 0, 0}, {1, 0, 0, 0}, -0.5f, 0.5f); }
};

TEST(AngleLimit, SetAndMeasure)
{
    LimitFixture t;
    ExpectXyz(t.j.axisA, 0, 1, 0);
    ExpectXyz(t.j.matrix[1], 0, 0.5f, 0);
    EXPECT_EQ(t.j.limits.x, -0.5f);
    EXPECT_EQ(t.j.limits.y, 0.5f);
    EXPECT_EQ(t.j.limits.w, 0.0f);
    EXPECT_NEAR(AngleLimit::MeasureAngle(t.j, t.f.a, t.f.b), 0.0f, 1e-5f);
    TurnAboutY(t.f.b, 0.8f);
    EXPECT_NEAR(AngleLimit::MeasureAngle(t.j, t.f.a, t.f.b), 0.8f, 1e-4f);
    TurnAboutY(t.f.b, -2.0f);
    EXPECT_NEAR(AngleLimit::MeasureAngle(t.j, t.f.a, t.f.b), -2.0f, 1e-4f);
}

TEST(AngleLimit, VelocityPassBringsThePredictedAngleBackToItsLimit)
{
    const struct
    {
        float turn, spinB;
        float expectA, expectB; // angular velocity about y afterwards
    } cases[] = {
        {0.8f, 0.0f, 9.0f, -9.0f},  // 0.3 past the upper limit: 0.3 x 60 x 0.5 to each
        {-0.8f, 0.0f, -9.0f, 9.0f}, // 0.3 past the lower one
        {0.3f, 0.0f, 0.0f, 0.0f},   // within: nothing
        // B's spin carries it atan(0.5) further over the step: 0.2636476 past, 7.909 to each.
        {0.3f, 30.0f, 7.909f, 22.091f},
    };
    for (const auto& c : cases)
    {
        LimitFixture t;
        TurnAboutY(t.f.b, c.turn);
        t.f.b.SetAngularVelocityRaw({0, c.spinB, 0, 0});
        AngleLimit::SolveVelocity(t.j, t.f.a, t.f.b, kDt, kInvDt);
        EXPECT_NEAR(t.f.a.angularVelocity.y, c.expectA, 0.01f) << c.turn << " " << c.spinB;
        EXPECT_NEAR(t.f.b.angularVelocity.y, c.expectB, 0.01f) << c.turn << " " << c.spinB;
        EXPECT_EQ(t.f.a.angularVelocity.x, 0.0f);
        EXPECT_NEAR(t.j.limits.w, c.expectA, 0.01f);
        // Measured again after the impulse: back at the limit, as near as the step's first-order
        // prediction of the turns allows.
        const float held = std::fmax(-0.5f, std::fmin(0.5f, t.j.limits.z));
        EXPECT_NEAR(t.j.limits.z, held, 0.03f);
    }
}

TEST(AngleLimit, SubStepStopsOnlyTheTurnFurtherPast)
{
    const struct
    {
        float turn, spinB;
        float expectA, expectB;
    } cases[] = {
        {0.8f, 2.0f, 1.0f, 1.0f},     // past the upper limit and going further: shared out
        {0.8f, -2.0f, 0.0f, -2.0f},   // coming back: left alone
        {-0.8f, -2.0f, -1.0f, -1.0f}, // past the lower limit and going further
        {0.3f, 2.0f, 0.0f, 2.0f},     // within the limits
    };
    for (const auto& c : cases)
    {
        LimitFixture t;
        TurnAboutY(t.f.b, c.turn);
        t.f.b.SetAngularVelocityRaw({0, c.spinB, 0, 0});
        AngleLimit::SolveSubStep(t.j, t.f.a, t.f.b, kDt, kInvDt);
        EXPECT_NEAR(t.f.a.angularVelocity.y, c.expectA, 1e-4f) << c.turn << " " << c.spinB;
        EXPECT_NEAR(t.f.b.angularVelocity.y, c.expectB, 1e-4f) << c.turn << " " << c.spinB;
        EXPECT_NEAR(t.j.limits.z, c.turn, 1e-4f);
    }
}
} // namespace further_joints_test
