#pragma once
// Four wheels on bodies of their own, spinning about their x axes, with a drivetrain definition
// the driveline and the engine can be bound to.
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/powertrain.h"
#include "vehicle/vehicle_attributes.h"
#include "vehicle/vehicle_wheel.h"

#include <memory>

struct DrivingWheels
{
    RigidBody chassis;
    RigidBody bodies[4];
    VehicleWheel wheels[4];
    DrivetrainDefinition definition;

    explicit DrivingWheels(float wheelInertia = 1.0f)
    {
        chassis.Reset();
        chassis.SetMass(KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 1000.0f});
        for (int i = 0; i < 4; ++i)
        {
            bodies[i].Reset();
            bodies[i].SetMass(KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 20.0f});
            bodies[i].SetLocalInverseInertiaAndUpdate(
                KoMathVPU::Vector4{1.0f / wheelInertia, 1.0f / wheelInertia, 1.0f / wheelInertia, 0.0f});
            wheels[i].Reset();
            wheels[i].chassis = &chassis;
            wheels[i].body = &bodies[i];
        }
        definition.Reset();
    }

    void SetSpin(int i, float omega)
    {
        bodies[i].SetAngularVelocity(KoMathVPU::Vector4{omega, 0.0f, 0.0f, 0.0f});
    }
    float Spin(int i) const { return bodies[i].angularVelocity.x; }
};

// A race car on those wheels with brakes and an engine built into its handling definition and its
// sub-models bound.
struct DrivingTestCar
{
    DrivingWheels parts{2.0f};
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();
    VehicleAttributes attributes;
    EngineAttributes engine;

    DrivingTestCar()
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
        car->ConfigureComponents();
    }
};
