/*
 * Carries torque from the engine to the wheels and brakes them, one physics step at a time.
 * Integrate moves the engine speed by throttle and engine braking; Couple then pulls engine and
 * gearbox speeds together and adds the clutch torque to gearbox.torque, which ApplyDriveTorque
 * empties into the wheels. The engine, clutch, gearbox and driveline read their tuning through a
 * pointer to a DrivetrainDefinition. Each brake works in two passes, and the second relies on the
 * amount, lock and torque the first one stored.
 */
#include "vehicle/driveline.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar.h"
#include "vehicle/powertrain.h"
#include "vehicle/vehicle_wheel.h"

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
constexpr float kRpmToRadiansPerSecond = 0.1047198f;

// A missing wheel or body counts as standing still, so it pulls its axle's average down rather
// than being left out.
float WheelRpm(const VehicleWheel* w)
{
    return w != nullptr && w->body != nullptr
               ? Vehicle::GetAngularSpeedAboutRightAxis(*w).x * Driveline::kRadiansPerSecondToRpm
               : 0.0f;
}

void ApplyWheelTorque(VehicleWheel* w, float torque, float dt)
{
    if (w != nullptr && w->body != nullptr)
        Vehicle::ApplyAxleTorque(*w, Vector4Splat<float>(torque), Vector4Splat<float>(dt));
}

float SignOf(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}
} // namespace

// ---- gearbox, engine and clutch -----------------------------------------------------------------

float Gearbox::Ratio() const
{
    // The clamp is to the size of the array, not to gearCount: gear -1 reads record 0, and a gear
    // past the end reads the last record.
    return definition != nullptr
               ? definition->gears[std::clamp(gear, 0, DrivetrainDefinition::kMaxGears - 1)].ratio.x
               : 0.0f;
}

int32_t Gearbox::GearForSpeed(float forwardSpeed) const
{
    if (definition == nullptr)
        return 1;
    const GearRecord* records = definition->gears;
    if (-forwardSpeed > records[0].speedThreshold.x)
        return 0;
    const int32_t count = std::min(definition->gearCount, DrivetrainDefinition::kMaxGears);
    // Record k - 1 holds the speed above which gear k is taken, and the search runs from the top
    // so the highest match wins. With thresholds 2, 10, 20 and speed 10.5, gear 3 fails on 20 and
    // gear 2 passes on 10. At exactly 10 the strict test leaves gear 1.
    for (int32_t k = count - 1; k >= 1; --k)
        if (records[k - 1].speedThreshold.x < forwardSpeed)
            return k;
    return 1;
}

float EngineSpeed::FullTorque(float atRpm) const
{
    const DrivetrainDefinition& d = *definition;
    // The points are set again on each lookup, so a changed value in the definition takes effect
    // at once.
    d.torqueCurve.Set(Vector4Splat<float>(d.idleRpm), Vector4Splat<float>(d.peakTorqueRpm), Vector4Splat<float>(d.maxRpm),
                      Vector4Splat<float>(d.torqueValues[0]), Vector4Splat<float>(d.torqueValues[1]),
                      Vector4Splat<float>(d.torqueValues[2]));
    Vector4 out;
    d.torqueCurve.Evaluate(&out, Vector4Splat<float>(atRpm));
    return out.x;
}

float EngineSpeed::BrakingTorque(float atRpm) const
{
    const DrivetrainDefinition& d = *definition;
    d.brakingCurve.Set(Vector4Splat<float>(d.idleRpm), Vector4Splat<float>(d.peakTorqueRpm), Vector4Splat<float>(d.maxRpm),
                       Vector4Splat<float>(d.brakingValues[0]), Vector4Splat<float>(d.brakingValues[1]),
                       Vector4Splat<float>(d.brakingValues[2]));
    Vector4 out;
    d.brakingCurve.Evaluate(&out, Vector4Splat<float>(atRpm));
    return out.x;
}

void EngineSpeed::Integrate(float dt, float invDt, float throttleDemand, float clutchEngagement,
                            bool zeroBase, bool upshiftPhaseMask, bool downshiftPhaseMask, float torqueScale)
{
    (void)invDt;
    if (definition == nullptr)
        return;
    const DrivetrainDefinition& d = *definition;
    const float full = FullTorque(rpm.x) * torqueScale;
    float base = BrakingTorque(rpm.x);
    // With the clutch nearly open or an upshift under way, the hold torque replaces engine braking
    // as the torque at zero throttle.
    if (upshiftPhaseMask || (!downshiftPhaseMask && clutchEngagement < 0.1f))
        base = d.holdTorque;
    // Comes last so that it overrides both the braking curve and the hold torque.
    if (zeroBase)
        base = 0.0f;
    const float demand = ko::math::Clamp(throttleDemand * throttleDemand, 0.0f, 1.0f);
    // Squared throttle blends from base to full: at 0.5, base -50 and full 200 give -50 + 0.25 x
    // 250 = 12.5. A downshift ignores the throttle.
    const float t = downshiftPhaseMask ? -2.5f * d.holdTorque : base + demand * (full - base);
    torque = Vector4Splat<float>(t);
    // The upper limit applies before the step only, so the result may end one step's gain above
    // maxRpm; the idle floor is applied again afterwards.
    float speed = ko::math::Clamp(rpm.x, d.idleRpm, d.maxRpm);
    speed += d.inverseEngineInertia * t * dt * kRadiansPerSecondToRpm;
    rpm = Vector4Splat<float>(std::max(speed, d.idleRpm));
}

void ClutchState::Couple(float dt, float invDt, EngineSpeed& engineSpeed, Gearbox& gearbox,
                         const Driveline& driveline)
{
    if (definition == nullptr)
        return;
    const DrivetrainDefinition& d = *definition;
    const float delta = engineSpeed.rpm.x - gearbox.inputSpeed.x;
    float wheelSide = 0.0f;
    const float weights[2] = {driveline.FrontWeight(), driveline.RearWeight()};
    for (int axle = 0; axle < 2; ++axle)
    {
        float sum = 0.0f;
        for (int side = 0; side < 2; ++side)
        {
            const VehicleWheel* w = driveline.wheels[2 * axle + side];
            if (w != nullptr && w->body != nullptr)
                sum += Vehicle::GetInverseInertiaX(*w).x;
        }
        wheelSide += sum * 0.5f * weights[axle];
    }
    const float ratio = gearbox.Ratio();
    const float through = d.finalDrive * ratio;
    // Wheel inertia seen from the engine changes with the square of the total ratio. At ratio 0
    // just the engine's term is left, so it must not be zero.
    const float inverse = wheelSide * through * through + d.inverseEngineInertia;
    const float mass = 1.0f / inverse;
    // The torque that would remove the whole speed difference in one step, scaled by the
    // engagement in state.x.
    const float tc = mass * invDt * delta * kRpmToRadiansPerSecond * state.x;
    const float speed =
        engineSpeed.rpm.x - tc * dt * d.inverseEngineInertia * EngineSpeed::kRadiansPerSecondToRpm;
    engineSpeed.rpm = Vector4Splat<float>(std::max(speed, d.idleRpm));
    // Added, not assigned: the torque gathers here until ApplyDriveTorque takes it.
    gearbox.torque = Vector4Splat<float>(gearbox.torque.x + ratio * tc);
    const float load = ko::math::Clamp(tc / d.peakTorque, -1.0f, 1.0f);
    state.y = load * load;
}

// ---- driveline ------------------------------------------------------------------------------------

void Driveline::Bind(const DrivetrainDefinition* def, VehicleWheel* w0, VehicleWheel* w1, VehicleWheel* w2,
                     VehicleWheel* w3)
{
    definition = def;
    wheels[0] = w0;
    wheels[1] = w1;
    wheels[2] = w2;
    wheels[3] = w3;
    speed = load = 0.0f;
    rearOnlyMask = frontOnlyMask = false;
    // Must follow the clearing of the masks, since the axle weights read them.
    Update();
}

void Driveline::Reset()
{
    speed = load = 0.0f;
    rearOnlyMask = frontOnlyMask = false;
}

float Driveline::FrontWeight() const
{
    // Tested first here and in RearWeight, so rear-only wins when both masks are set and the two
    // weights still add up to 1.
    if (rearOnlyMask)
        return 0.0f;
    if (frontOnlyMask)
        return 1.0f;
    return definition != nullptr ? definition->frontDriveShare : 0.0f;
}

float Driveline::RearWeight() const
{
    if (rearOnlyMask)
        return 1.0f;
    if (frontOnlyMask)
        return 0.0f;
    return definition != nullptr ? 1.0f - definition->frontDriveShare : 1.0f;
}

void Driveline::Update()
{
    if (definition == nullptr)
        return;
    const float front = FrontWeight();
    const float rear = RearWeight();
    const float w[4] = {WheelRpm(wheels[0]), WheelRpm(wheels[1]), WheelRpm(wheels[2]), WheelRpm(wheels[3])};
    speed = (rear * (w[2] + w[3]) * 0.5f + front * (w[0] + w[1]) * 0.5f) * definition->finalDrive;
    const auto reaction = [&](int i) { return wheels[i] != nullptr ? wheels[i]->driveReaction.x : 0.0f; };
    float sum = 0.0f;
    // An axle without drive is skipped, which also avoids dividing by a zero weight.
    if (front > 0.0f)
        sum += (reaction(0) + reaction(1)) / front;
    if (rear > 0.0f)
        sum += (reaction(2) + reaction(3)) / rear;
    load = sum / definition->finalDrive;
}

void Driveline::ApplyDriveTorque(float dt, float invDt, Gearbox& gearbox)
{
    (void)invDt;
    if (definition == nullptr)
        return;
    Update();
    const float t = gearbox.torque.x * definition->finalDrive;
    // Emptied once read, or the same torque would drive the wheels again next step.
    gearbox.torque = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    const float front = FrontWeight() * t * 0.5f;
    const float rear = RearWeight() * t * 0.5f;
    ApplyWheelTorque(wheels[0], front, dt);
    ApplyWheelTorque(wheels[2], rear, dt);
    ApplyWheelTorque(wheels[1], front, dt);
    ApplyWheelTorque(wheels[3], rear, dt);
    Update();
}

// ---- brakes ---------------------------------------------------------------------------------------

void WheelBrake::Bind(VehicleWheel* target, float initialCapacity)
{
    wheel = target;
    capacity = initialCapacity;
    lockMask = false;
}

void WheelBrake::FirstPass(float dt, float invDt, float demand, bool lock)
{
    amount = ko::math::Clamp(demand * demand, 0.0f, 1.0f);
    lockMask = lock;
    if (wheel == nullptr || wheel->body == nullptr)
        return;
    const float omega = Vehicle::GetAngularSpeedAboutRightAxis(*wheel).x;
    const float s = SignOf(omega);
    const float stop = std::fabs(omega) * Vehicle::GetInertiaX(*wheel).x * invDt;
    // Stop is the torque that brings the wheel to rest within this step. Both limits scale with
    // the amount, so a half pedal (0.25) with capacity 1000 and stop 1200 gives min(250, 300) =
    // 250.
    const float t = lockMask ? stop : std::min(amount * capacity, amount * stop);
    appliedTorque = -s * t;
    ApplyWheelTorque(wheel, appliedTorque, dt);
}

void WheelBrake::SecondPass(float dt, float invDt)
{
    if (wheel == nullptr || wheel->body == nullptr)
        return;
    const float omega = Vehicle::GetAngularSpeedAboutRightAxis(*wheel).x;
    const float s = SignOf(omega);
    const float stop = std::fabs(omega) * Vehicle::GetInertiaX(*wheel).x * invDt;
    const float m = std::min(amount * capacity, amount * stop);
    // The clamp covers both passes together: with capacity 300 and -300 already applied, nothing
    // more is added.
    const float total = ko::math::Clamp(appliedTorque - s * m, -capacity, capacity);
    float delta = total - appliedTorque;
    // A locked wheel is stopped whatever the capacity, so this replaces the clamped value.
    if (lockMask)
        delta = -s * stop;
    ApplyWheelTorque(wheel, delta, dt);
    appliedTorque += delta;
}
