#pragma once
// The race-distance tracker: while a race runs, each competitor's distance to the finish along
// the route. Least version (the route code that measures it lands with the road routes and the
// map screens): a running flag and the distances, set by their callers and tests.
#include <cfloat>
#include <cstdint>

struct RaceDistanceTracker
{
    static constexpr uint32_t kCompetitors = 8;
    static constexpr float kUnknown = FLT_MAX;

    bool IsRunning() const { return running != 0; }
    // FLT_MAX (unknown) for a competitor outside 0..7.
    float GetDistance(int32_t competitor) const
    {
        return competitor >= 0 && competitor < int32_t(kCompetitors) ? distances[competitor] : kUnknown;
    }

    uint8_t running = 0;
    float distances[kCompetitors] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
};
