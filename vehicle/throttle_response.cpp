/*
 * Computes two sets of values from the drive controls. ThrottleResponse carries its spool,
 * filtered throttle and brake follower from one step to the next, while WheelspinDemand works its
 * two values out afresh. Gains and rates apply per call, not per second, so results depend on how
 * often Step runs.
 */
#include "vehicle/throttle_response.h"

#include "core/math/scalar.h"
#include "physics/rigid_body.h"

#include <algorithm>
#include <cmath>

using KoMathVPU::Vector4;

namespace
{
// clamp((v - lo) / (hi - lo), 0, 1); an empty span is a step at lo.
float ThrottleRamp(float v, float lo, float hi)
{
    const float span = hi - lo;
    // An empty or reversed span must not be divided by; the negated test sends a NaN span here
    // too.
    if (!(span > 0.0f))
        return v >= lo ? 1.0f : 0.0f;
    return ko::math::Clamp01((v - lo) / span);
}
} // namespace

void ThrottleResponse::Bind(const ThrottleResponseDefinition* def, float value)
{
    definition = def;
    output.w = value;
}

void ThrottleResponse::Reset()
{
    lastThrottle = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    // This clears the bound value in w as well, so Bind has to follow Reset.
    output = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    spool = 0.0f;
    brakeFollower = 0.0f;
    brakeFollowerRate = 0.0f;
}

void ThrottleResponse::Step(const DriveControls& controls, const Vector4& velocity, const Vector4& forwardSpeed,
                            float dt, bool suspended)
{
    (void)velocity;
    (void)dt;
    if (suspended)
    {
        output.y = 0.0f;
        output.z = 0.0f;
        brakeFollower = 0.0f;
        brakeFollowerRate = 0.0f;
        return;
    }
    if (definition == nullptr)
        return;
    const float threshold = definition->params.x;
    const float gain = definition->params.y;
    const float decay = definition->params.z;
    const float blend = definition->params.w;

    const float x = controls.Throttle();
    const float d = x - lastThrottle.x;
    // The threshold holds back rises only; a fall counts in full and the decay comes off either
    // way. With threshold 0.05, gain 0.5 and decay 0.01, a fall of 0.3 gives -0.16.
    const float inc = (d < 0.0f ? d : std::max(d - threshold, 0.0f)) * gain - decay;
    if (!(spool < 0.0f))
        spool += inc;
    spool = std::min(ko::math::Clamp01(spool), x);

    // A pedal below the last output pulls it down at once; a rise goes through the blend. Last
    // output 0.2, pedal 0.4, spool 0.3 and blend 0.5 give 0.25.
    const float m = std::min(x, output.x);
    output.x = m + blend * (spool - m);
    output.y = inc;
    lastThrottle.x = x;

    brakeFollowerRate += (controls.Brake() - brakeFollower) * kBrakeFollowGain - kBrakeFollowDrag;
    brakeFollower = ko::math::Clamp01(brakeFollower + brakeFollowerRate);
    // Without this the drag would pile up a negative rate at rest and delay the next rise.
    if (brakeFollower == 0.0f)
        brakeFollowerRate = 0.0f;

    const Vector4& w = definition->speedWindow;
    const float speed = forwardSpeed.x;
    output.z = ThrottleRamp(speed, w.x, w.y) * (1.0f - ThrottleRamp(speed, w.z, w.w));
}

void WheelspinDemand::Step(const DriveControls& controls, const RigidBody& body, const Vector4& speed, float dt,
                           bool suspended)
{
    (void)dt;
    if (suspended || definition == nullptr || definition->enabled == 0)
    {
        wheelspin = 0.0f;
        launchSpin = 0.0f;
        return;
    }
    const float vf = definition->values.x;
    const float k1 = definition->values.y;
    const float k2 = definition->values.z;
    const float k3 = definition->values.w;

    const float yaw = body.angularVelocity.y;
    const float yawSign = yaw > 0.0f ? 1.0f : (yaw < 0.0f ? -1.0f : 0.0f);
    const float v = speed.x;
    const float throttle = controls.Throttle();
    float demand = std::max(-yawSign * controls.Steering() * k1, 0.0f) + throttle * k2 -
                   std::max(std::fabs(v) - vf, 0.0f) * k3;
    demand = ko::math::Clamp01(demand);
    // The handbrake clears the demand but leaves launchSpin alone.
    if (v < -kReverseCutoff || DriveControls::MaskSet(controls.handbrakeMask))
        demand = 0.0f;
    wheelspin = demand;
    launchSpin = ko::math::Clamp01(2.0f * std::fabs(throttle) - 0.2f * std::fabs(v));
}
