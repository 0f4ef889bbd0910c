// The simple driving model's update and late step: what the traffic owner wrote into the control
// block drives the same vehicle steps the race cars use, without drift or assists.
#include "vehicle/physics_object_classes.h"

#include "physics/rigid_body.h"

using KoMathVPU::Vector4;

void TrafficPhysicsObject::Update(const Vector4& dtLanes, uint32_t stepArgument, void* world)
{
    (void)stepArgument;
    (void)world;
    SyncActivation();
    if (chassisBody == nullptr)
        return;
    const float dt = dtLanes.x;
    const float invDt = dt > 0.0f ? 1.0f / dt : 0.0f;
    UpdateSpeedDrivenThrottle();
    const TrafficControlBlock& in = trafficControls;
    driverInputs.axes = Vector4{in.steering, in.throttle, 0.0f, 0.0f};
    driverInputs.brake = KoMathVPU::Vector4Splat(in.brake);
    driverInputs.ignitionMask =
        in.ignition != 0 ? KoMathVPU::Vector4Splat(~0u) : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    // The owner's controls are the car's inputs: the hold a car keeps on its brakes until its
    // first inputs arrive ends with them, as it does for a race car.
    driverInputs.holdMask = Vector4{0.0f, 0.0f, 0.0f, 0.0f};

    const bool awake = !chassisBody->IsInactive();
    if (awake)
    {
        StepDriveSimple(dt, invDt, 1.0f, false);
        StepBrakes(dt, invDt, false);
    }
    ProbeWheelGround(false);
    SaveRevsAndGear();
    control.Step(dt, in.handbrake, false, in.steering, previousGear == 0);
    if (!awake)
    {
        UpdateEngineAndSound(dt);
        StepSteering(0.0f, dt, 1.0f, 0, 1.0f, false);
    }
    else
    {
        VehicleEngineStep(dt);
        ApplyTrafficChassisForces(dt);
        // The owner's steering turns the wheels; the throttle would steer a car that only accelerates.
        StepSteering(in.steering, dt, 1.0f, 0, 1.0f, false);
        control.Settle(in.throttle, in.brake, in.steering, dt, false, isAirborne != 0, signedSpeedMph.x);
        VehicleWheelsStep(dt);
    }
    // The traffic car has no post-physics step of its own: its front axle joints take the steering
    // here, parked or not, so the solve turns the wheels the owner steers.
    ApplySteeringToJoints();
    if (awake)
        TransferWheelSpinToJoints();
}

void TrafficPhysicsObject::LateUpdate(const Vector4& dt, const Vector4& dtArgument, void* world)
{
    PhysicsObject::EndStep(dt, dtArgument, world);
    TrafficWheelUpdate(dt.x);
    FinishBrakes(dt.x, dt.x > 0.0f ? 1.0f / dt.x : 0.0f);
    if (trafficControls.wrecked != 0)
        WheelJointUpdateWrecked(world);
    else
        WheelJointUpdate(world);
}
