#include "ai/ai_steering.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_controller.h"
#include "ai/ai_frame.h"
#include "ai/ai_path.h"
#include "core/math/scalar.h"

using namespace AISteering;
using ko::math::InverseLerpClamped;

namespace
{
float SteerLength3(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The angle between two 3-D vectors; 0 when either has no length.
float SteerAngleBetween(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    const float la = SteerLength3(a), lb = SteerLength3(b);
    if (!(la > 0.0f) || !(lb > 0.0f))
        return 0.0f;
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

void SteerFlatNormalise(float& x, float& z)
{
    const float l = std::sqrt(x * x + z * z);
    if (l > 0.0f)
    {
        x /= l;
        z /= l;
    }
    else
        x = z = 0.0f;
}

// How far along the first piece of the path the car stands, with the piece's length.
float AlongFirstPiece(const AIPath& path, const KoMathVPU::Vector4& position, float* pieceLength)
{
    const AIPathPoint& p0 = path.points[0];
    const AIPathPoint& p1 = path.points[1];
    float ux = p1.x - p0.x, uz = p1.z - p0.z;
    const float length = std::sqrt(ux * ux + uz * uz);
    SteerFlatNormalise(ux, uz);
    if (pieceLength != nullptr)
        *pieceLength = length;
    return (position.x - p0.x) * ux + (position.z - p0.z) * uz;
}

// The error of the point L ahead along (dx, dz) against the path point L ahead of the car's place
// on the path, measured along the left-hand normal of (dx, dz).
float LookAheadError(const AIPath& path, const KoMathVPU::Vector4& position, float dx, float dz,
                     float lookAhead)
{
    const float s = AlongFirstPiece(path, position, nullptr) + lookAhead;
    float px = 0.0f, pz = 0.0f;
    path.PointAtDistance(px, pz, s);
    const float qx = position.x + lookAhead * dx;
    const float qz = position.z + lookAhead * dz;
    return (qx - px) * -dz + (qz - pz) * dx;
}
} // namespace

float SpeedThrottle(float desired, float current)
{
    const float e = current - desired;
    if (e > kFullBrakeOver)
        return -1.0f;
    if (e > kCoastOver)
        return -InverseLerpClamped(e, kCoastOver, kFullBrakeOver);
    if (e <= kFullGasUnder)
        return 1.0f;
    return 1.0f - InverseLerpClamped(e, kFullGasUnder, kCoastOver);
}

void SteeringController::Initialise(AIController* controller)
{
    lateral.Initialise(kGain, 0.0f, kLateralDamping, kLimit, kLimit);
    second.Initialise(kGain, 0.0f, kSlideDamping, kLimit, kLimit);
    owner = controller;
    nitrousOn = 0;
    throttleLimitedTime = 0.0f;
}

bool SteeringController::IsSliding(const AICarSnapshot& car)
{
    return SteerAngleBetween(car.velocity, car.forward) > kSlideAngle &&
           car.vehicleValue > kSlideVehicleValue;
}

AIControls SteeringController::ComputeControls(const AICarSnapshot& car, const AIDriverRecord* record,
                                               float dt, uint32_t mode, AIPath& path)
{
    (void)record;
    AIControls out = {};
    if (path.count < 2)
        return out;
    if (IsSliding(car))
    {
        lateral.Clear();
        Slide(car, dt, path, out);
    }
    else
    {
        second.Clear();
        Drive(car, dt, mode, path, out);
    }
    float pieceLength = 0.0f;
    if (AlongFirstPiece(path, car.position, &pieceLength) > pieceLength)
        path.RemovePoint(0);
    return out;
}

void SteeringController::Drive(const AICarSnapshot& car, float dt, uint32_t mode, const AIPath& path,
                               AIControls& out)
{
    const float speed = SteerLength3(car.velocity);
    const float hx = car.flatHeading[0], hz = car.flatHeading[1];
    const float factor = mode != kModeUsual ? kLookAheadFactorShort : kLookAheadFactor;
    const float lookAhead = std::max(kLookAheadLeast, factor * speed + kLookAheadExtra);
    const float raw = lateral.Update(LookAheadError(path, car.position, hx, hz, lookAhead), dt);
    float steering = std::clamp(raw, -1.0f, 1.0f);

    float cornering = 1.0f;
    if (speed > kCorneringSpeed && mode != kModeNoCorneringLimit)
    {
        const float a = std::fabs(raw);
        if (a > kCorneringFrom && a < kCorneringTo)
            cornering = 1.0f - InverseLerpClamped(a, kCorneringFrom, kCorneringTo);
        else if (a > kCorneringTo)
            cornering = 0.0f;
    }

    const float desired = owner != nullptr ? owner->GetDesiredSpeed() : AIController::kNone;
    const float t = SpeedThrottle(desired, speed);
    const float turn = path.MaxTurnWithin(car.position.x, car.position.z, kBendDistance);
    float bend = 1.0f;
    if (turn >= kBendFrom)
    {
        const float k = InverseLerpClamped(turn, kBendFrom, kBendTo);
        bend = SpeedThrottle(kBendFastSpeed + (kBendSlowSpeed - kBendFastSpeed) * k, speed);
    }
    const float throttle = std::min({std::min(t, 1.0f), cornering, bend});
    out.gas = throttle >= 0.0f ? throttle : 0.0f;
    out.brake = throttle >= 0.0f ? 0.0f : -throttle;

    // Too fast into a sharp turn: brake hard and turn in all the way.
    if (mode == kModeUsual && speed > kHardTurnSpeed && std::fabs(steering) > kHardTurnSteering &&
        turn > kHardTurnAngle)
    {
        out.gas = std::clamp(bend, 0.0f, 1.0f);
        out.brake = 1.0f;
        steering = steering >= 0.0f ? 1.0f : -1.0f;
    }
    out.steering = steering;

    const bool boost = DecideNitrous(car, path, throttle, desired);
    nitrousOn = boost ? 1 : 0;
    if (boost)
        out.nitrous = 1.0f;

    if (cornering != 1.0f)
        throttleLimitedTime += dt;
    else
        throttleLimitedTime = std::min(throttleLimitedTime, dt);
}

bool SteeringController::DecideNitrous(const AICarSnapshot& car, const AIPath& path, float throttle,
                                       float desired) const
{
    const uint32_t nitrousMode = owner != nullptr ? owner->parameters.words[2] : 0;
    if (nitrousMode == kNitrousForbidden || throttle != 1.0f || (car.flags & AICarSnapshot::kCanBoost) == 0)
        return false;
    const float turn = path.MaxTurnWithin(car.position.x, car.position.z, kBendDistance);
    if (nitrousOn == 0)
    {
        if (!(car.nitrous > kNitrousLevel) || !(SteerLength3(car.velocity) <= desired - kNitrousSpeedMargin))
            return false;
        return turn < kNitrousStartTurn;
    }
    return turn < kNitrousKeepTurn;
}

void SteeringController::Slide(const AICarSnapshot& car, float dt, const AIPath& path, AIControls& out)
{
    const float speed = SteerLength3(car.velocity);
    float vx = car.velocity.x, vz = car.velocity.z;
    SteerFlatNormalise(vx, vz);
    const float hx = car.flatHeading[0], hz = car.flatHeading[1];
    float bx = hx + vx, bz = hz + vz;
    SteerFlatNormalise(bx, bz);
    const float side = bz * hx - hz * bx >= 0.0f ? 1.0f : -1.0f;

    const float error = LookAheadError(path, car.position, bx, bz, speed + kLookAheadExtra) - side;
    const float raw = second.Update(error, dt);
    const float alpha = SteerAngleBetween(car.velocity, car.forward);
    if (alpha < kCounterSteerFrom)
        out.steering = std::clamp(raw, -1.0f, 1.0f);
    else
    {
        const float k = InverseLerpClamped(alpha, kCounterSteerFrom, kCounterSteerTo);
        out.steering = std::clamp(raw + 2.0f * k * side, -1.0f, 1.0f);
    }
    const float off = std::fabs(error);
    if (off <= kSlideGasFull)
        out.gas = 1.0f;
    else if (off <= kSlideGasNone)
        out.gas = 1.0f - InverseLerpClamped(off, kSlideGasFull, kSlideGasNone);
    else
        out.gas = 0.0f;
}
