// The helicopter's pilot: the steer point along the road, the height to keep and the four flight
// controls with the searchlight.
#include <algorithm>
#include <cmath>

#include "core/math/scalar.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/pursuit_world.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using ko::math::Clamp;
using ko::math::InverseLerpClamped;

namespace
{
float FlatLength(float x, float z)
{
    return std::sqrt(x * x + z * z);
}
// (x, z) of the vector normalised into out; false for a zero vector.
bool FlatUnit(const Vector4& v, float& x, float& z)
{
    const float l = FlatLength(v.x, v.z);
    if (!(l > 0.0f))
    {
        x = z = 0.0f;
        return false;
    }
    x = v.x / l;
    z = v.z / l;
    return true;
}
} // namespace

void HelicopterWeapon::SeedPath(const Vector4& from, const Vector4& heading)
{
    Path.Clear();
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    if (l.seedPath != nullptr)
        l.seedPath(Path, from, heading);
}

void HelicopterWeapon::RebuildPath()
{
    const Matrix44 t = GetTransform();
    SeedPath(t.rows[3], t.rows[2]);
}

void HelicopterWeapon::UpdateSteerPoint()
{
    const Matrix44 t = GetTransform();
    const Vector4 p = t.rows[3];
    const float fx = FlyToPoint.x - p.x, fz = FlyToPoint.z - p.z;
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    const AIData* data = l.roadData != nullptr ? l.roadData() : nullptr;
    if (fx * fx + fz * fz <= kPathFollowRadiusSquared)
        SteerPoint = FlyToPoint;
    else
    {
        if (Path.count < 2)
            RebuildPath();
        if (Path.count >= 2 && data != nullptr)
        {
            const AIPathPoint& p0 = Path.points[0];
            const AIPathPoint& p1 = Path.points[1];
            const float segment = FlatLength(p1.x - p0.x, p1.z - p0.z);
            const float ux = segment > 0.0f ? (p1.x - p0.x) / segment : 0.0f;
            const float uz = segment > 0.0f ? (p1.z - p0.z) / segment : 0.0f;
            const float along = (p.x - p0.x) * ux + (p.z - p0.z) * uz;
            const float distance = std::min(Path.DistanceAlong(*data, FlyToPoint.x, FlyToPoint.z), along + kPathLead);
            Vector4 point;
            if (Path.PointAtDistance3D(*data, point, distance, nullptr))
                SteerPoint = Vector4{point.x, point.y, point.z, 1.0f};
            if (along > segment)
            {
                Path.RemovePoint(0);
                if (Path.count < kPathRebuildBelow)
                    RebuildPath();
            }
        }
        else
            SteerPoint = FlyToPoint;
    }
    if (State == EHelicopterState::Engage)
    {
        const float k = std::sin(StateTime) * kEngageSway;
        SteerPoint.x += k * t.rows[0].x;
        SteerPoint.y += k * t.rows[0].y;
        SteerPoint.z += k * t.rows[0].z;
    }
}

void HelicopterWeapon::GetDesiredHeight(float& height) const
{
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    const Vector4 p = GetPosition();
    const Vector4 v = GetBodyVelocity();
    auto roadHeight = [&](const Vector4& at) { return l.roadHeightAt != nullptr ? l.roadHeightAt(at) : at.y; };
    const float here = roadHeight(p);
    bool first = true;
    for (float t : kHeightProbes)
    {
        const Vector4 probe{p.x + v.x * t, p.y + v.y * t, p.z + v.z * t, 1.0f};
        const Vector4 ground{probe.x, std::max(roadHeight(probe), here), probe.z, 1.0f};
        const Vector4 raised =
            l.raiseAboveSurface != nullptr ? l.raiseAboveSurface(ground, Clearance.x)
                                           : Vector4{ground.x, ground.y + Clearance.x, ground.z, 1.0f};
        if (first || raised.y > height)
            height = raised.y;
        first = false;
    }
}

void HelicopterWeapon::ComputeControls(float dt)
{
    float* c = BodyLink.Controls;
    c[0] = c[1] = c[2] = c[3] = 0.0f;
    BodyLink.SearchlightOn = 0;
    const Matrix44 t = GetTransform();
    const Vector4 p = t.rows[3];
    const Vector4 d{SteerPoint.x - p.x, 0.0f, SteerPoint.z - p.z, 0.0f};
    float fx, fz;
    FlatUnit(t.rows[2], fx, fz);
    const float along = fx * d.x + fz * d.z;

    // Forward, slowed above the speed limit and in sharp turns.
    float forward = Clamp(kForwardGain * along, -1.0f, 1.0f);
    Matrix44 car;
    Vector4 carVelocity;
    const Competitor* chased = GetTarget();
    const bool hasCar = chased != nullptr && chased->HasCar();
    if (hasCar)
    {
        const PursuitWorld::CarFacts f = PursuitWorld::ReadCar(chased->car);
        car = f.transform;
        carVelocity = f.velocity;
    }
    const float carSpeed =
        hasCar ? std::sqrt(carVelocity.x * carVelocity.x + carVelocity.y * carVelocity.y + carVelocity.z * carVelocity.z)
               : 0.0f;
    const float limit = std::min(kTopSpeed, carSpeed + kSpeedOverTarget);
    const float s = GetSpeed();
    if (s > limit)
        forward *= 1.0f - 0.5f * InverseLerpClamped(s, limit, limit + kOverSpeedBand);
    float dx, dz;
    if (FlatUnit(d, dx, dz))
    {
        Vector4 angle;
        HelicopterFlight::PlanarAngleDifference(angle, Vector4{fx, 0.0f, fz, 0.0f}, Vector4{dx, 0.0f, dz, 0.0f});
        if (std::fabs(angle.x) > kSharpTurn)
            forward *= 1.0f - 0.5f * InverseLerpClamped(s, kTurnSlowFrom, kTurnSlowFrom + kTurnSlowBand);
    }
    c[0] = forward;

    // Turn towards the point while it is ahead.
    if (along > 0.0f)
    {
        float rx, rz;
        FlatUnit(t.rows[0], rx, rz);
        c[1] = Clamp(kTurnGain * (rx * d.x + rz * d.z), -1.0f, 1.0f);
    }

    // Climb outside the dead band, gently downwards.
    float height = p.y;
    GetDesiredHeight(height);
    const float e = height - p.y;
    if (std::fabs(e) > kClimbDeadBand)
        c[2] = Clamp((e > 0.0f ? kClimbUpGain : kClimbDownGain) * e, -1.0f, 1.0f);

    // Sideways: the PID onto the point, or over it the right axis turned to `Facing`. The error is
    // the offset across the ground: the steer point lies on the road far below, and along a right
    // axis tipped by the roll the sideways thrust brings, that height would read as an offset that
    // asks for more roll. Its rate is the body's own slide across its nose, not the offset's
    // change: the steer point runs on along the road as the helicopter flies and the offset to it
    // swings with every turn of the nose, and read as a slide those held a helicopter called
    // beside the road off it, its sideways thrust cancelling the nose thrust's pull towards it.
    const Vector4& right = t.rows[0];
    const bool noFacing = Facing.x == 0.0f && Facing.y == 0.0f && Facing.z == 0.0f;
    if (FlatLength(p.x - SteerPoint.x, p.z - SteerPoint.z) > kGoalRadius || noFacing)
    {
        float rx, rz;
        FlatUnit(right, rx, rz);
        const float error = (p.x - SteerPoint.x) * rx + (p.z - SteerPoint.z) * rz;
        const Vector4 v = GetBodyVelocity();
        c[3] = Clamp(SidewaysPid.UpdateWithRate(error, v.x * rx + v.z * rz, dt), -1.0f, 1.0f);
    }
    else
        c[3] = Clamp(kFacingGain * (Facing.x * right.x + Facing.y * right.y + Facing.z * right.z), -1.0f, 1.0f);

    // The searchlight, with hysteresis; never while leaving.
    if (hasCar)
    {
        const Vector4& q = car.rows[3];
        const float D2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
        const float R = InSearchlightRange != 0 ? kSearchlightKeep : kSearchlightEnter;
        InSearchlightRange = D2 < R * R && State != EHelicopterState::Leave ? 1 : 0;
        BodyLink.SearchlightOn = InSearchlightRange;
        BodyLink.SearchlightTarget = q;
    }
    else
        InSearchlightRange = 0;
}
