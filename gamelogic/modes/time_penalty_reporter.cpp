/*
 * Adds a penalty to the local competitor's total, multiplying in double and truncating toward
 * zero: 1.5 seconds adds 1500000.
 */
#include "gamelogic/modes/time_penalty_reporter.h"

#include <cmath>

#include "gamelogic/game_logic_module.h"

void TimePenaltyReporter::Add(GameLogicModule* module, int32_t, float seconds)
{
    if (module == nullptr || !std::isfinite(seconds))
        return;
    if (Competitor* local = module->competitors.GetActive(module->competitors.localIndex))
        local->timePenalties += int64_t(double(seconds) * 1000000.0);
}
