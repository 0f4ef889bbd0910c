/*
 * Drives UpdateDrift one 1/60 s step at a time on a bare car and checks the drift state and body
 * it leaves behind. Each test builds a fresh DriftCar, sets its motion and calls Update with
 * throttle, brake and steering. Tables cover the entry and exit conditions with rows on both sides
 * of the limits. The remaining tests turn on single gains to check the drift amount, the side
 * force and the yaw damping outside a drift.
 */
#include "vehicle/physics_object_classes.h"

#include "physics/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using KoMathVPU::Vector4;

constexpr float kDriftDt = 1.0f / 60.0f;

// A car with its wheels on the ground and the drift limits set. Gains not set here keep their
// defaults, most of them 0, so a test sees only the effects it turns on.
struct DriftCar
{
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();
    RigidBody body;

    DriftCar()
    {
        body.Reset();
        // The mass goes in the w lane; the side force tests multiply by this 1000.
        body.SetMass(Vector4{0.0f, 0.0f, 0.0f, 1000.0f});
        body.SetLocalInverseInertiaAndUpdate(Vector4{0.001f, 0.001f, 0.001f, 0.0f});
        // The car points into this same object, so a DriftCar must stay where it was built.
        car->chassisBody = &body;
        car->allWheelsTouching = 1;
        car->groundContact = 1;
        DrivingTuning& t = car->tuning;
        t.driftMinSpeed = 20.0f;
        t.driftEntryByBrake = 1;
        t.driftEntryBySlip = 1;
        t.driftEndAngle = 5.0f;
        t.driftEndSteerScale = 0.5f;
        t.yawDampingFullSpeed = 40.0f;
    }

    // Moving at speed (m/s) at an angle (degrees) to the heading, to the right for positive angles.
    void Move(float speed, float angleDegrees = 0.0f)
    {
        const float a = angleDegrees * 0.017453292f;
        body.SetLinearVelocity(Vector4{speed * std::sin(a), 0.0f, speed * std::cos(a), 0.0f});
        // UpdateDrift takes mph from signedSpeedMph and the speed from the body, so both must be
        // set. At 20 m/s and 20 degrees the forward part is 18.8 m/s, or 42 mph.
        const float forward = speed * std::cos(a);
        car->signedSpeedMph = KoMathVPU::Vector4Splat(forward * 2.2369363f);
    }

    void Update(float throttle, float brake, float steering)
    {
        car->UpdateDrift(throttle, brake, steering, kDriftDt);
    }
};
} // namespace

TEST(RaceCarDriftTest, EntryCases)
{
    // With a minimum of 20 mph, 20 m/s is 44.7 mph and clears twice the minimum, while 8 m/s is
    // 17.9 mph and clears neither. Steering of exactly 0.5 is refused because the limit is strict.
    // Brake entries expect amount 0, slip entries the cosine of the angle: 0.9397 at 20 degrees.
    const struct
    {
        const char* name;
        float speed, angle, throttle, brake, steering, position;
        uint32_t contacts;
        bool drifting;
        float amount;
    } cases[] = {
        {"standing still", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0, false, 0.0f},
        {"brake entry", 20.0f, 0.0f, 0.5f, 0.5f, 0.8f, 0.0f, 0, true, 0.0f},
        {"full lift above twice the minimum", 20.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.2f, 0, true, 0.0f},
        {"full lift below twice the minimum", 8.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.2f, 0, false, 0.0f},
        {"steering against the position", 20.0f, 0.0f, 0.5f, 0.5f, -0.8f, 0.5f, 0, false, 0.0f},
        {"too little steering", 20.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0, false, 0.0f},
        {"touching the world", 20.0f, 0.0f, 0.5f, 0.5f, 0.8f, 0.0f, 1, false, 0.0f},
        {"below the minimum speed", 8.0f, 0.0f, 0.5f, 0.5f, 0.8f, 0.0f, 0, false, 0.0f},
        {"slip entry", 20.0f, 20.0f, 0.5f, 0.0f, 0.3f, 0.0f, 0, true, 0.9396926f},
        {"slip entry to the left", 20.0f, -20.0f, 0.5f, 0.0f, -0.3f, 0.0f, 0, true, -0.9396926f},
        {"too little slip", 20.0f, 8.0f, 0.5f, 0.0f, 0.3f, 0.0f, 0, false, 0.0f},
        {"too much slip", 20.0f, 45.0f, 0.5f, 0.0f, 0.3f, 0.0f, 0, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        DriftCar d;
        d.Move(c.speed, c.angle);
        d.car->steering.position = c.position;
        d.car->chassisContacts = c.contacts;
        d.Update(c.throttle, c.brake, c.steering);
        EXPECT_EQ(d.car->drift.driftActive != 0, c.drifting) << c.name;
        EXPECT_EQ(d.car->IsDrifting(), c.drifting) << c.name;
        EXPECT_NEAR(d.car->drift.driftAmount, c.amount, 1e-5f) << c.name;
        // The slip angle telemetry: the heading's signed angle from the travel, 0 at rest.
        EXPECT_NEAR(d.car->drift.slipAngle.x, c.speed == 0.0f ? 0.0f : -c.angle, 1e-3f) << c.name;
    }
    DriftCar spin;
    spin.Move(20.0f, 20.0f);
    // Speed, angle and inputs would give a slip entry; the yaw rate of 2.5 alone prevents it.
    spin.body.SetAngularVelocity(Vector4{0.0f, 2.5f, 0.0f, 0.0f});
    spin.Update(0.5f, 0.0f, 0.3f);
    EXPECT_EQ(spin.car->drift.driftActive, 0) << "no slip entry while yawing at 2 rad/s or more";
}

TEST(RaceCarDriftTest, ExitCases)
{
    // a is the chassis contact count and b the flagged part of it; the drift ends when a exceeds
    // b. The last three rows share a 2 degree slip, under the 5 degree end angle, and differ in
    // drift time and steering.
    const struct
    {
        const char* name;
        float speed, engaged, airborne, driftTime, steering, angle;
        uint32_t a, b;
        uint8_t ground;
        bool ends;
    } cases[] = {
        {"keeps drifting", 20.0f, 0.0f, 0.0f, 0.1f, 0.0f, 20.0f, 0, 0, 1, false},
        {"a handbrake pull", 20.0f, 0.3f, 0.0f, 0.1f, 0.0f, 20.0f, 0, 0, 1, true},
        {"more world contacts", 20.0f, 0.0f, 0.0f, 0.1f, 0.0f, 20.0f, 2, 1, 1, true},
        {"balanced contacts", 20.0f, 0.0f, 0.0f, 0.1f, 0.0f, 20.0f, 1, 1, 1, false},
        {"too slow", 8.0f, 0.0f, 0.0f, 0.1f, 0.0f, 20.0f, 0, 0, 1, true},
        {"in the air", 20.0f, 0.0f, 1.5f, 0.1f, 0.0f, 20.0f, 0, 0, 1, true},
        {"no ground contact", 20.0f, 0.0f, 0.0f, 0.1f, 0.0f, 20.0f, 0, 0, 0, true},
        {"straightened out", 20.0f, 0.0f, 0.0f, 0.6f, 0.0f, 2.0f, 0, 0, 1, true},
        {"straight but steering into it", 20.0f, 0.0f, 0.0f, 0.6f, 0.5f, 2.0f, 0, 0, 1, false},
        {"straight but early", 20.0f, 0.0f, 0.0f, 0.4f, 0.0f, 2.0f, 0, 0, 1, false},
    };
    for (const auto& c : cases)
    {
        DriftCar d;
        d.Move(c.speed, c.angle);
        d.car->StartDrift(1.0f, c.speed, 0.5f);
        // Set after StartDrift, which resets the time to 0.
        d.car->drift.driftTime = c.driftTime;
        d.car->control.engagedTime = c.engaged;
        d.car->airborneTime = c.airborne;
        d.car->chassisContacts = c.a;
        d.car->flaggedChassisContacts = c.b;
        d.car->groundContact = c.ground;
        d.car->steering.position = 0.8f;
        d.Update(0.5f, 0.0f, c.steering);
        EXPECT_EQ(d.car->drift.driftActive == 0, c.ends) << c.name;
        if (c.ends)
        {
            // EndDrift clears the amount, and the skipped drift step cannot change it again in the
            // same update.
            EXPECT_EQ(d.car->drift.driftAmount, 0.0f) << c.name;
            EXPECT_EQ(d.car->drift.driftEndMarker, 1.0f) << c.name;
            // 0.8 times the end scale of 0.5.
            EXPECT_NEAR(d.car->steering.position, 0.4f, 1e-6f) << c.name;
            EXPECT_EQ(d.car->steering.previousPosition, d.car->steering.position) << c.name;
        }
    }

    // With both entries switched off an active drift ends at the next update.
    DriftCar off;
    off.Move(20.0f, 20.0f);
    off.car->StartDrift(1.0f, 20.0f, 0.5f);
    // Switched off after the start, to show that a drift already running is not left on.
    off.car->tuning.driftEntryByBrake = off.car->tuning.driftEntryBySlip = 0;
    off.Update(0.5f, 0.0f, 0.3f);
    EXPECT_EQ(off.car->drift.driftActive, 0);
}

TEST(RaceCarDriftTest, TheAmountNeverCrossesZeroAndStaysWithinOne)
{
    // The first row would reach 0.1 - 100 / 60 = -1.57 and stops at 0 instead; the third would
    // reach 0.9 + 1000 / 60 and is clamped to 1.
    const struct
    {
        float start, decay, steerGain, after;
    } cases[] = {
        {0.1f, 100.0f, 0.0f, 0.0f}, // decays to zero, not past it
        {-0.1f, 100.0f, 0.0f, 0.0f},
        {0.9f, 0.0f, 1000.0f, 1.0f}, // steering into it, clamped
        {0.5f, 6.0f, 0.0f, 0.4f},    // 0.5 - 6 / 60
    };
    for (const auto& c : cases)
    {
        DriftCar d;
        d.Move(20.0f, 20.0f);
        d.car->tuning.driftTorqueDecay = c.decay;
        d.car->tuning.driftSteerTorqueGain = c.steerGain;
        d.car->StartDrift(1.0f, 20.0f, 0.0f);
        // Written directly, as StartDrift would take the sign from its direction argument.
        d.car->drift.driftAmount = c.start;
        d.Update(0.5f, 0.0f, c.start > 0.0f ? 1.0f : -1.0f);
        EXPECT_NEAR(d.car->drift.driftAmount, c.after, 1e-5f) << c.start;
    }
}

TEST(RaceCarDriftTest, SideForceIsCappedAndZeroAtRest)
{
    DriftCar d;
    DrivingTuning& t = d.car->tuning;
    // With the full angle at 10, the 30 degree slip puts the angle ramp at 1.
    t.driftSideForceFullAngle = 10.0f;
    t.driftSideForceSpeed = 1.0f;
    t.driftYawBoostGain = 100.0f;
    d.Move(20.0f, 30.0f);
    // The yaw has the same sign as the steering, which the boost requires. At 2 rad/s the boost is
    // 1 x 1 x 100 less one step's decay, far more than the cap needs.
    d.body.SetAngularVelocity(Vector4{0.0f, 2.0f, 0.0f, 0.0f});
    d.car->StartDrift(1.0f, 20.0f, 1.0f);
    d.Update(0.5f, 0.0f, 1.0f);
    ASSERT_EQ(d.car->drift.driftActive, 1);
    EXPECT_NEAR(d.car->drift.driftAngle, 30.0f, 1e-3f);
    EXPECT_NEAR(d.car->drift.lateralForce, 5.0f * 1000.0f, 1e-2f) << "the factor is capped at 5";
    EXPECT_NEAR(d.car->drift.driftForce.y, 5000.0f, 1e-2f);

    // Without the yaw boost: factor = x 1 x y 1 x f 1 = 1, to the left for a left drift.
    DriftCar e;
    // driftYawBoostGain stays 0 here, so the force is mass 1000 x factor 1 x scale 1.
    e.car->tuning.driftSideForceFullAngle = 10.0f;
    e.car->tuning.driftSideForceSpeed = 1.0f;
    e.Move(20.0f, -30.0f);
    e.car->StartDrift(-1.0f, 20.0f, 1.0f);
    e.Update(0.5f, 0.0f, -1.0f);
    EXPECT_NEAR(e.car->drift.driftForce.y, -1000.0f, 1e-2f);
}

TEST(RaceCarDriftTest, OutsideADriftYawIsDampedAndAmplifiedReversing)
{
    // The factor is 1 - 0.1 x mph / 40, with the ratio capped at 1: 20 mph gives 0.95, 80 mph
    // gives 0.9 and -20 mph gives 1.05.
    const struct
    {
        float mph, yaw;
    } cases[] = {{20.0f, 0.95f}, {80.0f, 0.9f}, {-20.0f, 1.05f}, {0.0f, 1.0f}};
    for (const auto& c : cases)
    {
        DriftCar d;
        d.car->tuning.yawRateDamping = 0.1f;
        // Only the signed speed is set. The body stands still, which shows that the yaw damping
        // does not read its linear velocity.
        d.car->signedSpeedMph = KoMathVPU::Vector4Splat(c.mph);
        d.body.SetAngularVelocity(Vector4{0.0f, 1.0f, 0.0f, 0.0f});
        d.Update(0.5f, 0.0f, 0.0f);
        EXPECT_NEAR(d.body.angularVelocity.y, c.yaw, 1e-6f) << c.mph;
        EXPECT_NEAR(d.car->drift.timeSinceDrift, kDriftDt, 1e-7f);
    }
    DriftCar h;
    h.car->tuning.yawRateDamping = 0.1f;
    h.car->signedSpeedMph = KoMathVPU::Vector4Splat(20.0f);
    h.car->control.state = HandbrakeTurn::Turning;
    h.body.SetAngularVelocity(Vector4{0.0f, 1.0f, 0.0f, 0.0f});
    h.Update(0.5f, 0.0f, 0.0f);
    // Compared exactly, because the yaw rate must not be written at all here.
    EXPECT_EQ(h.body.angularVelocity.y, 1.0f) << "not during a handbrake turn";
}
