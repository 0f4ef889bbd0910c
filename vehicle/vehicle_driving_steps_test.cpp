// The vehicle's small driving steps: the control block, the airborne timer, the wheel contact
// pre-step, the sound fade and the end of the wheel step.
#include "vehicle/physics_object_classes.h"

#include "platform/virtual_memory.h"
#include "vehicle/driving_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace
{
using KoMathVPU::Vector4;

// A car wired to a chassis and four wheel bodies it does not own. The car holds raw pointers into
// `parts`, so `parts` is declared first and destroyed last.
struct StepsCar
{
    DrivingWheels parts{2.0f};
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();

    StepsCar()
    {
        // World-aligned axes make z forward and y up, so a test can set the forward speed straight
        // through the velocity's z.
        parts.chassis.axisX = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
        parts.chassis.axisY = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        parts.chassis.axisZ = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        car->chassisBody = &parts.chassis;
        for (int i = 0; i < 4; ++i)
        {
            car->wheels[i].body = &parts.bodies[i];
            car->wheels[i].chassis = &parts.chassis;
        }
    }
    // Bit i stands for wheel i: 4 puts only wheel 2 down, and 0b0111 leaves wheel 3 in the air.
    void SetTouching(uint32_t mask)
    {
        for (int i = 0; i < 4; ++i)
            car->wheels[i].touching = (mask >> i) & 1u;
    }
};
} // namespace

TEST(VehicleDrivingStepsTest, DriverInputsFillTheControlBlock)
{
    StepsCar s;
    DriveControls& c = s.car->driverInputs;
    // Set beforehand so the check below proves that the call clears a hold left from earlier.
    c.holdMask = KoMathVPU::Vector4Splat(~0u);
    // The first and third inputs land in the axes in swapped order: the third (-0.4) in x, the
    // first (0.8) in y. The second and fourth are spread over all lanes, so checking one lane of
    // each is enough to tell them apart. The byte flags follow as nitrous button, handbrake and
    // ignition.
    s.car->SetDriverInputs(0.8f, 0.3f, -0.4f, 0.6f, 1, 0, 1, 7);
    EXPECT_EQ(c.axes.x, -0.4f);
    EXPECT_EQ(c.axes.y, 0.8f);
    EXPECT_EQ(c.axes.z, 0.0f);
    EXPECT_EQ(c.axes.w, 0.0f);
    EXPECT_EQ(c.brake.z, 0.3f);
    EXPECT_EQ(c.nitrous.y, 0.6f);
    EXPECT_FALSE(DriveControls::MaskSet(c.holdMask));
    EXPECT_FALSE(DriveControls::MaskSet(c.handbrakeMask));
    EXPECT_TRUE(DriveControls::MaskSet(c.ignitionMask));
    EXPECT_TRUE(DriveControls::MaskSet(c.nitrousButton));
    EXPECT_EQ(c.controlByte, 7);
}

TEST(VehicleDrivingStepsTest, AirborneTimer)
{
    // The two limits treat equality differently: a speed of exactly 1.8 is still grounded, while a
    // probe height equal to its limit still counts as resting on the body. Resting also needs both
    // a chassis contact and a valid probe hit.
    const struct
    {
        const char* name;
        float speed;
        uint32_t touching;
        uint32_t chassisContacts;
        uint8_t probeValid;
        float probeHeight;
        float upY;
        bool airborne;
    } cases[] = {
        {"1.8 m/s is not airborne", 1.8f, 0, 0, 0, 0.0f, 1.0f, false},
        {"1.81 m/s is", 1.81f, 0, 0, 0, 0.0f, 1.0f, true},
        {"one wheel down", 20.0f, 4, 0, 0, 0.0f, 1.0f, false},
        {"lying on the body", 20.0f, 0, 1, 1, 0.5f, 1.0f, false},
        {"high above the probe hit", 20.0f, 0, 1, 1, 0.51f, 1.0f, true},
        {"probe without chassis contact", 20.0f, 0, 0, 1, 0.1f, 1.0f, true},
        // Upside down the limit is 0.5 plus the box's full height (2 x 0.6).
        {"on its roof", 20.0f, 0, 1, 1, 1.7f, -1.0f, false},
        {"above its roof", 20.0f, 0, 1, 1, 1.71f, -1.0f, true},
    };
    for (const auto& c : cases)
    {
        StepsCar s;
        RaceCarPhysicsObject& car = *s.car;
        s.parts.chassis.linearVelocity = Vector4{0.0f, 0.0f, c.speed, 0.0f};
        s.parts.chassis.axisY = Vector4{0.0f, c.upY, 0.0f, 0.0f};
        car.chassisHalfExtents = Vector4{1.0f, 0.6f, 2.0f, 0.0f};
        s.SetTouching(c.touching);
        car.chassisContacts = c.chassisContacts;
        car.groundProbe.valid = c.probeValid;
        car.groundProbe.height = c.probeHeight;
        // Both timers start above zero so that the reset of one shows as clearly as the growth of
        // the other: 0.5 + 0.125 = 0.625 in the air, 0.25 + 0.125 = 0.375 on the ground. The old
        // flag must be saved before the new one is set, hence wasAirborne is 1 even when the car
        // lands.
        car.isAirborne = 1;
        car.airborneTime = 0.5f;
        car.groundedTime = 0.25f;
        car.UpdateAirborneTimer(0.125f);
        EXPECT_EQ(car.wasAirborne, 1) << c.name;
        EXPECT_EQ(car.isAirborne, c.airborne ? 1 : 0) << c.name;
        EXPECT_EQ(car.airborneTime, c.airborne ? 0.625f : 0.0f) << c.name;
        EXPECT_EQ(car.groundedTime, c.airborne ? 0.0f : 0.375f) << c.name;
    }
}

TEST(VehicleDrivingStepsTest, GroundProbeRayAndHit)
{
    StepsCar s;
    s.parts.chassis.position = Vector4{3.0f, 12.0f, -4.0f, 0.0f};
    Vector4 start, end;
    s.car->GetGroundProbeRay(&start, &end);
    EXPECT_EQ(start.y, 12.0f);
    EXPECT_EQ(end.x, 3.0f);
    // The ray runs 10 m straight down in world space, from 12 to 2, whatever the chassis' tilt.
    EXPECT_EQ(end.y, 2.0f);
    EXPECT_EQ(end.z, -4.0f);
    s.car->SetGroundProbeHit(Vector4{3.0f, 11.25f, -4.0f, 0.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f}, 9u);
    // Height is the chassis position's y less the hit's y: 12 - 11.25 = 0.75.
    EXPECT_EQ(s.car->groundProbe.height, 0.75f);
    EXPECT_EQ(s.car->groundProbe.value, 9u);
    EXPECT_EQ(s.car->groundProbe.valid, 1);
}

TEST(VehicleDrivingStepsTest, WheelContactsAreLiftedAlongTheChassisUpAxis)
{
    StepsCar s;
    RaceCarPhysicsObject& car = *s.car;
    const Vector4 flat{0.0f, 1.0f, 0.0f, 0.0f};
    // A unit normal whose y sits exactly on the touching limit, which must be exceeded.
    const Vector4 edge{0.8660254f, 0.5f, 0.0f, 0.0f};
    const Vector4 point{1.0f, 2.0f, 3.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        car.wheels[i].SetContact(1, point, point, i == 3 ? edge : flat, 0x40u + uint32_t(i));
        // Wheel 1 gets 0.1, and its normal matches the up axis, so its lift is 0.1 x 1 and y goes
        // from 2.0 to 2.1.
        car.wheelSurfaceOffsets[i] = 0.1f * float(i);
    }
    car.wheels[3].touching = 1; // as a probe would leave it
    // Cleared after its contact was stored, so the step skips the wheel and its 0.2 offset is not
    // applied.
    car.wheels[2].touching = 0;
    // A second step would give 2.2 for wheel 1 if the lift started from the lifted position
    // instead of the raw point.
    for (int step = 0; step < 2; ++step)
        car.UpdateWheelContacts(0.01f);
    EXPECT_EQ(car.wheels[0].contactPosition.y, 2.0f);
    EXPECT_NEAR(car.wheels[1].contactPosition.y, 2.1f, 1e-6f) << "lifted once, however many steps";
    EXPECT_EQ(car.wheels[1].contactPoint.y, 2.0f) << "the raw point stays";
    EXPECT_EQ(car.wheels[1].contactSurface, 0x41u);
    EXPECT_EQ(car.wheels[1].touching, 1);
    EXPECT_EQ(car.wheels[2].contactPosition.y, 2.0f) << "a wheel in the air is left alone";
    EXPECT_EQ(car.wheels[3].touching, 0) << "a normal y of exactly 0.5 is dropped";
    EXPECT_EQ(car.CountWheelsTouching(), 2u);
}

TEST(VehicleDrivingStepsTest, SoundFadeStepsPerCallWithinZeroAndOne)
{
    // InGear and Idle count as running and raise the fade; Off and IgnitionOn lower it. The outer
    // cases meet the clamps: 0.98 + 0.05 stops at 1, and 0.02 - 0.05 stops at 0.
    const struct
    {
        EPowertrainState state;
        float from, to;
    } cases[] = {
        {EPowertrainState::InGear, 0.98f, 1.0f},
        {EPowertrainState::Idle, 0.5f, 0.55f},
        {EPowertrainState::Off, 0.02f, 0.0f},
        {EPowertrainState::IgnitionOn, 0.5f, 0.45f},
    };
    for (const auto& c : cases)
    {
        StepsCar s;
        s.car->powertrain.state = c.state;
        s.car->soundFade = c.from;
        // The long step of 0.5 s shows that the fade ignores dt and moves 0.05 per call.
        s.car->UpdateEngineAndSound(0.5f);
        EXPECT_NEAR(s.car->soundFade, c.to, 1e-6f) << int(c.state);
    }
    StepsCar none;
    // Without a chassis the powertrain, wheelspin and throttle steps are skipped, but the fade is
    // still updated.
    none.car->chassisBody = nullptr;
    none.car->powertrain.state = EPowertrainState::Idle;
    none.car->UpdateEngineAndSound(0.5f);
    EXPECT_NEAR(none.car->soundFade, 0.05f, 1e-6f) << "moves without a voice pool";
}

TEST(VehicleDrivingStepsTest, DrivetrainReadsTheForwardSpeedInMph)
{
    // Reversing at 5 m/s is 11.18 mph: past a roll-back threshold of 8 mph, so the idling car
    // takes reverse; read as 5 it would not.
    const struct
    {
        float metresPerSecond;
        int32_t gear;
    } cases[] = {{-5.0f, 0}, {-3.0f, 1}};
    for (const auto& c : cases)
    {
        StepsCar s;
        RaceCarPhysicsObject& car = *s.car;
        DrivetrainDefinition& def = car.handling.drivetrain;
        def.gearCount = 3;
        def.idleRpm = 800.0f;
        // The negative ratio makes gear 0 the reverse gear; the car starts in gear 1.
        def.gears[0].ratio = KoMathVPU::Vector4Splat(-3.0f);
        def.gears[0].speedThreshold = KoMathVPU::Vector4Splat(8.0f);
        def.gears[1].ratio = KoMathVPU::Vector4Splat(3.0f);
        def.gears[2].ratio = KoMathVPU::Vector4Splat(2.0f);
        car.powertrain.BindDefinition(&def);
        car.gearbox.Bind(&def);
        car.gearbox.gear = 1;
        car.powertrain.state = EPowertrainState::Idle;
        car.engineSpeed.rpm = KoMathVPU::Vector4Splat(800.0f);
        // At -3 m/s the car rolls back at 6.71 mph, under the threshold of 8, and stays in gear 1.
        // The w lane does not enter the forward speed, which is a three-component dot product.
        s.parts.chassis.linearVelocity = Vector4{0.0f, 0.0f, c.metresPerSecond, 100.0f};
        car.UpdateEngineAndSound(0.0625f);
        EXPECT_EQ(car.gearbox.gear, c.gear) << c.metresPerSecond;
    }
}

TEST(VehicleDrivingStepsTest, WheelsStepEndsTheDrivingUpdate)
{
    StepsCar s;
    RaceCarPhysicsObject& car = *s.car;
    s.SetTouching(0b0111);
    car.wheels[3].body = nullptr; // a wheel without a body does not count
    // The recent flag is set before dt is added: 0.375 is below 0.4, so the first call reports a
    // recent contact and leaves 0.5, which the second call finds too old.
    car.timeSinceContact = 0.375f;
    s.parts.chassis.linearVelocity = Vector4{0.0f, 0.0f, 10.0f, 100.0f}; // w: the speed limit
    car.VehicleWheelsStep(0.125f);
    EXPECT_EQ(car.allWheelsTouching, 1);
    EXPECT_EQ(car.recentContact, 1);
    EXPECT_EQ(car.timeSinceContact, 0.5f);
    EXPECT_NEAR(car.signedSpeedMph.x, 22.3693633f, 1e-4f);
    car.VehicleWheelsStep(0.125f);
    EXPECT_EQ(car.recentContact, 0) << "0.4 s and more is not recent";
    // With its body back, wheel 3 counts again, and as it is in the air it clears the flag.
    car.wheels[3].body = &s.parts.bodies[3];
    car.VehicleWheelsStep(0.125f);
    EXPECT_EQ(car.allWheelsTouching, 0);

    // The three wheel steps have brought the contact time to 0.75; adding chassis contacts sets it
    // back to zero.
    car.AddChassisContacts(2, 1);
    car.AddVehicleContacts(3);
    EXPECT_EQ(car.chassisContacts, 2u);
    EXPECT_EQ(car.flaggedChassisContacts, 1u);
    EXPECT_EQ(car.vehicleContacts, 3u);
    EXPECT_EQ(car.timeSinceContact, 0.0f);

    int32_t pair[2];
    // Zero falls on the same side as negative positions and gives wheels 1 and 3; only a positive
    // position gives 0 and 2.
    car.steering.position = 0.0f;
    car.GetOutsideWheelPair(pair);
    EXPECT_EQ(pair[0], 1);
    EXPECT_EQ(pair[1], 3);
    car.steering.position = 0.25f;
    car.GetOutsideWheelPair(pair);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 2);
}

// The wheel contact pre-step runs the wheel surface step first: each touching wheel takes the
// grip of the surface under it, a wheel in the air 1.0.
TEST(VehicleDrivingStepsTest, WheelContactsRunTheSurfaceStep)
{
    constexpr uint32_t kBytes = 4096;
    uint8_t* base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    // The records live inside this block, so it is released after the last step that reads them.
    auto* records = new (base) WheelSurfaceRecord[3]{};
    records[1].grip = 0.8f;
    records[2].grip = 0.6f;
    WheelSurfaceTable table;
    table.records = records;
    table.count = 3;
    WheelSurfaceAttributes attributes{};
    StepsCar s;
    s.car->wheelSurfaceSound.Construct();
    s.car->wheelSurfaceSound.Bind(&table, &attributes, 4, nullptr, nullptr);
    s.SetTouching(0b1011);
    // The record index starts at bit 8 of the surface word: 1 << 8 picks the grip 0.8 and 2 << 8
    // picks 0.6.
    const uint32_t surfaces[4] = {1u << 8, 2u << 8, 1u << 8, 2u << 8};
    for (int i = 0; i < 4; ++i)
    {
        s.car->wheels[i].contactSurface = surfaces[i];
        s.car->wheels[i].contactNormal = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    }
    s.car->UpdateWheelContacts(1.0f / 60.0f);
    // Wheel 2 has the surface with grip 0.8 under it but is not touching, so it must read 1.0.
    const float expected[4] = {0.8f, 0.6f, 1.0f, 0.6f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.car->wheelSurfaceSound.surfaceGrip[i], expected[i]) << i;
    platform::Release(base, kBytes);
}
