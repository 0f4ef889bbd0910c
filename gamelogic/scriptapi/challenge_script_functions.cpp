#include "gamelogic/scriptapi/challenge_script_functions.h"

#include <iterator>
#include <vector>

#include <lua.hpp>

#include "gamelogic/challenge_manager.h"
#include "gamelogic/hud/reporter_scripts.h"
#include "gamelogic/modes/challenge_results.h"
#include "gamelogic/pursuit/pursuit_script_functions.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapons/weapon_script_functions.h"
#include "gamelogic/roads/road_world.h"
#include "gamelogic/scriptapi/script_api_support.h"

namespace challenge_scripts_detail
{
using namespace ScriptApi;

ChallengeManager* Challenges()
{
    GameLogicModule* m = Module();
    return m != nullptr ? &m->challenges : nullptr;
}

int IsInChallenge(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const ChallengeManager* challenges = Challenges();
    args.PushBool(challenges != nullptr && challenges->IsChallengeRunning());
    return Done(args);
}

int IsChallengeReferee(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    args.PushBool(ChallengeManager::HasAuthority());
    return Done(args);
}

int PushTrue(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    args.PushBool(true);
    return Done(args);
}

int PushZero(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    args.PushInt(0);
    return Done(args);
}

int SetChallengeSuccessful(lua_State* L)
{
    ScriptArgs args(L);
    Competitor* competitor = ActiveCompetitor(Slot(args, 0));
    const bool flag = args.GetBool(1);
    Clear(args);
    if (competitor != nullptr)
        competitor->challengeSuccess = flag ? 1 : 0;
    return Done(args);
}

int IsChallengeSuccessful(lua_State* L)
{
    ScriptArgs args(L);
    const Competitor* competitor = ActiveCompetitor(Slot(args, 0));
    Clear(args);
    args.PushBool(competitor != nullptr && competitor->challengeSuccess != 0);
    return Done(args);
}

int GetCompetitorRoad(lua_State* L)
{
    ScriptArgs args(L);
    const Competitor* competitor = ActiveCompetitor(Slot(args, 0));
    Clear(args);
    args.PushInt(competitor != nullptr ? competitor->road : 0);
    return Done(args);
}

int GetCheckpointCount(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const ChallengeManager* challenges = Challenges();
    args.PushInt(challenges != nullptr ? int32_t(challenges->currentChallenge.GetCheckpointCount()) : 0);
    return Done(args);
}

// The checkpoint's id; 0 for an index outside the list (or a negative one).
int GetCheckpointID(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t n = args.GetInt(0);
    Clear(args);
    const ChallengeManager* challenges = Challenges();
    uint32_t id = 0;
    if (challenges != nullptr && n >= 0 && uint32_t(n) < challenges->currentChallenge.GetCheckpointCount())
        id = challenges->currentChallenge.GetCheckpointId(uint32_t(n));
    args.PushUInt(id);
    return Done(args);
}

// The competitor whose race car touches the competitor's car; -1 when none or for a bad slot.
int32_t CompetitorInContact(int32_t c)
{
    const GameLogicModule* m = Module();
    const int32_t car = CarOf(c);
    if (m == nullptr || car < 0)
        return kNone;
    const int32_t other = RoleWorld::FindCarInContact(car);
    return other >= 0 ? m->competitors.FindCompetitorByRaceCar(other) : kNone;
}

// With a competitor: its car touches the car of an active competitor. With none: the local
// player's contact flag, and when set the other car and its competitor.
int IsPlayerCollidingWithRaceCar(lua_State* L)
{
    ScriptArgs args(L);
    const bool given = args.argumentCount > 0;
    const int32_t c = given ? Slot(args, 0) : kNone;
    Clear(args);
    GameLogicModule* m = Module();
    if (given)
    {
        args.PushBool(ActiveCompetitor(CompetitorInContact(c)) != nullptr);
        return Done(args);
    }
    const bool touched = m != nullptr && m->drivingFacts.touchedCompetitor != 0;
    args.PushBool(touched);
    if (touched)
    {
        const int32_t other = int32_t(m->drivingFacts.touchedCompetitorIndex);
        args.PushInt(CarOf(other));
        args.PushInt(other);
    }
    return Done(args);
}

// With a competitor: the competitor its car touches (-1 none). With none: the competitor the
// local player touched, -1 when it touched none.
int GetCollisionCompetitorIndex(lua_State* L)
{
    ScriptArgs args(L);
    const bool given = args.argumentCount > 0;
    const int32_t c = given ? Slot(args, 0) : kNone;
    Clear(args);
    const GameLogicModule* m = Module();
    int32_t result = kNone;
    if (given)
        result = CompetitorInContact(c);
    else if (m != nullptr && m->drivingFacts.touchedCompetitor != 0)
        result = int32_t(m->drivingFacts.touchedCompetitorIndex);
    args.PushInt(result);
    return Done(args);
}

// The local player's contact with the traffic slot, and when set the slot's traffic vehicle.
int IsPlayerCollidingWithTraffic(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t slot = Slot(args, 0);
    Clear(args);
    const GameLogicModule* m = Module();
    const bool touched = m != nullptr && slot != kNone && m->drivingFacts.touchedTraffic[slot] != 0;
    args.PushBool(touched);
    if (touched)
        args.PushUInt(m->drivingFacts.trafficTouched[slot]);
    return Done(args);
}

// The mode manager switches to the challenge's game mode.
int RequestChallengeMode(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->modes.RequestChallengeMode();
    return Done(args);
}

// Whether cops take a wake from the cars ahead of them as racers do.
int SetCopsCanSlipstream(lua_State* L)
{
    ScriptArgs args(L);
    const bool flag = args.GetBool(0);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->drivingFacts.wakeIncludesCops = flag ? 1 : 0;
    return Done(args);
}

const VastrelInstance* CurrentRecord()
{
    const ChallengeManager* challenges = Challenges();
    return challenges != nullptr ? challenges->currentChallenge.record : nullptr;
}

// A segment between each pair of consecutive checkpoints, then the challenge's chevron lines.
// The arguments stay on the stack.
int SetupChallengeChevrons(lua_State*)
{
    GameLogicModule* m = Module();
    const ChallengeManager* challenges = Challenges();
    if (m == nullptr || challenges == nullptr)
        return 0;
    const ChallengeInstance& current = challenges->currentChallenge;
    std::vector<uint32_t> ids(current.GetCheckpointCount());
    for (uint32_t n = 0; n < ids.size(); ++n)
        ids[n] = current.GetCheckpointId(n);
    m->chevrons.SetupChallengeChevrons(current.record, ids.data(), uint32_t(ids.size()));
    return 0;
}

// The race-distance tracker measures the current challenge's route: its checkpoints (those whose
// trigger is known) become the waypoints and the legs start. The arguments stay on the stack.
int SetupRaceDistanceToFinish(lua_State*)
{
    GameLogicModule* m = Module();
    const ChallengeManager* challenges = Challenges();
    if (m == nullptr || challenges == nullptr)
        return 0;
    RaceDistanceTracker& tracker = m->raceDistances;
    tracker.Reset();
    const ChallengeInstance& current = challenges->currentChallenge;
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    for (uint32_t n = 0; n < current.GetCheckpointCount(); ++n)
    {
        const uint32_t id = current.GetCheckpointId(n);
        KoMathVPU::Vector4 position{};
        if (l.findTriggerPosition != nullptr && l.findTriggerPosition(id, position))
            tracker.AddWaypoint(id, position);
    }
    tracker.Start();
    return 0;
}

// The first checkpoint whose route distance is greater than the argument (not truncated).
int GetTargetCheckpointID(lua_State* L)
{
    ScriptArgs args(L);
    const float distance = args.GetFloat(0);
    Clear(args);
    const GameLogicModule* m = Module();
    args.PushUInt(m != nullptr ? m->raceDistances.GetCheckpointIdAtDistance(distance) : 0u);
    return Done(args);
}

int ClearChevronColours(lua_State*)
{
    if (GameLogicModule* m = Module())
        m->chevrons.ResetColours();
    return 0;
}

int ClearChallengeBackstops(lua_State*)
{
    if (GameLogicModule* m = Module())
        m->chevrons.ClearBackstops();
    return 0;
}

int SetupRestrictedRoadSections(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->chevrons.SetupRestrictedRoadSections(CurrentRecord());
    return Done(args);
}

int AddChallengeBackstops(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->chevrons.AddChallengeBackstops(CurrentRecord());
    return Done(args);
}

// The table's rows in their order; rows without a function are not built yet or are another
// table's (the owner lookup gives its function).
const ScriptHost::FunctionEntry kFunctions[] = {
    // State and timers.
    {"IsInChallenge", IsInChallenge},
    {"IsChallengeComplete", nullptr},
    {"IsChallengeReferee", IsChallengeReferee},
    {"IsChallengeTimerRunning", nullptr},
    {"SetChallengeTimer", nullptr},
    {"GetChallengeTime", nullptr},
    {"IsTimeoutActive", nullptr},
    {"IsTimeoutTimeValid", nullptr},
    {"SetTimeoutTotalTime", nullptr},
    {"HasTimedOut", nullptr},
    {"HasRanOutOfTime", nullptr},
    {"GetCurrentMedal", nullptr},
    {"UpdateMedalAwarded", nullptr},
    {"SetChallengeSuccessful", SetChallengeSuccessful},
    {"IsChallengeSuccessful", IsChallengeSuccessful},
    {"SetChallengeWonByCops", nullptr},
    {"GetBeatItTime", nullptr},
    {"AreMessagesLoaded", PushTrue},
    {"RequestChallengeMode", RequestChallengeMode},
    {"ResetChallengeGameModeLayoutToDefault", nullptr},
    {"SetChallengeLayoutGroup", nullptr},
    {"ClearLayoutGroup", nullptr},
    {"AllowNetworkPlayersToJoinGame", nullptr},
    // Checkpoints, parts and teams.
    {"GetCheckpointCount", GetCheckpointCount},
    {"GetCheckpointID", GetCheckpointID},
    {"GetTargetCheckpointID", GetTargetCheckpointID},
    {"GetCurrentCheckpointIndex", nullptr},
    {"UpdateCheckpoints", nullptr},
    {"GetStartPositionID", nullptr},
    {"GetStartingGridIndex", nullptr},
    {"GetTeamChallengePartIndex", nullptr},
    {"GetCompetitorTeam", nullptr},
    {"SetTeamActivatesTimeout", nullptr},
    {"HasAIReachedPartIndex", nullptr},
    {"GetCompetitorPosition", nullptr},
    {"GetCompetitorRoad", GetCompetitorRoad},
    {"GetTargetCompetitor", nullptr},
    {"IsPlayerWithinTargetRange", nullptr},
    {"GetChallengeParam", nullptr},
    {"GetChallengeParamCount", nullptr},
    // Collisions and traffic.
    {"IsPlayerCollidingWithWorld", nullptr},
    {"IsPlayerCollidingWithRaceCar", IsPlayerCollidingWithRaceCar},
    {"GetCollisionCompetitorIndex", GetCollisionCompetitorIndex},
    {"IsPlayerCollidingWithTraffic", IsPlayerCollidingWithTraffic},
    {"SetHitTrafficVehicle", nullptr},
    {"HasPlayerHitTrafficVehicleBefore", nullptr},
    {"IsPlayerAggressiveHitting", nullptr},
    // Medals, bounties and results.
    {"GetBountyForRaceFinishPosition", nullptr},
    {"GetBountyForMedal", nullptr},
    {"GetOnlineBounty", nullptr},
    {"GetPersonalBest", nullptr},
    {"HasTakenTopOfSpeedwall", nullptr},
    {"FetchSpeedwallResults", nullptr},
    {"GetInterceptorResultsSequence", nullptr},
    {"GetBHOfflineResultsSequence", nullptr},
    {"GetBHOnlineResultsSequence", nullptr},
    {"GetRaceResultsSequence", nullptr},
    {"GetRapidResponseResultsSequence", nullptr},
    {"GetRoadTimesResultsSequence", nullptr},
    {"GetGauntletResultsSequence", nullptr},
    // Start speech and road lines.
    {"PlayIntroSounds", nullptr},
    {"GetRoadHeadingSpeech", PushZero},
    {"GetRoadScriptLine", PushZero},
    {"GetVehicleScriptLine", PushZero},
    {"GetRoadSpeechRejoined", PushZero},
    {"IsRoadShortCut", nullptr},
    {"GetTurnDirection", nullptr},
    // Set-up and reports.
    {"SetupRaceBalancing", nullptr},
    {"IsRaceBalancingManagerReady", nullptr},
    {"SetupInterceptorBalancing", nullptr},
    {"IsInterceptorBalancingDataLoaded", nullptr},
    {"SetupChallengeWeaponAvailability", nullptr},
    {"IsWeaponAvailabilityDataLoaded", nullptr},
    {"SetupChallengeChevrons", SetupChallengeChevrons},
    {"SetupChevronColours", nullptr},
    {"ClearChevronColours", ClearChevronColours},
    {"SetupRestrictedRoadSections", SetupRestrictedRoadSections},
    {"AddChallengeBackstops", AddChallengeBackstops},
    {"ClearChallengeBackstops", ClearChallengeBackstops},
    {"SetupRaceDistanceToFinish", SetupRaceDistanceToFinish},
    {"SetCopsCanSlipstream", SetCopsCanSlipstream},
    {"SetReporterValue", nullptr},
    {"UpdateTimePenalties", nullptr},
    {"SetPersonalBest", nullptr},
    {"RecordChallengeAttempt", nullptr},
    {"StartVantixGameReport", nullptr},
    {"SetVantixGameReportResults", nullptr},
    {"StopVantixGameReport", nullptr},
    {"IsVantixGameReportRunning", nullptr},
    {"SetCutsceneCompetitorPriorityHighestBounty", nullptr},
    {"SetCutsceneCompetitorPriorityLowestBounty", nullptr},
    {"SetCutsceneCompetitorForPursuitRace", nullptr},
};

// The functions other tables own and lend to this one: the reporter's value setter, the
// pursuit file's results sequences and the weapon file's availability rows.
ScriptHost::Function Owned(const char* name)
{
    if (ScriptHost::Function f = ReporterScripts::Find(name))
        return f;
    if (ScriptHost::Function f = PursuitScripts::Find(name))
        return f;
    return WeaponScripts::Find(name);
}
} // namespace challenge_scripts_detail

uint32_t ChallengeScripts::GetNames(const char** out, uint32_t capacity)
{
    using namespace challenge_scripts_detail;
    return ScriptHost::ListNames(kFunctions, uint32_t(std::size(kFunctions)), out, capacity);
}

void ChallengeScripts::Register(ScriptHost& host)
{
    using namespace challenge_scripts_detail;
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)), Owned);
    // The challenge results own the speedwall fetch and the target competitor.
    ChallengeResults::RegisterScriptFunctions(host);
}
