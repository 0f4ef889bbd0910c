// The slow-tick driving of the traffic drivers: how hard each accelerates and how fast it goes.
#include <algorithm>
#include <cmath>

#include "traffic/traffic_system.h"

using KoMathVPU::Vector4;

namespace
{
// Indexes of the drivers' tuning values.
constexpr uint32_t kCruiseLower = 3;
constexpr uint32_t kCruiseUpper = 4;
constexpr uint32_t kApproachLower = 5;
constexpr uint32_t kApproachUpper = 6;
constexpr uint32_t kStopSpeed = 7;
constexpr uint32_t kEmergencyDistance = 8;
// The curve ahead is looked at this far on.
constexpr float kCurveLookAhead = 40.0f;
constexpr float kCurveExponent = 1.2f;
constexpr float kLeastCurveFactor = 0.5f;
constexpr float kMaxSpeed = 500.0f;
// Brake lights: braking harder than this, or nearly stopped and not accelerating.
constexpr float kBrakeLightDeceleration = -0.6f;
constexpr float kBrakeLightSpeed = 2.5f;
constexpr uint8_t kStopMode = 0;
constexpr uint8_t kFirstApproachMode = 1;
constexpr uint8_t kLastApproachMode = 5;
} // namespace

bool TrafficSystem::FindPointAhead(uint32_t driver, float distance, Vector4& centre, Vector4& direction) const
{
    const TrafficDriver& d = drivers[driver];
    const TrafficZone* zone = data != nullptr ? data->GetZone(d.zone) : nullptr;
    if (zone == nullptr)
        return false;
    const TrafficRoad* road = &zone->roads.Get()[d.road];
    float t = d.param;
    float remaining = road->length - TrafficRoad::DistanceAt(t, d.segment, zone->lengths.Get() + road->firstPoint);
    uint32_t entry = 0;
    while (distance > remaining)
    {
        while (entry < 2 && d.route[entry].kind != TrafficRouteEntry::kNextRoad &&
               d.route[entry].kind != TrafficRouteEntry::kNone)
            ++entry;
        if (entry == 2 || d.route[entry].kind == TrafficRouteEntry::kNone)
            return false;
        const TrafficZone* next = data->GetZone(d.route[entry].zoneOrLink);
        if (next == nullptr)
            return false;
        zone = next;
        road = &zone->roads.Get()[d.route[entry].road];
        ++entry;
        distance -= remaining;
        remaining = road->length;
        t = 0.0f;
    }
    const float* lengths = zone->lengths.Get() + road->firstPoint;
    const float at = TrafficRoad::Advance(*road, t, distance, lengths);
    const TrafficRoadPoint* points = zone->points.Get() + road->firstPoint + static_cast<uint32_t>(at);
    Vector4 lateral;
    TrafficRoad::PointAxes(points[0], points[1], at, centre, direction, lateral);
    return true;
}

float TrafficSystem::DriverAcceleration(uint32_t driver)
{
    const TrafficDriver& d = drivers[driver];
    const float* p = driverParams.values;
    const TrafficRoadProfile* profile = GetRoadProfile(d.zone, d.road);
    float desired =
        (profile != nullptr ? profile->speed : 0.0f) * globalSpeedScale * TrafficRoadProfile::kMetresPerSecondPerMph;
    Vector4 centre;
    Vector4 direction;
    if (FindPointAhead(driver, kCurveLookAhead, centre, direction))
    {
        const Vector4& forward = motionStates[driver].rows[1];
        const float c = forward.x * direction.x + forward.y * direction.y + forward.z * direction.z;
        // A road turning back past a right angle slows the driver as much as any curve does.
        const float sharpness = c > 0.0f ? std::pow(c, kCurveExponent) : 0.0f;
        desired *= std::min(1.0f, std::max(kLeastCurveFactor, sharpness));
    }
    if (d.controlMode == kStopMode || d.controlMode > TrafficDriver::kCruise)
        return 0.0f;
    if (d.controlMode >= kFirstApproachMode && d.controlMode <= kLastApproachMode)
    {
        if (d.controlDistance < p[kEmergencyDistance])
            return p[kApproachLower];
        const float s = std::clamp(d.controlTargetSpeed, 0.0f, kMaxSpeed);
        const float a = (s * s - d.speed * d.speed) / (2.0f * d.controlDistance);
        return std::clamp(a, p[kApproachLower], p[kApproachUpper]);
    }
    return std::clamp(std::min(std::max(desired, 0.0f), kMaxSpeed) - d.speed, p[kCruiseLower], p[kCruiseUpper]);
}

void TrafficSystem::UpdateDriverSpeed(uint32_t driver)
{
    const float a = DriverAcceleration(driver);
    TrafficDriver& d = drivers[driver];
    d.lastAcceleration = a;
    d.lastSpeed = d.speed;
    float next = std::max(0.0f, d.speed + slowTickTime * a);
    if (a <= 0.0f && next < driverParams.values[kStopSpeed])
        next = 0.0f;
    d.speed = next;
    if (a < kBrakeLightDeceleration || (next < kBrakeLightSpeed && a <= 0.0f))
        d.stateFlags |= TrafficDriver::kBrakeLights;
    else
        d.stateFlags = static_cast<uint8_t>(d.stateFlags & ~TrafficDriver::kBrakeLights);
}
