/*
 * Runs one drift step per call on the chassis body. UpdateDrift first decides whether a drift
 * starts or ends. Without a drift it damps the yaw rate and returns; with one it damps yaw and
 * sideways motion, then adds the speed hold impulse, the yaw torques and the side force in that
 * order. StartDrift and EndDrift reset the shared drift state that carries over between updates.
 * The later steps depend on the earlier ones, since the drift amount changes partway through and
 * is read again afterwards.
 */
#include "vehicle/physics_object_classes.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar.h"
#include "physics/rigid_body.h"
#include "core/math/signed_angle.h"

using KoMathVPU::Vector4;

namespace
{
// Converts metres per second to mph. The body's velocity needs it; signedSpeedMph is already
// converted.
constexpr float kMph = 2.2369363f;
constexpr float kEpsilon = 1.1920929e-07f;
constexpr float kDegrees = 57.29578f;

// Zero gives 0 rather than a side, so a drift amount of 0 stands for no direction yet.
float DriftSign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

// Like the helpers below it returns w as 0, so whatever the inputs hold in that lane is dropped.
Vector4 DriftScale(const Vector4& v, float k)
{
    return Vector4{v.x * k, v.y * k, v.z * k, 0.0f};
}
Vector4 DriftAdd(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}
Vector4 DriftCross(const Vector4& a, const Vector4& b)
{
    return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// The part of a force in the ground plane.
Vector4 AlongGround(const Vector4& f, const Vector4& normal)
{
    return DriftAdd(f, DriftScale(normal, -ko::math::Dot3(f, normal)));
}
bool AtRest(const Vector4& v)
{
    return std::fabs(v.x) <= kEpsilon && std::fabs(v.y) <= kEpsilon && std::fabs(v.z) <= kEpsilon;
}
} // namespace

// The amount takes its sign from direction and its size from amount; a direction of 0 gives 0
// whatever the size.
void RaceCarPhysicsObject::StartDrift(float direction, float referenceSpeed, float amount)
{
    drift.driftActive = 1;
    drift.driftAmount = DriftSign(direction) * amount;
    drift.driftReferenceSpeed = referenceSpeed;
    drift.driftTime = 0.0f;
    // The hold gains are copied here, so a tuning change made during a drift has no effect on the
    // hold until the next one starts.
    drift.driftHoldGainHeading = tuning.driftHoldGainHeadingTuning;
    drift.driftHoldGainTravel = tuning.driftHoldGainTravelTuning;
    drift.maxThrottleLift = drift.driftAngle = drift.lateralForce = drift.driftYawBoost =
        drift.driftYawDamping = 0.0f;
}

// Each call scales the steering position again, which is why UpdateDrift calls this only while a
// drift is active.
void RaceCarPhysicsObject::EndDrift()
{
    drift.driftActive = 0;
    drift.driftAmount = drift.driftTime = drift.driftAngle = drift.lateralForce = drift.driftYawBoost = 0.0f;
    drift.timeSinceDrift = drift.driftYawDamping = 0.0f;
    drift.driftEndMarker = 1.0f;
    steering.position *= tuning.driftEndSteerScale;
    // Both positions get the scaled value, so the reduction does not show up as steering movement
    // between two updates.
    steering.previousPosition = steering.position;
}

// Unsigned angle between velocity and heading. It needs a chassis body, as it has no null check of
// its own.
void RaceCarPhysicsObject::ComputeDriftAngle()
{
    const RigidBody& body = *chassisBody;
    const Vector4& v = body.linearVelocity;
    const float length = std::sqrt(ko::math::Dot3(v, v));
    // Rounding can push the cosine just past 1, where acos returns NaN, hence the clamp. A zero
    // length skips the division.
    drift.driftAngle = length > 0.0f
                           ? std::acos(ko::math::Clamp(ko::math::Dot3(v, body.axisZ) / length, -1.0f, 1.0f)) * kDegrees
                           : 0.0f;
}

void RaceCarPhysicsObject::UpdateDrift(float throttle, float brakeOrHandbrake, float steeringInput, float dt)
{
    if (chassisBody == nullptr)
        return;
    RigidBody& body = *chassisBody;
    const Vector4 velocity = body.linearVelocity;
    const Vector4 up = body.axisY;
    const Vector4 forward = body.axisZ;
    const float speed = std::sqrt(ko::math::Dot3(velocity, velocity));
    const float mph = signedSpeedMph.x;
    const Vector4 travel = speed > kEpsilon ? DriftScale(velocity, 1.0f / speed) : Vector4{};

    // Entry and exit checks.
    const bool checks = tuning.driftEntryByBrake != 0 || tuning.driftEntryBySlip != 0;
    // The exit checks sit inside this branch too. With both entry kinds switched off, a running
    // drift is simply ended.
    if (checks)
    {
        // mph is the signed speed, so a reversing car cannot enter a drift.
        if (drift.driftActive == 0 && allWheelsTouching != 0 && mph > 0.0f &&
            kMph * speed > tuning.driftMinSpeed && chassisContacts == 0)
        {
            // Either the throttle is fully released above twice the minimum speed, or the brake is
            // past 0.1. With a minimum of 20 mph, 20 m/s (44.7 mph) passes the first test. Once
            // this holds, the slip entry is not tried, even if the steering is too small for a
            // brake entry.
            const bool brakeEntry =
                (std::fabs(throttle) <= kEpsilon && kMph * speed > 2.0f * tuning.driftMinSpeed) ||
                brakeOrHandbrake > 0.1f;
            if (brakeEntry)
            {
                const float position = steering.position;
                const bool sameSide = steeringInput == 0.0f || position == 0.0f ||
                                      DriftSign(steeringInput) == DriftSign(position);
                // A brake entry starts with amount 0; the drift amount step below then builds it
                // up from the steering.
                if (std::fabs(steeringInput) > 0.5f && sameSide && tuning.driftEntryByBrake != 0)
                    StartDrift(steeringInput, speed, 0.0f);
            }
            else if (tuning.driftEntryBySlip != 0)
            {
                const float c = ko::math::Dot3(travel, forward);
                const float yaw = std::fabs(ko::math::Dot3(body.angularVelocity, up));
                // The cosine window admits slip angles between about 10 and 40.5 degrees. The
                // cosine is also the starting amount, so 20 degrees starts at 0.94.
                if (c > 0.76f && c < 0.985f && yaw < 2.0f)
                    StartDrift(steeringInput, speed, c);
            }
        }
        float slip = 0.0f;
        if (speed > kEpsilon)
        {
            Vector4 angle;
            Vector4SignedAngleAroundAxis(&angle, travel, forward, up);
            slip = angle.x * kDegrees;
        }
        // Written whether or not a drift is active; at rest it is 0 because there is no travel
        // direction to measure from.
        drift.slipAngle.x = slip;
        if (drift.driftActive != 0)
        {
            const bool heldIntoDrift =
                std::fabs(steeringInput) > 0.1f && DriftSign(steeringInput) == DriftSign(drift.driftAmount);
            // A drift started just above passes through these checks in the same call. The slip
            // test waits half a second so that a young drift has time to build its angle, and
            // steering into the drift holds it off. The contact counts are widened to 64 bits so
            // that a larger flagged count gives a negative difference instead of wrapping.
            if (control.engagedTime > 0.25f ||
                int64_t(chassisContacts) - int64_t(flaggedChassisContacts) > 0 ||
                kMph * speed < tuning.driftMinSpeed || airborneTime > 1.0f || groundContact == 0 ||
                mph < 10.0f ||
                (drift.driftTime > 0.5f && std::fabs(slip) < tuning.driftEndAngle && !heldIntoDrift))
                EndDrift();
        }
    }
    else if (drift.driftActive != 0)
        EndDrift();

    // Also reached in the update that ends a drift, so timeSinceDrift already holds one dt
    // afterwards.
    if (drift.driftActive == 0)
    {
        drift.driftTime -= dt;
        drift.timeSinceDrift += dt;
        if (!IsHandbrakeTurnEngaged())
        {
            // Reversing turns the damping into an amplification of the same form.
            const float w = ko::math::Dot3(body.angularVelocity, up);
            // Capped above but not below. At 20 mph with full speed 40 and damping 0.1, the yaw
            // rate is multiplied by 0.95; at -20 mph by 1.05.
            const float f = std::min(mph / tuning.yawDampingFullSpeed, 1.0f);
            body.SetAngularVelocity(
                DriftAdd(body.angularVelocity, DriftScale(up, -f * tuning.yawRateDamping * w)));
        }
        return;
    }

    drift.driftTime += dt;
    // The previous value is a floor, so the damping can grow during a drift but does not fall when
    // the amount shrinks. StartDrift and EndDrift set it back to 0.
    const float d =
        std::max(std::fabs(drift.driftAmount) * tuning.driftYawDampingGain, drift.driftYawDamping);
    drift.driftYawDampingApplied.x = d;
    body.DampAngularVelocity(Vector4{0.0f, d, 0.0f, 0.0f}, KoMathVPU::Vector4Splat(dt));
    drift.driftYawDamping = d;
    DampLocalVelocity(body, Vector4{tuning.driftLateralDamping, 0.0f, 0.0f, 0.0f}, dt);
    // With a wheel off the ground the drift gets its damping but no forces, and its amount stays
    // as it was.
    if (allWheelsTouching == 0)
        return;

    // Drift forces, a the drift's size.
    const float a = std::fabs(drift.driftAmount);
    // The w lane of the force vector holds the mass.
    const float mass = body.force.w;
    // Read again because the damping above has changed the velocity since the start of the call.
    const Vector4 v = body.linearVelocity;
    const float s2 = std::sqrt(ko::math::Dot3(v, v));
    const Vector4 dir = s2 > kEpsilon ? DriftScale(v, 1.0f / s2) : Vector4{};

    // 1. Speed hold.
    if (s2 > drift.driftReferenceSpeed || allWheelsTouching == 0 || throttle < 0.3f ||
        IsHandbrakeTurnEngaged() || brakeOrHandbrake > 0.1f || groundContact == 0)
        drift.driftReferenceSpeed = s2;
    Vector4 hold = DriftScale(forward, drift.driftHoldGainHeading);
    if (s2 > kEpsilon)
        hold = DriftAdd(hold, DriftScale(dir, drift.driftHoldGainTravel));
    const Vector4 holdForce =
        AlongGround(DriftScale(hold, mass * (drift.driftReferenceSpeed - s2)), groundNormal);
    body.AddLinearImpulse(holdForce);
    drift.driftForce.x = std::sqrt(ko::math::Dot3(holdForce, holdForce)) / 60.0f;

    // 2. Drift amount; it never crosses zero.
    const float s = DriftSign(drift.driftAmount);
    // Below the minimum speed the amount is frozen, while the torques and the side force still act
    // on it.
    if (mph > tuning.driftMinSpeed)
    {
        const float sigma = drift.driftAmount > 0.0f ? 1.0f : -1.0f;
        const float e = steeringInput * sigma;
        // With bias 0.4 and throttle 0.5, g is 0.2. In a drift of positive sign and counter factor
        // 1, full steering into it gives r = 0.9 + 0.2 = 1.1, no steering 0.2, and full
        // counter-steer 0.2 - 1.2 = -1.
        const float g = tuning.driftThrottleSteerBias * throttle;
        const float r = sigma * ((1.0f - throttle * g) * std::max(e, 0.0f) + g +
                                 std::min(e, 0.0f) * (tuning.driftCounterSteerFactor + g));
        // An amount of 0 also counts as against, so a brake entry grows with the counter-steer
        // gain in its first step.
        const bool against = r * s <= 0.0f;
        const float k = against ? tuning.driftCounterSteerTorqueGain : tuning.driftSteerTorqueGain;
        // Braking deepens the drift while r points into it and reduces it otherwise.
        const float t = against ? -s : s;
        const float rate = t * brakeOrHandbrake * tuning.driftBrakeTorqueGain + k * r +
                           throttle * s * tuning.driftThrottleTorqueGain - s * tuning.driftTorqueDecay;
        float n = drift.driftAmount + rate * dt;
        // A step past zero stops at zero. From zero itself the amount may grow to either side.
        if (s != 0.0f && DriftSign(n) != s)
            n = 0.0f;
        drift.driftAmount = ko::math::Clamp(n, -1.0f, 1.0f);
    }
    // Uses the sign from before the amount step, whereas the steering torque below uses the
    // updated amount.
    const float brakeTorque = s * tuning.driftBrakeYawTorque * brakeOrHandbrake;
    body.SetTorque(DriftAdd(body.torque, DriftScale(up, brakeTorque)));
    drift.driftYawTorque.y = brakeTorque;

    // 3. Steering yaw torque.
    Vector4 curve;
    tuning.driftYawCurve.Evaluate(&curve, KoMathVPU::Vector4Splat(std::fabs(drift.driftAmount)));
    float alpha = 0.0f;
    if (s2 > kEpsilon)
    {
        // acos loses the side, so the cross product restores it: 30 degrees on the negative side
        // becomes 330 and then -30.
        alpha = std::acos(ko::math::Clamp(ko::math::Dot3(dir, forward), -1.0f, 1.0f));
        if (ko::math::Dot3(DriftCross(v, forward), up) < 0.0f)
            alpha = 6.2831855f - alpha;
        alpha *= kDegrees;
        if (alpha > 180.0f)
            alpha -= 360.0f;
    }
    drift.maxThrottleLift = std::max(1.0f - throttle, drift.maxThrottleLift);
    if (drift.driftAmount != 0.0f)
    {
        const float m = std::fabs(steeringInput);
        const bool counter = steeringInput * drift.driftAmount < 0.0f;
        // Both ramps start at counterSteerGainLow, so the gain does not jump when the steering
        // changes side. With low 0.4, high 1.5 and half steering, countering gives 0.95 and
        // steering in gives 0.7.
        const float gain = counter ? tuning.counterSteerGainLow +
                                         (tuning.counterSteerGainHigh - tuning.counterSteerGainLow) * m
                                   : tuning.counterSteerGainLow + (1.0f - tuning.counterSteerGainLow) * m;
        float torque = -(gain + tuning.driftThrottleYawGain * throttle) * DriftSign(drift.driftAmount) *
                       curve.x * tuning.yawTorqueScale;
        // Past the maximum angle the steering torque stops, so it cannot turn the car further
        // round.
        if (std::fabs(alpha) >= tuning.driftMaxYawAngle)
            torque = 0.0f;
        body.SetTorque(DriftAdd(body.torque, DriftScale(up, torque)));
        drift.driftYawTorque.x = torque;
    }

    // 4. Side force.
    if (allWheelsTouching == 0 || groundContact == 0 || IsHandbrakeTurnEngaged())
        return;
    ComputeDriftAngle();
    const float f = ko::math::Clamp(mph / tuning.driftSideForceSpeed, 0.0f, 1.0f);
    const float w = ko::math::Dot3(body.angularVelocity, up);
    // The boost builds while steering and yaw agree, keeps its peak and loses 2 per second.
    if (steeringInput * w > 0.0f)
        drift.driftYawBoost = std::max(drift.driftYawBoost, ko::math::Clamp(std::fabs(w) * 0.5f, 0.0f, 1.0f) * a *
                                                                tuning.driftYawBoostGain);
    drift.driftYawBoost = std::max(drift.driftYawBoost - 2.0f * dt, 0.0f);
    const float angle = std::fabs(drift.driftAngle);
    // Ramps from 0 at the start angle to 1 at the full angle; the two must differ.
    const float x = ko::math::Clamp((angle - tuning.driftSideForceStartAngle) /
                                   (tuning.driftSideForceFullAngle - tuning.driftSideForceStartAngle),
                               0.0f, 1.0f);
    // The amount taken off at large angles. With scale 10 and base 4 it is at most 0.6, so a full
    // ramp keeps 0.4, which times the scale gives the base again.
    const float cap =
        std::min(std::max(angle - tuning.sideForceFalloffStart, 0.0f) * tuning.sideForceFalloffRate,
                 ko::math::Clamp((tuning.driftSideForceScale - tuning.driftSideForceFalloffBase) /
                                tuning.driftSideForceScale,
                            0.0f, 1.0f));
    // Reaches 1 once the drift's size is at least driftSideForceAmount, which must not be 0.
    const float y = std::min(a, tuning.driftSideForceAmount) / tuning.driftSideForceAmount;
    float factor = std::min(std::max(x - cap, 0.0f) * y * f * (1.0f + drift.driftYawBoost), 5.0f);
    if (AtRest(v))
        factor = 0.0f;
    const float side = mass * factor * tuning.driftSideForceScale;
    drift.lateralForce = side;
    const float signedSide = drift.driftAmount <= 0.0f ? -side : side;
    // Removing the part along the ground normal keeps the side force from lifting or pressing the
    // car on a slope.
    const Vector4 force = AlongGround(DriftScale(body.axisX, signedSide), groundNormal);
    body.SetForce(DriftAdd(body.force, force));
    drift.driftForce.y = signedSide;
}
