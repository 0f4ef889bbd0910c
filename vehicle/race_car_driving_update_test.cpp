// The race car's whole driving update: the parked and awake paths, waking, the steering gate after
// a hard hit and the wreck behaviour.
#include "vehicle/physics_object_classes.h"

#include "vehicle/driving_profile.h"
#include "vehicle/driving_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using KoMathVPU::Vector4;

constexpr float kUpdateStep = 1.0f / 60.0f;

// Adds the chassis and the wheel bodies to the test car so that the whole Update can run on it.
// The chassis axes and the offset matrix are identity, so chassis and world directions agree and
// expected values can be read off directly.
struct DrivingUpdateCar : DrivingTestCar
{
    DrivingUpdateCar()
    {
        RigidBody& chassis = parts.chassis;
        chassis.axisX = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
        chassis.axisY = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        chassis.axisZ = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        chassis.SetLocalInverseInertiaAndUpdate(Vector4{0.001f, 0.001f, 0.001f, 0.0f});
        // Added before the wheels, in keeping with the main body index of 0.
        car->AddBody(&chassis);
        car->mainBodyIndex = 0;
        car->offsetMatrix =
            KoMathVPU::Matrix44{{Vector4{1.0f, 0.0f, 0.0f, 0.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f},
                                 Vector4{0.0f, 0.0f, 1.0f, 0.0f}, Vector4{0.0f, 0.0f, 0.0f, 1.0f}}};
        for (RigidBody& wheelBody : parts.bodies)
            car->AddBody(&wheelBody);
    }
    // One whole driving update of 1/60 s.
    void Step() { car->Update(KoMathVPU::Vector4Splat(kUpdateStep), 0, nullptr); }
};
} // namespace

TEST(RaceCarDrivingUpdateTest, ParkedCarRunsItsEngineButGetsNoHandling)
{
    DrivingUpdateCar u;
    RaceCarPhysicsObject& car = *u.car;
    // An inactive chassis is what selects the parked path.
    u.parts.chassis.SetInactive(true);
    car.powertrain.state = EPowertrainState::Idle;
    car.powertrain.demand = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    // A value between the ends of the ramp, so a brake step in either direction would show.
    car.brakeRamp = 0.5f;
    car.soundFade = 0.0f;
    car.runTime = 2.0f;
    for (VehicleWheel& wheel : car.wheels)
    {
        // Every lane starts nonzero, so that the checks below can tell the cleared lanes from the
        // kept ones.
        wheel.slipState = Vector4{0.25f, 0.5f, 3.0f, 4.0f};
        wheel.geometry = Vector4{1.0f, 2.0f, 3.0f, 4.0f};
        wheel.solverFlag = 1;
    }
    u.Step();
    EXPECT_TRUE(u.parts.chassis.IsInactive()) << "nothing woke it";
    EXPECT_EQ(car.brakeRamp, 0.5f) << "no brake step";
    // One step raises the fade from 0 to 0.05, which shows that the parked path still runs the
    // engine.
    EXPECT_NEAR(car.soundFade, 0.05f, 1e-6f) << "the engine still runs";
    EXPECT_NEAR(car.runTime, 2.0f + kUpdateStep, 1e-6f);
    for (const VehicleWheel& wheel : car.wheels)
    {
        EXPECT_EQ(wheel.slipState.x, 0.25f);
        // Parking clears z and w of the slip state but keeps x; of the geometry it keeps x and
        // clears y.
        EXPECT_EQ(wheel.slipState.z, 0.0f);
        EXPECT_EQ(wheel.slipState.w, 0.0f);
        EXPECT_EQ(wheel.geometry.x, 1.0f);
        EXPECT_EQ(wheel.geometry.y, 0.0f);
        EXPECT_EQ(wheel.solverFlag, 0);
    }
}

TEST(RaceCarDrivingUpdateTest, WakeFramesKeepTheCarAwake)
{
    DrivingUpdateCar u;
    RaceCarPhysicsObject& car = *u.car;
    // Entries of the body list can be null, so each is checked. All bodies are put to sleep, not
    // just the chassis, to show that waking reaches the wheels.
    for (RigidBody* b : car.bodies)
        if (b != nullptr)
            b->SetInactive(true);
    // Two frames, so that one update leaves a count of 1 and the countdown itself can be seen.
    car.wakeFrames = 2;
    car.powertrain.demand = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    u.Step();
    EXPECT_FALSE(u.parts.chassis.IsInactive());
    EXPECT_FALSE(u.parts.bodies[3].IsInactive()) << "every body wakes";
    EXPECT_EQ(car.wakeFrames, 1u);
    EXPECT_GT(car.brakeRamp, 0.0f) << "the awake path ran the brakes";
}

TEST(RaceCarDrivingUpdateTest, HardWorldHitIgnoresSteeringForAMoment)
{
    // A reset needs four things together: a race car index that is not negative, a world touch, a
    // strength above 60000 and an entry value below 0.5. The first row meets them all and every
    // other row breaks one. The strength and entry limits are tested at their exact values, which
    // do not reset.
    const struct
    {
        const char* name;
        int32_t raceCar;
        uint8_t touched;
        float strength, entryValue;
        bool reset;
    } cases[] = {
        {"hard hit", 3, 1, 60001.0f, 0.4f, true},         {"at 60000", 3, 1, 60000.0f, 0.4f, false},
        {"entry value 0.5", 3, 1, 60001.0f, 0.5f, false}, {"no world touch", 3, 0, 90000.0f, 0.0f, false},
        {"no race car", -1, 1, 90000.0f, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        DrivingUpdateCar u;
        RaceCarPhysicsObject& car = *u.car;
        car.raceCarIndex = c.raceCar;
        car.steerEnableTime = 1.0f;
        car.frameInputs.touchedWorld = c.touched;
        // The hit's strength travels in the w lane, next to the contact direction.
        car.frameInputs.worldContact = Vector4{0.0f, 0.0f, 1.0f, c.strength};
        car.frameInputs.worldEntryValue = c.entryValue;
        u.Step();
        // After a reset the timer reads 0 and not one step, so the reset is not followed by an
        // advance in the same update. Otherwise it goes from 1 to 1 + 1/60.
        EXPECT_NEAR(car.steerEnableTime, c.reset ? 0.0f : 1.0f + kUpdateStep, 1e-6f) << c.name;
    }
}

TEST(RaceCarDrivingUpdateTest, TheSteeringGateHidesSteeringFromTheEngineStepOnly)
{
    // Turning against the yaw with a counter-steer gain of 1 asks for as much wheelspin as there is
    // steering; within 0.2 s of the gate's reset the engine step sees none, the assist still does.
    const struct
    {
        // Starting at 0.1, one step brings the timer to about 0.117, still inside the 0.2 s gate.
        // Starting at 0.2 the gate is open, and the full 0.8 of steering comes through as
        // wheelspin.
        float steerEnableTime;
        float wheelspin;
    } cases[] = {{0.1f, 0.0f}, {0.2f, 0.8f}};
    for (const auto& c : cases)
    {
        DrivingUpdateCar u;
        RaceCarPhysicsObject& car = *u.car;
        WheelspinDefinition wheelspin;
        wheelspin.enabled = 1;
        wheelspin.values = Vector4{100.0f, 1.0f, 0.0f, 0.0f};
        car.wheelspinDemand.Bind(&wheelspin);
        // No powertrain: a stopped engine would hold the car on its handbrake, which stops wheelspin.
        car.powertrain.BindDefinition(nullptr);
        car.steerEnableTime = c.steerEnableTime;
        car.SetDriverInputs(0.9f, 0.0f, 0.8f, 0.0f, 0, 0, 0, 0);
        car.recentContact = 1;
        // A negative yaw against the positive steering of 0.8 makes this a counter-steer.
        u.parts.chassis.SetAngularVelocity(Vector4{0.0f, -1.0f, 0.0f, 100.0f});
        u.Step();
        EXPECT_NEAR(car.wheelspinDemand.wheelspin, c.wheelspin, 1e-6f) << c.steerEnableTime;
        EXPECT_EQ(car.driverInputs.Steering(), 0.8f) << "the control itself is kept";
        // The ramp grows by one step in both rows, so the assist reads the steering without the
        // gate.
        EXPECT_NEAR(car.lowSpeedTurnRamp, kUpdateStep, 1e-6f) << "the assist sees the steering";
    }
}

TEST(RaceCarDrivingUpdateTest, AwakeWheelsArePressedDownBySpeedUnlessWrecked)
{
    // 9.81 x mass x |mph| / 100 on each wheel: at 50 mph a 20 kg wheel gains 4.905 m/s^2 downward.
    const struct
    {
        // The negative speed checks that the size of the speed counts and not its sign. The row at
        // 0 mph also shows that nothing else moves the wheels vertically in this setup. The last
        // row repeats the first with a drive state of 1, which removes the push.
        float mph;
        uint32_t driveState;
        float velocityY;
    } cases[] = {{-50.0f, 0, -4.905f * kUpdateStep}, {0.0f, 0, 0.0f}, {-50.0f, 1, 0.0f}};
    for (const auto& c : cases)
    {
        DrivingUpdateCar u;
        RaceCarPhysicsObject& car = *u.car;
        car.signedSpeedMph = KoMathVPU::Vector4Splat(c.mph);
        car.driveState = c.driveState;
        u.Step();
        // The wheels are checked one by one because each gets its own force.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(u.parts.bodies[i].linearVelocity.y, c.velocityY, 1e-6f) << c.mph << " " << i;
    }
}

TEST(RaceCarDrivingUpdateTest, WreckedCarEndsItsDriftOnEveryUpdate)
{
    DrivingUpdateCar u;
    RaceCarPhysicsObject& car = *u.car;
    car.driveState = 2;
    // Shorter than one step of about 0.0167 s, so the countdown must stop at 0 instead of going
    // negative.
    car.countdownTimer = 0.01f;
    // In the second pass the countdown has already run out, so this shows that ending the drift
    // does not depend on it.
    for (int i = 0; i < 2; ++i)
    {
        // Set again in each pass, because the update before has cleared it.
        car.drift.driftActive = 1;
        u.Step();
        EXPECT_EQ(car.drift.driftActive, 0);
    }
    EXPECT_EQ(car.countdownTimer, 0.0f);
    EXPECT_EQ(car.vehicleContacts, 0u);
}

TEST(RaceCarDrivingUpdateTest, RemoteCarFollowsItsOwnersEngineState)
{
    // For a remote car, engine state 0 switches the powertrain off and 2 puts an engine that is
    // off back in gear. The last row sends the same 0 to a car that is not remote, and it must be
    // ignored.
    const struct
    {
        uint8_t remote;
        uint32_t engineState;
        EPowertrainState from, to;
    } cases[] = {
        {1, 0, EPowertrainState::InGear, EPowertrainState::Off},
        {1, 2, EPowertrainState::Off, EPowertrainState::InGear},
        {0, 0, EPowertrainState::InGear, EPowertrainState::InGear},
    };
    for (const auto& c : cases)
    {
        DrivingUpdateCar u;
        RaceCarPhysicsObject& car = *u.car;
        // The chassis is asleep, so the rows also show that the owner's engine state reaches a
        // parked car.
        u.parts.chassis.SetInactive(true);
        car.powertrain.state = c.from;
        car.frameInputs.remoteOwner = c.remote;
        car.frameInputs.engineState = c.engineState;
        u.Step();
        // The parked engine step runs after the switch; Off holds without a key.
        if (c.to == EPowertrainState::InGear)
            EXPECT_NE(car.GetEngineState(), 0u) << int(c.engineState);
        else
            EXPECT_EQ(car.powertrain.state, c.to) << int(c.engineState);
    }
}

TEST(RaceCarDrivingUpdateTest, PostPhysicsSlotSetsUpTheNextSolve)
{
    DrivingUpdateCar u;
    RaceCarPhysicsObject& car = *u.car;
    for (VehicleWheel& wheel : car.wheels)
        wheel.touching = 1;
    // One wheel differs from the others, so the contact parameters are shown to be chosen wheel by
    // wheel.
    car.wheels[2].contactSurface = 2; // special ground
    car.groundedTime = 0.6f;
    car.driverInputs.nitrous = KoMathVPU::Vector4Splat(0.5f);
    car.powertrain.state = EPowertrainState::LaunchHold;
    // Both flags start set, so the checks below prove that the update cleared them.
    car.frontAxleAtRest = car.rearAxleAtRest = 1;
    car.PostPhysicsUpdate(nullptr, KoMathVPU::Vector4Splat(kUpdateStep));
    EXPECT_EQ(car.driveFactor, 0.0f) << "nitrous input";
    // The w lane is 0.2 for a wheel on ordinary ground and -1 for the one on special ground.
    EXPECT_NEAR(car.wheelContactParameters[0].w, 0.2f, 1e-6f);
    EXPECT_NEAR(car.wheelContactParameters[2].w, -1.0f, 1e-6f);
    EXPECT_EQ(car.frontAxleAtRest, 0) << "never at rest in launch hold";
    EXPECT_EQ(car.rearAxleAtRest, 0);
    // Nitrous is the only thing changed before the second call, so the return of the drive factor
    // from 0 to 1 comes from it.
    car.driverInputs.nitrous = Vector4{};
    car.PostPhysicsUpdate(nullptr, KoMathVPU::Vector4Splat(kUpdateStep));
    EXPECT_EQ(car.driveFactor, 1.0f);
}

TEST(RaceCarDrivingUpdateTest, LateSlotGuardsRunawaysAndReappliesAPlacement)
{
    DrivingUpdateCar u;
    RaceCarPhysicsObject& car = *u.car;
    // Fast enough to set off the runaway guard. The w lane holds a limit, not motion, and must
    // survive the stop.
    u.parts.chassis.linearVelocity = Vector4{0.0f, 0.0f, 447.1f, 1000.0f};
    // The spin is on a wheel body while the excess speed is on the chassis, so one body's runaway
    // is seen to stop another.
    u.parts.bodies[1].angularVelocity = Vector4{3.0f, 0.0f, 0.0f, 200.0f};
    car.placementPending = 1;
    car.placementSteerAngle = 1.0f; // clamped to 30 degrees
    car.placementTransform =
        KoMathVPU::Matrix44{{Vector4{1.0f, 0.0f, 0.0f, 0.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f},
                             Vector4{0.0f, 0.0f, 1.0f, 0.0f}, Vector4{5.0f, 0.0f, 6.0f, 1.0f}}};
    // The second argument is the reciprocal of the step.
    car.LateUpdate(KoMathVPU::Vector4Splat(kUpdateStep), KoMathVPU::Vector4Splat(60.0f), nullptr);
    EXPECT_EQ(u.parts.chassis.linearVelocity.z, 0.0f);
    EXPECT_EQ(u.parts.chassis.linearVelocity.w, 1000.0f) << "the limit lane stays";
    EXPECT_EQ(u.parts.bodies[1].angularVelocity.x, 0.0f) << "every body stops";
    // One call covers a tenth of the way from 0 to the clamped angle: 3 degrees, or about 0.052
    // radians. Without the clamp, 1 radian would give 0.1.
    EXPECT_NEAR(car.displaySteerAngle, 0.1f * 30.0f * 0.017453292f, 1e-6f);
    // The placement is used up by one call, so a later update does not move the car back.
    EXPECT_EQ(car.placementPending, 0);
    // The position comes from the last row of the placement transform.
    EXPECT_NEAR(u.parts.chassis.position.x, 5.0f, 1e-5f);
    EXPECT_NEAR(u.parts.chassis.position.z, 6.0f, 1e-5f);
}

namespace
{
// Records the order of the sound object's steps, with the car's run time at each call.
struct SoundStepLog : RaceCarSoundHooks
{
    // Each hook appends its own letter, so one string comparison checks both which steps ran and
    // their order.
    std::string order;
    float dtSeen = 0.0f;
    // The starting values here and in contactsAtCues differ from what the test puts in the car, so
    // a cue hook that was not called would fail the checks.
    float runTimeAtCues = -1.0f;
    uint32_t contactsAtCues = 99;
    void VehicleAudioStep(RaceCarPhysicsObject&, float dt) override
    {
        order += "A";
        dtSeen = dt;
    }
    void EngineSoundUpdate(RaceCarPhysicsObject&, float) override { order += "E"; }
    void SmoothEngineSpeed(RaceCarPhysicsObject&) override { order += "S"; }
    void PlayDrivetrainCues(RaceCarPhysicsObject& car, float) override
    {
        order += "C";
        // Copied during the call, as the update changes both values before the test can look at
        // them.
        runTimeAtCues = car.runTime;
        contactsAtCues = car.vehicleContacts;
    }
};
} // namespace

TEST(RaceCarDrivingUpdateTest, TheSoundObjectRunsAtItsPointsOfEachBranch)
{
    // A and C run in all four branches, with A first and C last. S needs a race car, and E needs a
    // race car that is also awake.
    const struct
    {
        const char* name;
        bool parked;
        int32_t raceCar;
        const char* order;
    } cases[] = {
        {"awake race car", false, 2, "AESC"},
        {"awake, not in the race", false, -1, "AC"},
        {"parked race car", true, 2, "ASC"},
        {"parked, not in the race", true, -1, "AC"},
    };
    for (const auto& c : cases)
    {
        DrivingUpdateCar u;
        RaceCarPhysicsObject& car = *u.car;
        SoundStepLog log;
        car.soundObject = &log;
        // An index of -1 means the car is not in the race.
        car.raceCarIndex = c.raceCar;
        car.runTime = 2.0f;
        // Nonzero, so the cue hook can show that it ran before the count was cleared.
        car.vehicleContacts = 3;
        if (c.parked)
            u.parts.chassis.SetInactive(true);
        u.Step();
        EXPECT_EQ(log.order, c.order) << c.name;
        EXPECT_EQ(log.dtSeen, kUpdateStep) << c.name;
        EXPECT_EQ(log.runTimeAtCues, 2.0f) << c.name << ": the cues come before the run time advances";
        EXPECT_EQ(log.contactsAtCues, 3u) << c.name << ": and before the contact count clears";
        EXPECT_EQ(car.vehicleContacts, 0u) << c.name;
    }
}

TEST(RaceCarDrivingUpdateTest, ACarWithoutASoundObjectStillUpdates)
{
    DrivingUpdateCar u;
    RaceCarPhysicsObject& car = *u.car;
    car.raceCarIndex = 2;
    car.runTime = 2.0f;
    // States the premise: if the fixture ever came with a sound object, this test would no longer
    // cover the null case.
    ASSERT_EQ(car.soundObject, nullptr);
    u.Step();
    EXPECT_NEAR(car.runTime, 2.0f + kUpdateStep, 1e-6f);
}

TEST(RaceCarDrivingUpdateTest, ProfilingMarksFollowTheAwakePath)
{
    DrivingUpdateCar u;
    std::vector<std::string> marks;
    // A lambda without captures converts to a plain function pointer, so the vector has to reach
    // it through the context argument.
    SetDrivingProfileSink([](void* context, const char* name)
                          { static_cast<std::vector<std::string>*>(context)->push_back(name); },
                          &marks);
    u.Step();
    // The first step ran awake; this one takes the parked path with the sink still in place.
    u.parts.chassis.SetInactive(true);
    u.Step();
    // The sink holds a pointer to the local vector, so it has to be removed before the test
    // returns.
    SetDrivingProfileSink(nullptr, nullptr);
    const std::vector<std::string> expected = {"Before driving update", "After update engine",
                                               "After update steering", "After update drift",
                                               "After update Wheels",   "End of driving update"};
    // Comparing the whole list checks the order as well, and an additional mark from the parked
    // step would make it too long.
    EXPECT_EQ(marks, expected) << "the parked update passes none of them";
    u.Step();
    EXPECT_EQ(marks.size(), expected.size()) << "a removed sink hears nothing";
}
