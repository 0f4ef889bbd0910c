/*
 * Checks AeroModel and NitrousBoost by stepping them on a RigidBody and comparing velocities and
 * forces with values worked out by hand. The table tests make new objects for each row, because a
 * step changes the body or model it works on. Two tests go through RaceCarPhysicsObject instead,
 * to show that the car hands its own wheel contacts, speeds and siren flag to these parts.
 */
#include "vehicle/aero_model.h"

#include "physics/rigid_body.h"
#include "vehicle/nitrous_boost.h"
#include "vehicle/physics_object_classes.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using KoMathVPU::Vector4;

constexpr float kDt = 1.0f / 60.0f;

// The model keeps a pointer to the definition beside it, so a copied fixture would still use the
// definition of the first one.
struct AeroFixture
{
    AeroDefinition definition;
    AeroModel aero;
    RigidBody body;

    AeroFixture()
    {
        definition.Reset();
        definition.dragCoefficients = Vector4{0.5f, 0.6f, 0.4f, 0.0f};
        definition.angularDragCoefficients = Vector4{1.0f, 1.0f, 1.0f, 0.0f};
        definition.dragRampStartSpeed = 40.0f;
        definition.topSpeed = 80.0f;
        definition.topSpeedDrag = 1.2f;
        definition.downforceCoefficient = 2.0f;
        definition.airborneLiftCoefficient = 3.0f;
        definition.pressureCentreOffset = 1.5f;
        // Bind copies topSpeed and topSpeedDrag, so it has to come after both are set.
        aero.Bind(&definition);
        body.Reset();
        body.SetMass(Vector4{0.0f, 0.0f, 0.0f, 1000.0f});
        body.SetLocalInverseInertiaAndUpdate(Vector4{0.01f, 0.01f, 0.01f, 0.0f});
    }
};
} // namespace

TEST(AeroModelTest, DragIsQuadraticPerBodyAxis)
{
    // Half the air density is 0.6, so forward drag at 20 is 0.4 x 400 x 0.6 = 96. The override
    // adds 1.5 to the coefficient and drops the slipstream: 1.9 x 400 x 0.6 = 456. Half way up the
    // ramp the coefficient is 0.8, which gives 0.8 x 3600 x 0.6 = 1728.
    const struct
    {
        const char* name;
        Vector4 velocity;
        float slipstream, slipstreamFactor, dragScale;
        uint8_t overrideDrag;
        Vector4 force;
    } cases[] = {
        {"at rest", {0, 0, 0, 0}, 0.0f, 1.0f, 0.0f, 0, {0, 0, 0, 0}},
        {"forward", {0, 0, 20, 0}, 0.0f, 1.0f, 0.0f, 0, {0, 0, -96.0f, 0}},
        {"reversing", {0, 0, -20, 0}, 0.0f, 1.0f, 0.0f, 0, {0, 0, 96.0f, 0}},
        {"sideways", {-10, 0, 0, 0}, 0.0f, 1.0f, 0.0f, 0, {30.0f, 0, 0, 0}},
        {"full slipstream halves it", {0, 0, 20, 0}, 1.0f, 0.5f, 0.0f, 0, {0, 0, -48.0f, 0}},
        {"drag scale", {0, 0, 20, 0}, 0.0f, 1.0f, 1.0f, 0, {0, 0, -192.0f, 0}},
        {"override ignores the slipstream", {0, 0, 20, 0}, 1.0f, 0.5f, 0.0f, 1, {0, 0, -456.0f, 0}},
        // Above 40 m/s the forward coefficient ramps to 1.2 at 80 m/s and stays there.
        {"half way up the ramp", {0, 0, 60, 0}, 0.0f, 1.0f, 0.0f, 0, {0, 0, -1728.0f, 0}},
        {"beyond the top speed", {0, 0, 100, 0}, 0.0f, 1.0f, 0.0f, 0, {0, 0, -7200.0f, 0}},
    };
    for (const auto& c : cases)
    {
        AeroFixture f;
        f.aero.slipstream = c.slipstream;
        f.aero.dragOverride = c.overrideDrag;
        f.body.SetLinearVelocity(c.velocity);
        // The ramp works from this forward speed, so the sideways row passes 0 and stays below it.
        const float speed = c.velocity.z;
        f.aero.ApplyDrag(kDt, 60.0f, c.dragScale, 1.0f, f.body, speed, c.slipstreamFactor);
        EXPECT_NEAR(f.aero.lastDragForce.x, c.force.x, 1e-2f) << c.name;
        EXPECT_NEAR(f.aero.lastDragForce.z, c.force.z, 1e-1f) << c.name;
        // Integrated for the step: the accumulator is spent on the velocity.
        EXPECT_NEAR(f.body.linearVelocity.z, c.velocity.z + c.force.z * kDt / 1000.0f, 1e-4f) << c.name;
        EXPECT_EQ(f.body.force.z, 0.0f) << c.name;
    }
}

TEST(AeroModelTest, AngularDragOpposesTheSpin)
{
    AeroFixture f;
    f.body.SetAngularVelocity(Vector4{0.0f, 2.0f, 0.0f, 0.0f});
    f.aero.ApplyDrag(kDt, 60.0f, 0.0f, 1.0f, f.body, 0.0f, 1.0f);
    // T = -2 |2| x 1 x 0.6 = -2.4, through the inverse inertia 0.01.
    EXPECT_NEAR(f.body.angularVelocity.y, 2.0f - 2.4f * kDt * 0.01f, 1e-6f);
}

TEST(AeroModelTest, DownforcePushesAndPitchesAtTheCentreOfPressure)
{
    AeroFixture f;
    f.body.SetLinearVelocity(Vector4{0, 0, 20, 0});
    f.aero.ApplyDownforce(kDt, 60.0f, f.body, false);
    // 2 x 20 x 20 = 800. It acts as an impulse, so the upward speed is 800 / 1000 = 0.8 with no
    // kDt in it.
    EXPECT_NEAR(f.aero.downforce.z, 800.0f, 1e-3f);
    EXPECT_NEAR(f.aero.downforce.w, 800.0f, 1e-3f);
    EXPECT_NEAR(f.body.linearVelocity.y, 0.8f, 1e-5f);
    // (0, 0, 1.5) x (0, 800, 0) = (-1200, 0, 0) through the inverse inertia.
    EXPECT_NEAR(f.body.angularVelocity.x, -12.0f, 1e-3f);

    // The same step with a wheel off the ground. The lift is 3 x 400 = 1200, but as a force, so it
    // adds only 1200 / 60 / 1000 = 0.02.
    AeroFixture g;
    g.body.SetLinearVelocity(Vector4{0, 0, 20, 0});
    g.aero.ApplyDownforce(kDt, 60.0f, g.body, true);
    EXPECT_NEAR(g.body.linearVelocity.y, 0.8f + 1200.0f * kDt / 1000.0f, 1e-5f)
        << "lift while a wheel is off";

    // At rest the squared speed is 0, so the lift vanishes as well, even with a wheel off the
    // ground.
    AeroFixture r;
    r.aero.ApplyDownforce(kDt, 60.0f, r.body, true);
    EXPECT_EQ(r.aero.downforce.w, 0.0f);
    EXPECT_EQ(r.body.linearVelocity.y, 0.0f);
    EXPECT_EQ(r.body.angularVelocity.x, 0.0f);
}

TEST(AeroModelTest, TheFrontKickLastsAFifthOfASecond)
{
    const struct
    {
        // The limit itself is outside: 0.19 still kicks, 0.2 does not.
        float airborne, pitch;
    } cases[] = {{0.0f, kDt}, {0.19f, kDt}, {0.2f, 0.0f}, {5.0f, 0.0f}};
    for (const auto& c : cases)
    {
        AeroFixture f;
        f.aero.FrontAirborneKick(kDt, 60.0f, c.airborne, f.body);
        EXPECT_NEAR(f.body.angularVelocity.x, c.pitch, 1e-7f) << c.airborne;
    }
}

TEST(AeroModelTest, TheVehicleStepTimesTheFrontKickPerTakeOff)
{
    auto car = std::make_unique<RaceCarPhysicsObject>();
    AeroFixture f;
    car->handling.aero = f.definition;
    car->aerodynamics.Bind(&car->handling.aero);
    car->chassisBody = &f.body;
    // Only the rear pair touches. Wheels 0 and 1 are the front ones and stay in the air until the
    // end of the test.
    car->wheels[2].touching = car->wheels[3].touching = 1;
    for (int i = 0; i < 12; ++i)
        car->StepAerodynamics(kDt, 60.0f);
    EXPECT_NEAR(car->frontAirTime, 12 * kDt, 1e-5f);
    // Each step adds kDt of pitch speed, 0.2 in all. The tolerance leaves room for the little that
    // angular drag takes away.
    EXPECT_NEAR(f.body.angularVelocity.x, 12 * kDt, 2e-4f) << "twelve steps below 0.2 s";
    for (int i = 0; i < 30; ++i)
        car->StepAerodynamics(kDt, 60.0f);
    // Only the angular drag acts after 0.2 s.
    EXPECT_LT(f.body.angularVelocity.x, 12 * kDt);
    EXPECT_GT(f.body.angularVelocity.x, 12 * kDt - 1e-3f);
    // One front wheel on the ground is enough to set the time back to 0.
    car->wheels[0].touching = 1;
    car->StepAerodynamics(kDt, 60.0f);
    EXPECT_EQ(car->frontAirTime, 0.0f) << "landing ends the take-off";
}

TEST(NitrousBoostTest, ThreeBranches)
{
    // The unlimited rows take the multiplier 2 even with no nitrous, but their push scales with
    // it: at -30 the gap of 55 is clamped to 10, giving 10 x 1000 x 0.5 = 5000. Nitrous alone
    // gives no push and moves the multiplier part of the way from 1 to 1.5, so 0.5 gives 1.25.
    const struct
    {
        const char* name;
        bool unlimited, button;
        float nitrous, speed, multiplier, push;
    } cases[] = {
        {"unlimited", true, false, 0.5f, 20.0f, 2.0f, 2500.0f}, // clamp(25 - 20) x 1000 x 0.5
        {"unlimited far below the target", true, false, 0.5f, -30.0f, 2.0f, 5000.0f},
        {"unlimited past the target", true, false, 0.5f, 30.0f, 2.0f, 0.0f},
        {"unlimited without nitrous", true, true, 0.0f, 20.0f, 2.0f, 0.0f},
        {"button", false, true, 1.0f, 40.0f, 1.5f, 5000.0f}, // (1 - 40 / 80) x 10 x 1000
        {"button at the top speed", false, true, 1.0f, 80.0f, 1.5f, 0.0f},
        {"button beyond the top speed", false, true, 1.0f, 95.0f, 1.5f, 0.0f},
        {"nitrous alone", false, false, 0.5f, 40.0f, 1.25f, 0.0f},
        {"nothing", false, false, 0.0f, 40.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        DrivetrainDefinition definition;
        definition.Reset();
        definition.boost = Vector4{1.5f, 0.0f, 2.0f, 0.0f};
        RigidBody body;
        body.Reset();
        body.SetMass(Vector4{0.0f, 0.0f, 0.0f, 1000.0f});
        NitrousBoost boost;
        boost.Bind(&definition, nullptr);
        // Step takes the button before the unlimited flag, the other way round from the table's
        // fields. The last two arguments are the top speed and the target speed.
        boost.Step(kDt, c.nitrous, c.button, c.unlimited, c.speed, body, 80.0f, 25.0f);
        EXPECT_NEAR(boost.multiplier, c.multiplier, 1e-6f) << c.name;
        // Step leaves the push in the force accumulator without integrating it, so it can be read
        // here directly.
        EXPECT_NEAR(body.force.z, c.push, 1e-2f) << c.name;
    }
}

TEST(NitrousBoostTest, TheCarGivesItsFlagSpeedAndAeroSpeeds)
{
    auto car = std::make_unique<RaceCarPhysicsObject>();
    RigidBody body;
    body.Reset();
    body.SetMass(Vector4{0.0f, 0.0f, 0.0f, 1000.0f});
    car->chassisBody = &body;
    car->handling.drivetrain.Reset();
    car->handling.drivetrain.boost = Vector4{1.5f, 0.0f, 2.0f, 0.0f};
    car->handling.aero.topSpeed = 80.0f;
    car->handling.aero.boostTargetSpeed = 25.0f;
    // 20 m/s written as mph, about 44.7. The push expected below is (25 - 20) x 1000 x 1 = 5000,
    // so the speed must reach the boost in m/s.
    car->signedSpeedMph = KoMathVPU::Vector4Splat(20.0f / 0.44704f);
    car->nitrous.Bind(&car->handling.drivetrain, car.get());
    // The siren flag selects the unlimited branch, so the multiplier is 2 although the button is
    // not held.
    car->hasSiren = 1;
    car->nitrous.Step(kDt, 1.0f, false);
    EXPECT_EQ(car->nitrous.multiplier, 2.0f);
    EXPECT_NEAR(body.force.z, 5000.0f, 0.1f);
    car->nitrous.Reset();
    EXPECT_EQ(car->nitrous.multiplier, 1.0f);
    car->nitrous.Unbind();
    car->nitrous.multiplier = 3.0f;
    car->nitrous.Reset();
    EXPECT_EQ(car->nitrous.multiplier, 3.0f) << "an unbound boost keeps its values";
}
