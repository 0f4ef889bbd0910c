/*
 * Two state machines follow a handbrake pull, one detailed and one simple. Step captures the pull,
 * adds up the turned angle through TrackHeading and moves state and mode on; Settle then reads
 * both to damp or slow the body, and the getters derive their factors from the same angle. In the
 * full model mode 1 is an ordinary pull, mode 2 one that has turned past 30 degrees and mode 3 a
 * flagged one. Both models clear the angle when a turn ends, so the next pull counts from zero.
 */
#include "vehicle/handbrake_turn.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar.h"
#include "physics/rigid_body.h"
#include "vehicle/powertrain.h"
#include "vehicle/vehicle_attributes.h"

using KoMathVPU::Vector4;

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kRadiansToDegrees = 57.29578f;

Vector4 TurnCross(const Vector4& a, const Vector4& b)
{
    return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
Vector4 TurnUnit(const Vector4& v)
{
    const float length = std::sqrt(ko::math::Dot3(v, v));
    // Written as a negated test so that a NaN length also gives the zero vector, as a zero length
    // does.
    if (!(length > 0.0f))
        return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    return Vector4{v.x / length, v.y / length, v.z / length, 0.0f};
}
Vector4 TurnScale(const Vector4& v, float k)
{
    return Vector4{v.x * k, v.y * k, v.z * k, 0.0f};
}
// k is the share kept per 1/60 s. For k = 0.9 a step of 1/30 s gives 0.81, the same as two steps
// of 1/60 s.
float StepFactor(float k, float dt)
{
    return float(std::pow(double(k), double(60.0f * dt)));
}
// Falls from 1 to 0 over the first half second after release: 0.25 s gives 0.5, and anything past
// 0.5 s gives 0.
float Fade(float releasedTime)
{
    return 1.0f - std::min(releasedTime / 0.5f, 1.0f);
}
} // namespace

void TrackHeading(HandbrakeRotation& rotation, const RigidBody& body, float lowDegrees, float highDegrees)
{
    const float heading = std::atan2(body.axisZ.x, body.axisZ.z);
    float delta = 0.0f;
    // A last heading of zero stands for none yet, so the first call after a reset only records the
    // heading and adds no angle.
    if (rotation.lastHeading != 0.0f)
    {
        delta = heading - rotation.lastHeading;
        // Brings the difference into (-pi, pi], or crossing the atan2 seam would count as nearly a
        // full turn. From 3.1 to -3.1 the raw difference is -6.2, which becomes about 0.083 rad,
        // or 4.8 degrees.
        while (delta > kPi)
            delta -= 2.0f * kPi;
        while (delta <= -kPi)
            delta += 2.0f * kPi;
    }
    // The sum is signed, so swinging back takes angle off again, and it can pass 360 degrees.
    rotation.totalRotation += delta * kRadiansToDegrees;
    rotation.lastHeading = heading;
    // With limits 30 and 160, a turn of 95 degrees in either direction gives (95 - 30) / 130 =
    // 0.5. The limits must differ.
    rotation.rotationFactor =
        (ko::math::Clamp(std::fabs(rotation.totalRotation), lowDegrees, highDegrees) - lowDegrees) /
        (highDegrees - lowDegrees);
}

void DampLocalVelocity(RigidBody& body, const Vector4& k, float dt)
{
    const Vector4 local = body.WorldToLocalDirection(body.linearVelocity);
    // A lane of k is the share lost per 1/60 s: 0 leaves that axis alone and 1 stops it. It must
    // not exceed 1, as a negative base has no real fractional power.
    const Vector4 damped{local.x * StepFactor(1.0f - k.x, dt), local.y * StepFactor(1.0f - k.y, dt),
                         local.z * StepFactor(1.0f - k.z, dt), 0.0f};
    body.SetLinearVelocity(body.LocalToWorldDirection(damped));
}

// ---- the full model -------------------------------------------------------------------------------

void HandbrakeTurn::Reset()
{
    engagedTime = turnTime = pullValue = speedFactor = completionBrake = 0.0f;
    // A fresh model counts as released long ago, so the first idle Step brings fade to 0. The
    // bound definition and body are left alone.
    releasedTime = kTimeCap;
    surfaceNormal = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    turnAxis = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    turnSide = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    fade = 1.0f;
    rotation = HandbrakeRotation{};
    state = Released;
    mode = 1;
    completing = 0;
}

// Back to released: the times and the rotation cleared.
void HandbrakeTurn::Restart()
{
    state = Released;
    engagedTime = turnTime = 0.0f;
    // Zero here, unlike the cap in Reset, makes fade run down over the next half second.
    releasedTime = 0.0f;
    rotation = HandbrakeRotation{};
    completing = 0;
    completionBrake = 0.0f;
    mode = 1;
}

void HandbrakeTurn::TakeTurnFrame(float speed, const Vector4 carAxes[3])
{
    // Normal cross forward: with the normal along +y and the car facing +z this gives +x. If the
    // two are parallel the axis becomes zero.
    turnAxis = TurnUnit(TurnCross(surfaceNormal, carAxes[2]));
    turnSide = TurnUnit(TurnCross(turnAxis, carAxes[2]));
    // The axis points to the side the car is already turning to.
    if (body != nullptr && ko::math::Dot3(body->angularVelocity, surfaceNormal) < 0.0f)
        turnAxis = TurnScale(turnAxis, -1.0f);
    const HandbrakeAttributes* a = definition != nullptr ? definition->record : nullptr;
    // The factor is the low value up to a speed of 30 and the high one from 60; 45 gives the
    // midpoint. The sign of the speed does not matter.
    const float t = ko::math::Clamp((std::fabs(speed) - 30.0f) / 30.0f, 0.0f, 1.0f);
    speedFactor = a != nullptr ? a->speedFactorLow + t * (a->speedFactorHigh - a->speedFactorLow) : 0.0f;
}

// The frame taken at the pull holds while the car still stands on that ground.
bool HandbrakeTurn::TurnFrameHolds() const
{
    // For unit vectors 0.5 is the cosine of 60 degrees, so the frame is lost once the car's up
    // axis tilts that far from the captured normal.
    return body == nullptr || ko::math::Dot3(body->axisY, surfaceNormal) > 0.5f;
}

void HandbrakeTurn::Step(float dt, float handbrakeInput, float speed, const Vector4& groundNormal,
                         const Vector4 carAxes[3], const PowertrainController& powertrain,
                         const Gearbox& gearbox, bool flagged, float steering, float helpScale)
{
    (void)powertrain;
    if (definition == nullptr || definition->present == 0)
    {
        // Only the two times change on this path; state and mode keep their values.
        engagedTime = 0.0f;
        releasedTime = kTimeCap;
        return;
    }
    const HandbrakeAttributes* attributes = definition->record;
    // In mode 2 the pull captured on entry replaces the live input. It was above the threshold
    // when taken, so held stays true until Restart puts the mode back to 1.
    const float h = mode == 2 ? pullValue : handbrakeInput;
    const bool held = h > kPullThreshold;
    switch (state)
    {
    case Released:
        if (!held)
        {
            releasedTime = std::min(releasedTime + dt, kTimeCap);
            fade = Fade(releasedTime);
            break;
        }
        state = Pulled;
        engagedTime = releasedTime = 0.0f;
        fade = 1.0f;
        pullValue = h;
        mode = flagged ? 3 : 1;
        // The normal has to be stored first, because TakeTurnFrame builds both turn directions
        // from it.
        surfaceNormal = groundNormal;
        TakeTurnFrame(speed, carAxes);
        break;
    case Pulled:
    {
        if (body != nullptr)
            TrackHeading(rotation, *body, 30.0f, 160.0f);
        engagedTime = std::min(engagedTime + dt, kTimeCap);
        if (mode != 2 && !held)
        {
            Restart();
            break;
        }
        // Speed along the turn axis delays the move to Turning, with a far wider limit in mode 3.
        // After 0.05 s, or when flagged, a held pull moves on whatever that speed is.
        const float travel = body != nullptr ? std::fabs(ko::math::Dot3(body->linearVelocity, turnAxis)) : 0.0f;
        const float travelLimit = mode == 3 ? 20.0f : 0.1f;
        if (held && (flagged || travel <= travelLimit || engagedTime > 0.05f))
            state = Turning;
        break;
    }
    case Turning:
    {
        if (body != nullptr)
            TrackHeading(rotation, *body, 30.0f, 160.0f);
        // Whether the handbrake is still held is read from the input itself, in every mode: in
        // mode 2 the captured pull never falls. A turn let go of ends (or, turned far enough,
        // finishes); left in Turning it would keep the rear wheels locked with the handbrake
        // released for as long as the car moves.
        const float window = mode == 3 ? 0.3f : 0.4f;
        const bool stillHeld = handbrakeInput > kPullThreshold;
        const bool continues = stillHeld && (engagedTime < window || speed > 0.3f || gearbox.gear > 0);
        if (!continues)
        {
            // Over 30 to 160 degrees a factor above 0.5 means more than 95 degrees turned. Below
            // that, or in another mode, letting go drops the turn at once.
            if (mode == 2 && rotation.rotationFactor > 0.5f)
                state = Finishing;
            else
                Restart();
        }
        break;
    }
    case Finishing:
    {
        turnTime += dt;
        if (body != nullptr)
            TrackHeading(rotation, *body, 30.0f, 160.0f);
        // Finishing lasts at least 3 s, and longer if the record asks for it, unless the car tips
        // off the captured ground frame first. turnTime advances in this state alone.
        const float finishing = std::max(3.0f, attributes != nullptr ? attributes->finishingTime : 0.0f);
        if (turnTime >= finishing || !held || !TurnFrameHolds())
            Restart();
        break;
    }
    default:
        break;
    }

    // Tested after the switch, so the states above still ran on the live input in this step; the
    // captured pull takes over from the next one.
    if (mode == 1 && std::fabs(rotation.totalRotation) > 30.0f)
        mode = 2;

    const float turned = std::fabs(rotation.totalRotation);
    if (mode == 2 && (state == Turning || state == Finishing) && turned >= 100.0f && turned <= 360.0f &&
        body != nullptr)
    {
        // Less help when the driver steers with the rotation than against it.
        const float sign = rotation.totalRotation < 0.0f ? -1.0f : 1.0f;
        const bool against = steering * sign < 0.0f;
        // At helpScale 1, full steering against the rotation gives 13000 + 2000 = 15000, no
        // steering 13700 and full steering with it 3300.
        const float help =
            (((against ? 1.0f : 0.1f) - 0.9f) * std::fabs(steering) + 0.9f) * helpScale * 13000.0f + 2000.0f;
        const float bias = attributes != nullptr ? attributes->rotationBias : 0.0f;
        const Vector4 axis{body->axisY.x * sign + bias, body->axisY.y * sign + bias,
                           body->axisY.z * sign + bias, 0.0f};
        // Added to the torque already on the body, so what other steps have applied is kept.
        body->SetTorque(Vector4{body->torque.x + help * axis.x, body->torque.y + help * axis.y,
                                body->torque.z + help * axis.z, 0.0f});
    }
    if (mode == 2 && turned > 145.0f)
    {
        const float f = attributes != nullptr ? attributes->fadeStart : 0.0f;
        completing = 1;
        // Full pull until turnTime reaches fadeStart, then down to zero at 3 s. With fadeStart 1
        // and turnTime 2 half of h is left. Before Finishing turnTime is zero.
        completionBrake = (1.0f - ko::math::Clamp((turnTime - f) / (3.0f - f), 0.0f, 1.0f)) * h;
    }
}

void HandbrakeTurn::DampAlongTurnSide(float k, float dt)
{
    const Vector4 v = body->linearVelocity;
    // Only the part of the velocity along turnSide is scaled; the rest passes through unchanged.
    // The body must be bound, which Settle checks before calling.
    const float along = ko::math::Dot3(v, turnSide);
    const float kept = along * StepFactor(k, dt);
    body->SetLinearVelocity(Vector4{v.x + (kept - along) * turnSide.x, v.y + (kept - along) * turnSide.y,
                                    v.z + (kept - along) * turnSide.z, 0.0f});
}

void HandbrakeTurn::Settle(float throttle, float brake, float steering, float dt, bool drifting,
                           bool airborne, float speed)
{
    (void)throttle;
    (void)brake;
    (void)steering;
    (void)drifting;
    (void)airborne;
    (void)speed;
    if (body == nullptr || state < Pulled || state > Finishing)
        return;
    if (mode == 1)
    {
        // The loss per 1/60 s grows from 0.1% at 0.5 s of engaged time to 10% at 4 s.
        const float t = ko::math::Clamp((engagedTime - 0.5f) / (4.0f - 0.5f), 0.0f, 1.0f);
        DampAlongTurnSide(1.0f - (0.001f + t * (0.1f - 0.001f)), dt);
    }
    else if (mode == 2 && state != Finishing)
    {
        // Both dampings grow with the angle, whichever way the car turned. At 125 degrees d is
        // 0.02; at 120 degrees the loss along turnSide is 0.0205 per 1/60 s. Mode 3 and Finishing
        // get neither.
        const float a = std::fabs(rotation.totalRotation);
        const float d = 0.01f + ko::math::Clamp((a - 70.0f) / (180.0f - 70.0f), 0.0f, 1.0f) * (0.03f - 0.01f);
        body->DampAngularVelocity(Vector4{0.0f, d, 0.0f, 0.0f}, Vector4{dt, dt, dt, dt});
        DampAlongTurnSide(
            1.0f - (0.001f + ko::math::Clamp((a - 80.0f) / (160.0f - 80.0f), 0.0f, 1.0f) * (0.04f - 0.001f)), dt);
    }
}

float HandbrakeTurn::GetWheelBias(uint32_t wheelIndex, float speed) const
{
    if (state != Pulled && state != Turning)
        return 0.0f;
    if (definition == nullptr || definition->record == nullptr)
        return 0.0f;
    const HandbrakeAttributes& a = *definition->record;
    // The bias shrinks as the car turns: with a fade angle of 90, half is left at 45 degrees and
    // none from 90 on. biasFadeAngle and biasSpeed are divisors and must not be zero.
    const float r = ko::math::Clamp(std::fabs(rotation.totalRotation) / a.biasFadeAngle, 0.0f, 1.0f);
    const float s = ko::math::Clamp(std::fabs(speed) / a.biasSpeed, 0.0f, 1.0f);
    const float front = a.frontBiasLow + s * (a.frontBiasHigh - a.frontBiasLow);
    const float rear = a.rearBiasLow + s * (a.rearBiasHigh - a.rearBiasLow);
    const bool isFront = wheelIndex < 2;
    float value;
    // Front and rear wheels get equal and opposite values. Mode 3 takes the size from the rear
    // range and swaps the signs.
    if (mode == 3)
        value = isFront ? -rear : rear;
    else
        value = isFront ? front : -front;
    return value * (1.0f - r);
}

float HandbrakeTurn::GetTurnSideFactor() const
{
    // Zero at no turn, 1 at 90 degrees, and back to zero at 180, where the clamp holds it for
    // larger angles.
    return std::sin(ko::math::Clamp(std::fabs(rotation.totalRotation) * 0.017453292f, 0.0f, kPi));
}

// ---- the simple model -----------------------------------------------------------------------------

void SimpleHandbrakeTurn::Reset()
{
    assistLevel = 0.0f;
    engagedTime = pullValue = 0.0f;
    // As in the full model, this stands for a release long past, so no fade is left over.
    releasedTime = kTimeCap;
    fade = 1.0f;
    rotation = HandbrakeRotation{};
    state = Released;
    mode = 1;
}

void SimpleHandbrakeTurn::Step(float dt, float handbrakeInput, bool flagged, float steering, bool hold)
{
    const float h = mode == 2 ? pullValue : handbrakeInput;
    const bool held = h > kPullThreshold;
    switch (state)
    {
    case Released:
        if (!held)
        {
            releasedTime = std::min(releasedTime + dt, kTimeCap);
            fade = Fade(releasedTime);
            break;
        }
        state = Pulled;
        engagedTime = releasedTime = 0.0f;
        fade = 1.0f;
        pullValue = h;
        mode = flagged ? 2 : 1;
        break;
    case Pulled:
    {
        if (body != nullptr)
            TrackHeading(rotation, *body, 45.0f, 135.0f);
        engagedTime = std::min(engagedTime + dt, kTimeCap);
        // Letting go normally ends the turn. With hold false and the wheel turned, a pull let go
        // at 0.1 s stays in Pulled until engagedTime passes 0.275 s or the steering returns to
        // zero.
        const bool longPull = engagedTime > kLongPull;
        if (!held && !(!longPull && steering != 0.0f && !hold))
            state = Ending;
        break;
    }
    case Ending:
    {
        if (body != nullptr)
            TrackHeading(rotation, *body, 45.0f, 135.0f);
        engagedTime = std::min(engagedTime + dt, kTimeCap);
        RigidBody* keep = body;
        const HandbrakeDefinition* def = definition;
        // Reset clears the assist level, so it is carried across. A Settle call with either hold
        // flag set leaves it as it is.
        const float level = assistLevel;
        Reset();
        body = keep;
        definition = def;
        assistLevel = level;
        // Replaces the cap written by Reset so that the fade after this turn starts from 1.
        releasedTime = 0.0f;
        break;
    }
    default:
        break;
    }
}

void SimpleHandbrakeTurn::ApplyForces(float dt)
{
    if (mode != 1 || body == nullptr)
        return;
    // At 90 degrees the factor is 0.5: an impulse of 0.025 on each local axis, and per 1/60 s a
    // loss of 5% on x and y and 1.25% on z. After a reset the factor is zero and neither has an
    // effect.
    const float r = rotation.rotationFactor;
    const float j = r * kImpulse;
    body->AddLinearImpulse(body->LocalToWorldDirection(Vector4{j, j, j, 0.0f}));
    DampLocalVelocity(*body, Vector4{r * 0.1f, r * 0.1f, r * 0.025f, 0.0f}, dt);
}

float SimpleHandbrakeTurn::Settle(float throttle, float brake, float steering, float dt, bool holdA,
                                  bool holdB, float speed)
{
    (void)throttle;
    (void)brake;
    float output = 0.0f;
    const bool holding = holdA || holdB;
    if (!holding)
    {
        // c is how straight the wheel is during a turn. Steering of 0.9 or more, or a released
        // handbrake, clears the level.
        const float c = state != Released ? 1.0f - std::fabs(steering) : 0.0f;
        if (c <= 0.1f)
            assistLevel = 0.0f;
        else
        {
            // The level climbs slowly but drops at once: with the wheel straight it takes 4 s to
            // go from 0 to 1, while steering to 0.5 cuts a higher level straight to 0.5.
            if (c > assistLevel)
                assistLevel += c * dt * 0.25f;
            else
                assistLevel = c;
            assistLevel = std::min(assistLevel, 1.0f);
            const float t = assistLevel;
            const float a = 24.0f + (32.0f - 24.0f) * t;
            const float b = 32.0f + (40.0f - 32.0f) * t;
            // Works out to 24 + 16t: 24 just above level zero, 32 at 0.5 and 40 at 1.
            output = a + (b - a) * t;
        }
        if (body != nullptr && output != 0.0f)
        {
            const float forward = ko::math::Dot3(body->linearVelocity, body->axisZ);
            const float sign = speed > 0.0f ? 1.0f : (speed < 0.0f ? -1.0f : 0.0f);
            // Acts along the forward axis against the sign of speed, with force.w as the mass
            // factor. Below a forward velocity of 1 it shrinks in proportion, so it fades out at a
            // standstill instead of pushing the car back.
            const float f = -output * body->force.w * std::min(1.0f, std::fabs(forward)) * sign;
            body->SetForce(Vector4{body->force.x + f * body->axisZ.x, body->force.y + f * body->axisZ.y,
                                   body->force.z + f * body->axisZ.z, 0.0f});
        }
    }
    // Runs even while a hold flag suspends the assist above.
    ApplyForces(dt);
    return output;
}

float SimpleHandbrakeTurn::GetTurnSideFactor() const
{
    return std::sin(ko::math::Clamp(std::fabs(rotation.totalRotation) * 0.017453292f, 0.0f, kPi));
}
