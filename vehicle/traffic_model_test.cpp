/*
 * Checks the simple driving model on a car put together by hand, with no vehicle world or pool
 * behind it. A test writes its inputs straight into the control block, the wheels or the chassis
 * body. Some then call a single step such as TrafficWheelUpdate by itself, while the last two run
 * whole updates, and the results are read back from the same wheels, bodies and joints. The car is
 * built anew for each table row, so no state carries over from one case to the next.
 */
#include "vehicle/physics_object_classes.h"

#include "physics/physics_shape.h"
#include "vehicle/driving_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using KoMathVPU::Vector4;

struct TrafficCar
{
    // The car holds raw pointers into parts and shapes. Members are destroyed in reverse order, so
    // declaring car last makes it go first, while what it points to still exists.
    DrivingWheels parts;
    PhysicsShape shapes[4];
    std::unique_ptr<TrafficPhysicsObject> car = std::make_unique<TrafficPhysicsObject>();

    TrafficCar()
    {
        // Update returns early while chassisBody is null, so without this link the driving steps
        // would not run.
        car->chassisBody = &parts.chassis;
        car->tuning.yawDampingFullSpeed = 40.0f;
        for (int i = 0; i < 4; ++i)
        {
            shapes[i].InitCylinder();
            // The x lane is the radius the slip table relies on: a spin of 30 gives a rim speed of
            // 30 x 0.4 = 12.
            shapes[i].dimensions = Vector4{0.4f, 0.2f, 0.0f, 0.0f};
            car->wheels[i].body = &parts.bodies[i];
            car->wheels[i].chassis = &parts.chassis;
            car->wheels[i].shape = &shapes[i];
        }
    }
};
} // namespace

TEST(TrafficModelTest, StartsWithAnEmptyControlBlock)
{
    TrafficCar t;
    EXPECT_EQ(t.car->trafficControls.trafficIndex, -1);
    EXPECT_EQ(t.car->trafficControls.controlScale, 1.0f);
    EXPECT_EQ(t.car->trafficControls.throttle, 0.0f);
    EXPECT_EQ(t.car->control.state, SimpleHandbrakeTurn::Released);
    EXPECT_FALSE(t.car->IsDrifting()) << "traffic never drifts";
    EXPECT_FALSE(t.car->IsControlEngaged());
}

TEST(TrafficModelTest, SpeedDrivenThrottleFollowsTheSpeedFraction)
{
    // 20 mph gives 0.5, so a straight line from zero reaches full throttle at 40 mph and 80 mph
    // has to be clamped to 1. Rolling backwards gives 0, not a negative throttle. With the flag
    // off, the owner's 0.7 stays as written.
    const struct
    {
        uint8_t driven;
        float mph, throttle;
    } cases[] = {{1, 0.0f, 0.0f}, {1, 20.0f, 0.5f}, {1, 80.0f, 1.0f}, {1, -10.0f, 0.0f}, {0, 20.0f, 0.7f}};
    for (const auto& c : cases)
    {
        TrafficCar t;
        t.car->trafficControls.throttle = 0.7f;
        t.car->trafficControls.speedDrivenThrottle = c.driven;
        t.car->signedSpeedMph = KoMathVPU::Vector4Splat(c.mph);
        t.car->UpdateSpeedDrivenThrottle();
        EXPECT_NEAR(t.car->trafficControls.throttle, c.throttle, 1e-6f) << int(c.driven) << " " << c.mph;
    }
}

TEST(TrafficModelTest, ChassisForces)
{
    for (uint8_t airborne : {0, 1})
    {
        TrafficCar t;
        t.car->isAirborne = airborne;
        t.parts.chassis.SetAngularVelocity(Vector4{1.0f, 2.0f, -1.0f, 0.0f});
        t.car->ApplyTrafficChassisForces(1.0f / 30.0f);
        // A step of 1/30 s costs two factors of 0.98, in the air or on the ground: 2.0 becomes
        // 1.9208 here, and -1.0 becomes -0.9604 below.
        EXPECT_NEAR(t.parts.chassis.angularVelocity.y, 2.0f * 0.98f * 0.98f, 1e-5f);
        EXPECT_NEAR(t.parts.chassis.angularVelocity.z, -0.98f * 0.98f, 1e-5f);
        // Only an airborne car is pushed down, by 15 x the mass of 1000. The mass sits in the w
        // lane of the force, so adding a force must leave that lane alone.
        EXPECT_NEAR(t.parts.chassis.force.y, airborne ? -15.0f * 1000.0f : 0.0f, 1e-2f);
        EXPECT_EQ(t.parts.chassis.force.w, 1000.0f) << "the mass stays";
    }
}

TEST(TrafficModelTest, WheelSlipFormulas)
{
    // Axle +x under an up of +y rolls along -z; the rim speed is the spin x radius 0.4.
    const struct
    {
        // Kappa is (rim - forward) / forward: (12 - 10) / 10 = 0.2, and -1 for a locked wheel. At
        // rest the rim speed of 5 comes out as 5, so the division by zero speed is avoided. Alpha
        // is in degrees with the sign opposite to the lateral speed: -atan(2 / 10) = -11.31.
        const char* name;
        Vector4 velocity;
        float spin, rim, forward, lateral, kappa, alpha;
    } cases[] = {
        {"spinning up", {2.0f, 0.0f, -10.0f, 0.0f}, 30.0f, 12.0f, 10.0f, 2.0f, 0.2f, -11.309932f},
        {"locked", {0.0f, 0.0f, -10.0f, 0.0f}, 0.0f, 0.0f, 10.0f, 0.0f, -1.0f, 0.0f},
        {"spinning at rest", {0.0f, 0.0f, 0.0f, 0.0f}, 12.5f, 5.0f, 0.0f, 0.0f, 5.0f, 0.0f},
        {"rolling", {0.0f, 0.0f, -10.0f, 0.0f}, 25.0f, 10.0f, 10.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        TrafficCar t;
        for (int i = 0; i < 4; ++i)
        {
            t.parts.bodies[i].SetLinearVelocity(c.velocity);
            t.parts.SetSpin(i, c.spin);
        }
        // All four wheels get the same velocity and spin, so the zero slip expected on wheel 0 can
        // come only from its missing contact.
        t.car->wheels[1].touching = 1;
        t.car->TrafficWheelUpdate(1.0f / 60.0f);
        const VehicleWheel& w = t.car->wheels[1];
        EXPECT_NEAR(w.geometry.y, c.rim, 1e-4f) << c.name;
        EXPECT_NEAR(w.geometry.z, c.forward, 1e-4f) << c.name;
        EXPECT_NEAR(w.geometry.w, c.lateral, 1e-4f) << c.name;
        EXPECT_NEAR(w.slipState.z, c.kappa, 1e-5f) << c.name;
        EXPECT_NEAR(w.slipState.w, c.alpha, 1e-4f) << c.name;
        EXPECT_EQ(w.slipState.x, 250.0f) << "a quarter of the chassis mass";
        EXPECT_EQ(t.car->wheels[0].slipState.z, 0.0f) << "a wheel off the ground keeps no slip";
    }
}

TEST(TrafficModelTest, TheBrakeRaisesTheEffectLevels)
{
    TrafficCar t;
    // The y lane of the demand is the brake. It acts as a floor for the two effect levels: 0.2
    // rises to 0.7, while 0.9 is already higher and stays.
    t.car->powertrain.demand = Vector4{0.0f, 0.7f, 0.0f, 0.0f};
    t.car->wheels[2].touching = 1;
    t.car->wheels[2].effectLevels = Vector4{0.0f, 0.0f, 0.2f, 0.9f};
    t.car->TrafficWheelUpdate(1.0f / 60.0f);
    const VehicleWheel& w = t.car->wheels[2];
    EXPECT_EQ(w.inContact, 1);
    EXPECT_EQ(w.smokeEnabled, 1);
    EXPECT_NEAR(w.effectLevels.z, 0.7f, 1e-6f);
    EXPECT_NEAR(w.effectLevels.w, 0.9f, 1e-6f);
    EXPECT_EQ(t.car->wheels[3].inContact, 0);
}

TEST(TrafficModelTest, UpdateSteersByTheOwnersSteeringNotTheThrottle)
{
    // The first row would turn the wheels if the throttle were taken for steering; the last gives
    // both inputs, with the steering to the negative side.
    const struct
    {
        float throttle, steering;
        bool turned;
    } cases[] = {{1.0f, 0.0f, false}, {0.0f, 0.5f, true}, {1.0f, -0.5f, true}};
    for (const auto& c : cases)
    {
        TrafficCar t;
        TrafficPhysicsObject& car = *t.car;
        SteeringDefinition& steer = car.handling.steering;
        steer.Reset();
        steer.shapeParameter = 1.0f;
        // Every breakpoint has the same lock of 30, so the car's speed cannot change the outcome.
        for (int i = 0; i < 8; ++i)
            steer.speedToLock.points[i] = PiecewiseLinearCurve::Breakpoint{10.0f * float(i), 30.0f};
        steer.maxLockDegrees = 40.0f;
        steer.rateScale = 2.0f;
        steer.returningRate = 0.5f;
        steer.crossingRate = 3.0f;
        car.handling.response.Reset();
        car.steering.Bind(&steer, &car.handling.response);
        t.parts.chassis.axisX = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
        t.parts.chassis.axisY = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        t.parts.chassis.axisZ = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        // The front joints are entered both as steering and as axle joints, the rear one as an
        // axle joint only. Its angle staying at 0 shows that steering reaches only the steerJoints
        // entries.
        AxisPairJoint front[2] = {}, rear = {};
        car.steerJoints[0] = car.axleJoints[0] = &front[0];
        car.steerJoints[1] = car.axleJoints[1] = &front[1];
        car.axleJoints[2] = &rear;
        car.trafficControls.throttle = c.throttle;
        car.trafficControls.steering = c.steering;
        for (int i = 0; i < 5; ++i)
            car.Update(KoMathVPU::Vector4Splat(1.0f / 60.0f), 0, nullptr);
        // The solve sees the angle the wheels were steered to, on the front axle only.
        for (const AxisPairJoint& joint : front)
        {
            // Compared without a tolerance, since both lanes must carry the very angle the
            // steering holds.
            EXPECT_EQ(joint.parameter.x, car.steering.wheelAngle) << c.steering;
            EXPECT_EQ(joint.parameter.w, car.steering.wheelAngle) << c.steering;
        }
        EXPECT_EQ(rear.parameter.x, 0.0f);
        if (c.turned)
        {
            EXPECT_NE(front[0].parameter.x, 0.0f) << c.steering;
        }
        car.LateUpdate(KoMathVPU::Vector4Splat(1.0f / 60.0f), KoMathVPU::Vector4Splat(60.0f), nullptr);
        // A positive product means the steering moved to the side that was asked for: with -0.5
        // the position must be negative too.
        if (c.turned)
            EXPECT_GT(car.steering.position * c.steering, 0.0f) << c.steering;
        else
            EXPECT_EQ(car.steering.position, 0.0f) << "full throttle, wheels straight";
        EXPECT_FALSE(car.IsDrifting());
    }
}

// A new car holds on its brakes until its first inputs arrive; the owner's control block is
// those inputs, so the powertrain no longer sees the hold once the car has been updated.
TEST(TrafficModelTest, TheOwnersControlsEndTheHoldOnTheBrakes)
{
    TrafficCar t;
    TrafficPhysicsObject& car = *t.car;
    car.driverInputs.Reset();
    // The hold must be set beforehand, or finding it clear after the update would prove nothing.
    ASSERT_TRUE(DriveControls::MaskSet(car.driverInputs.holdMask));
    // Three different values, so that a swapped lane would show: Update packs steering and
    // throttle into one vector and spreads the brake over another.
    car.trafficControls.throttle = 0.65f;
    car.trafficControls.brake = 0.15f;
    car.trafficControls.steering = -0.3f;
    car.Update(KoMathVPU::Vector4Splat(1.0f / 60.0f), 0, nullptr);
    EXPECT_FALSE(DriveControls::MaskSet(car.driverInputs.holdMask));
    EXPECT_EQ(car.driverInputs.Throttle(), 0.65f);
    EXPECT_EQ(car.driverInputs.Brake(), 0.15f);
    EXPECT_EQ(car.driverInputs.Steering(), -0.3f);
}
