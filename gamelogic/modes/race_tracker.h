#pragma once
// The race tracker of the current game mode: whether a race runs, each competitor's distance to
// its target, the target record in force, the race's length and its split interval. The flow
// and the HUD read how close a competitor is to its target. Main thread only.
#include <cfloat>
#include <cstdint>

class GameMode
{
public:
    static constexpr uint32_t kCompetitors = 8;
    // The run state of a running race.
    static constexpr uint32_t kRunning = 4;
    // A distance that names none.
    static constexpr float kNoDistance = FLT_MAX;

    struct TargetRecord
    {
        float range = 0.0f;
    };

    bool IsRunning() const { return runState == kRunning; }
    // A current target applies: one is set and the race measures distances to it.
    bool HasCurrentTarget() const { return currentTarget != nullptr && measuresDistance != 0; }
    // The competitor's distance to its target; kNoDistance for a slot outside 0..7.
    float GetDistanceToTarget(int32_t competitor) const
    {
        return competitor >= 0 && competitor < int32_t(kCompetitors) ? distanceToTarget[competitor] : kNoDistance;
    }
    // 1 at the target, falling to 0 at the target's range and beyond; 0 while no race runs, for
    // an unknown distance and for a result that is not a number.
    float GetTargetProximity(int32_t competitor) const;

    uint32_t runState = 0;
    uint8_t measuresDistance = 0;
    const TargetRecord* currentTarget = nullptr;
    float distanceToTarget[kCompetitors] = {kNoDistance, kNoDistance, kNoDistance, kNoDistance,
                                            kNoDistance, kNoDistance, kNoDistance, kNoDistance};
    float raceLength = 0.0f;
    float splitInterval = 0.0f;
};
