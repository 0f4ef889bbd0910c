/*
 * Steps three independent camera controllers whose state sits in plain fields and carries over
 * from call to call. The free look turns a stick into yaw and pitch through a held or a released
 * variant, the zoom walks a field of view toward a goal derived from the target's apparent size,
 * and the history stores the followed car in four rings and reads positions and acceleration back.
 * Initialise or Reset has to run first, because the steps blend from what the fields already hold.
 * Record writes the four rings together, so index k means the same frame in each.
 */
#include "camera/effects/camera_controllers.h"

#include <cmath>

#include "camera/camera_context.h"
#include "core/math/scalar.h"

using ko::math::Clamp;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kYawLimit = 179.0f;
// Held: the yaw rate follows the stick at this many degrees per second at full deflection.
constexpr float kHeldYawSpeed = 75.0f;
// Not held: the rate toward the stick's yaw and the rate back to the centre.
constexpr float kSteerYawSpeed = 80.0f;
// Per degree of remaining angle: the steering rate works out as 80 * 0.04 = 3.2 degrees per second
// for each degree, so it exceeds kSteerYawSpeed once more than 25 degrees remain.
constexpr float kSteerYawFalloff = 0.04f;
constexpr float kReturnYawSpeed = 75.0f;
// Likewise for the return: 75 * 0.1 = 7.5 degrees per second for each degree away from the centre.
constexpr float kReturnYawFalloff = 0.1f;
constexpr float kIdleYaw = 0.1f;
// 2 * atan(r / d) in degrees.
constexpr float kTwoRadiansToDegrees = 114.59156f;
// A forced retarget uses this in place of the block's rateScale.
constexpr float kRetargetRateScale = 0.5f;
// Seconds of framing velocity added to a new goal, so that it leads a target whose size is
// changing.
constexpr float kFramingLead = 0.5f;

// Zero maps to 0, so a yaw already at the stick's angle gets no steering rate.
float Sign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}
} // namespace

void FreeLookController::Initialise()
{
    upperLimit = 10.0f;
    lowerLimit = -10.0f;
    edgeZone = 8.0f;
    axisSpeed = 45.0f;
    deadZone = 1.1920929e-07f;
    approachBlend = 0.5f;
    velocityBlend = 0.1f;
    returnTarget = 0.05f;
    returnRate = 0.05f;
    freeMode = 0;
    pitchEnabled = 1;
    pitch = {0.0f, 0.0f, 0.0f};
    lastInput = {};
    yaw = yawRate = unusedA = idleTime = unusedB = yawStep = savedYaw = 0.0f;
    flag = previousFlag = yawMoving = 0;
    // Starting as held means that a first update in held mode is no transition and leaves yaw and
    // savedYaw alone.
    held = 1;
    heldStarted = 0;
}

void FreeLookController::Update(float dt, const Vector4& stick, bool invertX, bool invertY, uint8_t flagValue,
                                bool heldValue, float lower, float upper)
{
    // Must precede the assignment of flag below: FlagRose and FlagFell compare the two values.
    previousFlag = flag;
    lowerLimit = lower;
    upperLimit = upper;
    flag = flagValue;
    lastInput = stick;
    heldStarted = 0;
    const float y = invertY ? -stick.y : stick.y;
    const float x = stick.x;
    const float ax = std::fabs(x);
    const float sx = invertX ? -x : x;
    if (heldValue)
    {
        // held still has the previous update's mode here, so this runs once on the change from
        // released to held.
        if ((held != 0) != heldValue)
        {
            savedYaw = yaw;
            yaw = 0.0f;
            heldStarted = 1;
        }
        // Closes a tenth of the gap to the stick's rate per call, whatever dt is: from rest at
        // full deflection 7.5, then 14.25 degrees per second.
        yawRate += ((ax > deadZone ? sx * kHeldYawSpeed : 0.0f) - yawRate) * 0.1f;
        yawStep = yawRate * dt;
    }
    else
    {
        if (ax > deadZone)
        {
            // The stick names an angle, not a speed: half deflection aims at 89.5 degrees. e is
            // the signed angle still to go.
            const float e = (sx < 0.0f ? -kYawLimit : kYawLimit) * ax - yaw;
            const float s = kSteerYawSpeed * Sign(e);
            // Reduces to s * |e| * 0.04, so the yaw eases out as it nears the stick's angle.
            yawRate = s - (1.0f - std::fabs(e) * kSteerYawFalloff) * s;
        }
        else
        {
            const float r = kReturnYawSpeed - (1.0f - std::fabs(yaw) * kReturnYawFalloff) * kReturnYawSpeed;
            yawRate = yaw > 0.0f ? -r : r;
        }
        yawStep = yawRate * dt;
        yaw = Clamp(yaw + yawStep, -kYawLimit, kYawLimit);
    }
    // Stored for StepPitch, which picks its variant from this field when called between updates.
    freeMode = heldValue ? 0 : 1;
    if (pitchEnabled != 0)
    {
        if (heldValue)
            StepPitchHeld(dt, y);
        else
            StepPitchFree(dt, y);
    }
    if (std::fabs(yaw) <= kIdleYaw)
    {
        idleTime += dt;
        yawMoving = 0;
    }
    else
    {
        idleTime = 0.0f;
        yawMoving = 1;
    }
    // Written last, since the transition test above needs the old value.
    held = heldValue ? 1 : 0;
}

void FreeLookController::StepPitch(float dt, float y)
{
    if (pitchEnabled == 0)
        return;
    if (freeMode != 0)
        StepPitchFree(dt, y);
    else
        StepPitchHeld(dt, y);
}

void FreeLookController::StepPitchFree(float dt, float y)
{
    // Runs with the stick deflected too, so the pull back to the centre is already building when
    // the stick is let go. From 0 the first step gives 0.05 * 0.05 = 0.0025.
    pitch.returnFactor += (returnTarget - pitch.returnFactor) * returnRate;
    if (std::fabs(y) > deadZone)
    {
        float speed = axisSpeed;
        // Inside the edge zone the speed shrinks linearly with the distance to the limit: at 9
        // with limit 10 and zone 8 it is 45 * 1/8 = 5.625.
        if (pitch.position > upperLimit - edgeZone)
            speed *= std::fabs(upperLimit - pitch.position) / edgeZone;
        else if (pitch.position < lowerLimit + edgeZone)
            speed *= std::fabs(lowerLimit - pitch.position) / edgeZone;
        pitch.velocity = speed * y;
        pitch.position += pitch.velocity * dt;
        pitch.position = Clamp(pitch.position, lowerLimit, upperLimit);
    }
    else
    {
        // Removes a fraction of the position per call; dt plays no part.
        pitch.position -= pitch.position * pitch.returnFactor;
    }
}

void FreeLookController::StepPitchHeld(float dt, float y)
{
    if (std::fabs(y) > deadZone)
    {
        // Only a push toward the near limit is slowed; moving away from it takes the ordinary
        // branch.
        const bool towardUpper = pitch.position > upperLimit - edgeZone && y > 0.0f;
        const bool towardLower = pitch.position < lowerLimit + edgeZone && y < 0.0f;
        if (towardUpper || towardLower)
        {
            const float limit = towardUpper ? upperLimit : lowerLimit;
            const float goal = axisSpeed * (std::fabs(limit - pitch.position) / edgeZone) * y;
            // The velocity persists between calls and is blended, not set. At 6 with limit 10,
            // full stick gives a goal of 22.5 and, from rest, a velocity of 11.25.
            pitch.velocity += (goal - pitch.velocity) * approachBlend;
        }
        else
        {
            pitch.velocity += (axisSpeed * y - pitch.velocity) * velocityBlend;
        }
    }
    else
    {
        pitch.velocity -= pitch.velocity * velocityBlend;
    }
    pitch.position += pitch.velocity * dt;
    // The next free step therefore starts its pull to the centre from nothing.
    pitch.returnFactor = 0.0f;
    pitch.position = Clamp(pitch.position, lowerLimit, upperLimit);
}

void AutoZoomController::SetDefaultParameters(AutoZoomParameters& out)
{
    out = {10.0f, 10.0f, 90.0f, 1.1f, 10.0f, 50.0f, 2.0f, 0.5f, 5.0f, 0.5f, 0};
}

void AutoZoomController::Initialise(const AutoZoomParameters& block)
{
    parameters = block;
    goal = lastFraming = framingVelocity = rate = 0.0f;
    holdTimer = kHoldSeconds;
    holding = 1;
    retarget = 0;
    first = 1;
}

float AutoZoomController::Update(const Matrix44& camera, const Vector4& target, float dt, float currentFov)
{
    const AutoZoomParameters& p = parameters;
    const Vector4& eye = camera.rows[3];
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Full angle covered by a sphere of targetRadius, held to the allowed range. With a positive
    // radius, distance 0 gives an infinite ratio, an angle of 180 and so maxFov.
    const float framing =
        Clamp(std::atan(p.targetRadius / distance) * kTwoRadiansToDegrees, p.minFov, p.maxFov);
    float base = currentFov;
    if (first != 0)
    {
        if (p.snap != 0)
        {
            goal = framing;
            base = framing;
        }
        else
        {
            framingVelocity = 0.0f;
            // A gain above 1 aims past the framing: from 30 toward 53.13 with gain 1.1 the goal is
            // about 55.44.
            goal = Clamp(base + (framing - base) * p.gain, p.minFov, p.maxFov);
            rate = Clamp(p.rateScale * std::fabs(goal - base), p.minRate, p.maxRate);
            lastFraming = framing;
            holding = 1;
        }
    }
    // A running clock at time scale 0 gives no framing velocity rather than inf.
    if (dt > KoMathVPU::kEpsilon)
        framingVelocity += ((framing - lastFraming) / dt - framingVelocity) * p.velocitySmoothing;
    // Updated even when the step is stopped, so the next velocity measures one frame's change.
    lastFraming = framing;
    if (retarget != 0)
    {
        // Starts from the old goal, not from the current field of view. A running hold is not cut
        // short.
        goal = Clamp(goal + (framing - goal) * p.gain, p.minFov, p.maxFov);
        rate = Clamp(kRetargetRateScale * std::fabs(goal - base), p.minRate, p.maxRate);
        retarget = 0;
    }
    // The hold that ends in this call lets the field of view move in the same call; the else keeps
    // it from being restarted at once.
    if (holding != 0)
    {
        holdTimer -= dt;
        if (holdTimer < 0.0f)
            holding = 0;
    }
    else if (std::fabs(goal - base) < p.arriveThreshold)
    {
        holding = 1;
        holdTimer = kHoldSeconds;
    }
    float result = base;
    if (holding == 0)
    {
        // Arrival above sets holding again, so this can pass only in the call that ends a hold.
        if (std::fabs(goal - base) < p.arriveThreshold && std::fabs(framing - goal) > p.retargetThreshold)
        {
            goal = Clamp(goal + (framingVelocity * kFramingLead + (framing - goal)) * p.gain, p.minFov,
                         p.maxFov);
            // Capped by the rate in force, so a goal taken here does not speed the zoom up.
            rate = std::min(std::max(p.rateScale * std::fabs(goal - base), p.minRate), rate);
        }
        if (base != goal)
        {
            const float step = rate * dt;
            result = goal > base ? std::min(base + step, goal) : std::max(base - step, goal);
        }
    }
    first = 0;
    return result;
}

void FollowHistory::VectorRing::Push(const Vector4& v)
{
    // Steps the head back one slot, which makes the former newest entry At(1). Adding kEntries
    // keeps the dividend from going negative at head 0.
    head = (head + kEntries - 1) % kEntries;
    entries[head] = v;
    count = std::min(count + 1, kEntries);
}

void FollowHistory::VectorRing::Fill(const Vector4& v)
{
    // The head stays put: with equal entries any start reads the same.
    for (Vector4& e : entries)
        e = v;
    count = kEntries;
}

void FollowHistory::FloatRing::Push(float v)
{
    head = (head + kEntries - 1) % kEntries;
    entries[head] = v;
    count = std::min(count + 1, kEntries);
}

void FollowHistory::FloatRing::Fill(float v)
{
    for (float& e : entries)
        e = v;
    count = kEntries;
}

void FollowHistory::Reset()
{
    // Every ring empty with its head at 0; the entries zero too, so that a read before the first
    // record sees zeros.
    *this = FollowHistory{};
    // Zero is a usable car index, so the cleared value would pass for a followed car.
    followedCar = -1;
}

void FollowHistory::Update(const CameraContext& context)
{
    const CameraVehicleLinks& v = context.vehicles;
    const int32_t car = context.targetCar;
    if (car == -1 || v.carWorldMatrix == nullptr)
        return;
    // A car without a matrix leaves the history as it was, followedCar included.
    const Matrix44* m = v.carWorldMatrix(car);
    if (m == nullptr)
        return;
    FollowSample sample{};
    sample.position = m->rows[3];
    if (v.carVelocity != nullptr)
        v.carVelocity(car, &sample.bodyVelocity);
    Vector4 vector{};
    if (v.carVector != nullptr)
        v.carVector(car, &vector);
    sample.carValue = vector.x;
    sample.frameStep = v.frameStep != nullptr ? v.frameStep() : 0.0f;
    Record(car, sample);
}

void FollowHistory::Record(int32_t car, const FollowSample& s)
{
    // Filling drops the previous car's frames, so no later read interpolates between two cars.
    if (car != followedCar)
    {
        positions.Fill(s.position);
        bodyVelocities.Fill(s.bodyVelocity);
        carValues.Fill(s.carValue);
        frameSteps.Fill(s.frameStep);
        followedCar = car;
        return;
    }
    positions.Push(s.position);
    bodyVelocities.Push(s.bodyVelocity);
    carValues.Push(s.carValue);
    frameSteps.Push(s.frameStep);
}

Vector4& FollowHistory::GetPositionAt(Vector4& out, float timeOffset) const
{
    auto along = [](const Vector4& p, const Vector4& v, float t) {
        return Vector4{p.x + v.x * t, p.y + v.y * t, p.z + v.z * t, p.w + v.w * t};
    };
    if (timeOffset >= 0.0f)
    {
        out = along(positions.At(0), bodyVelocities.At(0), timeOffset);
        return out;
    }
    float acc = 0.0f;
    int32_t i = 1;
    // Walks back in time with acc as the negative age of entry i, the segment from entry i to
    // entry i - 1 lasting frameSteps.At(i).
    for (; i < frameSteps.count; ++i)
    {
        acc -= frameSteps.At(i);
        // An offset equal to acc goes on to the next segment, where f becomes 1 and yields the
        // same entry.
        if (timeOffset > acc)
        {
            // s seconds after the older entry A, on the segment to the newer B, as the fraction
            // s / step of that frame's step.
            const float step = frameSteps.At(i);
            const float s = timeOffset - acc;
            const float f = step > KoMathVPU::kEpsilon ? Clamp(s / step, 0.0f, 1.0f) : 1.0f;
            const Vector4& a = positions.At(i);
            const Vector4& b = positions.At(i - 1);
            out = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f,
                   a.w + (b.w - a.w) * f};
            return out;
        }
    }
    // The last entry reached, or entry 0 when fewer than two are recorded. The remaining time is
    // zero or negative, so this runs backward along the velocity.
    const int32_t j = i - 1;
    out = along(positions.At(j), bodyVelocities.At(j), timeOffset - acc);
    return out;
}

Vector4& FollowHistory::GetAcceleration(Vector4& out) const
{
    const float step = frameSteps.At(0);
    // Written as a negated comparison so that a NaN step also takes the zero branch.
    if (bodyVelocities.count <= 1 || !(step > KoMathVPU::kEpsilon))
    {
        out = {};
        return out;
    }
    const Vector4& a = bodyVelocities.At(0);
    const Vector4& b = bodyVelocities.At(1);
    out = {(a.x - b.x) / step, (a.y - b.y) / step, (a.z - b.z) / step, (a.w - b.w) / step};
    return out;
}
