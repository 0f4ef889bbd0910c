/*
 * Checks how a race car's motion travels between vehicles: Capture reads a vehicle into a
 * RaceCarPhysicsState and ApplyToVehicle writes the state into a vehicle. A full state also
 * carries wheel measurements and vehicle bytes, while a partial one leaves the receiver's bytes
 * alone and moves its wheels along with the chassis. The tests capture known values, send them
 * through a second car and back, apply a hand-built turned pose, and park a car. Expected numbers
 * follow from the fixture's geometry.
 */
#include "physics/joints.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_physics_state.h"
#include "vehicle/physics_object_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using KoMathVPU::Vector4;

// A race car whose chassis and four wheel bodies hang in the air, each wheel halfway down a
// 0.3 m travel under its attachment point; the front axle joints hold the steering angle.
struct TransferCar
{
    // Index 0 is the chassis and wheel i is bodies[i + 1]. The car keeps raw pointers into this
    // array and into axles, so both are declared before it and are destroyed after it; moving a
    // TransferCar would leave those pointers on the old object.
    RigidBody bodies[5];
    AxisPairJoint axles[2]{};
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();

    static constexpr float kTravel = 0.3f;

    TransferCar()
    {
        for (int32_t i = 0; i < 5; ++i)
        {
            bodies[i].Reset();
            // The mass goes in the w lane: 1200 for the chassis, 20 for a wheel.
            bodies[i].SetMass(Vector4{0.0f, 0.0f, 0.0f, i == 0 ? 1200.0f : 20.0f});
            bodies[i].SetLocalInverseInertiaAndUpdate(Vector4{1.0f, 1.0f, 1.0f, 0.0f});
            car->bodies[i] = &bodies[i];
        }
        car->bodyCount = 5;
        car->mainBodyIndex = 0;
        car->chassisBody = &bodies[0];
        bodies[0].position = Vector4{10.0f, 2.0f, 3.0f, 0.0f};
        const Vector4 rest[4] = {{0.8f, -0.2f, 1.3f, 0.0f},
                                 {-0.8f, -0.2f, 1.3f, 0.0f},
                                 {0.8f, -0.2f, -1.3f, 0.0f},
                                 {-0.8f, -0.2f, -1.3f, 0.0f}};
        for (int32_t i = 0; i < 4; ++i)
        {
            car->wheels[i].body = &bodies[i + 1];
            car->wheels[i].chassis = &bodies[0];
            car->wheels[i].restPosition = rest[i];
            car->suspensionTravel[i] = kTravel;
            const Vector4& p = bodies[0].position;
            // Wheel 0 lands at (10 + 0.8, 2 - 0.2 - 0.15, 3 + 1.3) = (10.8, 1.65, 4.3), which is
            // 0.15 of 0.3 below its attachment point, a suspension fraction of 0.5.
            bodies[i + 1].position =
                Vector4{p.x + rest[i].x, p.y + rest[i].y - 0.5f * kTravel, p.z + rest[i].z, 0.0f};
        }
        car->axleJoints[0] = &axles[0];
        car->axleJoints[1] = &axles[1];
    }
};

// Leaves out the w lane, so a position row with w = 1 matches an expected value with w = 0. A
// tolerance of 0 demands equal values.
void ExpectNear(const Vector4& a, const Vector4& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(RaceCarStateTransferTest, AFullCaptureMeasuresTheWheelsAndCopiesTheVehicleBytes)
{
    TransferCar t;
    RaceCarPhysicsObject& v = *t.car;
    t.bodies[0].SetLinearVelocity(Vector4{0.0f, 0.0f, 10.0f, 0.0f});
    // The chassis has no vertical speed, so the wheel's -2 is its whole relative speed. It is
    // expected as +2 because suspension speed counts positive down the travel, as the fraction
    // does.
    t.bodies[1].SetLinearVelocity(Vector4{0.0f, -2.0f, 10.0f, 0.0f});
    t.bodies[1].SetAngularVelocity(Vector4{5.0f, 0.0f, 0.0f, 0.0f});
    t.axles[0].SetParameter(KoMathVPU::Vector4Splat(0.25f));
    v.driveState = 3;
    // Every other flag is set, so a byte that lands in a neighbouring slot breaks the 1, 0, 1, 0,
    // 1, 0 pattern below.
    v.contactFlagA = 1;      // B
    v.knockedA = 1;          // D
    v.impactDisabled[1] = 1; // F
    v.countdownTimer = 0.4f;

    RaceCarPhysicsState s{};
    s.Capture(v, 123456789u, true);
    EXPECT_EQ(s.time, 123456789u);
    EXPECT_EQ(s.full, 1);
    EXPECT_EQ(s.inactive, 0);
    ExpectNear(s.transform.rows[3], Vector4{10.0f, 2.0f, 3.0f, 0.0f}, 0.0f, "position");
    ExpectNear(s.linearVelocity, Vector4{0.0f, 0.0f, 10.0f, 0.0f}, 0.0f, "linear");
    EXPECT_NEAR(s.wheels[0].suspensionFraction, 0.5f, 1e-5f);
    EXPECT_NEAR(s.wheels[0].spinRate, 5.0f, 1e-6f);
    // Down the travel at 2 m/s relative to the chassis point.
    EXPECT_NEAR(s.wheels[0].suspensionSpeed, 2.0f, 1e-3f);
    EXPECT_NEAR(s.wheels[0].steerAngle, 0.25f, 0.0f);
    EXPECT_EQ(s.wheels[2].steerAngle, 0.0f) << "a rear wheel has no steering joint";
    EXPECT_EQ(s.driveState, 3u);
    const uint8_t flags[6] = {1, 0, 1, 0, 1, 0};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(s.flags[i], flags[i]) << i;
    // The state holds just whether the countdown runs, not the 0.4 that is left of it.
    EXPECT_EQ(s.countdownActive, 1);

    t.bodies[0].SetInactive(true);
    // The vehicle still has drive state 3 and a wheel spinning at 5, so zeros in the partial state
    // show that those values were not read into it.
    RaceCarPhysicsState partial{};
    partial.Reset();
    partial.Capture(v, 5u, false);
    EXPECT_EQ(partial.inactive, 1);
    EXPECT_EQ(partial.full, 0);
    EXPECT_EQ(partial.driveState, 0u) << "a partial capture leaves the full block alone";
    EXPECT_EQ(partial.wheels[0].spinRate, 0.0f);
}

TEST(RaceCarStateTransferTest, AFullStateAppliedElsewhereIsCapturedBackUnchanged)
{
    TransferCar from;
    from.bodies[0].SetLinearVelocity(Vector4{3.0f, 0.5f, 12.0f, 0.0f});
    from.bodies[0].SetAngularVelocity(Vector4{0.0f, 0.7f, 0.0f, 0.0f});
    // One wheel is lowered, spun backwards and steered so that it differs from the other three; a
    // mix-up between wheels cannot pass.
    from.bodies[2].position.y -= 0.1f;
    from.bodies[2].SetAngularVelocity(Vector4{-9.0f, 0.0f, 0.0f, 0.0f});
    from.axles[1].SetParameter(KoMathVPU::Vector4Splat(-0.3f));
    from.car->impactDisabled[0] = 1;
    from.car->countdownTimer = 1.0f;
    RaceCarPhysicsState sent{};
    sent.Capture(*from.car, 1000u, true);

    TransferCar to;
    // Just the chassis is moved, leaving the wheels about 50 m away. The suspension fractions can
    // match again only if applying the state also places the wheels.
    to.bodies[0].position = Vector4{-40.0f, 1.0f, 7.0f, 0.0f};
    to.car->countdownTimer = 0.0f;
    sent.ApplyToVehicle(*to.car);
    // The remaining 1.0 was reduced to an active mark on capture, so the receiver gets a short 0.1
    // instead of the sender's time.
    EXPECT_EQ(to.car->countdownTimer, 0.1f);
    EXPECT_EQ(to.car->impactDisabled[0], 1);
    EXPECT_EQ(to.axles[1].parameter.x, -0.3f);

    RaceCarPhysicsState back{};
    back.Capture(*to.car, 1000u, true);
    ExpectNear(back.transform.rows[3], sent.transform.rows[3], 1e-6f, "position");
    ExpectNear(back.linearVelocity, sent.linearVelocity, 1e-6f, "linear");
    ExpectNear(back.angularVelocity, sent.angularVelocity, 1e-6f, "angular");
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(back.wheels[i].suspensionFraction, sent.wheels[i].suspensionFraction, 1e-4f) << i;
        EXPECT_NEAR(back.wheels[i].suspensionSpeed, sent.wheels[i].suspensionSpeed, 1e-3f) << i;
        EXPECT_NEAR(back.wheels[i].spinRate, sent.wheels[i].spinRate, 1e-5f) << i;
        EXPECT_EQ(back.wheels[i].steerAngle, sent.wheels[i].steerAngle) << i;
    }
    // Half the travel plus the extra drop: 0.5 + 0.1 / 0.3 = 0.8333.
    EXPECT_NEAR(back.wheels[1].suspensionFraction, 0.5f + 0.1f / TransferCar::kTravel, 1e-4f);
}

TEST(RaceCarStateTransferTest, APartialStateDragsTheWheelsAndKeepsTheVehiclesOwnBytes)
{
    TransferCar t;
    t.car->driveState = 2;
    t.car->contactFlagB = 1;
    t.car->countdownTimer = 0.7f;
    // Taken before the state is applied, because applying it moves both bodies.
    const Vector4 wheelOffset{t.bodies[1].position.x - t.bodies[0].position.x,
                              t.bodies[1].position.y - t.bodies[0].position.y,
                              t.bodies[1].position.z - t.bodies[0].position.z, 0.0f};
    RaceCarPhysicsState s{};
    s.Reset();
    // A quarter turn about the up axis: right becomes (0, 0, -1), forward (1, 0, 0).
    s.transform.rows[0] = Vector4{0.0f, 0.0f, -1.0f, 0.0f};
    s.transform.rows[2] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    s.transform.rows[3] = Vector4{15.0f, 2.0f, 3.0f, 1.0f};
    s.linearVelocity = Vector4{4.0f, 0.0f, 0.0f, 0.0f};
    s.ApplyToVehicle(*t.car);

    // The offset's right part (x) now runs along -z, its forward part (z) along +x.
    const Vector4 moved{15.0f + wheelOffset.z, 2.0f + wheelOffset.y, 3.0f - wheelOffset.x, 0.0f};
    // With an offset of (0.8, -0.35, 1.3) the wheel is expected at (15 + 1.3, 2 - 0.35, 3 - 0.8) =
    // (16.3, 1.65, 2.2).
    ExpectNear(t.bodies[1].position, moved, 1e-5f, "wheel carried with the chassis");
    ExpectNear(t.bodies[1].axisX, Vector4{0.0f, 0.0f, -1.0f, 0.0f}, 1e-6f, "wheel axle turned");
    ExpectNear(t.bodies[1].linearVelocity, Vector4{4.0f, 0.0f, 0.0f, 0.0f}, 1e-6f,
               "wheel moves with the chassis");
    // The state was not marked full, so these three values must survive even though the state's
    // own fields were reset.
    EXPECT_EQ(t.car->driveState, 2u);
    EXPECT_EQ(t.car->contactFlagB, 1);
    EXPECT_EQ(t.car->countdownTimer, 0.7f);
}

TEST(RaceCarStateTransferTest, AnInactiveStateParksTheVehicleAndALimitSpeedArrivesAsZero)
{
    TransferCar t;
    t.bodies[1].SetLinearVelocity(Vector4{1.0f, 0.0f, 0.0f, 0.0f});
    RaceCarPhysicsState s{};
    s.Reset();
    s.linearVelocity = Vector4{RigidBody::kLinearSpeedLimit, 0.0f, 0.0f, 0.0f};
    s.ApplyToVehicle(*t.car);
    EXPECT_EQ(t.bodies[0].linearVelocity.x, 0.0f) << "a speed at the body's limit is stored as zero";
    // Zero speed alone does not park the car; that takes the inactive byte.
    EXPECT_FALSE(t.bodies[0].IsInactive());

    s.linearVelocity = Vector4{2.0f, 0.0f, 0.0f, 0.0f};
    s.inactive = 1;
    s.ApplyToVehicle(*t.car);
    // One inactive byte must reach all five bodies, and the speed of 2 in the same state must not.
    for (const RigidBody& b : t.bodies)
    {
        EXPECT_TRUE(b.IsInactive());
        EXPECT_EQ(b.linearVelocity.x, 0.0f);
    }
}
} // namespace
