/*
 * Publishes a fixed table of scoring, road-rule and race functions to a script host. The functions
 * built here read their arguments, clear them, then use the current mode's rules, a competitor's
 * AI driver or race balancing; when what they need is missing, getters return a fixed value and
 * setters do nothing. The remaining rows hold only a name, and their functions are looked up
 * elsewhere at registration.
 */
#include "gamelogic/scriptapi/scoring_script_functions.h"

#include <iterator>

#include <lua.hpp>

#include "gamelogic/managers/scoring_manager.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/pursuit/pursuit_script_functions.h"
#include "gamelogic/roads/road_times_manager.h"
#include "gamelogic/scriptapi/script_api_support.h"

namespace scoring_scripts_detail
{
using namespace ScriptApi;

// Null without a module or a current mode. The result belongs to that mode, so callers fetch it on
// each call and do not keep it.
GameModeRules* Rules()
{
    GameLogicModule* m = Module();
    return m != nullptr && m->modes.currentMode != nullptr ? &m->modes.currentMode->GetRules() : nullptr;
}

int GetCompetitorRacePosition(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    Clear(args);
    GameModeRules* rules = Rules();
    args.PushInt(rules != nullptr && IsSlot(c) ? rules->GetFinishPosition(c) : 0);
    return Done(args);
}

int SetCompetitorRacePosition(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    // Passed on as given; only the slot is range-checked here.
    const int32_t position = args.GetInt(1);
    Clear(args);
    GameModeRules* rules = Rules();
    if (rules != nullptr && IsSlot(c))
        rules->SetFinishPosition(c, position);
    return 0;
}

int GetDistanceToCheckpoint(lua_State* L)
{
    ScriptArgs args(L);
    const GameLogicModule* m = Module();
    const Competitor* c = m != nullptr ? m->competitors.Get(Slot(args, 0)) : nullptr;
    Clear(args);
    // Stays -1 unless the competitor exists, its driver index is not negative and the AI interface
    // has a distance for it. The index is tested before it is handed to the AI calls.
    float distance = -1.0f;
    if (c != nullptr && c->aiDriver >= 0 && AIInterface::HasDistanceToCheckpoint(c->aiDriver))
        distance = AIInterface::GetDistanceToCheckpoint(c->aiDriver);
    args.PushFloat(distance);
    return Done(args);
}

int SetEveryoneUsesRaceBalancing(lua_State* L)
{
    ScriptArgs args(L);
    const bool on = args.GetBool(0);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->raceBalancing.SetEveryoneUsesRaceBalancing(on);
    return 0;
}

// Rows whose function another table owns register that table's function.
const ScriptHost::FunctionEntry kFunctions[] = {
    {"GetLocalPlayerScore", nullptr},
    {"GetPlayerScore", nullptr},
    {"SetLocalPlayerScore", nullptr},
    {"GetCompetitorRacePosition", GetCompetitorRacePosition},
    {"SetCompetitorRacePosition", SetCompetitorRacePosition},
    {"GetDistanceToCheckpoint", GetDistanceToCheckpoint},
    {"EnableRoadTimes", nullptr},
    {"HasRoadRuleFinished", nullptr},
    {"GetCurrentRoadTime", nullptr},
    {"LockRoadRule", nullptr},
    {"UnlockRoadRules", nullptr},
    {"WasRoadRuleSuccessful", nullptr},
    {"EnableBountyEarning", nullptr},
    {"SetEveryoneUsesRaceBalancing", SetEveryoneUsesRaceBalancing},
};

// Finds the function for a row that has none. The first match wins, so a name held by two tables
// comes from the earlier lookup.
ScriptHost::Function Owned(const char* name)
{
    if (ScriptHost::Function f = RoadTimesManager::FindScriptFunction(name))
        return f;
    if (ScriptHost::Function f = ScoringManager::FindScriptFunction(name))
        return f;
    return PursuitScripts::Find(name);
}
} // namespace scoring_scripts_detail

// Names come out in table order, including rows without a function, so reordering kFunctions
// changes the result.
uint32_t ScoringScripts::GetNames(const char** out, uint32_t capacity)
{
    using namespace scoring_scripts_detail;
    return ScriptHost::ListNames(kFunctions, uint32_t(std::size(kFunctions)), out, capacity);
}

ScriptHost::Function ScoringScripts::FindOwn(const char* name)
{
    using namespace scoring_scripts_detail;
    return ScriptHost::FindFunction(kFunctions, uint32_t(std::size(kFunctions)), name);
}

void ScoringScripts::Register(ScriptHost& host)
{
    using namespace scoring_scripts_detail;
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)), Owned);
}
