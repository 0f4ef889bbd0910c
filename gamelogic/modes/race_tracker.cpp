#include "gamelogic/modes/race_tracker.h"

#include <cmath>

float GameMode::GetTargetProximity(int32_t competitor) const
{
    if (!IsRunning())
        return 0.0f;
    const float d = GetDistanceToTarget(competitor);
    if (d == kNoDistance)
        return 0.0f;
    const float r = HasCurrentTarget() ? currentTarget->range : 0.0f;
    const float value = 1.0f - d / r;
    // Clamped on the sign: anything negative (negative infinity too) is 0, anything above 1 is 1.
    if (std::isnan(value) || std::signbit(value))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}
