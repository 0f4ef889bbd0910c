/*
 * Brings a race car back to known values and fills in what depends on its model. ResetState clears
 * the siren flag, the nitrous binding and the anti-roll pointers, so SetUpModel and
 * CreateAntiRollJoints have to run after it. ResetForPlacement is the lighter reset for a car
 * being moved: it wakes the bodies, sets pose and motion and clears the drift, without clearing
 * the siren, drive state or anti-roll pointers itself. BuildWheelJoint passes the car's stored
 * records on to a joint.
 */
#include <cstring>

#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/second_pool_joints.h"
#include "vehicle/physics_object_classes.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kResetWakeFrames = 30;
constexpr float kResetTimeSinceDrift = 2.0f;
constexpr float kResetRunTime = 2.0f;
constexpr float kResetCountdown = 1.0f;

const Matrix44 kIdentityPose{{Vector4{1.0f, 0.0f, 0.0f, 0.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f},
                              Vector4{0.0f, 0.0f, 1.0f, 0.0f}, Vector4{0.0f, 0.0f, 0.0f, 1.0f}}};

// The drift fields both resets clear; the base velocity reset also drops the drifting byte.
void ClearDrift(RaceCarDriftState& drift)
{
    drift.driftActive = 0;
    drift.driftAmount = drift.driftTime = drift.driftAngle = drift.lateralForce = 0.0f;
    drift.driftYawBoost = drift.driftYawDamping = drift.maxThrottleLift = drift.driftReferenceSpeed = 0.0f;
    // Zero would read as a drift that had ended this instant.
    drift.timeSinceDrift = kResetTimeSinceDrift;
}
} // namespace

void RaceCarPhysicsObject::SetUpModel(uint8_t siren, const Vector4& cornerTargets, uint8_t allowed,
                                      uint8_t blocked, uint32_t recordDriveState, uint8_t* hardStopTable,
                                      const RaceCarDamageCopy& damage)
{
    control.Bind(&handling.handbrake, chassisBody);
    nitrous.Bind(&handling.drivetrain, this);
    hasSiren = siren;
    // Only a car with a siren gets corner targets here, and only z and w of the vector are used,
    // each spread over four lanes.
    if (hasSiren != 0)
        for (VehicleCornerState& corner : corners)
            corner.SetCornerTargets(KoMathVPU::Vector4Splat(cornerTargets.z),
                                    KoMathVPU::Vector4Splat(cornerTargets.w));
    RefreshAttachments();
    hardStopBlocked = blocked;
    // Written straight to the field, without going through SetDriveState.
    driveState = recordDriveState;
    hardStopAllowed = allowed;
    SetHardStopAllowed(hardStopTable, allowed);
    wreckable = wreckRollActive = wreckRollArmed = wreckRollLatched = 0;
    impactDisabled[0] = impactDisabled[1] = 0;
    damageCopy = damage;
    countdownTimer = kResetCountdown;
}

void RaceCarPhysicsObject::ResetState()
{
    ResetBase();
    travelVelocity = Vector4{};
    ClearDrift(drift);
    drift.driftHoldGainHeading = drift.driftHoldGainTravel = 0.0f;
    drift.driftEndMarker = 0.0f;
    drift.ClearTelemetry();
    control.Reset();
    // Nitrous stays unbound until SetUpModel ties it to the drivetrain again.
    nitrous.Unbind();
    for (WheelJointRecord& joint : wheelJoints)
        joint.Reset();
    chassisDrive.Clear();
    for (float& target : wheelGroundTarget)
        target = -1.0f;
    wakeFrames = kResetWakeFrames;
    pinned = placementPending = hasSiren = 0;
    driveState = 0;
    wreckable = wreckRollActive = wreckRollArmed = wreckRollLatched = 0;
    impactDisabled[0] = impactDisabled[1] = 0;
    pinnedTransform = placementTransform = kIdentityPose;
    placementSteerAngle = 0.0f;
    runTime = kResetRunTime;
    steerEnableTime = lowSpeedTurnRamp = 0.0f;
    // This forgets the pointers only; CreateAntiRollJoints fills them again.
    antiRollJoints[0] = antiRollJoints[1] = nullptr;
    countdownTimer = kResetCountdown;
}

void RaceCarPhysicsObject::CreateAntiRollJoints(IslandManager& islands)
{
    const RigidBody* active = GetMainBody();
    const bool inactive = active != nullptr && active->IsInactive();
    const double stiffness[2] = {handling.frontSuspension.keptValue, handling.rearSuspension.keptValue};
    // The chassis is body 0; bodies 1 and 2 are the front wheels, 3 and 4 the rear ones. Each
    // axle's joint holds the chassis to that axle's first wheel body.
    const RigidBody* chassis = bodyCount > 0 ? bodies[0] : nullptr;
    if (chassis == nullptr)
        return;
    for (int32_t axle = 0; axle < 2; ++axle)
    {
        const int32_t wheel = 1 + 2 * axle;
        // Skips this axle only: if bodies[1] is null, the rear axle can still get its joint to
        // bodies[3].
        if (bodyCount <= wheel || bodies[wheel] == nullptr)
            continue;
        // Checked before creation, so no joint is made that the car's list has no room for.
        if (jointCount >= kMaxJoints)
            return;
        AxisJoint* joint = islands.CreateAntiRollJoint(*chassis, *bodies[wheel], float(stiffness[axle]), -1);
        if (joint == nullptr)
            return;
        // The new joint takes the main body's sleep state, so a sleeping car does not gain an
        // active joint. Without a main body it starts active.
        joint->header.flags = uint8_t(inactive ? (joint->header.flags | Joint::kFlagInactive)
                                               : (joint->header.flags & ~Joint::kFlagInactive));
        AddJoint(&joint->header);
        antiRollJoints[axle] = joint;
    }
}

void RaceCarPhysicsObject::ResetForPlacement(const Matrix44& pose, const Vector4& linearVelocity,
                                             const Vector4& angularVelocity, bool attach)
{
    // The bodies are woken before the pose and velocities are set. Testing both limits keeps the
    // loop inside the array whatever the count says.
    for (int32_t i = 0; i < bodyCount && i < kMaxBodies; ++i)
        if (bodies[i] != nullptr)
            bodies[i]->SetInactive(false);
    wakeFrames = kResetWakeFrames;
    SetPose(pose);
    ResetMotion(linearVelocity, angularVelocity, attach);
    if (attach)
        RefreshAttachments();
    ClearDrift(drift);
    lowSpeedTurnRamp = 0.0f;
    // ClearDrift leaves this marker alone, so each reset sets its own value: 1 here, 0 in
    // ResetState.
    drift.driftEndMarker = 1.0f;
    countdownTimer = kResetCountdown;
}

void RaceCarPhysicsObject::SetCentreOfMassOffset(bool on)
{
    // Recorded even without a chassis, because the network state reads this byte as one of its
    // flags.
    centreOfMassOffset = on ? 1 : 0;
    if (chassisBody == nullptr)
        return;
    float height = 0.0f;
    // The height is a float at byte 32 of an untyped record, and memcpy reads it without alignment
    // or aliasing trouble. With no definition it stays 0.
    if (on && definition != nullptr)
        std::memcpy(&height, static_cast<const uint8_t*>(definition) + 32, sizeof height);
    chassisBody->centreOfMass = Vector4{0.0f, on ? height : 0.0f, 0.0f, 0.0f};
}

bool VehiclePhysicsObject::ResetBase()
{
    steering.Reset();
    signedSpeedMph = previousRevs = Vector4{};
    for (Vector4& v : wheelVectors)
        v = Vector4{};
    // A forgotten handle would leave its voice playing with nobody to stop it.
    StopIgnitionVoice();
    limiterVoice = 0;
    return true;
}

// Part ids 1 to 4 map to records 0 to 3; other ids return false and leave the joint untouched.
// SetUpWheelJoints must have filled the records first, or the joint is set up from old or reset
// values.
bool RaceCarPhysicsObject::BuildWheelJoint(WheelJointSetup& joint, int32_t partId)
{
    if (partId < 1 || partId > 4)
        return false;
    joint.ApplySetup(chassisDrive, wheelJoints[partId - 1], wheelOutputs[partId - 1]);
    return true;
}
