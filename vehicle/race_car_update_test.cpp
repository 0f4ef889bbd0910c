/*
 * Tests the race car's per-step rules one at a time, on a car wired to a chassis and four wheel
 * bodies. Most tests set a few fields, call one method and compare the result with a hand-worked
 * value, often from a table whose rows sit on or just beside a threshold. The set-up test is the
 * exception: it runs set-up, full reset and placement reset in turn on one car, each starting from
 * what the last one left. The steering test runs many steps at two step lengths to show that the
 * timing does not depend on the step.
 */
#include "vehicle/physics_object_classes.h"

#include "vehicle/driving_test_support.h"
#include "vehicle/handling_definition.h"
#include "vehicle/vehicle_attributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using KoMathVPU::Vector4;

// The bodies live in parts and the car just points at them, so parts is declared first and
// outlives the car. The bodies are wired to the chassis and wheel pointers but not added to the
// car's body list; a test that needs a main body adds it itself.
struct UpdateCar
{
    DrivingWheels parts;
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();

    UpdateCar()
    {
        car->chassisBody = &parts.chassis;
        parts.chassis.SetLocalInverseInertiaAndUpdate(Vector4{0.001f, 0.001f, 0.001f, 0.0f});
        for (int i = 0; i < 4; ++i)
            car->wheels[i].body = &parts.bodies[i];
    }
};
} // namespace

TEST(RaceCarUpdateTest, TheCentreOfMassOffsetComesFromTheDefinitionOrIsExactlyZero)
{
    UpdateCar u;
    float definition[12] = {};
    // The neighbours on both sides hold 9, so reading one element too early or too late fails, as
    // does copying several elements into x, y and z.
    definition[8] = -0.35f; // byte 32
    definition[7] = 9.0f;
    definition[9] = 9.0f;
    u.car->definition = definition;
    u.car->SetCentreOfMassOffset(true);
    EXPECT_EQ(u.car->centreOfMassOffset, 1);
    EXPECT_EQ(u.parts.chassis.centreOfMass.x, 0.0f);
    EXPECT_EQ(u.parts.chassis.centreOfMass.y, -0.35f);
    EXPECT_EQ(u.parts.chassis.centreOfMass.z, 0.0f);
    EXPECT_EQ(u.parts.chassis.centreOfMass.w, 0.0f);
    u.car->SetCentreOfMassOffset(false);
    EXPECT_EQ(u.car->centreOfMassOffset, 0);
    const Vector4 c = u.parts.chassis.centreOfMass;
    EXPECT_TRUE(c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f);
    // Minus zero compares equal to zero, so the check above cannot tell them apart; the sign bit
    // can.
    EXPECT_FALSE(std::signbit(c.y)) << "exactly zero, not minus zero";
}

TEST(RaceCarUpdateTest, WreckableCountdownAndQueries)
{
    const struct
    {
        float damage;
        bool vulnerable;
        // The second row sits exactly on the threshold, which counts as wreckable. The third has
        // low damage and relies on the vulnerable flag alone.
        uint8_t wreckable;
    } cases[] = {{0.9f, false, 0}, {0.91f, false, 1}, {0.2f, true, 1}};
    for (const auto& c : cases)
    {
        UpdateCar u;
        // Less than one step of 1/60 s is left, so plain subtraction would end below zero.
        u.car->countdownTimer = 0.01f;
        u.car->UpdateWreckableAndCountdown(1.0f / 60.0f, c.damage, c.vulnerable);
        EXPECT_EQ(u.car->wreckable, c.wreckable) << c.damage;
        EXPECT_EQ(u.car->countdownTimer, 0.0f) << "never below 0";
    }
    UpdateCar u;
    const struct
    {
        EPowertrainState state;
        uint32_t engine;
    } states[] = {{EPowertrainState::Off, 0},
                  {EPowertrainState::IgnitionOn, 1},
                  {EPowertrainState::Cranking, 2},
                  {EPowertrainState::InGear, 2}};
    for (const auto& s : states)
    {
        u.car->powertrain.state = s.state;
        EXPECT_EQ(u.car->GetEngineState(), s.engine);
    }
    EXPECT_TRUE(u.car->AreAllWheelsAirborne());
    // The last wheel is used, so a scan that stops early would still report the car as airborne.
    // One touching wheel is enough to end that.
    u.car->wheels[3].touching = 1;
    EXPECT_FALSE(u.car->AreAllWheelsAirborne());
    EXPECT_FALSE(u.car->IsWreckedOrDisabled());
    // Either entry should disable the car; the second is set here because a check of just the
    // first would miss it.
    u.car->impactDisabled[1] = 1;
    EXPECT_TRUE(u.car->IsWreckedOrDisabled());
}

TEST(RaceCarUpdateTest, NormalStateNeedsNoWreckNoFirstContactFlagAndNoKnock)
{
    UpdateCar u;
    RaceCarPhysicsObject& car = *u.car;
    // These two stay set for the whole test, so each later failure to be normal comes from the one
    // flag being tried at that moment.
    car.impactDisabled[0] = 1;
    car.contactFlagB = 1;
    EXPECT_TRUE(car.IsInNormalState()) << "the other flags do not count";
    car.driveState = 3;
    EXPECT_FALSE(car.IsInNormalState());
    // Each flag is cleared before the next is set; otherwise the earlier one would hide a flag
    // that is not looked at.
    car.driveState = 0;
    car.contactFlagA = 1;
    EXPECT_FALSE(car.IsInNormalState());
    car.contactFlagA = 0;
    car.knockedA = 1;
    EXPECT_FALSE(car.IsInNormalState());
    car.knockedA = 0;
    car.knockedB = 1;
    EXPECT_FALSE(car.IsInNormalState());
}

// The rows cover, in order: no burst clears the trim; a new burst starts on the positive side;
// steering at 0.6 flips it; a negative trim holds with centred steering; -0.6 flips it back, here
// with another tyre's bit; and exactly 0.5 does not flip, since the comparison is strict.
TEST(RaceCarUpdateTest, BurstTyreTrim)
{
    const struct
    {
        uint32_t bits;
        float trim, position, after;
    } cases[] = {
        {0, 2.0f, 0.0f, 0.0f},   {1, 0.0f, 0.0f, 2.0f},   {1, 2.0f, 0.6f, -2.0f},
        {1, -2.0f, 0.0f, -2.0f}, {4, -2.0f, -0.6f, 2.0f}, {1, 2.0f, 0.5f, 2.0f},
    };
    for (const auto& c : cases)
    {
        UpdateCar u;
        u.car->steering.trim = c.trim;
        u.car->steering.position = c.position;
        u.car->ApplyBurstTyreTrim(c.bits);
        EXPECT_EQ(u.car->steering.trim, c.after) << c.bits << " " << c.trim << " " << c.position;
    }
}

TEST(RaceCarUpdateTest, APinnedCarKeepsItsPlaceButNotItsHeight)
{
    UpdateCar u;
    const float c = std::cos(0.5f);
    const float s = std::sin(0.5f);
    u.car->pinned = 1;
    // A turn of 0.5 rad about the up axis, so the forward axis has x = sin 0.5. The height of 9 in
    // the pose must not reach the body.
    u.car->pinnedTransform =
        KoMathVPU::Matrix44{{Vector4{c, 0.0f, -s, 0.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f},
                             Vector4{s, 0.0f, c, 0.0f}, Vector4{4.0f, 9.0f, 5.0f, 1.0f}}};
    // Position and velocities are disturbed again before each call, so the pin has to act every
    // time and not just on the first step. The heights 2, 1 and 0 must come through unchanged.
    for (int step = 0; step < 3; ++step)
    {
        u.parts.chassis.position = Vector4{1.0f + step, 2.0f - step, 3.0f, 1.0f};
        u.parts.chassis.SetLinearVelocity(Vector4{1.0f, -2.0f, 3.0f, 0.0f});
        u.parts.chassis.SetAngularVelocity(Vector4{1.0f, 1.0f, 1.0f, 0.0f});
        u.car->ApplyPin();
        const RigidBody& b = u.parts.chassis;
        EXPECT_EQ(b.position.x, 4.0f);
        EXPECT_EQ(b.position.y, 2.0f - step) << "the height follows the physics";
        EXPECT_EQ(b.position.z, 5.0f);
        EXPECT_EQ(b.axisZ.x, s);
        EXPECT_EQ(b.linearVelocity.x, 0.0f);
        EXPECT_EQ(b.linearVelocity.y, 0.0f);
        EXPECT_EQ(b.linearVelocity.z, 3.0f);
        EXPECT_EQ(b.angularVelocity.y, 0.0f);
    }
}

TEST(RaceCarUpdateTest, LowSpeedTurnAssist)
{
    const float dt = 0.1f;
    const struct
    {
        const char* name;
        float mph;
        uint8_t recent;
        float throttle, steering;
        bool touched;
        Vector4 normal;
        // The ramp starts at 0.5 and dt is 0.1, so 0.6 means the help was on and 0.4 that it was
        // off. The light throttle row uses exactly 0.5, which is not enough. The last two rows
        // differ just in the contact normal: one faces the car, the other points sideways.
        float ramp;
    } cases[] = {
        {"all conditions", 2.0f, 1, 0.8f, 1.0f, false, {}, 0.6f},
        {"too fast", 6.0f, 1, 0.8f, 1.0f, false, {}, 0.4f},
        {"no recent contact", 2.0f, 0, 0.8f, 1.0f, false, {}, 0.4f},
        {"light throttle", 2.0f, 1, 0.5f, 1.0f, false, {}, 0.4f},
        {"obstacle ahead", 2.0f, 1, 0.8f, -1.0f, true, {0.0f, 0.0f, -1.0f, 0.0f}, 0.6f},
        {"obstacle to the side", 2.0f, 1, 0.8f, -1.0f, true, {1.0f, 0.0f, 0.0f, 0.0f}, 0.4f},
    };
    for (const auto& c : cases)
    {
        UpdateCar u;
        u.car->signedSpeedMph = KoMathVPU::Vector4Splat(c.mph);
        u.car->recentContact = c.recent;
        u.car->lowSpeedTurnRamp = 0.5f;
        u.car->LowSpeedTurnAssist(c.throttle, c.steering, dt, c.touched, c.normal);
        EXPECT_NEAR(u.car->lowSpeedTurnRamp, c.ramp, 1e-6f) << c.name;
        // steering x ramp x (-15) x dt about the up axis.
        EXPECT_NEAR(u.parts.chassis.angularVelocity.y, c.steering * c.ramp * -15.0f * dt, 1e-5f) << c.name;
    }
}

TEST(RaceCarUpdateTest, WreckBehaviour)
{
    UpdateCar u;
    u.parts.chassis.SetLinearVelocity(Vector4{0.0f, 0.0f, 100.0f, 0.0f});
    // A drift has to be running beforehand, or its end could not be seen.
    u.car->StartDrift(1.0f, 30.0f, 0.5f);
    u.car->WreckBehaviour(1.0f / 60.0f);
    // At speed 100 the factor is 100 x 0.00001 = 0.001, which takes the speed to 99.9 in one step
    // of 1/60 s.
    EXPECT_NEAR(u.parts.chassis.linearVelocity.z, 100.0f * (1.0f - 0.001f), 1e-3f)
        << "damped by speed x 0.00001";
    EXPECT_EQ(u.car->drift.driftActive, 0) << "a wreck ends any drift";

    // Upside down: the roll latch arms; landing slowly on a wheel releases it.
    UpdateCar r;
    r.car->wreckRollActive = 1;
    // Both the up and the right axis are reversed, a half turn about the forward axis, so the axes
    // still form a proper rotation.
    r.parts.chassis.axisY = Vector4{0.0f, -1.0f, 0.0f, 0.0f};
    r.parts.chassis.axisX = Vector4{-1.0f, 0.0f, 0.0f, 0.0f};
    // A raised centre of mass makes the release visible: it returns to zero at the end of the
    // roll.
    r.parts.chassis.SetCentreOfMass(Vector4{0.0f, 0.3f, 0.0f, 0.0f});
    // Arms without releasing in the same call: the car is not rolling, but no wheel touches and it
    // is far from upright.
    r.car->WreckBehaviour(1.0f / 60.0f);
    EXPECT_EQ(r.car->wreckRollLatched, 1);
    EXPECT_EQ(r.car->wreckRollArmed, 1);
    EXPECT_EQ(r.car->wreckRollActive, 1);
    r.car->wheels[2].touching = 1;
    r.parts.chassis.SetAngularVelocity(Vector4{0.0f, 0.0f, 3.0f, 0.0f});
    // The wheel now touches, yet 3 rad/s is over the limit of 2, so the roll stays active. The
    // damping factor is 3 x 0.001 = 0.003.
    r.car->WreckBehaviour(1.0f / 60.0f);
    EXPECT_EQ(r.car->wreckRollActive, 1) << "still rolling at 3 rad/s";
    EXPECT_LT(r.parts.chassis.angularVelocity.z, 3.0f) << "the latched roll is damped";
    r.parts.chassis.SetAngularVelocity(Vector4{0.0f, 0.0f, 1.0f, 0.0f});
    // At 1 rad/s with a wheel down both conditions hold, and the car is released although it still
    // lies on its roof.
    r.car->WreckBehaviour(1.0f / 60.0f);
    EXPECT_EQ(r.car->wreckRollActive, 0);
    EXPECT_EQ(r.car->wreckRollArmed, 0);
    EXPECT_EQ(r.parts.chassis.centreOfMass.y, 0.0f);
}

// Three stages on one car: set-up fills it, a full reset empties it, a placement reset puts it
// back on the road. The order matters, since the later stages check what the earlier ones left
// behind.
TEST(RaceCarUpdateTest, SetUpAndResets)
{
    UpdateCar u;
    RaceCarPhysicsObject& car = *u.car;
    car.raceCarIndex = 1;
    uint8_t table[8] = {};
    // Left over from an earlier wreck on purpose, so that set-up has to clear both.
    car.wreckRollActive = 1;
    car.impactDisabled[0] = 1;
    RaceCarDamageCopy damage;
    damage.damageLevel = Vector4{0.5f, 0.25f, 0.0f, 0.0f};
    damage.damageScalars[0] = 3.0f;
    damage.damageScalars[1] = 4.0f;
    car.SetUpModel(1, Vector4{0.0f, 0.0f, 3.0f, 4.0f}, 1, 1, 2, table, damage);
    EXPECT_EQ(car.damageCopy.damageLevel.x, 0.5f);
    EXPECT_EQ(car.damageCopy.damageLevel.y, 0.25f);
    EXPECT_EQ(car.damageCopy.damageScalars[1], 4.0f);
    EXPECT_EQ(table[1], 0) << "allowed but blocked by the protection byte";
    EXPECT_EQ(car.driveState, 2u);
    EXPECT_EQ(car.countdownTimer, 1.0f);
    EXPECT_EQ(car.wreckRollActive, 0);
    EXPECT_EQ(car.impactDisabled[0], 0);
    // The z and w of the vector passed in appear in the corner's vectors 2 and 3. They are read
    // from different lanes, x and w.
    EXPECT_EQ(car.corners[0].vectors[2].x, 3.0f);
    EXPECT_EQ(car.corners[0].vectors[3].w, 4.0f);
    // Set-up points these parts back at the car and its chassis, so a car that has been set up
    // must not be moved in memory.
    EXPECT_EQ(car.control.body, &u.parts.chassis);
    EXPECT_EQ(car.nitrous.vehicle, &car);

    // From here to the reset, fields are given values that differ from their reset ones, so a
    // field the reset forgets shows up below.
    car.StartDrift(1.0f, 30.0f, 0.7f);
    car.pinned = car.placementPending = 1;
    car.wheelGroundTarget[2] = 0.2f;
    car.runTime = 50.0f;
    car.steerEnableTime = 3.0f;
    car.countdownTimer = 0.0f;
    car.wheelJoints[2].partId = 3;
    car.wheelJoints[2].atRest = 1;
    car.chassisDrive.chassisMass = 900.0f;
    car.SetWheelVector(1, Vector4{1.0f, 2.0f, 3.0f, 4.0f});
    car.signedSpeedMph = KoMathVPU::Vector4Splat(30.0f);
    car.limiterVoice = 7;
    // Elements on and off the diagonal are spoiled in both poses, so restoring just the diagonal
    // or just the position row would fail.
    car.pinnedTransform.rows[1].y = 5.0f;
    car.pinnedTransform.rows[2].x = 0.5f;
    car.placementTransform.rows[1].y = -3.0f;
    car.placementTransform.rows[3].z = 40.0f;
    car.ResetState();
    EXPECT_EQ(car.wheelVectors[1].w, 0.0f) << "the base reset ran first";
    EXPECT_EQ(car.signedSpeedMph.x, 0.0f);
    EXPECT_EQ(car.limiterVoice, 0u);
    EXPECT_EQ(car.wheelJoints[2].partId, 0);
    EXPECT_EQ(car.wheelJoints[2].atRest, 0);
    EXPECT_EQ(car.chassisDrive.chassisMass, 0.0f);
    EXPECT_EQ(car.countdownTimer, 1.0f);
    // These times restart at 2 and not at 0, so after a reset the car does not look as if it had
    // just drifted or just begun to run.
    EXPECT_EQ(car.drift.timeSinceDrift, 2.0f);
    EXPECT_EQ(car.drift.driftAmount, 0.0f);
    EXPECT_EQ(car.drift.driftActive, 0);
    EXPECT_EQ(car.runTime, 2.0f);
    // Keeps the car from sleeping for the next 30 updates, as Update wakes it while this is above
    // 0.
    EXPECT_EQ(car.wakeFrames, 30u);
    // The reset value is -1 for all four wheels, including the one set to 0.2 above.
    for (float t : car.wheelGroundTarget)
        EXPECT_EQ(t, -1.0f);
    EXPECT_EQ(car.pinned, 0);
    EXPECT_EQ(car.placementPending, 0);
    EXPECT_EQ(car.hasSiren, 0);
    EXPECT_EQ(car.driveState, 0u);
    EXPECT_EQ(car.steerEnableTime, 0.0f);
    // Both poses are the identity, every element of them.
    for (int r = 0; r < 4; ++r)
    {
        // Reads the four lanes of a row as consecutive floats, starting at x.
        const float* pinned = &car.pinnedTransform.rows[r].x;
        const float* placement = &car.placementTransform.rows[r].x;
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(pinned[c], r == c ? 1.0f : 0.0f) << r << "," << c;
            EXPECT_EQ(placement[c], r == c ? 1.0f : 0.0f) << r << "," << c;
        }
    }
    EXPECT_EQ(car.nitrous.definition, nullptr) << "the boost is unbound until the next set-up";

    // The list was not filled by the fixture. With the chassis added at index 0 the car has a main
    // body for the placement to wake.
    car.AddBody(&u.parts.chassis);
    car.mainBodyIndex = 0;
    // The body is put to sleep and the wake count and countdown are set to 0, so each of the
    // checks after the placement needs a real change.
    u.parts.chassis.SetInactive(true);
    car.StartDrift(-1.0f, 30.0f, 0.4f);
    car.countdownTimer = 0.0f;
    car.wakeFrames = 0;
    // The pinned pose is the identity after the reset, so forward is +z and the velocity of 12 is
    // all forward speed: 12 x 2.2369363 = 26.84 mph with a positive sign.
    car.ResetForPlacement(car.pinnedTransform, Vector4{0.0f, 0.0f, 12.0f, 0.0f}, Vector4{}, false);
    EXPECT_FALSE(u.parts.chassis.IsInactive());
    EXPECT_EQ(car.wakeFrames, 30u);
    EXPECT_EQ(car.countdownTimer, 1.0f);
    EXPECT_EQ(car.drift.driftAmount, 0.0f);
    EXPECT_EQ(car.drift.driftEndMarker, 1.0f);
    EXPECT_EQ(car.drift.timeSinceDrift, 2.0f);
    EXPECT_EQ(u.parts.chassis.linearVelocity.z, 12.0f);
    EXPECT_NEAR(car.signedSpeedMph.x, 12.0f * 2.2369363f, 1e-4f);
}

TEST(RaceCarUpdateTest, WheelVectorsAndWheelJointsByWheel)
{
    UpdateCar u;
    RaceCarPhysicsObject& car = *u.car;
    const struct
    {
        int32_t index;
        int32_t stored; // -1: nothing stored
    } vectorCases[] = {{0, 0}, {3, 3}, {-1, -1}, {4, -1}};
    for (const auto& c : vectorCases)
    {
        // Cleared for each case; otherwise a value stored by an earlier case would pass for one
        // stored now, or hide that nothing was.
        for (Vector4& v : car.wheelVectors)
            v = Vector4{};
        car.SetWheelVector(c.index, Vector4{5.0f, 6.0f, 7.0f, 8.0f});
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(car.wheelVectors[i].z, i == c.stored ? 7.0f : 0.0f) << c.index << " wheel " << i;
    }

    car.chassisDrive.chassisMass = 1200.0f;
    // The two entries of each pair differ, so a result built from the wrong one is noticed.
    car.chassisDrive.attributes[0] = 0.3f;
    car.chassisDrive.attributes[1] = 0.4f;
    car.chassisDrive.scaledAttributes[0] = 3000.0f;
    car.chassisDrive.scaledAttributes[1] = 4000.0f;
    car.chassisDrive.driveFactor = 0.75f;
    car.chassisDrive.hasSiren = 1;
    car.chassisDrive.handbrakeTurnEngaged = 1;
    car.chassisDrive.wreckRollActive = 1;
    // Part ids start at 1, so id 1 belongs to record 0 and id 4 to record 3.
    for (int32_t i = 0; i < 4; ++i)
        car.wheelJoints[i].partId = uint8_t(i + 1);
    // The first and last wheel, to catch an offset of one between part id and record.
    for (int32_t partId : {1, 4})
    {
        WheelJointSetup joint;
        ASSERT_TRUE(car.BuildWheelJoint(joint, partId));
        EXPECT_EQ(joint.isSetUp, 1);
        EXPECT_EQ(joint.joint.partId, partId) << "the record of the wheel with that part id";
        // The joint points into the car's own output array, so the car has to outlive the joint.
        EXPECT_EQ(joint.output, &car.wheelOutputs[partId - 1]);
        EXPECT_EQ(joint.driveValues.x, 1200.0f);
        EXPECT_EQ(joint.driveValues.z, 0.4f);
        EXPECT_EQ(joint.driveValues.w, 0.75f);
        EXPECT_EQ(joint.scaledValues.y, 4000.0f);
        EXPECT_EQ(joint.flags[0], 1);
        EXPECT_EQ(joint.flags[1], 0);
        EXPECT_EQ(joint.flags[3], 1);
        EXPECT_EQ(joint.wreckRollActive, 1);
    }
    // Ids that no wheel has. The call must fail and leave the joint unset, so a caller that
    // ignores the result still finds no output pointer.
    for (int32_t partId : {0, 5, -1})
    {
        WheelJointSetup joint;
        EXPECT_FALSE(car.BuildWheelJoint(joint, partId)) << partId;
        EXPECT_EQ(joint.isSetUp, 0) << partId;
        EXPECT_EQ(joint.output, nullptr) << partId;
    }
}

// The steering data's time is seconds to full lock: a full input from the centre moves the steering
// at 1 / steeringTime a second, whatever the physics step, so 0.5 s takes 30 steps of 1/60 s (or 60
// of 1/120 s) to full lock, and the steering wheel turns in step with the step's length.
TEST(RaceCarUpdateTest, TheSteeringReachesFullLockInTheSteeringTimeAtAnyStep)
{
    // The three times are all different, so using the wrong one changes the measured rate: 2 a
    // second towards lock from 0.5, but 4 from 0.25.
    SteeringAttributes attributes;
    attributes.maxLockDegrees = 40.0f;
    attributes.steeringTime = 0.5f;
    attributes.crossOverTime = 0.25f;
    attributes.returnTime = 0.125f;
    attributes.speeds[1] = 1.0f;
    attributes.speeds[2] = 1.0f;
    attributes.speedEnd = 100.0f;
    attributes.locks[1] = 1.0f;
    attributes.locks[2] = 1.0f;
    attributes.lockEnd = 5.0f;
    // The same checks run at both step lengths; a rate applied per step instead of per second
    // would pass at no more than one of them.
    for (const float dt : {1.0f / 60.0f, 1.0f / 120.0f})
    {
        SCOPED_TRACE(dt);
        SteeringDefinition definition;
        definition.Reset();
        definition.record = &attributes;
        definition.Refresh();
        ResponseDefinition tuning;
        tuning.Reset();
        UpdateCar u;
        u.car->steering.Bind(&definition, &tuning);
        // Rounded, because the float quotient can fall just below 30 or 60 and a plain cast would
        // then lose a whole step.
        const int steps = int(std::lround(0.5f / dt));
        u.car->StepSteering(1.0f, dt, 1.0f, 0, 1.0f, false);
        EXPECT_NEAR(u.car->steering.position, 1.0f / float(steps), 1e-3f) << "one step moves a step's share";
        // The steering wheel moves at 1 a second here, so a single step turns it by dt.
        EXPECT_NEAR(u.car->steering.wheelPosition, dt, 1e-5f);
        // Starts at 1 because one step has been taken already; the total is 15 steps of 1/60 s or
        // 30 of 1/120 s.
        for (int i = 1; i < steps / 2; ++i)
            u.car->StepSteering(1.0f, dt, 1.0f, 0, 1.0f, false);
        EXPECT_NEAR(u.car->steering.position, 0.5f, 1e-2f) << "half way in half the time";
        for (int i = steps / 2; i < steps; ++i)
            u.car->StepSteering(1.0f, dt, 1.0f, 0, 1.0f, false);
        EXPECT_NEAR(u.car->steering.position, 1.0f, 1e-3f) << "full lock in the steering time";
        // Let go: back towards the centre at the return's rate (a sixteenth of a second from full
        // lock), not at once.
        u.car->StepSteering(0.0f, dt, 1.0f, 0, 1.0f, false);
        // One step of return leaves 1 - 16/60 = 0.733 at the longer step and 1 - 16/120 = 0.867 at
        // the shorter one.
        EXPECT_NEAR(u.car->steering.position, 1.0f - 16.0f * dt, 1e-3f);
    }
}
