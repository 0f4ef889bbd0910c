#include <algorithm>
#include <cmath>

#include "physics/rigid_body.h"
#include "physics/wheel_contact.h"
#include "vehicle/physics_object_classes.h"

using KoMathVPU::Vector4;

namespace
{
constexpr float kAirborneBlendStart = 0.05f;
constexpr float kAirborneBlendEnd = 0.2f;
constexpr float kGroundedBlendTime = 0.6f;
constexpr float kGroundResponse = 0.2f;
constexpr float kSpecialGroundResponse = -1.0f;
constexpr float kRunawaySpeed = 447.04f;
constexpr float kMaxShownSteer = 30.0f * 0.017453292f;
constexpr float kTiny = 1.1920929e-07f;

float PostClamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}
float PostDot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool WheelSettled(const VehicleWheel& w)
{
    return w.body != nullptr &&
           IsWheelSettled(w.body->linearVelocity, w.geometry.z, w.geometry.y, w.geometry.w);
}
} // namespace

void RaceCarPhysicsObject::UpdateWheelGroundResponse()
{
    const float b =
        isAirborne != 0
            ? (PostClamp(airborneTime, kAirborneBlendStart, kAirborneBlendEnd) - kAirborneBlendStart) /
                  (kAirborneBlendEnd - kAirborneBlendStart)
            : 1.0f - PostClamp(groundedTime, 0.0f, kGroundedBlendTime) / kGroundedBlendTime;
    for (int i = 0; i < 4; ++i)
    {
        if (wheels[i].touching != 0)
            wheelGroundTarget[i] = (wheels[i].contactSurface & VehicleWheel::kSpecialGroundBit) != 0
                                       ? kSpecialGroundResponse
                                       : kGroundResponse;
        const float target = wheelGroundTarget[i];
        wheelContactParameters[i].w = target + (kGroundResponse - target) * b;
    }
}

float RaceCarPhysicsObject::ComputeDriveFactor(bool environmentFlagActive) const
{
    if (controls.nitrous.x > kTiny)
        return 0.0f;
    const bool holds = (!environmentFlagActive || insideSpecialZone != 0) && specialGroundContact != 0 &&
                       !IsHandbrakeTurnEngaged() && creationDriveMask != 0;
    return holds ? 1.0f - std::fabs(controls.Steering()) : 1.0f;
}

void RaceCarPhysicsObject::UpdateAxlesAtRest()
{
    const bool allowed = powertrain.state != EPowertrainState::LaunchHold && placementPending == 0 &&
                         wheelspinDemand.wheelspin < 0.99f;
    frontAxleAtRest = allowed && WheelSettled(wheels[0]) && WheelSettled(wheels[1]) ? 1 : 0;
    rearAxleAtRest = allowed && WheelSettled(wheels[2]) && WheelSettled(wheels[3]) ? 1 : 0;
}

void RaceCarPhysicsObject::UpdateDisplaySteerAngle()
{
    float target = steering.wheelAngle;
    if (placementPending != 0)
        target = PostClamp(placementSteerAngle, -kMaxShownSteer, kMaxShownSteer);
    else if (IsMotionOverrideActive() && chassisBody != nullptr)
    {
        const Vector4& v = chassisBody->linearVelocity;
        if (std::fabs(v.x) > kTiny || std::fabs(v.y) > kTiny || std::fabs(v.z) > kTiny)
        {
            const float length = std::sqrt(PostDot(v, v));
            const Vector4 dir{v.x / length, v.y / length, v.z / length, 0.0f};
            float angle = std::acos(PostClamp(PostDot(dir, chassisBody->axisZ), -1.0f, 1.0f));
            if (PostDot(dir, chassisBody->axisX) < 0.0f)
                angle = -angle;
            target = PostClamp(angle, -kMaxShownSteer, kMaxShownSteer);
        }
    }
    // A fixed share per late update, as the display is meant to look, not per second.
    displaySteerAngle += (target - displaySteerAngle) * 0.1f;
}

void RaceCarPhysicsObject::ApplyRunawayGuard()
{
    const RigidBody* active = GetMainBody();
    if (active == nullptr)
        active = chassisBody;
    if (active == nullptr)
        return;
    const Vector4& v = active->linearVelocity;
    if (std::sqrt(PostDot(v, v)) <= kRunawaySpeed)
        return;
    for (int32_t i = 0; i < bodyCount && i < kMaxBodies; ++i)
        if (RigidBody* body = bodies[i])
        {
            body->linearVelocity = KoMathVPU::Vector4ClearXYZ(body->linearVelocity);
            body->angularVelocity = KoMathVPU::Vector4ClearXYZ(body->angularVelocity);
        }
}

void RaceCarPhysicsObject::PostStep(void* world, const Vector4& dt)
{
    PhysicsObject::PostStep(world, dt);
    ApplySteeringToJoints();
    UpdateWheelGroundResponse();
    driveFactor = ComputeDriveFactor(frameInputs.environmentFlagActive != 0);
    UpdateAxlesAtRest();
}

void RaceCarPhysicsObject::EndStep(const Vector4& dt, const Vector4& dtArgument, void* world)
{
    PhysicsObject::EndStep(dt, dtArgument, world);
    const RigidBody* active = GetMainBody() != nullptr ? GetMainBody() : chassisBody;
    if (active != nullptr && !active->IsInactive())
    {
        const float maxYaw = tuning.driftMaxYawAngle;
        const float shown =
            maxYaw > 0.0f ? PostClamp(std::fabs(drift.driftAngle) / maxYaw, 0.0f, 1.0f) : 0.0f;
        EvaluateTyres(dt.x, shown);
        FinishBrakes(dt.x, dt.x > 0.0f ? 1.0f / dt.x : 0.0f);
    }
    UpdateDisplaySteerAngle();
    ApplyRunawayGuard();
    if (chassisBody != nullptr && wheels[0].body != nullptr && wheels[1].body != nullptr &&
        wheels[2].body != nullptr && wheels[3].body != nullptr)
    {
        const RigidBody& c = *chassisBody;
        Vehicle::UpdateWheelAttitude(attitude, KoMathVPU::Matrix44{{c.axisX, c.axisY, c.axisZ, c.position}},
                                     wheels);
    }
    ReapplyPlacement();
}
