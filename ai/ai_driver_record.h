#pragma once
#include <cfloat>
#include <cstdint>

#include "ai/ai_commands.h"

struct AIRoadNode;

// The route record of one competitor, AI or not: its target, the road route to it and the
// distance still to drive along that route.
struct AIDriverRecord
{
    static constexpr float kNoDistance = FLT_MAX;

    uint32_t active = 0;
    int32_t competitor = -1;
    RoutePath route = {{}, 0, -1, -1, RoutePath::kNotPlanned};
    // The road node after the current one on the chain being driven; null when none.
    const AIRoadNode* nextNode = nullptr;
    uint8_t hasTarget = 0;
    float target[3] = {};
    float distanceToTarget = kNoDistance;
    float distanceFromCurrentNode = 0.0f;

    bool IsOnRoute() const { return route.result == RoutePath::kFound; }
    // No target and no route: distance none, target zeroed, route cleared.
    void ClearTarget()
    {
        distanceToTarget = kNoDistance;
        hasTarget = 0;
        target[0] = target[1] = target[2] = 0.0f;
        route.Clear();
    }
};
