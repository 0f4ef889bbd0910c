/*
 * Runs the race car's work around the wheel joint solve. PostPhysicsUpdate applies the steering,
 * blends the wheels' ground response and fills the wheel joints and the chassis drive from the
 * present wheel state. LateUpdate copies the solver's outputs back to the wheels, runs tyres and
 * brakes on them, and then updates the shown steering and wheel frames. The wheel loads and speeds
 * stored on one pass feed the joint setup of the next. A pending placement is applied at the very
 * end of LateUpdate.
 */
#include <algorithm>
#include <cmath>

#include "core/math/signed_angle.h"
#include "core/math/scalar.h"
#include "physics/rigid_body.h"
#include "physics/second_pool_joints.h"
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
constexpr float kAttributeScale = 10000.0f;
// A car wrecked with kind 3 pushes its wheels backwards at three quarters of their load.
constexpr uint32_t kDriveInputWreckState = 3;
constexpr float kWreckDriveInput = -0.75f;
// The surface grip of the wheel's surface sounds is not kept here: the joint sees none.
constexpr float kNoSurfaceGripChange = 1.0f;

// The geometry lanes are the forward, rolling and lateral speeds that CopySolverOutputsToWheels
// stored. A wheel without a body counts as not settled, so its axle cannot come to rest.
bool WheelSettled(const VehicleWheel& w)
{
    return w.body != nullptr &&
           IsWheelSettled(w.body->linearVelocity, w.geometry.z, w.geometry.y, w.geometry.w);
}
} // namespace

void RaceCarPhysicsObject::UpdateWheelGroundResponse()
{
    // The blend is 1 for the plain ground response and 0 for the wheel's own target. In the air it
    // rises from 0 at 0.05 to 1 at 0.2, so 0.125 gives 0.5. On the ground it falls from 1 at
    // touchdown to 0 at 0.6, so a landing eases into the surface's response.
    const float b =
        isAirborne != 0
            ? (ko::math::Clamp(airborneTime, kAirborneBlendStart, kAirborneBlendEnd) - kAirborneBlendStart) /
                  (kAirborneBlendEnd - kAirborneBlendStart)
            : 1.0f - ko::math::Clamp(groundedTime, 0.0f, kGroundedBlendTime) / kGroundedBlendTime;
    for (int i = 0; i < 4; ++i)
    {
        // A wheel off the ground keeps the target of the surface it last touched, so the fade in
        // the air starts from that value.
        if (wheels[i].touching != 0)
            wheelGroundTarget[i] = (wheels[i].contactSurface & VehicleWheel::kSpecialGroundBit) != 0
                                       ? kSpecialGroundResponse
                                       : kGroundResponse;
        const float target = wheelGroundTarget[i];
        // On special ground with a blend of 0.5 this gives -1 + (0.2 + 1) * 0.5 = -0.4. On other
        // ground the target equals kGroundResponse and the blend changes nothing.
        wheelContactParameters[i].w = target + (kGroundResponse - target) * b;
    }
}

float RaceCarPhysicsObject::ComputeDriveFactor(bool environmentFlagActive) const
{
    // Nitrous comes before every other condition and takes the factor to zero.
    if (driverInputs.nitrous.x > kTiny)
        return 0.0f;
    // Steering reduces the factor only while all of these hold; otherwise it is 1. The environment
    // flag rules this out unless the car is inside the special zone. With the conditions met, a
    // steering input of -0.25 gives 0.75.
    const bool holds = (!environmentFlagActive || insideSpecialZone != 0) && specialGroundContact != 0 &&
                       !IsHandbrakeTurnEngaged() && creationDriveMask != 0;
    return holds ? 1.0f - std::fabs(driverInputs.Steering()) : 1.0f;
}

void RaceCarPhysicsObject::UpdateAxlesAtRest()
{
    // A launch hold, a pending placement or nearly full wheelspin keeps both axles awake, however
    // slowly the wheels move.
    const bool allowed = powertrain.state != EPowertrainState::LaunchHold && placementPending == 0 &&
                         wheelspinDemand.wheelspin < 0.99f;
    // Both wheels of an axle must have settled; one moving wheel keeps the pair out of rest.
    frontAxleAtRest = allowed && WheelSettled(wheels[0]) && WheelSettled(wheels[1]) ? 1 : 0;
    rearAxleAtRest = allowed && WheelSettled(wheels[2]) && WheelSettled(wheels[3]) ? 1 : 0;
}

// Picks a target angle and moves the shown angle a tenth of the way to it. From 0 towards 0.5 it
// goes to 0.05 and then 0.095. A pending placement takes precedence over a drift, and a drift over
// the real steering angle.
void RaceCarPhysicsObject::UpdateDisplaySteerAngle()
{
    float target = steering.wheelAngle;
    if (placementPending != 0)
        target = ko::math::Clamp(placementSteerAngle, -kMaxShownSteer, kMaxShownSteer);
    else if (IsDrifting() && chassisBody != nullptr)
    {
        const Vector4& v = chassisBody->linearVelocity;
        // A car that is barely moving has no direction of travel to show, so the target stays at
        // the steering angle. This also keeps the division below away from zero.
        if (std::fabs(v.x) > kTiny || std::fabs(v.y) > kTiny || std::fabs(v.z) > kTiny)
        {
            const float length = std::sqrt(ko::math::Dot3(v, v));
            const Vector4 dir{v.x / length, v.y / length, v.z / length, 0.0f};
            // Rounding can take the dot product of two unit vectors slightly past 1, where acos
            // gives NaN, hence the clamp.
            float angle = std::acos(ko::math::Clamp(ko::math::Dot3(dir, chassisBody->axisZ), -1.0f, 1.0f));
            // The acos result has no side. The sign is set so that travel towards the chassis's
            // axisX gives a positive angle.
            if (ko::math::Dot3(dir, chassisBody->axisX) < 0.0f)
                angle = -angle;
            target = ko::math::Clamp(angle, -kMaxShownSteer, kMaxShownSteer);
        }
    }
    // A fixed share per late update, as the display is meant to look, not per second.
    displaySteerAngle += (target - displaySteerAngle) * 0.1f;
}

namespace
{
// v turned by angle about the unit axis k (right-hand rule).
Vector4 PostRotated(const Vector4& v, const Vector4& k, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The share of v along the axis that the cosine terms lose, added back so that this part stays
    // unchanged. The axis must be unit length.
    const float d = ko::math::Dot3(k, v) * (1.0f - c);
    const Vector4 cross{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x, 0.0f};
    return Vector4{v.x * c + cross.x * s + k.x * d, v.y * c + cross.y * s + k.y * d,
                   v.z * c + cross.z * s + k.z * d, 0.0f};
}
} // namespace

void RaceCarPhysicsObject::UpdateWheelDisplayFrames()
{
    if (chassisBody == nullptr)
        return;
    const RigidBody& c = *chassisBody;
    for (int32_t i = 0; i < 4; ++i)
    {
        VehicleWheel& wheel = wheels[i];
        if (wheel.body == nullptr)
            continue;
        const RigidBody& b = *wheel.body;
        // The wheel's roll against the chassis, about its own axle.
        Vector4 roll{};
        // Measured from the wheel's up axis to the chassis's, which is why the rows below are
        // turned by the negative angle to reach the wheel.
        Vector4SignedAngleAroundAxis(&roll, b.axisY, c.axisY, b.axisX);
        // Wheels 0 and 1 are the front pair, so only they show the steering.
        const float steer = i < 2 ? displaySteerAngle : 0.0f;
        // The chassis rows turned by the shown steer about the chassis up axis, then rolled back by
        // the spin angle about the turned axle.
        const Vector4 axle = PostRotated(c.axisX, c.axisY, steer);
        const Vector4 forward = PostRotated(c.axisZ, c.axisY, steer);
        // The axes are built from the chassis and not from the wheel body, so only steer and roll
        // are shown. Just the position comes from the wheel body.
        wheel.frame[0] = axle;
        wheel.frame[1] = PostRotated(c.axisY, axle, -roll.x);
        wheel.frame[2] = PostRotated(forward, axle, -roll.x);
        wheel.frame[3] = Vector4{b.position.x, b.position.y, b.position.z, 1.0f};
        // The spring's present length, for the suspension's shown travel.
        if (const PointJoint* spring = suspensionJoints[i]; spring != nullptr && wheel.chassis != nullptr)
        {
            const Vector4 a = wheel.chassis->LocalToWorldPoint(
                Vector4{spring->anchorA.x, spring->anchorA.y, spring->anchorA.z, 0.0f});
            const Vector4 w =
                b.LocalToWorldPoint(Vector4{spring->anchorB.x, spring->anchorB.y, spring->anchorB.z, 0.0f});
            const Vector4 gap{w.x - a.x, w.y - a.y, w.z - a.z, 0.0f};
            // CopySolverOutputsToWheels leaves this lane alone, so the length stays until it is
            // measured again. A wheel without a spring joint keeps its old value.
            wheel.geometry.x = std::sqrt(ko::math::Dot3(gap, gap));
        }
    }
}

void RaceCarPhysicsObject::ApplyRunawayGuard()
{
    const RigidBody* active = GetMainBody();
    if (active == nullptr)
        active = chassisBody;
    if (active == nullptr)
        return;
    const Vector4& v = active->linearVelocity;
    // A NaN speed fails this comparison too, so it goes on to the clearing below just as an
    // excessive speed does.
    if (std::sqrt(ko::math::Dot3(v, v)) <= kRunawaySpeed)
        return;
    for (int32_t i = 0; i < bodyCount && i < kMaxBodies; ++i)
        if (RigidBody* body = bodies[i])
        {
            body->linearVelocity = KoMathVPU::Vector4ClearXYZ(body->linearVelocity);
            body->angularVelocity = KoMathVPU::Vector4ClearXYZ(body->angularVelocity);
        }
}

void RaceCarPhysicsObject::PostPhysicsUpdate(void* world, const Vector4& dt)
{
    PhysicsObject::PostStep(world, dt);
    ApplySteeringToJoints();
    UpdateWheelGroundResponse();
    SetUpWheelJoints(frameInputs.environmentFlagActive != 0);
}

void RaceCarPhysicsObject::SetUpWheelJoints(bool environmentFlagActive)
{
    driveFactor = ComputeDriveFactor(environmentFlagActive);
    // Cleared before the chassis check, so a car without a chassis body leaves no drive from the
    // step before.
    chassisDrive.Clear();
    const VehicleAttributes* attributes = handling.top.record;
    const float* values = attributes != nullptr ? attributes->chassisDriveValues : nullptr;
    uint8_t touching = 0;
    for (const VehicleWheel& wheel : wheels)
        touching = uint8_t(touching + (wheel.touching != 0 ? 1 : 0));
    // Without an attribute record the four values are passed as zero. Values 1 and 3 are stored in
    // units of kAttributeScale, so a stored 0.5 becomes 5000.
    if (chassisBody != nullptr)
        chassisDrive.Set(
            *chassisBody, values != nullptr ? values[0] : 0.0f, values != nullptr ? values[2] : 0.0f,
            values != nullptr ? values[1] * kAttributeScale : 0.0f,
            values != nullptr ? values[3] * kAttributeScale : 0.0f, driveFactor, hasSiren,
            touching > 0 ? 1 : 0, IsDrifting() ? 1 : 0, IsHandbrakeTurnEngaged() ? 1 : 0, wreckRollActive);
    // One burst tyre is enough to set this for all four wheels; which tyre it is does not reach
    // the joints here.
    const Vector4 burst = KoMathVPU::Vector4Splat(frameInputs.burstTyreBits != 0 ? 1.0f : 0.0f);
    for (uint32_t i = 0; i < 4; ++i)
    {
        VehicleWheel& wheel = wheels[i];
        // Outputs and joint are cleared before the body check, so a wheel without a body does not
        // keep last step's joint.
        wheelOutputs[i].ClearPartly();
        wheelJoints[i].Reset();
        if (wheel.body == nullptr)
            continue;
        const float load = wheel.slipState.y;
        // In the wreck state a load of 4000 gives a drive of -3000 whatever the controls ask for.
        // Otherwise the drive is the wheel's bias at the present speed times the load.
        const float drive = driveState == kDriveInputWreckState
                                ? load * kWreckDriveInput
                                : control.GetWheelBias(i, GetSignedSpeed()) * load;
        // The two corner vectors are multiplied lane by lane; this is not a dot product.
        const Vector4 corner = {corners[i].vectors[0].x * corners[i].vectors[1].x,
                                corners[i].vectors[0].y * corners[i].vectors[1].y,
                                corners[i].vectors[0].z * corners[i].vectors[1].z,
                                corners[i].vectors[0].w * corners[i].vectors[1].w};
        wheelJoints[i].Set(
            SnapshotBody(*wheel.body), wheel.contactPosition, wheel.contactNormal, wheel.touching, wheel.body,
            wheel.shape != nullptr ? Vehicle::GetShapeRadius(wheel) : Vector4{}, float(wheel.probeFlag), load,
            drive, burst, kNoSurfaceGripChange, Vehicle::GetRestPosition(wheel), corner, wheel.solverFlag,
            1.0f, 1.0f, uint8_t(i + 1));
    }
    UpdateAxlesAtRest();
    // Set after the loop, because Reset runs on each joint inside it and the flags have to go onto
    // the joints as finally filled.
    wheelJoints[0].atRest = wheelJoints[1].atRest = frontAxleAtRest;
    wheelJoints[2].atRest = wheelJoints[3].atRest = rearAxleAtRest;
}

void RaceCarPhysicsObject::CopySolverOutputsToWheels()
{
    for (uint32_t i = 0; i < 4; ++i)
    {
        VehicleWheel& wheel = wheels[i];
        const WheelSolverOutput& out = wheelOutputs[i];
        // The y lane is the wheel load that SetUpWheelJoints reads, not a solver output, so it is
        // carried over. The solver's own load goes into w.
        wheel.slipState = Vector4{out.slip, wheel.slipState.y, out.contactValue, out.load};
        wheel.geometry = Vector4{wheel.geometry.x, out.rollingSpeed, out.forwardSpeed, out.lateralSpeed};
        wheel.solverFlag = out.solverFlag;
        const float radius = wheel.shape != nullptr ? Vehicle::GetShapeRadius(wheel).x : 0.0f;
        // The difference of the two drive values acts at the wheel's radius: 500 and 200 at a
        // radius of 0.3 give 90. A wheel without a shape has radius 0 and so no reaction.
        wheel.driveReaction = KoMathVPU::Vector4Splat((out.driveValues[0] - out.driveValues[1]) * radius);
        wheel.SetContact(out.touching, out.contactPoint, out.contactPoint, out.contactNormal);
    }
}

void RaceCarPhysicsObject::LateUpdate(const Vector4& dt, const Vector4& dtArgument, void* world)
{
    PhysicsObject::EndStep(dt, dtArgument, world);
    const RigidBody* active = GetMainBody() != nullptr ? GetMainBody() : chassisBody;
    // An inactive car skips the solver outputs, tyres and brakes, but the display, joint and
    // placement steps below still run.
    if (active != nullptr && !active->IsInactive())
    {
        const float maxYaw = tuning.driftMaxYawAngle;
        // The drift angle as a share of its tuned maximum, so 0.3 of 0.6 gives 0.5 on either side.
        // A maximum of zero gives 0 and avoids the division.
        const float shown =
            maxYaw > 0.0f ? ko::math::Clamp(std::fabs(drift.driftAngle) / maxYaw, 0.0f, 1.0f) : 0.0f;
        // Comes before the tyres and brakes so that they work on this step's slip, speeds and
        // contacts.
        CopySolverOutputsToWheels();
        EvaluateTyres(dt.x, shown);
        // The inverse step is passed as 0 for a step of zero length, so no infinity reaches the
        // brakes.
        FinishBrakes(dt.x, dt.x > 0.0f ? 1.0f / dt.x : 0.0f);
    }
    // Must come before the wheel frames, which turn the front wheels by this angle, and before
    // ReapplyPlacement, which clears the flag that selects the placement's steering angle.
    UpdateDisplaySteerAngle();
    UpdateWheelDisplayFrames();
    ApplyRunawayGuard();
    if (IsWreckedOrDisabled())
        WheelJointUpdateWrecked(world);
    else
        WheelJointUpdate(world);
    // The attitude is worked out from the chassis and the whole set of wheels, so it keeps its
    // last value if one of the bodies is missing.
    if (chassisBody != nullptr && wheels[0].body != nullptr && wheels[1].body != nullptr &&
        wheels[2].body != nullptr && wheels[3].body != nullptr)
    {
        const RigidBody& c = *chassisBody;
        Vehicle::UpdateWheelAttitude(attitude, KoMathVPU::Matrix44{{c.axisX, c.axisY, c.axisZ, c.position}},
                                     wheels);
    }
    // Comes last, so the steps above still see the placement as pending and the stored pose is
    // applied on top of their work.
    ReapplyPlacement();
}
