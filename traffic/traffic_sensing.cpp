// What each traffic driver makes of the road ahead: how it should drive, and when it has run
// into the vehicle ahead.
#include <algorithm>
#include <cfloat>

#include "traffic/traffic_system.h"

namespace
{
// The controller's variables and their first set.
constexpr uint32_t kStopVariable = 5;
constexpr uint32_t kGapVariable = 6;
constexpr uint32_t kClosingVariable = 2;
// Tuning values: the stop margin per unit of personality, the follow speed per metre of gap.
constexpr uint32_t kStopMargin = 0;
constexpr uint32_t kFollowSpeedPerGap = 2;
// A later action must beat the winner by more than this.
constexpr float kSelectionMargin = 0.05f;
constexpr uint8_t kStopAtMarker = 4;
constexpr uint8_t kFollow = 5;
// Route frames closer than 2 m overlap.
constexpr float kOverlapSquared = 4.0f;

float Membership(const TrafficFuzzyVariable& v, float x)
{
    if (x == FLT_MAX)
        return 0.0f;
    const float rising = (x - v.leftFoot.x) * v.risingSlope.x;
    const float falling = (x - v.rightFoot.x) * v.fallingSlope.x;
    return std::clamp(std::min(rising, falling), 0.0f, 1.0f);
}
} // namespace

void TrafficSystem::ChooseControl(uint32_t driver, float stop, float gap, float closing)
{
    const TrafficDriver& d = drivers[driver];
    TrafficSensing& result = sensing[driver];
    const float* p = driverParams.values;
    const float activation[3] = {
        Membership(fuzzy.Variable(kStopVariable), stop),
        gap == FLT_MAX ? 0.0f
                       : std::min(Membership(fuzzy.Variable(kGapVariable), gap),
                                  1.0f - Membership(fuzzy.Variable(kClosingVariable), closing)),
        fuzzy.pair.x,
    };
    uint32_t winner = 2;
    float best = 0.0f;
    for (uint32_t k = 0; k < 3; ++k)
        if (activation[k] > best)
        {
            winner = k;
            best = activation[k] + kSelectionMargin;
        }
    const TrafficRoadProfile* profile = GetRoadProfile(d.zone, d.road);
    const float desired =
        (profile != nullptr ? profile->speed : 0.0f) * globalSpeedScale * TrafficRoadProfile::kMetresPerSecondPerMph;
    if (winner == 0)
    {
        result.mode = kStopAtMarker;
        result.values[1] = 0.0f;
        result.values[2] = stop - p[kStopMargin] * d.personality;
    }
    else if (winner == 1)
    {
        const float leaderSpeed = result.leader < TrafficLimits::kDrivers ? drivers[result.leader].speed : 0.0f;
        result.mode = kFollow;
        result.values[1] = std::min(desired, std::max(std::min(d.speed, leaderSpeed), p[kFollowSpeedPerGap] * gap));
        result.values[2] = gap;
    }
    else
    {
        result.mode = TrafficDriver::kCruise;
        result.values[1] = desired;
        result.values[2] = FLT_MAX;
    }
}

void TrafficSystem::CheckLeaderOverlap(uint32_t driver)
{
    const uint16_t leader = sensing[driver].leader;
    if (leader >= TrafficLimits::kDrivers)
        return;
    const KoMathVPU::Vector4& a = motionStates[driver].rows[0];
    const KoMathVPU::Vector4& b = motionStates[leader].rows[0];
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    if (dx * dx + dy * dy + dz * dz < kOverlapSquared)
        drivers[driver].releaseFlags |= TrafficDriver::kReleaseRequested;
}
