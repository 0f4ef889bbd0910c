// The vehicle's own steps that run its sub-models: the brake passes and the drivetrain masks.
#include "vehicle/physics_object_classes.h"

#include "app/modules/module_directory.h"
#include "physics/physics_shape.h"
#include "racecar/race_car_module.h"
#include "vehicle/driving_test_support.h"

#include <cstring>

#include <gtest/gtest.h>

#include <memory>

namespace
{
using SubStepCar = DrivingTestCar;
} // namespace

// The sub-models point at blocks inside the car's own handling member, so a later edit of
// car.handling reaches them without another bind. Wheel 0 stands for the front brakes here and
// wheel 3 for the rear ones.
TEST(VehicleSubStepsTest, BindTakesTheDefinitionsBlocks)
{
    SubStepCar s;
    RaceCarPhysicsObject& car = *s.car;
    EXPECT_EQ(car.wheelBrakes[0].capacity, 1500.0f);
    EXPECT_EQ(car.wheelBrakes[3].capacity, 900.0f);
    EXPECT_EQ(car.wheelBrakes[2].wheel, &car.wheels[2]);
    EXPECT_EQ(car.engineSpeed.rpm.x, 900.0f) << "the engine starts at idle";
    EXPECT_EQ(car.driveline.definition, &car.handling.drivetrain);
    EXPECT_EQ(car.steering.definition, &car.handling.steering);
    EXPECT_EQ(car.steering.tuning, &car.handling.response);
    EXPECT_EQ(car.aerodynamics.definition, &car.handling.aero);
    EXPECT_EQ(car.powertrain.definition, &car.handling.drivetrain);
}

TEST(VehicleSubStepsTest, StepBrakesDemandsAndLocks)
{
    // Each row gives the state set before one step and the brakes expected after it. The ramp
    // scales the bound capacities: at 0.1 the front 1500 becomes 150 and the rear 900 becomes 90.
    // A pulled handbrake or a lock of all wheels leaves ramp and capacities at zero and works
    // through the lock masks. An open drivetrain locks the front pair while braking goes on, and
    // the launch hold takes only the rear capacity away.
    const struct
    {
        const char* name;
        uint32_t handbrakeState;
        bool lockAll;
        uint8_t open;
        EPowertrainState state;
        float amounts[4];
        bool locks[4];
        float ramp, frontCapacity, rearCapacity;
    } cases[] = {
        // Demand 0.5 for 0.02 s: the ramp rises to 0.1.
        {"normal",
         HandbrakeTurn::Released,
         false,
         0,
         EPowertrainState::InGear,
         {0.25f, 0.25f, 0.25f, 0.25f},
         {false, false, false, false},
         0.1f,
         150.0f,
         90.0f},
        {"handbrake",
         HandbrakeTurn::Pulled,
         false,
         0,
         EPowertrainState::InGear,
         {0.0f, 0.0f, 1.0f, 1.0f},
         {false, false, true, true},
         0.0f,
         0.0f,
         0.0f},
        {"lock all",
         HandbrakeTurn::Released,
         true,
         0,
         EPowertrainState::InGear,
         {0.0f, 0.0f, 0.0f, 0.0f},
         {true, true, true, true},
         0.0f,
         0.0f,
         0.0f},
        {"drivetrain open",
         HandbrakeTurn::Released,
         false,
         1,
         EPowertrainState::InGear,
         {0.25f, 0.25f, 0.25f, 0.25f},
         {true, true, false, false},
         0.1f,
         150.0f,
         90.0f},
        {"launch hold",
         HandbrakeTurn::Released,
         false,
         0,
         EPowertrainState::LaunchHold,
         {0.25f, 0.25f, 0.25f, 0.25f},
         {false, false, false, false},
         0.1f,
         150.0f,
         0.0f},
    };
    for (const auto& c : cases)
    {
        // A new car for each row, because brakeRamp carries over from one step to the next and the
        // expected 0.1 counts from zero.
        SubStepCar s;
        RaceCarPhysicsObject& car = *s.car;
        car.control.state = c.handbrakeState;
        car.powertrain.drivetrainOpen = c.open;
        car.powertrain.state = c.state;
        // Lane y is the brake demand; the ramp grows by ten times demand times step length, here
        // 10 * 0.5 * 0.02 = 0.1.
        car.powertrain.demand = KoMathVPU::Vector4{0.0f, 0.5f, 0.0f, 0.0f};
        car.StepBrakes(0.02f, 50.0f, c.lockAll);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(car.wheelBrakes[i].amount, c.amounts[i]) << c.name << " " << i;
            EXPECT_EQ(car.wheelBrakes[i].lockMask, c.locks[i]) << c.name << " " << i;
        }
        EXPECT_NEAR(car.brakeRamp, c.ramp, 1e-6f) << c.name;
        EXPECT_NEAR(car.wheelBrakes[0].capacity, c.frontCapacity, 1e-3f) << c.name;
        EXPECT_NEAR(car.wheelBrakes[2].capacity, c.rearCapacity, 1e-3f) << c.name;
    }
    SubStepCar s;
    s.car->powertrain.demand = KoMathVPU::Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    // Full demand adds 0.2 a step, so five steps fill the ramp and the other five show that it
    // stops at 1 instead of reaching 2.
    for (int i = 0; i < 10; ++i)
        s.car->StepBrakes(0.02f, 50.0f, false);
    EXPECT_EQ(s.car->brakeRamp, 1.0f) << "full after 0.1 s at full demand";
    // The demand sits exactly on the gate, and a single step takes the ramp from 1 to 0 rather
    // than letting it decay.
    s.car->powertrain.demand = KoMathVPU::Vector4{0.0f, 0.1f, 0.0f, 0.0f};
    s.car->StepBrakes(0.02f, 50.0f, false);
    EXPECT_EQ(s.car->brakeRamp, 0.0f) << "a gate of 0.1 or less drops the ramp";
    s.car->powertrain.demand = KoMathVPU::Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        s.car->StepBrakes(0.05f, 20.0f, false);
    EXPECT_EQ(s.car->brakeRamp, 1.0f) << "and at longer steps too";
}

TEST(VehicleSubStepsTest, DrivetrainStepSetsTheAxleMasks)
{
    // The rear-only mask goes with the launch hold and the front-only mask with a handbrake turn
    // in progress. Finishing has its own row because the front-only mask must be clear again by
    // then.
    const struct
    {
        EPowertrainState state;
        uint32_t handbrake;
        bool rearOnly, frontOnly;
    } cases[] = {
        {EPowertrainState::InGear, HandbrakeTurn::Released, false, false},
        {EPowertrainState::LaunchHold, HandbrakeTurn::Released, true, false},
        {EPowertrainState::InGear, HandbrakeTurn::Turning, false, true},
        {EPowertrainState::InGear, HandbrakeTurn::Finishing, false, false},
    };
    for (const auto& c : cases)
    {
        SubStepCar s;
        s.car->powertrain.state = c.state;
        s.car->control.state = c.handbrake;
        s.car->StepDriveSimple(0.01f, 100.0f, 1.0f, false);
        EXPECT_EQ(s.car->driveline.rearOnlyMask, c.rearOnly);
        EXPECT_EQ(s.car->driveline.frontOnlyMask, c.frontOnly);
        EXPECT_GE(s.car->engineSpeed.rpm.x, 900.0f);
    }
}

TEST(VehicleSubStepsTest, BaseClearAndCornerStates)
{
    SubStepCar s;
    RaceCarPhysicsObject& car = *s.car;
    car.baseState.groupMask = 3;
    car.baseState.counter = 7;
    car.baseState.flags = 1;
    car.baseState.target = KoMathVPU::Vector4{1, 2, 3, 4};
    car.VehicleBaseClear();
    // The group mask is cleared to its twelve low bits set, not to zero like the other fields
    // checked here.
    EXPECT_EQ(car.baseState.groupMask, 0xfff);
    EXPECT_EQ(car.baseState.counter, 0);
    EXPECT_EQ(car.baseState.flags, 0);
    EXPECT_EQ(car.baseState.target.w, 0.0f);

    VehicleCornerState& corner = car.corners[1];
    corner.word = 5;
    // Vector 4 lies outside the two that SetCornerTargets writes (2 and 3), so its later check
    // shows that the clear reaches further than the targets.
    corner.vectors[4] = KoMathVPU::Vector4{9, 9, 9, 9};
    corner.SetCornerTargets(KoMathVPU::Vector4{1, 0, 0, 0}, KoMathVPU::Vector4{0, 2, 0, 0});
    EXPECT_EQ(corner.vectors[2].x, 1.0f);
    EXPECT_EQ(corner.vectors[3].y, 2.0f);
    corner.flag = 1;
    corner.ClearSubModelState112();
    EXPECT_EQ(corner.word, 0u);
    EXPECT_EQ(corner.vectors[2].x, 0.0f);
    EXPECT_EQ(corner.vectors[4].w, 0.0f);
    EXPECT_EQ(corner.flag, 0);

    // Start from idle with the clutch at zero engagement, so that both the state and the full
    // engagement of 1 must come from EngageGear.
    car.powertrain.state = EPowertrainState::Idle;
    car.clutch.SetEngagement(KoMathVPU::Vector4{});
    car.EngageGear();
    EXPECT_EQ(car.powertrain.state, EPowertrainState::InGear);
    EXPECT_EQ(car.clutch.Engagement(), 1.0f);
}

TEST(VehicleSubStepsTest, DriveStatePostsOnlyChangesAndRetriesAfterAFullInbox)
{
    auto inbox = std::make_unique<RaceCarInbox>();
    ModuleDirectory& directory = GetModuleDirectory();
    // The directory outlives this test and is given a plain pointer to the local inbox, so the
    // slot's former inbox is kept here to be put back at the end.
    ModuleCommandBuffer* saved = directory.GetInbox(InboxSlot::RaceCar);
    directory.SetInboxSlot(InboxSlot::RaceCar, inbox.get());
    SubStepCar s;
    RaceCarPhysicsObject& car = *s.car;
    car.raceCarIndex = 5;

    // A new car is in state 0 already. The call still returns true: the result tells that the
    // state holds, not that a command was sent.
    EXPECT_TRUE(car.SetDriveState(0));
    EXPECT_EQ(inbox->GetCount(), 0) << "no change, no command";
    EXPECT_TRUE(car.SetDriveState(3));
    ASSERT_EQ(inbox->GetCount(), 1);
    const RecordEntry& entry = inbox->GetEntry(0);
    // The 16-byte command header (id, zero, no status reference), then car and state.
    ASSERT_EQ(entry.size, 24u);
    uint32_t words[6];
    std::memcpy(words, entry.data, sizeof(words));
    EXPECT_EQ(words[0], 24u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(words[4], 5u);
    EXPECT_EQ(words[5], 3u);
    EXPECT_EQ(inbox->flags & ModuleCommandBuffer::kPosting, 0) << "the posting bit is cleared again";
    EXPECT_TRUE(car.SetDriveState(3));
    EXPECT_EQ(inbox->GetCount(), 1);

    // A full inbox takes nothing; the state stays so that the next call posts it again.
    while (inbox->AllocateCommand(16) != nullptr)
    {
    }
    const int32_t full = inbox->GetCount();
    EXPECT_FALSE(car.SetDriveState(6));
    EXPECT_EQ(car.driveState, 3u);
    EXPECT_EQ(inbox->GetCount(), full);
    // Emptying the list makes room, so the count of 1 below is the retried command alone. Had the
    // refused call stored 6, this one would find no change and the count would stay 0.
    inbox->list.Reset();
    EXPECT_TRUE(car.SetDriveState(6));
    EXPECT_EQ(car.driveState, 6u);
    EXPECT_EQ(inbox->GetCount(), 1);
    directory.SetInboxSlot(InboxSlot::RaceCar, saved);
}

TEST(VehicleSubStepsTest, HardStopIsActiveWhenAllowedAndNotBlocked)
{
    // Blocking wins over permission: in the row 1, 1, 0 the second setter must end with an
    // inactive entry. In the row 0, 0, 0 an entry must still be written, since the table starts at
    // 9.
    const struct
    {
        uint8_t allowed, blocked, active;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& c : cases)
    {
        SubStepCar s;
        s.car->raceCarIndex = 2;
        uint8_t table[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        s.car->SetHardStopAllowed(table, c.allowed);
        s.car->SetHardStopBlocked(table, c.blocked);
        EXPECT_EQ(table[2], c.active) << int(c.allowed) << int(c.blocked);
        EXPECT_EQ(table[1], 9) << "other cars' entries stay";
    }
    // With index -1 an unguarded write would land before the table's start, so the setter must
    // leave the table alone.
    SubStepCar none;
    uint8_t table[8] = {};
    none.car->SetHardStopAllowed(table, 1); // race-car index -1: no entry
    for (uint8_t b : table)
        EXPECT_EQ(b, 0);
}

TEST(VehicleSubStepsTest, VelocitiesWithWheelSpin)
{
    SubStepCar s;
    RaceCarPhysicsObject& car = *s.car;
    PhysicsShape shapes[4];
    for (int i = 0; i < 4; ++i)
    {
        shapes[i].InitCylinder();
        shapes[i].dimensions = KoMathVPU::Vector4{0.4f, 0.2f, 0.0f, 0.0f};
        car.wheels[i].shape = &shapes[i];
    }
    // The inactive chassis and the stale contact values are set on purpose: the call must wake the
    // body and restart the contact bookkeeping.
    s.parts.chassis.SetInactive(true);
    car.airborneTime = 3.0f;
    car.allWheelsTouching = 1;
    car.chassisContacts = 4;
    car.SetVelocitiesWithWheelSpin(KoMathVPU::Vector4{0.0f, 0.0f, -20.0f, 0.0f},
                                   KoMathVPU::Vector4{0.0f, 0.5f, 0.0f, 0.0f});
    EXPECT_FALSE(s.parts.chassis.IsInactive());
    EXPECT_NEAR(car.signedSpeedMph.x, -20.0f * 2.2369363f, 1e-3f) << "reversing reads negative";
    EXPECT_NEAR(car.GetSignedSpeed(), -20.0f, 1e-4f);
    EXPECT_EQ(car.timeSinceContact, 0.4f);
    EXPECT_EQ(car.airborneTime, 0.0f);
    EXPECT_EQ(car.allWheelsTouching, 0);
    EXPECT_EQ(car.chassisContacts, 0u);
    // Spin is forward speed over wheel radius with the sign kept. The yaw rate of 0.5 passed above
    // adds nothing, as the same -50 is expected on the four wheels.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(s.parts.Spin(i), -50.0f, 1e-4f) << "rolling at -20 / 0.4 about the axle";

    // A spin at the wheel body's limit is refused by its setter: no spin.
    for (int i = 0; i < 4; ++i)
        s.parts.bodies[i].angularVelocity.w = 40.0f;
    // 30 / 0.4 asks for 75 rad/s against the limit of 40 in lane w. The result is 0, neither
    // clamped to 40 nor left at the -50 from before.
    car.SetVelocitiesWithWheelSpin(KoMathVPU::Vector4{0.0f, 0.0f, 30.0f, 0.0f}, KoMathVPU::Vector4{});
    EXPECT_EQ(s.parts.Spin(0), 0.0f);
}

TEST(VehicleSubStepsTest, SignedSpeedFollowsTheForwardAxis)
{
    // The forward axis gives only the sign; the size is that of the whole velocity. Falling at 3
    // and moving forwards at 4 is 5 m/s, or 11.18 mph, not the 8.95 of the forward part alone.
    // With no forward part there is no sign, so 7 m/s sideways reads 0.
    const struct
    {
        const char* name;
        KoMathVPU::Vector4 velocity;
        float mph;
    } cases[] = {
        {"at rest", {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
        {"reversing at 10 m/s", {0.0f, 0.0f, -10.0f, 0.0f}, -22.3693633f},
        {"forwards and down", {0.0f, -3.0f, 4.0f, 0.0f}, 11.1846817f},
        {"exactly sideways", {7.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const auto& c : cases)
    {
        SubStepCar s;
        s.parts.chassis.axisZ = KoMathVPU::Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        s.parts.chassis.linearVelocity = c.velocity;
        s.car->UpdateSignedSpeed();
        EXPECT_NEAR(s.car->signedSpeedMph.x, c.mph, 1e-4f) << c.name;
        EXPECT_EQ(s.car->signedSpeedMph.w, s.car->signedSpeedMph.x) << c.name;
    }
}

TEST(VehicleSubStepsTest, SyncGearAndRevsMatchesTheEngineToTheWheels)
{
    const struct
    {
        const char* name;
        float spin, mph;
        int32_t heldGear, gear;
        float rpm;
        EPowertrainState state;
        float clutch;
    } cases[] = {
        // Standstill: first gear, idle revs, clutch open.
        {"standstill", 0.0f, 0.0f, 4, 1, 900.0f, EPowertrainState::Idle, 0.0f},
        // 50 rad/s is 477.46 wheel rpm, 1432.4 after the final drive of 3 and 4297.2 in first
        // (ratio 3): the revs of the gear held, while the speed picks third.
        {"moving", 50.0f, 50.0f, 1, 3, 4297.18f, EPowertrainState::InGear, 1.0f},
        // In fourth (ratio 0.5) the same wheels give 716.2 rpm, below idle.
        {"below idle", 50.0f, 50.0f, 4, 3, 900.0f, EPowertrainState::Idle, 0.0f},
        {"rolling back", -10.0f, -5.0f, 1, 0, 900.0f, EPowertrainState::Idle, 0.0f},
    };
    const float ratios[5] = {-3.5f, 3.0f, 2.0f, 1.0f, 0.5f};
    // At 50 mph the expected gear is 3, the first whose threshold (60) lies above the speed;
    // standstill expects gear 1 (20). Gear 0, with the negative ratio, is for rolling back.
    const float thresholds[5] = {1.0f, 20.0f, 40.0f, 60.0f, 80.0f};
    for (const auto& c : cases)
    {
        SubStepCar s;
        RaceCarPhysicsObject& car = *s.car;
        DrivetrainDefinition& def = car.handling.drivetrain;
        def.gearCount = 5;
        for (int g = 0; g < 5; ++g)
        {
            def.gears[g].ratio = KoMathVPU::Vector4Splat(ratios[g]);
            def.gears[g].speedThreshold = KoMathVPU::Vector4Splat(thresholds[g]);
        }
        for (int i = 0; i < 4; ++i)
            s.parts.SetSpin(i, c.spin);
        // Speed and spin are set separately because they feed different results: the speed picks
        // the new gear, while the spin and the held gear's ratio give the revs.
        car.signedSpeedMph = KoMathVPU::Vector4Splat(c.mph);
        car.gearbox.gear = c.heldGear;
        car.powertrain.state = EPowertrainState::HandbrakeHeld;
        car.SyncGearAndRevs();
        EXPECT_EQ(car.gearbox.gear, c.gear) << c.name;
        // In the rolling-back row -10 rad/s comes to about -859 rpm in first, so the revs are held
        // at the idle 900.
        EXPECT_NEAR(car.engineSpeed.rpm.x, c.rpm, 0.05f) << c.name;
        EXPECT_EQ(car.engineSpeed.rpm.z, car.engineSpeed.rpm.x) << c.name;
        EXPECT_EQ(car.powertrain.state, c.state) << c.name;
        EXPECT_EQ(car.clutch.Engagement(), c.clutch) << c.name;
    }
}

TEST(VehicleSubStepsTest, ConfigureKeepsAnEngineOffAndMatchesARunningOneToTheWheels)
{
    // The bind switches the powertrain off; an engine the reset before left running is matched to
    // the turning wheels (1432.4 rpm after the final drive, 4297.2 in first), one left off stays
    // off at idle revs.
    const struct
    {
        // Ignition on without a running engine ends Off, just like the Off row. A running engine
        // ends InGear even from Idle, because the wheels turn fast enough to ask for more than
        // idle revs.
        EPowertrainState before, after;
        float rpm;
    } cases[] = {
        {EPowertrainState::Off, EPowertrainState::Off, 900.0f},
        {EPowertrainState::IgnitionOn, EPowertrainState::Off, 900.0f},
        {EPowertrainState::Idle, EPowertrainState::InGear, 4297.18f},
        {EPowertrainState::InGear, EPowertrainState::InGear, 4297.18f},
    };
    for (const auto& c : cases)
    {
        SubStepCar s;
        RaceCarPhysicsObject& car = *s.car;
        car.handling.drivetrain.gearCount = 2;
        car.handling.drivetrain.gears[1].ratio = KoMathVPU::Vector4Splat(3.0f);
        for (int i = 0; i < 4; ++i)
            s.parts.SetSpin(i, 50.0f);
        car.powertrain.state = c.before;
        EXPECT_TRUE(car.ConfigureComponents());
        EXPECT_EQ(car.powertrain.state, c.after) << int(c.before);
        EXPECT_NEAR(car.engineSpeed.rpm.x, c.rpm, 0.05f) << int(c.before);
        EXPECT_EQ(car.wheelBrakes[3].capacity, 900.0f);
        EXPECT_EQ(car.wheelBrakes[1].capacity, 1500.0f);
    }
}
