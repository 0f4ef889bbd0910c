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

    // The route's length in metres (the distance of its last checkpoint) while it is valid, else 0.
    float GetRaceLength() const { return routeValid != 0 ? raceLength : 0.0f; }
    // The competitor's target checkpoint (a trigger id); sent to the other machines when asked.
    // Nothing for a competitor outside 0..7.
    void SetTarget(int32_t competitor, uint32_t trigger, bool send)
    {
        if (competitor < 0 || competitor >= int32_t(kCompetitors))
            return;
        targets[competitor] = trigger;
        targetSent[competitor] = send ? 1 : 0;
    }

    uint8_t running = 0;
    float distances[kCompetitors] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
    uint8_t routeValid = 0;
    float raceLength = 0.0f;
    uint32_t targets[kCompetitors] = {};
    uint8_t targetSent[kCompetitors] = {};
};
