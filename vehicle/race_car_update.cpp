/*
 * Advances a race car by one physics step, with the small rules that step relies on. Update first
 * settles damage, waking, burst tyre trim and the pin, then samples whether the chassis is awake
 * and keeps that answer for the step. An awake car gets drive and brake forces, then engine,
 * aerodynamics, steering, drift and wheels in that order; a sleeping one gets just engine, sound,
 * controls and parked tyres. Later calls read what earlier ones stored, such as the drift amount,
 * so the order is part of the behaviour.
 */
#include <algorithm>
#include <cmath>
#include <iterator>

#include "physics/rigid_body.h"
#include "core/math/scalar.h"
#include "vehicle/driving_profile.h"
#include "vehicle/physics_object_classes.h"

using KoMathVPU::Vector4;

namespace
{
constexpr float kWreckableDamage = 0.91f;
constexpr float kBurstTrimDegrees = 2.0f;
constexpr float kAssistSpeedMph = 5.0f;
// Yaw acceleration at full input and full ramp. It is negative because a positive steering input
// turns the car negatively about its up axis.
constexpr float kAssistYawGain = -15.0f;
} // namespace

// Folds the powertrain states into three: off, ignition on, and 2 for all the rest, cranking and
// gear changes included.
uint32_t RaceCarPhysicsObject::GetEngineState() const
{
    if (powertrain.state == EPowertrainState::Off)
        return 0;
    return powertrain.state == EPowertrainState::IgnitionOn ? 1 : 2;
}

bool RaceCarPhysicsObject::AreAllWheelsAirborne() const
{
    return std::none_of(std::begin(wheels), std::end(wheels),
                        [](const VehicleWheel& w) { return w.touching != 0; });
}

// The wreckable mark is worked out afresh on each call, so it drops again if the damage falls
// below 0.91 and the vulnerable flag clears. The countdown stops at 0: 0.01 left with a step of
// 1/60 gives 0, not a negative time.
void RaceCarPhysicsObject::UpdateWreckableAndCountdown(float dt, float damageLevel, bool vulnerableToWrecking)
{
    wreckable = damageLevel >= kWreckableDamage || vulnerableToWrecking ? 1 : 0;
    countdownTimer = std::max(countdownTimer - dt, 0.0f);
}

// Any set bit gives the same pull, whichever tyre it stands for. The side is remembered in the
// sign of the trim, and a trim of 0 counts as positive, so a new burst with centred steering
// starts at +2. At position 0.6 it flips to -2 and stays there until the position falls below
// -0.5, which keeps it from switching back and forth around one threshold.
void RaceCarPhysicsObject::ApplyBurstTyreTrim(uint32_t burstTyreBits)
{
    if (burstTyreBits == 0)
    {
        steering.trim = 0.0f;
        return;
    }
    // The pull only changes side when the driver steers hard against it.
    if (steering.trim >= 0.0f)
        steering.trim = steering.position > 0.5f ? -kBurstTrimDegrees : kBurstTrimDegrees;
    else
        steering.trim = steering.position < -0.5f ? kBurstTrimDegrees : -kBurstTrimDegrees;
}

// Holds a pinned car's orientation and its x and z, while the height stays with the physics so
// that the car can still settle on its suspension.
void RaceCarPhysicsObject::ApplyPin()
{
    if (pinned == 0 || chassisBody == nullptr)
        return;
    RigidBody& body = *chassisBody;
    const Vector4& p = pinnedTransform.rows[3];
    body.SetTransform(
        KoMathVPU::Matrix44{{pinnedTransform.rows[0], pinnedTransform.rows[1], pinnedTransform.rows[2],
                             Vector4{p.x, body.position.y, p.z, body.position.w}}});
    // The world inertia depends on the orientation just set, so it has to be refreshed before
    // anything uses it to turn torque into rotation.
    body.UpdateWorldInverseInertia();
    body.SetLinearVelocity(Vector4{0.0f, 0.0f, body.linearVelocity.z, 0.0f});
    body.SetAngularVelocity(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
}

// Adds yaw to a nearly stationary car under throttle and steering. The ramp climbs by dt while the
// conditions hold and falls by dt otherwise, within 0 to 1, so the help fades out instead of
// stopping dead. From 0.5 with dt 0.1 and full input the ramp becomes 0.6 and the yaw change is 1
// x 0.6 x -15 x 0.1 = -0.9.
void RaceCarPhysicsObject::LowSpeedTurnAssist(float throttle, float steeringInput, float dt,
                                              bool touchedWorld, const Vector4& worldContactNormal)
{
    if (chassisBody == nullptr)
        return;
    RigidBody& body = *chassisBody;
    bool on = std::fabs(signedSpeedMph.x) < kAssistSpeedMph && recentContact != 0 && throttle > 0.5f &&
              std::fabs(steeringInput) > 0.5f;
    // While touching the world, the help is kept just for an obstacle ahead. A unit normal
    // pointing straight back at the car gives 1 here, one from the side gives 0; 0.8 allows about
    // 37 degrees either way.
    if (on && touchedWorld)
        on = -ko::math::Dot3(worldContactNormal, body.axisZ) > 0.8f;
    lowSpeedTurnRamp = std::min(std::max(lowSpeedTurnRamp + (on ? dt : -dt), 0.0f), 1.0f);
    const float k = steeringInput * lowSpeedTurnRamp * kAssistYawGain * dt;
    const Vector4& up = body.axisY;
    body.SetAngularVelocity(Vector4{body.angularVelocity.x + k * up.x, body.angularVelocity.y + k * up.y,
                                    body.angularVelocity.z + k * up.z, 0.0f});
}

// Slows a wrecked car and watches for it to come to rest after rolling over. The latched flag
// marks that it has been upside down; the armed flag waits for the roll to end.
void RaceCarPhysicsObject::WreckBehaviour(float dt)
{
    if (chassisBody == nullptr)
        return;
    RigidBody& body = *chassisBody;
    const Vector4& v = body.linearVelocity;
    const float speed = body.IsInactive() ? 0.0f : std::sqrt(ko::math::Dot3(v, v));
    // The damping factor itself grows with speed: 0.001 at 100, but 0.0001 at 10. A sleeping body
    // counts as standing still.
    const float d = speed * 0.00001f;
    DampLocalVelocity(body, Vector4{d, d, d, 0.0f}, dt);
    const float roll = std::fabs(body.GetLocalAngularVelocity().z);
    if (wreckRollLatched != 0)
    {
        const float k = roll * 0.001f;
        body.DampAngularVelocity(Vector4{k, k, k, 0.0f}, KoMathVPU::Vector4Splat(dt));
    }
    // Comes before the early return, so a wreck that is not in a roll loses its drift too.
    EndDrift();
    if (wreckRollActive == 0)
        return;
    // Arms once. The latch is not cleared in this method, so the roll damping above carries on
    // after the release and a second turn onto the roof does not arm it again.
    if (wreckRollLatched == 0 && body.axisY.y < 0.0f)
        wreckRollArmed = wreckRollLatched = 1;
    const bool anyContact = std::any_of(std::begin(wheels), std::end(wheels),
                                        [](const VehicleWheel& w) { return w.touching != 0; });
    // Released when the roll is below 2 rad/s and the car either has a wheel down or stands within
    // 30 degrees of upright, whose cosine is 0.8660254. Then the centre of mass goes back to the
    // body's origin.
    if (roll < 2.0f && (anyContact || body.axisY.y > 0.8660254f) && wreckRollArmed != 0)
    {
        wreckRollArmed = wreckRollActive = 0;
        body.SetCentreOfMass(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    }
}

namespace
{
constexpr float kWheelDownforcePerMph = 9.81f / 100.0f;
constexpr float kSteerEnableTime = 0.2f;
constexpr float kHardWorldHit = 60000.0f;
constexpr float kPlacementDriftStart = 5.0f * 0.017453292f;
constexpr float kPlacementDriftFull = 20.0f * 0.017453292f;

uint32_t EngineStateOf(EPowertrainState s)
{
    return s == EPowertrainState::Off ? 0u : s == EPowertrainState::IgnitionOn ? 1u : 2u;
}
} // namespace

float RaceCarPhysicsObject::TyreDriftValue(float driving) const
{
    if (placementPending == 0)
        return driving;
    const float a = placementSteerAngle;
    const float t = std::min(
        std::max((std::fabs(a) - kPlacementDriftStart) / (kPlacementDriftFull - kPlacementDriftStart), 0.0f),
        1.0f);
    return a > 0.0f ? t : (a < 0.0f ? -t : 0.0f);
}

bool RaceCarPhysicsObject::TyreDriftFlag() const
{
    // The argument is ignored while a placement is pending, so flag and value come from the same
    // angle and agree.
    return placementPending != 0 ? TyreDriftValue(0.0f) != 0.0f : IsDrifting();
}

void RaceCarPhysicsObject::EvaluateTyres(float dt, float driftValue)
{
    // A handbrake turn outranks the hold brake: it gives full braking even when holdBrake is set,
    // and otherwise a held car passes 0 to the tyres instead of the pedal demand.
    const float brake =
        IsHandbrakeTurnEngaged() ? 1.0f : (powertrain.holdBrake != 0.0f ? 0.0f : powertrain.demand.y);
    const Vector4 brakeValue = KoMathVPU::Vector4Splat(brake);
    const Vector4 fade = KoMathVPU::Vector4Splat(control.fade);
    const Vector4 drifting = KoMathVPU::Vector4Splat(TyreDriftValue(driftValue));
    const bool driftFlag = TyreDriftFlag();
    for (uint32_t i = 0; i < 4; ++i)
    {
        const Vector4& c = corners[i].vectors[0];
        const bool cornerSet = c.x != 0.0f || c.y != 0.0f || c.z != 0.0f || c.w != 0.0f;
        wheels[i].EvaluateTyreContact(dt, brakeValue, fade, drifting, IsHandbrakeTurnEngaged(), driftFlag,
                                      cornerSet, i);
    }
}

// Clears the slip, geometry and solver values left from driving before the usual evaluation, so a
// sleeping car's tyres do not work from its last moving step.
void RaceCarPhysicsObject::EvaluateParkedTyres(float dt)
{
    for (VehicleWheel& wheel : wheels)
    {
        wheel.slipState = Vector4{wheel.slipState.x, wheel.slipState.y, 0.0f, 0.0f};
        wheel.geometry = Vector4{wheel.geometry.x, 0.0f, 0.0f, 0.0f};
        wheel.solverFlag = 0;
    }
    EvaluateTyres(dt, drift.driftAmount);
}

void RaceCarPhysicsObject::Update(const Vector4& dtLanes, uint32_t stepArgument, void* world)
{
    (void)stepArgument;
    (void)world;
    if (chassisBody == nullptr)
        return;
    const float dt = dtLanes.x;
    // A step of zero length gives 0 here instead of dividing by zero.
    const float invDt = dt > 0.0f ? 1.0f / dt : 0.0f;
    const RaceCarFrameInputs& in = frameInputs;
    RigidBody& chassis = *chassisBody;
    RigidBody* active = GetMainBody() != nullptr ? GetMainBody() : chassisBody;

    UpdateWreckableAndCountdown(dt, in.damageLevel, in.vulnerableToWrecking != 0);
    // Sampled once; the wake test, the brakes, the downforce, the aerodynamics and the wreck
    // handling all go by this answer.
    const bool wrecked = IsWreckedOrDisabled();

    // Wake test: a placement, a wreck or a closed clutch keeps the car from sleeping.
    if (active->IsInactive() && (wakeFrames > 0 || wrecked || clutch.Engagement() > 0.0f))
        Activate();
    // Counts down on awake steps as well, so a value of 30 holds off sleep for 30 updates, not for
    // 30 wake-ups.
    if (wakeFrames > 0)
        --wakeFrames;
    SyncActivation();

    travelVelocity = active->IsInactive() ? Vector4{0.0f, 0.0f, 0.0f, 0.0f} : active->linearVelocity;
    ownerValueCopy = in.ownerValue;
    ApplyBurstTyreTrim(in.burstTyreBits);
    ApplyPin();

    // Read after waking and pinning. It stays fixed for the step even if the chassis falls asleep
    // on the way, so the spin transfer at the end matches the branch that ran.
    const bool awake = !chassis.IsInactive();
    // These range tests rely on the order of the enum: the states of one shift must stay together,
    // from declutch to engage.
    const bool upshift = powertrain.state >= EPowertrainState::UpshiftDeclutch &&
                         powertrain.state <= EPowertrainState::UpshiftEngage;
    const bool downshift = powertrain.state >= EPowertrainState::DownshiftDeclutch &&
                           powertrain.state <= EPowertrainState::DownshiftEngage;
    if (awake)
    {
        StepDriveSimple(dt, invDt, nitrous.multiplier, IsDrifting());
        StepBrakes(dt, invDt, wrecked);
        if (!wrecked)
            for (VehicleWheel& wheel : wheels)
                if (RigidBody* b = wheel.body)
                {
                    // Added before the accumulators are integrated, so it counts in this step. At
                    // 100 mph the factor is 9.81 times the force's w lane; the absolute speed
                    // makes it the same in reverse.
                    b->force.y -= kWheelDownforcePerMph * b->force.w * std::fabs(signedSpeedMph.x);
                    b->IntegrateAccumulators(dtLanes);
                }
    }
    else
        engineSpeed.Integrate(dt, invDt, powertrain.demand.x, clutch.Engagement(), false, upshift, downshift,
                              1.0f);

    // Without a mesh shape there is nothing to probe and the flag keeps its last value.
    if (meshShape != nullptr)
        specialGroundContact = ProbeWheelGround(true) ? 1 : 0;

    // A remote car follows the engine state its owner reports.
    if (in.remoteOwner != 0 && in.engineState != EngineStateOf(powertrain.state))
    {
        // Entered just when the reported state differs from the local one, so a car already in
        // gear is not told to engage again on each step.
        if (in.engineState == 0)
            powertrain.SwitchOff();
        else if (in.engineState == 1)
            powertrain.SetIgnitionOn();
        else
            EngageGear();
    }

    const float throttle = driverInputs.Throttle();
    const float brake = driverInputs.Brake();
    const float steeringInput = driverInputs.Steering();
    const float handbrake = DriveControls::MaskSet(driverInputs.handbrakeMask) ? 1.0f : 0.0f;
    SaveRevsAndGear();
    drift.ClearTelemetry();
    const Vector4 normal = groundContact != 0 ? groundNormal : Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    const Vector4 axes[3] = {chassis.axisX, chassis.axisY, chassis.axisZ};

    if (!awake)
    {
        UpdateEngineAndSound(dt);
        control.Step(dt, handbrake, 0.0f, normal, axes, powertrain, gearbox, false, steeringInput, 1.0f);
        if (soundObject != nullptr)
            soundObject->VehicleAudioStep(*this, dt);
        EvaluateParkedTyres(dt);
    }
    else
    {
        // Steering is ignored for a moment after a hard hit; the drift and the assist still see it.
        const float gated = steerEnableTime < kSteerEnableTime ? 0.0f : steeringInput;
        driverInputs.axes.x = gated;
        VehicleEngineStep(dt);
        // Put back straight after the engine step, the one call meant to see the gated value.
        driverInputs.axes.x = steeringInput;
        if (!wrecked)
            StepAerodynamics(dt, invDt);
        if (soundObject != nullptr)
            soundObject->VehicleAudioStep(*this, dt);
        UpdateEffectEmitter(dtLanes, 0);
        control.Step(dt, handbrake, GetSignedSpeed(), normal, axes, powertrain, gearbox, IsDrifting(),
                     steeringInput, 1.0f);
        nitrous.Step(dt, driverInputs.nitrous.x, DriveControls::MaskSet(driverInputs.nitrousButton));
        LowSpeedTurnAssist(throttle, steeringInput, dt, in.touchedWorld != 0, in.worldContact);
        // k sits in the lane after the yaw boost gain.
        const float k = tuning.driftCounterSteerFactor;
        // The factor goes from 1 with no drift to k at full drift: k = 1.5 with a drift of -0.5
        // gives 1 + 0.5 x 0.5 = 1.25.
        StepSteering(steeringInput, dt, 1.0f + std::fabs(drift.driftAmount) * (k - 1.0f),
                     driverInputs.controlByte, 1.0f, false);
        DrivingProfileMark(kMarkAfterUpdateSteering);
        // Runs after the steering and before Settle and the wheels, so those two work with this
        // step's drift state, whereas control.Step above saw the previous one.
        UpdateDrift(throttle, std::max(brake, handbrake), steeringInput, dt);
        DrivingProfileMark(kMarkAfterUpdateDrift);
        control.Settle(throttle, brake, steeringInput, dt, IsDrifting(), isAirborne != 0, signedSpeedMph.x);
        VehicleWheelsStep(dt);
        if (raceCarIndex != -1 && soundObject != nullptr)
            soundObject->EngineSoundUpdate(*this, dt);
        steerEnableTime += dt;
        // The clock is advanced first and then cleared, so a hard hit leaves exactly 0 and
        // steering is withheld from the engine step for about 12 steps of 1/60 s.
        if (raceCarIndex != -1 && in.touchedWorld != 0 && in.worldContact.w > kHardWorldHit &&
            in.worldEntryValue < 0.5f)
            steerEnableTime = 0.0f;
    }

    if (soundObject != nullptr)
    {
        if (raceCarIndex != -1)
            soundObject->SmoothEngineSpeed(*this);
        soundObject->PlayDrivetrainCues(*this, dt);
    }
    vehicleContacts = 0;
    // The parked branch does not step the steering, so a sleeping car is given a zero input here
    // to bring it back to the centre.
    if (chassis.IsInactive())
        StepSteering(0.0f, dt, 1.0f, driverInputs.controlByte, 1.0f, false);
    if (wrecked)
        WreckBehaviour(dt);
    runTime += dt;
    // The spin about each axle lives in its joint between steps.
    if (awake)
        TransferWheelSpinToJoints();
}
