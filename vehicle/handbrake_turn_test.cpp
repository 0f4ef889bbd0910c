/*
 * Drives two handbrake-turn models, a full one and a simple one, through hand-picked inputs and
 * compares state, timers and body forces with values worked out by hand. Most cases build a fresh
 * fixture in which both models share one definition and one rigid body, so no result leaks from
 * one row to the next. Some cases walk the state machine with real steps, while others write
 * state, mode, angle or time directly and make a single call. Nothing here integrates the body, so
 * its heading changes only when a case turns it. Where a step moves a timer, the expected value
 * includes that one step.
 */
#include "vehicle/handbrake_turn.h"

#include "physics/rigid_body.h"
#include "vehicle/powertrain.h"
#include "vehicle/vehicle_attributes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using KoMathVPU::Vector4;

constexpr float kStep = 1.0f / 60.0f;

// Turns the body to a heading about the world vertical (forward = (sin h, 0, cos h)).
void FaceHeading(RigidBody& body, float heading)
{
    // The three axes must stay orthonormal and right-handed: X is Y cross Z, which gives (cos h,
    // 0, -sin h). Reading the heading back as atan2(axisZ.x, axisZ.z) returns h, wrapped to the
    // range of atan2.
    body.axisZ = Vector4{std::sin(heading), 0.0f, std::cos(heading), 0.0f};
    body.axisY = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    body.axisX = Vector4{std::cos(heading), 0.0f, -std::sin(heading), 0.0f};
    // The world inverse inertia depends on the axes, so it is rebuilt after they change; otherwise
    // the body would pair the new facing with the old inertia.
    body.UpdateWorldInverseInertia();
}

// Both turn models with the definition, body and powertrain parts they need. The definition points
// at the attributes held in the same object, so a fixture is built in place and not copied.
struct TurnFixture
{
    HandbrakeAttributes attributes;
    HandbrakeDefinition definition;
    RigidBody body;
    HandbrakeTurn turn;
    SimpleHandbrakeTurn simple;
    PowertrainController powertrain;
    Gearbox gearbox;
    Vector4 axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    TurnFixture()
    {
        // Lies below the 3 s that the completion case gives as the minimum finishing time, so that
        // case sees the minimum at work and not this value.
        attributes.finishingTime = 1.0f;
        attributes.fadeStart = 1.0f;
        // The bias cases follow from these six values. At speed 10 the ratio to biasSpeed is 0.5,
        // so the front bias is 1 + 0.5 x (3 - 1) = 2 and the rear bias 2 + 0.5 x (6 - 2) = 4; at
        // 45 of the 90 degrees half of it is left.
        attributes.biasFadeAngle = 90.0f;
        attributes.biasSpeed = 20.0f;
        attributes.frontBiasLow = 1.0f;
        attributes.frontBiasHigh = 3.0f;
        attributes.rearBiasLow = 2.0f;
        attributes.rearBiasHigh = 6.0f;
        // Reset clears the present flag, so the record and the flag are set after it; in the other
        // order the turn would behave as disabled.
        definition.Reset();
        definition.record = &attributes;
        definition.present = 1;
        body.Reset();
        // The mass travels in the w lane. The assist case relies on this 1000 when it works out
        // the expected force.
        body.SetMass(Vector4{0.0f, 0.0f, 0.0f, 1000.0f});
        body.SetLocalInverseInertiaAndUpdate(Vector4{0.001f, 0.001f, 0.001f, 0.0f});
        turn.Bind(&definition, &body);
        simple.Bind(&definition, &body);
        gearbox.gear = 0;
    }

    // Runs one step of the full model with the world vertical as the up vector and unit axes. The
    // defaults describe a car standing still with centred steering and no flag.
    void Step(float handbrake, bool flagged = false, float speed = 0.0f, float steering = 0.0f)
    {
        turn.Step(kStep, handbrake, speed, Vector4{0, 1, 0, 0}, axes, powertrain, gearbox, flagged, steering,
                  1.0f);
    }
};
} // namespace

TEST(HandbrakeTurnTest, TrackHeadingWrapsAndScalesTheFactor)
{
    const struct
    {
        // One row feeds both models. The factor runs from 0 at the lower angle to 1 at the upper:
        // 95 degrees gives (95 - 30) / (160 - 30) = 0.5 for the full limits and (95 - 45) / (135 -
        // 45) = 0.5556 for the simple ones. At 171.9 degrees both are held at 1, and 28.6 degrees
        // is still below both lower limits.
        float last, heading, total, fullFactor, simpleFactor;
    } cases[] = {
        {0.0f, 1.0f, 0.0f, 0.0f, 0.0f},       // the first heading only sets lastHeading
        {0.5f, 1.0f, 28.64789f, 0.0f, 0.0f},  // 0.5 rad
        {3.0f, -3.0f, 16.22532f, 0.0f, 0.0f}, // -6.0 wrapped to 0.2832 rad
        {-3.0f, 3.0f, -16.22532f, 0.0f, 0.0f},
        {0.1f, 0.1f + 1.6580628f, 95.0f, 0.5f, 0.5555556f},
        {0.1f, 0.1f + 3.0f, 171.88734f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        RigidBody body;
        body.Reset();
        FaceHeading(body, c.heading);
        // The third member is lastHeading, so each row starts with no turned angle and a chosen
        // previous heading.
        HandbrakeRotation full{0.0f, 0.0f, c.last};
        HandbrakeRotation simple{0.0f, 0.0f, c.last};
        TrackHeading(full, body, 30.0f, 160.0f);
        TrackHeading(simple, body, 45.0f, 135.0f);
        EXPECT_NEAR(full.totalRotation, c.total, 1e-3f) << c.last << " " << c.heading;
        EXPECT_NEAR(full.lastHeading, std::atan2(body.axisZ.x, body.axisZ.z), 1e-6f);
        EXPECT_NEAR(full.rotationFactor, c.fullFactor, 1e-5f) << c.last << " " << c.heading;
        EXPECT_NEAR(simple.rotationFactor, c.simpleFactor, 1e-5f) << c.last << " " << c.heading;
    }
}

TEST(HandbrakeTurnTest, DampLocalVelocityDoesNotDependOnTheStepLength)
{
    const struct
    {
        float dt;
        // Every row covers the same 1/30 s. The share kept per 1/60 s is 1 - k, so two such steps
        // give 0.9 x 0.9 = 0.81 for x, 2 x 0.64 = 1.28 for y and 3 x 0.25 = 0.75 for z; the other
        // step lengths must arrive at the same values.
        int steps;
    } cases[] = {{1.0f / 30.0f, 1}, {1.0f / 60.0f, 2}, {1.0f / 120.0f, 4}};
    const Vector4 k{0.1f, 0.2f, 0.5f, 0.0f};
    for (const auto& c : cases)
    {
        RigidBody body;
        body.Reset();
        FaceHeading(body, 0.7f);
        // The velocity is set in body axes on a turned body, so damping applied along the world
        // axes would give different local values.
        body.SetLinearVelocity(body.LocalToWorldDirection(Vector4{1.0f, 2.0f, 3.0f, 0.0f}));
        for (int i = 0; i < c.steps; ++i)
            DampLocalVelocity(body, k, c.dt);
        const Vector4 local = body.WorldToLocalDirection(body.linearVelocity);
        EXPECT_NEAR(local.x, 0.81f, 1e-5f) << c.dt;
        EXPECT_NEAR(local.y, 1.28f, 1e-5f) << c.dt;
        EXPECT_NEAR(local.z, 0.75f, 1e-5f) << c.dt;
    }
}

TEST(HandbrakeTurnTest, PullTurnAndRelease)
{
    TurnFixture f;
    // A heading of exactly 0 reads as no previous heading; start just off it.
    FaceHeading(f.body, 0.1f);
    // A tap below 0.1 never starts a turn.
    for (int i = 0; i < 10; ++i)
        f.Step(0.1f);
    EXPECT_EQ(f.turn.state, HandbrakeTurn::Released);
    // Winds the release timer back into the 0.5 s fade. The next step adds 1/60, which leaves a
    // fade of 1 - 0.26667 / 0.5 = 0.4667.
    f.turn.releasedTime = 0.25f;
    f.Step(0.0f);
    EXPECT_NEAR(f.turn.fade, 1.0f - (0.25f + kStep) / 0.5f, 1e-5f);

    f.Step(0.8f);
    EXPECT_EQ(f.turn.state, HandbrakeTurn::Pulled);
    EXPECT_EQ(f.turn.pullValue, 0.8f);
    EXPECT_EQ(f.turn.mode, 1u);
    EXPECT_EQ(f.turn.fade, 1.0f);
    EXPECT_EQ(f.turn.engagedTime, 0.0f);
    // Standing still, the travel along the turn axis is within 0.1: turning next step.
    f.Step(0.8f);
    EXPECT_EQ(f.turn.state, HandbrakeTurn::Turning);
    EXPECT_TRUE(f.turn.Engaged());
    EXPECT_TRUE(f.turn.Suspended());

    // Beyond 30 degrees mode 1 becomes 2, and the captured pull then drives the input.
    FaceHeading(f.body, 0.7f);
    // The heading went from 0.1 to 0.7, which is 0.6 rad or 34.4 degrees, just past the 30 at
    // which the mode changes.
    f.Step(0.8f);
    EXPECT_EQ(f.turn.mode, 2u);
    EXPECT_GT(f.turn.rotation.totalRotation, 30.0f);
    f.Step(0.8f, false, 5.0f);
    EXPECT_EQ(f.turn.state, HandbrakeTurn::Turning);
    // Let go while the car still moves, the turn ends there (the rear wheels unlock): turned too
    // little to finish (34 degrees), it is released.
    f.Step(0.0f, false, 5.0f);
    EXPECT_EQ(f.turn.state, HandbrakeTurn::Released) << "the turn went on with the handbrake let go";
    EXPECT_FALSE(f.turn.Engaged());
    // Nothing of it is left for the next pull: its turned angle and times start again at 0.
    EXPECT_EQ(f.turn.rotation.totalRotation, 0.0f);
    EXPECT_EQ(f.turn.engagedTime, 0.0f);
    EXPECT_EQ(f.turn.turnTime, 0.0f);

    // Turned past 95 degrees (a rotation factor above a half), let go, it finishes unlocked.
    TurnFixture w;
    // The headings climb 0.1, 0.7, 1.4, 2.0, each change well below half a turn so that none
    // wraps. The total is 1.9 rad or 108.9 degrees, which puts the factor near 0.61.
    FaceHeading(w.body, 0.1f);
    w.Step(0.8f);
    w.Step(0.8f);
    FaceHeading(w.body, 0.7f);
    w.Step(0.8f, false, 8.0f);
    // Asserted because the finishing path checked below belongs to mode 2; a turn still in mode 1
    // would be released instead, as the next fixture shows.
    ASSERT_EQ(w.turn.mode, 2u);
    FaceHeading(w.body, 1.4f);
    w.Step(0.8f, false, 8.0f);
    FaceHeading(w.body, 2.0f);
    w.Step(0.8f, false, 8.0f);
    ASSERT_GT(w.turn.rotation.rotationFactor, 0.5f);
    ASSERT_EQ(w.turn.state, HandbrakeTurn::Turning);
    w.Step(0.0f, false, 8.0f);
    EXPECT_EQ(w.turn.state, HandbrakeTurn::Finishing);
    EXPECT_FALSE(w.turn.Engaged());

    // Letting go of a turn that has not reached mode 2 ends it, so the rear wheels unlock.
    TurnFixture m;
    FaceHeading(m.body, 0.1f);
    m.Step(0.8f);
    m.Step(0.8f);
    ASSERT_EQ(m.turn.state, HandbrakeTurn::Turning);
    ASSERT_EQ(m.turn.mode, 1u);
    m.Step(0.0f, false, 5.0f);
    EXPECT_EQ(m.turn.state, HandbrakeTurn::Released);
    EXPECT_FALSE(m.turn.Engaged());

    // Letting go in mode 1 before the turn resets it.
    TurnFixture g;
    g.Step(0.8f);
    g.Step(0.0f);
    EXPECT_EQ(g.turn.state, HandbrakeTurn::Released);
    EXPECT_EQ(g.turn.rotation.totalRotation, 0.0f);

    // A flagged pull is mode 3.
    TurnFixture h;
    h.Step(0.8f, true);
    EXPECT_EQ(h.turn.mode, 3u);
}

TEST(HandbrakeTurnTest, ADisabledDefinitionDoesNothing)
{
    TurnFixture f;
    f.definition.present = 0;
    // Non-zero timers make the clearing visible: the disabled step must put engagedTime back to 0
    // and releasedTime to 10000 even with the handbrake fully pulled.
    f.turn.engagedTime = 5.0f;
    f.turn.releasedTime = 1.0f;
    for (int i = 0; i < 5; ++i)
        f.Step(1.0f);
    EXPECT_EQ(f.turn.state, HandbrakeTurn::Released);
    EXPECT_EQ(f.turn.engagedTime, 0.0f);
    EXPECT_EQ(f.turn.releasedTime, 10000.0f);
    EXPECT_EQ(f.body.torque.y, 0.0f);
}

TEST(HandbrakeTurnTest, RotationHelpOnlyBetween100And360Degrees)
{
    const struct
    {
        // The expected torque is share x 13000 + 2000, with a share of 0.9 for centred steering, 1
        // against the rotation and 0.1 with it: 13700, 15000 and 3300. Both ends, 100 and 360,
        // still get help.
        float total, steering, help;
    } cases[] = {
        {90.0f, 0.0f, 0.0f},
        {100.0f, 0.0f, 0.9f * 13000.0f + 2000.0f},
        {200.0f, -1.0f, 1.0f * 13000.0f + 2000.0f}, // against the rotation
        {200.0f, 1.0f, 0.1f * 13000.0f + 2000.0f},  // with it
        {360.0f, 0.0f, 0.9f * 13000.0f + 2000.0f},
        {361.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        TurnFixture f;
        // The turn is placed in mode 2 by hand, so the single step below sees exactly the angle of
        // the row and the torque is that of one step.
        f.turn.state = HandbrakeTurn::Turning;
        f.turn.mode = 2;
        f.turn.pullValue = 1.0f;
        f.turn.engagedTime = 0.1f;
        f.turn.rotation.totalRotation = c.total;
        f.Step(1.0f, false, 0.0f, c.steering);
        EXPECT_NEAR(f.body.torque.y, c.help, 0.5f) << c.total << " " << c.steering;
    }
}

TEST(HandbrakeTurnTest, CompletionBeyond145Degrees)
{
    TurnFixture f;
    f.turn.state = HandbrakeTurn::Finishing;
    f.turn.mode = 2;
    f.turn.pullValue = 0.5f;
    // One step short of 2 s, so the step itself brings the time to 2, the value used in the worked
    // brake figure below.
    f.turn.turnTime = 2.0f - kStep;
    f.turn.rotation.totalRotation = 150.0f;
    f.Step(0.5f);
    EXPECT_EQ(f.turn.completing, 1);
    // (1 - (2 - 1) / (3 - 1)) x 0.5.
    EXPECT_NEAR(f.turn.completionBrake, 0.25f, 1e-4f);
    // The next step carries the time past 3 s, which ends the turn.
    f.turn.turnTime = 3.0f;
    f.Step(0.5f);
    EXPECT_EQ(f.turn.state, HandbrakeTurn::Released) << "the finishing time is at least 3 s";
}

TEST(HandbrakeTurnTest, SettleDampsTheSlideByMode)
{
    const struct
    {
        uint32_t mode, state;
        // side is the sideways speed left from 10. In mode 1 the damping grows with the engaged
        // time from 0.001 to 0.1: 2.25 s is halfway, 0.001 + 0.0495 = 0.0505, leaving 9.495. Mode
        // 2 takes 0.04 at 180 degrees, and the finishing, mode 3 and released rows take nothing.
        float engaged, total, side;
    } cases[] = {
        {1, HandbrakeTurn::Pulled, 0.0f, 0.0f, 10.0f * 0.999f},
        {1, HandbrakeTurn::Turning, 4.0f, 0.0f, 10.0f * 0.9f},
        {1, HandbrakeTurn::Turning, 2.25f, 0.0f, 10.0f * (1.0f - (0.001f + 0.5f * 0.099f))},
        {2, HandbrakeTurn::Turning, 0.0f, 180.0f, 10.0f * (1.0f - 0.04f)},
        {2, HandbrakeTurn::Finishing, 0.0f, 180.0f, 10.0f},
        {3, HandbrakeTurn::Turning, 4.0f, 0.0f, 10.0f},
        {1, HandbrakeTurn::Released, 4.0f, 0.0f, 10.0f},
    };
    for (const auto& c : cases)
    {
        TurnFixture f;
        f.turn.mode = c.mode;
        f.turn.state = c.state;
        f.turn.engagedTime = c.engaged;
        f.turn.rotation.totalRotation = c.total;
        f.body.SetLinearVelocity(Vector4{0.0f, 0.0f, 10.0f, 0.0f}); // along turnSide, (0, 0, 1)
        f.body.SetAngularVelocity(Vector4{0.0f, 2.0f, 0.0f, 0.0f});
        f.turn.Settle(0.0f, 0.0f, 0.0f, kStep, false, false, 10.0f);
        EXPECT_NEAR(f.body.linearVelocity.z, c.side, 1e-4f) << c.mode << " " << c.state;
        // Yaw is damped by 0.03 in mode 2 alone, from 2 to 1.94, and no longer once the turn is
        // finishing.
        const float yaw = c.mode == 2 && c.state != HandbrakeTurn::Finishing ? 2.0f * (1.0f - 0.03f) : 2.0f;
        EXPECT_NEAR(f.body.angularVelocity.y, yaw, 1e-5f) << c.mode << " " << c.state;
    }
}

TEST(HandbrakeTurnTest, WheelBiasFadesWithTheTurnedAngle)
{
    const struct
    {
        uint32_t mode, state, wheel;
        // Wheels 0 and 1 are the front pair, 2 and 3 the rear, with opposite signs. Mode 1 takes
        // the front values and mode 3 the rear ones with the signs swapped. Speed 40 is past
        // biasSpeed, so the bias stays at its high value of 3 before the angle halves it.
        float total, speed, bias;
    } cases[] = {
        {1, HandbrakeTurn::Pulled, 0, 0.0f, 10.0f, 2.0f}, // F = 1 + 0.5 x 2
        {1, HandbrakeTurn::Pulled, 2, 0.0f, 10.0f, -2.0f},
        {1, HandbrakeTurn::Turning, 1, 45.0f, 40.0f, 1.5f}, // F = 3, x (1 - 0.5)
        {3, HandbrakeTurn::Turning, 0, 0.0f, 10.0f, -4.0f}, // R = 2 + 0.5 x 4
        {3, HandbrakeTurn::Turning, 3, 0.0f, 10.0f, 4.0f},
        {1, HandbrakeTurn::Turning, 0, 90.0f, 10.0f, 0.0f},
        {1, HandbrakeTurn::Finishing, 0, 0.0f, 10.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        TurnFixture f;
        f.turn.mode = c.mode;
        f.turn.state = c.state;
        f.turn.rotation.totalRotation = c.total;
        EXPECT_NEAR(f.turn.GetWheelBias(c.wheel, c.speed), c.bias, 1e-5f) << c.mode << " " << c.wheel;
    }
}

TEST(HandbrakeTurnTest, TurnSideFactor)
{
    const struct
    {
        // The values follow the size of the sine up to half a turn and are 0 beyond it. The 30
        // degree row tells this from a straight ramp, which would give a third instead of 0.5.
        float total, factor;
    } cases[] = {{0.0f, 0.0f}, {90.0f, 1.0f}, {-90.0f, 1.0f}, {180.0f, 0.0f}, {270.0f, 0.0f}, {30.0f, 0.5f}};
    for (const auto& c : cases)
    {
        TurnFixture f;
        f.turn.rotation.totalRotation = c.total;
        f.simple.rotation.totalRotation = c.total;
        EXPECT_NEAR(f.turn.GetTurnSideFactor(), c.factor, 1e-6f) << c.total;
        EXPECT_NEAR(f.simple.GetTurnSideFactor(), c.factor, 1e-6f) << c.total;
    }
}

TEST(SimpleHandbrakeTurnTest, ShortPullsStayWhileSteering)
{
    const struct
    {
        const char* name;
        float pullTime, steering;
        bool hold;
        uint32_t after;
    } cases[] = {
        {"short pull, centred", 0.1f, 0.0f, false, SimpleHandbrakeTurn::Ending},
        {"short pull, steering", 0.1f, 0.5f, false, SimpleHandbrakeTurn::Pulled},
        {"short pull, steering, held flag", 0.1f, 0.5f, true, SimpleHandbrakeTurn::Ending},
        {"long pull, steering", 0.3f, 0.5f, false, SimpleHandbrakeTurn::Ending},
    };
    for (const auto& c : cases)
    {
        TurnFixture f;
        f.simple.Step(kStep, 1.0f, false, c.steering, c.hold);
        ASSERT_EQ(f.simple.state, SimpleHandbrakeTurn::Pulled);
        // The pull length is written straight into the timer, so the release in the next step sees
        // 0.1 or 0.3 s without many steps. Only the short pull with steering and no hold flag
        // stays pulled.
        f.simple.engagedTime = c.pullTime;
        f.simple.Step(kStep, 0.0f, false, c.steering, c.hold);
        EXPECT_EQ(f.simple.state, c.after) << c.name;
    }
    TurnFixture f;
    f.simple.Step(kStep, 1.0f, true, 0.0f, false);
    EXPECT_EQ(f.simple.mode, 2u) << "a flagged pull";
    // Entered by hand with an angle and mode 2 left over, so that the clearing step has something
    // to clear.
    f.simple.state = SimpleHandbrakeTurn::Ending;
    f.simple.rotation.totalRotation = 50.0f;
    f.simple.Step(kStep, 0.0f, false, 0.0f, false);
    EXPECT_EQ(f.simple.state, SimpleHandbrakeTurn::Released);
    EXPECT_EQ(f.simple.rotation.totalRotation, 0.0f) << "ending clears everything";
    EXPECT_EQ(f.simple.engagedTime, 0.0f);
    EXPECT_EQ(f.simple.mode, 1u);
}

TEST(SimpleHandbrakeTurnTest, TheFadeRunsDownAfterAReleaseAndAPullRestoresIt)
{
    TurnFixture f;
    f.simple.Step(kStep, 0.0f, false, 0.0f, false);
    EXPECT_EQ(f.simple.fade, 0.0f) << "long released";
    // Puts the timer back inside the 0.5 s fade: 1 - (0.1 + 1/60) / 0.5 = 0.7667.
    f.simple.releasedTime = 0.1f;
    f.simple.Step(kStep, 0.0f, false, 0.0f, false);
    EXPECT_NEAR(f.simple.fade, 1.0f - (0.1f + kStep) / 0.5f, 1e-5f);
    f.simple.Step(kStep, 0.9f, false, 0.0f, false);
    EXPECT_EQ(f.simple.state, SimpleHandbrakeTurn::Pulled);
    EXPECT_EQ(f.simple.fade, 1.0f) << "a pull restores the full effect";
    EXPECT_EQ(f.simple.releasedTime, 0.0f);
    EXPECT_EQ(f.simple.pullValue, 0.9f);
}

TEST(SimpleHandbrakeTurnTest, ForcesInModeOneOnly)
{
    for (uint32_t mode : {1u, 2u})
    {
        TurnFixture f;
        f.simple.mode = mode;
        // A full rotation factor gives the forces their full strength, and both modes get the same
        // input so that mode alone makes the difference.
        f.simple.rotation.rotationFactor = 1.0f;
        f.body.SetLinearVelocity(Vector4{1.0f, 0.0f, 10.0f, 0.0f});
        f.simple.ApplyForces(kStep);
        if (mode == 1)
        {
            EXPECT_NEAR(f.body.linearVelocity.x, 0.9f, 1e-6f);
            EXPECT_NEAR(f.body.linearVelocity.z, 10.0f * 0.975f, 1e-5f);
            EXPECT_NEAR(f.body.linearImpulse.z, 0.05f, 1e-7f);
        }
        else
        {
            EXPECT_EQ(f.body.linearVelocity.x, 1.0f);
            EXPECT_EQ(f.body.linearImpulse.z, 0.0f);
        }
    }
}

TEST(SimpleHandbrakeTurnTest, AssistLevelBlends)
{
    TurnFixture f;
    f.simple.mode = 2; // keeps ApplyForces out of the way
    f.simple.state = SimpleHandbrakeTurn::Pulled;
    f.body.SetLinearVelocity(Vector4{0.0f, 0.0f, 0.5f, 0.0f});
    // c = 1 - 0.2 = 0.8 rises by c dt 0.25 from 0; the blend is 24 + 16 t.
    float out = f.simple.Settle(0.0f, 0.0f, 0.2f, 1.0f, false, false, 3.0f);
    // With dt 1 the level rises by 0.8 x 0.25 = 0.2, the output is 24 + 3.2 = 27.2, and the force
    // on the 1000 mass moving at 0.5 is -27.2 x 500 = -13600.
    EXPECT_NEAR(f.simple.assistLevel, 0.2f, 1e-6f);
    EXPECT_NEAR(out, 24.0f + 16.0f * 0.2f, 1e-4f);
    EXPECT_NEAR(f.body.force.z, -out * 1000.0f * 0.5f, 1e-2f);
    out = f.simple.Settle(0.0f, 0.0f, 0.5f, 1.0f, false, false, 3.0f);
    EXPECT_NEAR(f.simple.assistLevel, 0.325f, 1e-6f) << "rising by c dt 0.25";
    // Starts above c = 0.5: the level may rise only gradually but drops at once, and the output
    // becomes 24 + 16 x 0.5 = 32.
    f.simple.assistLevel = 0.9f;
    out = f.simple.Settle(0.0f, 0.0f, 0.5f, 1.0f, false, false, 3.0f);
    EXPECT_NEAR(f.simple.assistLevel, 0.5f, 1e-6f) << "a lower c is taken at once";
    EXPECT_NEAR(out, 32.0f, 1e-4f);
    // Here c is only 0.05, and the assist is dropped altogether: level and output are both 0, not
    // a small blend.
    out = f.simple.Settle(0.0f, 0.0f, 0.95f, 1.0f, false, false, 3.0f);
    EXPECT_EQ(f.simple.assistLevel, 0.0f);
    EXPECT_EQ(out, 0.0f);
    f.simple.assistLevel = 0.4f;
    out = f.simple.Settle(0.0f, 0.0f, 0.0f, 1.0f, true, false, 3.0f);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(f.simple.assistLevel, 0.4f) << "a hold flag keeps the level";
    // A released turn gives no assist, however straight the wheel.
    f.simple.state = SimpleHandbrakeTurn::Released;
    out = f.simple.Settle(0.0f, 0.0f, 0.0f, 1.0f, false, false, 3.0f);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(f.simple.assistLevel, 0.0f);
}
