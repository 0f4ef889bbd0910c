/*
 * Advances the steering by one step at a time. Bind supplies the definition and tuning blocks,
 * then Step turns the input into a target, finds the lock for the speed, moves position towards
 * the target and derives the wheel angle. Position and wheelPosition carry over between steps, and
 * the order inside Step matters because the angle needs both the new lock and the new position.
 * NudgeSteering shifts position between steps and reuses the lock that the last step left behind.
 */
#include "vehicle/steering.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar.h"
#include "vehicle/handling_definition.h"
#include "core/math/signed_angle.h"

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
float SteerSign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}
} // namespace

void SteeringState::Bind(const SteeringDefinition* def, const ResponseDefinition* tuningBlock)
{
    // Both pointers are kept without ownership, so the blocks must outlive this binding.
    definition = def;
    tuning = tuningBlock;
    Reset();
}

void SteeringState::Reset()
{
    // The lock, the wheel angle and the two masks are not touched here; a Step with a definition
    // writes them again.
    position = previousPosition = 0.0f;
    wheelPosition = target = trim = rateScale = 0.0f;
}

void SteeringState::Step(float input, float speed, const Vector4& velocity, const Vector4& angularVelocity,
                         const Vector4 bodyAxes[3], bool rearFlagsMask, bool sensitivityMask,
                         float sensitivitySign, float rate, bool instant)
{
    (void)angularVelocity;
    (void)rearFlagsMask;
    if (definition == nullptr)
        return;
    const SteeringDefinition& def = *definition;

    // 1. A digital input is shaped so that a tap does not slam the lock.
    float x = input;
    // The square root enlarges small inputs and leaves 0 and 1 in place: 0.25 becomes 0.5, and
    // -0.25 becomes -0.5.
    if (instant)
        x = ko::math::Clamp(SteerSign(input) * std::sqrt(std::fabs(input)), -1.0f, 1.0f);

    // 2. The response curve.
    def.response.SetVector(Vector4Splat<float>(def.shapeParameter));
    Vector4 shaped;
    def.response.Evaluate(&shaped, Vector4Splat<float>(x));
    target = shaped.x;

    // 3. The sensitivity remap.
    if (sensitivityMask && tuning != nullptr)
    {
        const float a = tuning->SensitivityA();
        const float b = tuning->SensitivityB();
        const float s = SteerSign(sensitivitySign);
        // v is positive when the target points the same way as the sensitivity sign. That side
        // maps 0..1 onto a..1 and the other onto a..b, so they meet at a. With a = 0.2, v = 0.5
        // gives 0.6. A zero sign makes the target zero.
        const float v = target * s;
        if (v >= 0.0f)
            target = (ko::math::Clamp(v, 0.0f, 1.0f) * (1.0f - a) + a) * s;
        else
            target = (ko::math::Clamp(-v, 0.0f, 1.0f) * (b - a) + a) * s;
    }

    // 4. The lock for the speed, opened up when counter-steering a slide.
    Vector4 lockCurve;
    // A speed of zero or less reads the curve's last breakpoint, not its first.
    def.speedToLock.Evaluate(&lockCurve, Vector4Splat<float>(speed));
    float lock = lockCurve.x * kDegreesToRadians;
    if (def.counterSteerAssist != 0 && speed > 0.0f)
    {
        const float lateral = ko::math::Dot3(velocity, bodyAxes[0]);
        // True when the car slides to one side while the target has the opposite sign.
        if ((lateral > 0.0f && target < 0.0f) || (lateral < 0.0f && target > 0.0f))
        {
            Vector4 travel = bodyAxes[2];
            // Near standstill the forward axis stands in for the direction of travel, which keeps
            // the division by the speed away from zero.
            if (std::fabs(velocity.x) > 0.001f || std::fabs(velocity.y) > 0.001f ||
                std::fabs(velocity.z) > 0.001f)
            {
                const float inv = 1.0f / std::sqrt(ko::math::Dot3(velocity, velocity));
                travel = Vector4{velocity.x * inv, velocity.y * inv, velocity.z * inv, 0.0f};
            }
            Vector4 slip;
            Vector4SignedAngleAroundAxis(&slip, travel, bodyAxes[2], bodyAxes[1]);
            // The assist can only widen the lock: its size grows to the slip term if that is
            // larger, its sign stays, and a lock of zero remains zero.
            lock = SteerSign(lock) * std::max(std::fabs(lock), std::fabs(def.counterSteerGain * slip.x));
        }
    }
    // The cap comes after the assist so that a large slip cannot push the lock past the maximum.
    lock = std::min(lock, def.maxLockDegrees * kDegreesToRadians);
    lockDegrees = lock * kRadiansToDegrees;
    rateScale = def.rateScale;

    // 5. Follow the target, at other rates when returning to the centre or crossing it.
    returningMask = (position > 0.0f && target < position && target >= 0.0f) ||
                    (position < 0.0f && target > position && target <= 0.0f);
    // Returning needs a target on the same side as position or at zero, so both masks cannot be
    // set together. From 0.5, a target of 0.2 is returning and -0.2 is crossing.
    crossingMask = (position > 0.0f && target < 0.0f) || (position < 0.0f && target > 0.0f);
    if (sensitivityMask)
        returningMask = crossingMask = false;
    float r = rateScale * rate * (returningMask ? def.returningRate : 1.0f) *
              (crossingMask ? def.crossingRate : 1.0f);
    if (sensitivityMask)
        r *= sensitivitySign;
    // r bounds the move in both directions below, so it must not be negative; a negative
    // sensitivity sign would otherwise swap the limits.
    r = std::fabs(r);
    if (instant)
        r = 1.0f;
    // With position 0.5, target 0.2 and r = 0.1 the result is 0.4. A digital input has r = 1, so
    // going from -1 to 1 takes two steps.
    previousPosition = position + ko::math::Clamp(target - position, -r, r);
    position = ko::math::Clamp(previousPosition, -1.0f, 1.0f);

    // 6. The road-wheel angle.
    wheelAngle = (trim - lockDegrees * position) * kDegreesToRadians;

    // 7. The steering wheel follows the input, or returns to the centre without passing it.
    if (std::fabs(x) >= kWheelReturnThreshold)
        wheelPosition += x * rate;
    else if (wheelPosition > 0.0f)
        wheelPosition = std::max(wheelPosition - rate, 0.0f);
    else if (wheelPosition < 0.0f)
        wheelPosition = std::min(wheelPosition + rate, 0.0f);
    // The input can keep adding x * rate while it is held, so the sum is limited here.
    wheelPosition = ko::math::Clamp(wheelPosition, -1.0f, 1.0f);
}

void SteeringState::NudgeSteering(float offset)
{
    // Target is left alone, so the next Step moves position back towards its newly computed target
    // at the usual rate.
    previousPosition = position;
    position = ko::math::Clamp(position + offset, -1.0f, 1.0f);
    wheelAngle = -lockDegrees * position * kDegreesToRadians;
}
