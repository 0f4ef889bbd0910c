// The vehicle's own steps that run its sub-models: the brake passes and the drivetrain masks.
#include "vehicle/physics_object_classes.h"

#include "vehicle/driving_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct SubStepCar
{
    DrivingWheels parts{2.0f};
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();
    VehicleAttributes attributes;
    EngineAttributes engine;

    SubStepCar()
    {
        attributes.frontBrakeTorque = 1500.0f;
        attributes.rearBrakeTorque = 900.0f;
        engine.idleRpm = 900.0f;
        engine.maxRpm = 7000.0f;
        engine.inertia = 0.5f;
        engine.finalDrive = 3.0f;
        engine.frontDriveShare = 0.4f;
        attributes.engine = &engine;
        car->handling.Reset();
        car->handling.Build(&attributes, nullptr);
        car->chassisBody = &parts.chassis;
        for (int i = 0; i < 4; ++i)
        {
            car->wheels[i].body = &parts.bodies[i];
            car->wheels[i].chassis = &parts.chassis;
        }
        car->BindSubModels();
    }
};
} // namespace

TEST(VehicleSubStepsTest, BindTakesTheDefinitionsBlocks)
{
    SubStepCar s;
    RaceCarPhysicsObject& car = *s.car;
    EXPECT_EQ(car.brakes[0].capacity, 1500.0f);
    EXPECT_EQ(car.brakes[3].capacity, 900.0f);
    EXPECT_EQ(car.brakes[2].wheel, &car.wheels[2]);
    EXPECT_EQ(car.engineSpeed.rpm.x, 900.0f) << "the engine starts at idle";
    EXPECT_EQ(car.driveline.definition, &car.handling.drivetrain);
    EXPECT_EQ(car.steering.definition, &car.handling.steering);
    EXPECT_EQ(car.steering.tuning, &car.handling.response);
    EXPECT_EQ(car.aero.definition, &car.handling.aero);
    EXPECT_EQ(car.powertrain.definition, &car.handling.drivetrain);
}

TEST(VehicleSubStepsTest, BrakeFirstPassDemandsAndLocks)
{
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
        SubStepCar s;
        RaceCarPhysicsObject& car = *s.car;
        car.control.state = c.handbrakeState;
        car.powertrain.drivetrainOpen = c.open;
        car.powertrain.state = c.state;
        car.powertrain.demand = KoMathVPU::Vector4{0.0f, 0.5f, 0.0f, 0.0f};
        car.BrakeFirstPass(0.02f, 50.0f, c.lockAll);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(car.brakes[i].amount, c.amounts[i]) << c.name << " " << i;
            EXPECT_EQ(car.brakes[i].lockMask, c.locks[i]) << c.name << " " << i;
        }
        EXPECT_NEAR(car.brakeRamp, c.ramp, 1e-6f) << c.name;
        EXPECT_NEAR(car.brakes[0].capacity, c.frontCapacity, 1e-3f) << c.name;
        EXPECT_NEAR(car.brakes[2].capacity, c.rearCapacity, 1e-3f) << c.name;
    }
    SubStepCar s;
    s.car->powertrain.demand = KoMathVPU::Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 10; ++i)
        s.car->BrakeFirstPass(0.02f, 50.0f, false);
    EXPECT_EQ(s.car->brakeRamp, 1.0f) << "full after 0.1 s at full demand";
    s.car->powertrain.demand = KoMathVPU::Vector4{};
    s.car->BrakeFirstPass(0.02f, 50.0f, false);
    EXPECT_EQ(s.car->brakeRamp, 0.0f);
}

TEST(VehicleSubStepsTest, DrivetrainStepSetsTheAxleMasks)
{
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
        s.car->DrivetrainStep(0.01f, 100.0f, 1.0f, false);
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
    EXPECT_EQ(car.baseState.groupMask, 0xfff);
    EXPECT_EQ(car.baseState.counter, 0);
    EXPECT_EQ(car.baseState.flags, 0);
    EXPECT_EQ(car.baseState.target.w, 0.0f);

    VehicleCornerState& corner = car.corners[1];
    corner.word = 5;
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

    car.powertrain.state = EPowertrainState::Idle;
    car.clutch.SetEngagement(KoMathVPU::Vector4{});
    car.EngageGear();
    EXPECT_EQ(car.powertrain.state, EPowertrainState::InGear);
    EXPECT_EQ(car.clutch.Engagement(), 1.0f);
}
