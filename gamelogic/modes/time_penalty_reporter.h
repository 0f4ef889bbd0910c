#pragma once
// The time penalties of the running event: each one the event's scripts take is added to the
// local competitor's penalty total, which the event's results report. Main thread only.
#include <cstdint>

class GameLogicModule;

struct TimePenaltyReporter
{
    // Adds the seconds (as whole microseconds) of a penalty of the kind to the local competitor's
    // total; nothing without an active local competitor, or for seconds that are not finite.
    static void Add(GameLogicModule* module, int32_t kind, float seconds);
};
