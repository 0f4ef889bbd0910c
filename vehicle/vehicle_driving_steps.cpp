// The vehicle's own small steps of the driving update: the control block, the airborne timer, the
// wheel contact pre-step, the engine sub-step and the end of the wheel step.
#include "physics/rigid_body.h"
#include "core/math/scalar.h"
#include "vehicle/driving_profile.h"
#include "vehicle/physics_object_classes.h"

#include "physics/rigid_body.h"

#include <algorithm>
#include <cmath>

using KoMathVPU::Vector4;

namespace
{
constexpr float kAirborneSpeed = 1.8f;      // m/s
constexpr float kGroundHeightLimit = 0.5f;  // m
constexpr float kRecentContactTime = 0.4f;  // s
constexpr float kGroundProbeLength = 10.0f; // m
constexpr float kSoundFadeStep = 0.05f;     // per call
constexpr float kTouchingNormalY = 0.5f;
// The surface impacts follow the noise over the contact position in metres.
constexpr float kSurfaceNoiseScale = 1.0f;

Vector4 StepMask(bool on)
{
    return on ? KoMathVPU::Vector4Splat(~0u) : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
} // namespace

void VehiclePhysicsObject::SetDriverInputs(float in1, float in2, float in3, float in4, uint8_t in5,
                                           uint8_t in6, uint8_t in7, uint8_t in8)
{
    driverInputs.Reset();
    driverInputs.axes = Vector4{in3, in1, 0.0f, 0.0f};
    driverInputs.brake = KoMathVPU::Vector4Splat(in2);
    driverInputs.nitrous = KoMathVPU::Vector4Splat(in4);
    driverInputs.holdMask = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    driverInputs.handbrakeMask = StepMask(in6 != 0);
    driverInputs.ignitionMask = StepMask(in7 != 0);
    driverInputs.nitrousButton = StepMask(in5 != 0);
    driverInputs.controlByte = in8;
}

void VehiclePhysicsObject::SaveRevsAndGear()
{
    previousRevs = engineSpeed.rpm;
    previousGear = gearbox.gear;
}

uint32_t VehiclePhysicsObject::CountWheelsTouching() const
{
    uint32_t n = 0;
    for (const VehicleWheel& wheel : wheels)
        n += wheel.touching != 0 ? 1u : 0u;
    return n;
}

void VehiclePhysicsObject::AddChassisContacts(int32_t active, int32_t flagged)
{
    chassisContacts += uint32_t(active);
    flaggedChassisContacts += uint32_t(flagged);
    timeSinceContact = 0.0f;
}

void VehiclePhysicsObject::GetOutsideWheelPair(int32_t pair[2]) const
{
    const bool oneWay = steering.position <= 0.0f;
    pair[0] = oneWay ? 1 : 0;
    pair[1] = oneWay ? 3 : 2;
}

void VehiclePhysicsObject::GetGroundProbeRay(Vector4* start, Vector4* end) const
{
    *start = chassisBody != nullptr ? chassisBody->position : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    *end = *start;
    end->y -= kGroundProbeLength;
}

void VehiclePhysicsObject::SetGroundProbeHit(const Vector4& point, const Vector4& normal, uint32_t value)
{
    groundProbe.point = point;
    groundProbe.normal = normal;
    groundProbe.value = value;
    groundProbe.height = (chassisBody != nullptr ? chassisBody->position.y : 0.0f) - point.y;
    groundProbe.valid = 1;
}

float VehiclePhysicsObject::GetGroundHeightLimit() const
{
    if (chassisBody == nullptr || chassisBody->axisY.y >= 0.0f)
        return kGroundHeightLimit;
    return kGroundHeightLimit + 2.0f * chassisHalfExtents.y;
}

void VehiclePhysicsObject::UpdateAirborneTimer(float dt)
{
    wasAirborne = isAirborne;
    float speed = 0.0f;
    if (chassisBody != nullptr)
    {
        const Vector4& v = chassisBody->linearVelocity;
        speed = std::sqrt(ko::math::Dot3(v, v));
    }
    const bool restingOnBody =
        chassisContacts != 0 && groundProbe.valid != 0 && groundProbe.height <= GetGroundHeightLimit();
    if (CountWheelsTouching() == 0 && speed > kAirborneSpeed && !restingOnBody)
    {
        airborneTime += dt;
        groundedTime = 0.0f;
        isAirborne = 1;
    }
    else
    {
        airborneTime = 0.0f;
        groundedTime += dt;
        isAirborne = 0;
    }
}

void VehiclePhysicsObject::UpdateWheelContacts(float dt)
{
    // The wheel surface step reads the contacts the last probe left: rumble, grip and the surface
    // sounds (every wheel's for the player's car, the first wheel's for the others).
    VehicleWheel* const wheelList[4] = {&wheels[0], &wheels[1], &wheels[2], &wheels[3]};
    const Vector4 position = chassisBody != nullptr ? chassisBody->position : Vector4{};
    wheelSurfaceSound.Step(dt, GetSignedSpeed(), kSurfaceNoiseScale, position, wheelList, 0,
                           isPlayerVehicle != 0);
    const Vector4 up = chassisBody != nullptr ? chassisBody->axisY : Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k)
    {
        VehicleWheel& wheel = wheels[k];
        // The raw point is lifted afresh each step, so the offset never adds up.
        const Vector4 p = wheel.contactPoint;
        const Vector4 n = wheel.contactNormal;
        const uint32_t surface = wheel.contactSurface;
        const uint8_t touched = wheel.touching;
        if (touched == 0)
            continue;
        const float lift = wheelSurfaceOffsets[k] * ko::math::Dot3(n, up);
        const Vector4 lifted{p.x + lift * up.x, p.y + lift * up.y, p.z + lift * up.z, p.w};
        wheel.SetContact(n.y > kTouchingNormalY ? touched : uint8_t{0}, p, lifted, n, surface);
    }
}

void VehiclePhysicsObject::UpdateEngineAndSound(float dt)
{
    if (chassisBody != nullptr)
    {
        const RigidBody& body = *chassisBody;
        const float forward = ko::math::Dot3(body.linearVelocity, body.axisZ);
        const Vector4 forwardSpeed = KoMathVPU::Vector4Splat(forward);
        const Vector4 speedValues = KoMathVPU::Vector4Splat(GetSignedSpeed());
        // The gear thresholds and the shift speeds of the handling data are in mph, as is the
        // gear choice of the engine matching; the filters below work in m/s.
        const float forwardMph = forward * VehicleWheel::kMetresPerSecondToMph;
        // The wheelspin of the previous step is this step's traction loss.
        powertrain.Step(dt, forwardMph, body.linearVelocity, brakeRamp, wheelspinDemand.wheelspin,
                        groundedTime, driverInputs, engineSpeed, clutch, gearbox);
        const bool suspended = IsControlActive();
        wheelspinDemand.Step(driverInputs, body, speedValues, dt, suspended);
        throttleResponse.Step(driverInputs, body.linearVelocity, forwardSpeed, dt, suspended);
    }
    UpdateEngineSoundModels(dt);
    const bool running = DriveControls::MaskSet(powertrain.IsStateRunningMask());
    soundFade =
        running ? std::min(soundFade + kSoundFadeStep, 1.0f) : std::max(soundFade - kSoundFadeStep, 0.0f);
    // The ignition hands the engine on once its sample has played; a car with no engine sound
    // plays none, so it cranks at once rather than never.
    if (powertrain.state == EPowertrainState::IgnitionOn &&
        (engineVoicePool == nullptr || engineSound == nullptr))
        powertrain.StartCranking();
}

void VehiclePhysicsObject::VehicleEngineStep(float dt)
{
    DrivingProfileMark(kMarkBeforeDrivingUpdate);
    UpdateSignedSpeed();
    UpdateAirborneTimer(dt);
    UpdateWheelContacts(dt);
    UpdateEngineAndSound(dt);
    DrivingProfileMark(kMarkAfterUpdateEngine);
    if (chassisBody != nullptr)
        chassisBody->IntegrateAccumulators(KoMathVPU::Vector4Splat(dt));
}

void VehiclePhysicsObject::VehicleWheelsStep(float dt)
{
    bool all = true;
    for (const VehicleWheel& wheel : wheels)
        if (wheel.body != nullptr && wheel.touching == 0)
            all = false;
    allWheelsTouching = all ? 1 : 0;
    DrivingProfileMark(kMarkAfterUpdateWheels);
    if (chassisBody != nullptr)
        chassisBody->IntegrateAccumulators(KoMathVPU::Vector4Splat(dt));
    UpdateSignedSpeed();
    recentContact = timeSinceContact < kRecentContactTime ? 1 : 0;
    timeSinceContact += dt;
    DrivingProfileMark(kMarkEndOfDrivingUpdate);
}

void VehiclePhysicsObject::StepSteering(float input, float dt, float rate, uint8_t sensitivity,
                                        float sensitivitySign, bool instant)
{
    if (chassisBody == nullptr)
        return;
    const RigidBody& body = *chassisBody;
    const Vector4 axes[3] = {body.axisX, body.axisY, body.axisZ};
    const bool rear = wheels[2].solverFlag != 0 && wheels[3].solverFlag != 0;
    // The steering data's rates are per second (the steering time is seconds to full lock): the
    // step moves its share of them.
    steering.Step(input, signedSpeedMph.x, body.linearVelocity, body.angularVelocity, axes, rear,
                  sensitivity != 0, sensitivitySign, rate * dt, instant);
}
