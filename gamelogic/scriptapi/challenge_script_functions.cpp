#include "gamelogic/scriptapi/challenge_script_functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <lua.hpp>

#include "app/modules/module_directory.h"
#include "gamelogic/challenge_manager.h"
#include "gamelogic/field_readers.h"
#include "gamelogic/hud/reporter_scripts.h"
#include "gamelogic/modes/challenge_results.h"
#include "gamelogic/modes/time_penalty_reporter.h"
#include "gamelogic/pursuit/pursuit_script_functions.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapons/weapon_script_functions.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/roads/road_world.h"
#include "gamelogic/scriptapi/online_script_functions.h"
#include "gamelogic/scriptapi/scoring_script_functions.h"
#include "gamelogic/scriptapi/script_api_helpers.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "ui/viewmodels/view_model_set.h"
#include "vehicle/vehicle_world_module.h"
#include "world/trigger_module.h"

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

// The start position of a grid slot: the one game logic set, else the first part's for slots 0..7,
// else 0.
int GetStartPositionID(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t slot = args.GetInt(0);
    Clear(args);
    const ChallengeManager* challenges = Challenges();
    uint32_t id = 0;
    if (challenges != nullptr && challenges->startPositionId != 0)
        id = challenges->startPositionId;
    else if (challenges != nullptr && slot >= 0)
        id = ChallengeInstanceFields::GetStartPositionId(challenges->currentChallenge, uint32_t(slot));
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

// The local car is still within the crash timer of its last hit on the world.
int IsPlayerCollidingWithWorld(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const GameLogicModule* m = Module();
    args.PushBool(m != nullptr && m->drivingFacts.crashTimer > 0.0f);
    return Done(args);
}

// The traffic module lists the vehicle among those the competitor has hit; false for a bad slot.
int HasPlayerHitTrafficVehicleBefore(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    const uint32_t vehicle = args.GetUInt(1);
    Clear(args);
    args.PushBool(c != kNone && RoleWorld::IsTrafficTouched(c, vehicle));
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

// The colours of the current challenge's game mode for the local side. The arguments stay on the
// stack.
int SetupChevronColours(lua_State*)
{
    GameLogicModule* m = Module();
    const VastrelInstance* record = CurrentRecord();
    if (m == nullptr || record == nullptr)
        return 0;
    VastrelReference definition = VastrelInvalidReference;
    m->modes.GetGameModeDefinitionOf(definition, record);
    m->chevrons.SetupChevronColours(definition.container.Get(), m->competitors.IsLocalCompetitorCop());
    return 0;
}

// The traffic vehicle (its entity) goes into the purpose set the value names.
int SetHitTrafficVehicle(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t vehicle = args.GetUInt(0);
    const uint32_t value = args.GetUInt(1);
    Clear(args);
    TrafficCommands::SetHitTrafficVehicle(vehicle, value);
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

// ---- State and timers ---------------------------------------------------------------------------

constexpr double kMicrosecondsPerSecond = 1000000.0;

void PushNumber(ScriptArgs& args, double value)
{
    lua_pushnumber(args.state, value);
    ++args.resultCount;
}

ActiveChallenge* Running()
{
    ChallengeManager* challenges = Challenges();
    return challenges != nullptr ? challenges->active : nullptr;
}

// The competitor's progress through the running challenge; null for a bad or inactive slot and
// while it has no challenge.
ChallengeParticipant* ProgressOf(int32_t c)
{
    Competitor* competitor = ActiveCompetitor(c);
    return competitor != nullptr && competitor->participant.IsSetUp() ? &competitor->participant : nullptr;
}

// The competitor's challenge time in microseconds: its root part's time; 0 without one.
int64_t ChallengeTimeOf(int32_t c)
{
    const ChallengeParticipant* p = ProgressOf(c);
    const int64_t t = p != nullptr ? p->PartTimes()[0] : 0;
    return t == ChallengeParticipant::kNoTime ? 0 : t;
}

// The competitor given as the single argument, else the local competitor.
int32_t OptionalCompetitor(const ScriptArgs& args)
{
    return args.argumentCount == 1 ? Slot(args, 0) : Local();
}

const VehicleWorldModule* VehicleWorldOf()
{
    return FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
}

// The vehicle world names a target of an aggressive hit.
int IsPlayerAggressiveHitting(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const VehicleWorldModule* world = VehicleWorldOf();
    const uint32_t target = world != nullptr ? world->aggressiveHitTarget : VehicleWorldModule::kNoAggressiveHit;
    args.PushBool(target != VehicleWorldModule::kNoAggressiveHit && target != VehicleWorldModule::kAggressiveHitEnded);
    return Done(args);
}

// (kind 1 seconds, kind 4 seconds, kind 0 seconds): a penalty pending for the local competitor's
// car adds its kind's seconds to the competitor's challenge time and to the event's penalties.
int UpdateTimePenalties(lua_State* L)
{
    ScriptArgs args(L);
    const float seconds1 = args.GetFloat(0), seconds4 = args.GetFloat(1), seconds0 = args.GetFloat(2);
    Clear(args);
    GameLogicModule* m = Module();
    const VehicleWorldModule* world = VehicleWorldOf();
    const Competitor* local = ActiveCompetitor(Local());
    const int32_t car = local != nullptr ? local->car : -1;
    const bool pending = m != nullptr && world != nullptr && car >= 0 && car < 8 && world->pendingTimePenalty[car] != 0;
    if (!pending)
    {
        args.PushBool(false);
        return Done(args);
    }
    const uint8_t kind = world->timePenaltyKind[car];
    const float seconds = kind == 0 ? seconds0 : kind == 1 ? seconds1 : kind == 4 ? seconds4 : NAN;
    if (std::isnan(seconds))
    {
        args.PushBool(false);
        return Done(args);
    }
    if (ChallengeParticipant* p = ProgressOf(Local()))
        if (p->PartTimes()[0] != ChallengeParticipant::kNoTime)
            p->PartTimes()[0] += int64_t(double(seconds) * kMicrosecondsPerSecond);
    TimePenaltyReporter::Add(m, kind, seconds);
    // The penalty shows on the HUD through the penalties view model.
    m->GetViewModelSet().penalties.ShowPenalty(kind, seconds);
    args.PushBool(true);
    return Done(args);
}

int IsChallengeComplete(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const ChallengeParticipant* p = ProgressOf(Local());
    args.PushBool(p != nullptr && p->part >= 0 && uint32_t(p->part) >= p->challenge->GetPartCount());
    return Done(args);
}

// The competitor's clock runs while it is inside the challenge's timed range.
int IsChallengeTimerRunning(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = OptionalCompetitor(args);
    Clear(args);
    const ChallengeParticipant* p = ProgressOf(c);
    args.PushBool(p != nullptr && p->IsInTimedRange());
    return Done(args);
}

// The local competitor's challenge time becomes the seconds (the factor in single precision).
int SetChallengeTimer(lua_State* L)
{
    ScriptArgs args(L);
    const float seconds = args.GetFloat(0);
    Clear(args);
    if (ChallengeParticipant* p = ProgressOf(Local()))
        p->PartTimes()[0] = int64_t(seconds * 1000000.0f);
    return Done(args);
}

int GetChallengeTime(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = args.argumentCount > 0 ? Slot(args, 0) : Local();
    Clear(args);
    PushNumber(args, double(ChallengeTimeOf(c)) / kMicrosecondsPerSecond);
    return Done(args);
}

int IsTimeoutActive(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const ActiveChallenge* a = Running();
    args.PushBool(a != nullptr && a->timeLimitActive != 0);
    return Done(args);
}

int IsTimeoutTimeValid(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const ActiveChallenge* a = Running();
    args.PushBool(a != nullptr && a->timeLimit != ChallengeParticipant::kNoTime);
    return Done(args);
}

// The length of the time limit a timeout part starts, in seconds.
int SetTimeoutTotalTime(lua_State* L)
{
    ScriptArgs args(L);
    const float seconds = args.GetFloat(0);
    Clear(args);
    if (ChallengeManager* challenges = Challenges())
        challenges->challenge.timeLimitDuration = seconds;
    return Done(args);
}

int HasTimedOut(lua_State* L)
{
    ScriptArgs args(L);
    const Competitor* competitor = ActiveCompetitor(Slot(args, 0));
    Clear(args);
    args.PushBool(competitor != nullptr && competitor->participant.timedOut != 0);
    return Done(args);
}

// The first medal's time limit is past: limit x 1,000,000 less the local competitor's time is
// below zero. False without a challenge or a medal.
int HasRanOutOfTime(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const ChallengeManager* challenges = Challenges();
    ChallengeInstanceFields::Medal medal;
    const bool limited = challenges != nullptr && ChallengeInstanceFields::GetMedal(challenges->currentChallenge, 0, medal);
    const int64_t limit = limited ? int64_t(double(medal.timeSeconds) * kMicrosecondsPerSecond) : 0;
    args.PushBool(limited && limit - ChallengeTimeOf(Local()) < 0);
    return Done(args);
}

ChallengeGameMode* ChallengeMode()
{
    GameLogicModule* m = Module();
    return m != nullptr ? m->modes.challengeMode : nullptr;
}

// The time of the rival to beat, in seconds; nil when there is none.
int GetBeatItTime(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const GameLogicModule* m = Module();
    const int64_t t = m != nullptr ? m->modes.results.beatIt.time : ModeResultList::kNoTime;
    if (t == ModeResultList::kNoTime)
        args.PushNil();
    else
        PushNumber(args, double(t) / kMicrosecondsPerSecond);
    return Done(args);
}

int ResetChallengeGameModeLayoutToDefault(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (ChallengeGameMode* mode = ChallengeMode())
        mode->ResetLayoutSetToDefault();
    return Done(args);
}

int SetChallengeLayoutGroup(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t group = args.GetUInt(0);
    Clear(args);
    if (ChallengeGameMode* mode = ChallengeMode())
        mode->layoutSet = group;
    return Done(args);
}

// The medal has been awarded.
int UpdateMedalAwarded(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->medalAwarded = 1;
    return Done(args);
}

int SetChallengeWonByCops(lua_State* L)
{
    ScriptArgs args(L);
    const bool flag = args.GetBool(0);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->wonByCops = flag ? 1 : 0;
    return Done(args);
}

// The requested layout group is dropped, unless a layout change is under way.
int ClearLayoutGroup(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    if (m != nullptr && m->layoutChangeInProgress == 0)
        m->requestedLayoutGroup = 0;
    return Done(args);
}

int AllowNetworkPlayersToJoinGame(lua_State* L)
{
    ScriptArgs args(L);
    const bool flag = args.GetBool(0);
    Clear(args);
    if (ChallengeManager* challenges = Challenges())
        challenges->networkPlayersMayJoin = flag ? 1 : 0;
    return Done(args);
}

// The medal the challenge's rules give for the value: the result medal of that competitor, 0 while
// it has none or without a challenge mode.
int GetCurrentMedal(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t value = args.GetInt(0);
    Clear(args);
    ChallengeGameMode* mode = ChallengeMode();
    args.PushInt(mode != nullptr ? mode->results.GetMedal(value) : 0);
    return Done(args);
}

// ---- Parts, teams and grid ------------------------------------------------------------------------

// Online (a remote competitor takes part) the grid index the session gave; offline the AI
// competitors before the competitor's slot (all eight for the local competitor).
int GetStartingGridIndex(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    Clear(args);
    const GameLogicModule* m = Module();
    int32_t result = 0;
    if (m != nullptr && IsSlot(c))
    {
        bool remote = false;
        for (int32_t i = 0; i < kCompetitors; ++i)
            remote = remote || (m->competitors.GetActive(i) != nullptr && m->competitors.IsRemote(i));
        if (remote)
            result = m->competitors.GetStartingGridIndex(c);
        else
            result = m->competitors.CountCompetitorsOfType(kCompetitorAI, c == m->competitors.localIndex ? kCompetitors : c);
    }
    args.PushInt(result);
    return Done(args);
}

// The team's part as a 16-bit index; 0 for a team outside 0..7 or without a challenge.
int GetTeamChallengePartIndex(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t team = args.GetInt(0);
    Clear(args);
    const ActiveChallenge* a = Running();
    const bool known = a != nullptr && team >= 0 && team < int32_t(ActiveChallenge::kTeams);
    args.PushInt(known ? int32_t(uint16_t(a->teams[team].part)) : 0);
    return Done(args);
}

// The flag goes in the challenge manager's table at the competitor's team; nothing for a bad slot
// or a competitor without a team.
int SetTeamActivatesTimeout(lua_State* L)
{
    ScriptArgs args(L);
    const Competitor* competitor = ActiveCompetitor(Slot(args, 0));
    const bool flag = args.GetBool(1);
    Clear(args);
    ChallengeManager* challenges = Challenges();
    if (competitor != nullptr && challenges != nullptr && competitor->team >= 0)
        challenges->SetTeamActivatesTimeout(uint32_t(competitor->team), flag);
    return Done(args);
}

// False while an active AI competitor taking part is on a part below the argument.
int HasAIReachedPartIndex(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t part = args.GetInt(0);
    Clear(args);
    const GameLogicModule* m = Module();
    bool reached = true;
    for (int32_t i = 0; m != nullptr && i < kCompetitors; ++i)
    {
        const Competitor* c = m->competitors.GetActive(i);
        if (c != nullptr && c->type == kCompetitorAI && m->challenges.IsCompetitorTakingPart(i) &&
            c->participant.part < part)
            reached = false;
    }
    args.PushBool(reached);
    return Done(args);
}

// Within 400 units of the leader's distance to the target, in proximity terms: the leader is the
// first active competitor in race position 1, p its proximity, r the target's range.
int IsPlayerWithinTargetRange(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    Clear(args);
    GameLogicModule* m = Module();
    bool within = false;
    if (m != nullptr && IsSlot(c) && m->raceTracker.IsRunning() && m->raceTracker.HasCurrentTarget())
    {
        GameModeRules* rules = m->modes.currentMode != nullptr ? &m->modes.currentMode->GetRules() : nullptr;
        int32_t leader = kNone;
        for (int32_t i = 0; rules != nullptr && leader == kNone && i < kCompetitors; ++i)
            if (m->competitors.GetActive(i) != nullptr && rules->GetFinishPosition(i) == 1)
                leader = i;
        const float r = m->raceTracker.currentTarget->range;
        const float p = leader != kNone ? m->raceTracker.GetTargetProximity(leader) : 0.0f;
        const float t = std::max(r * p - 400.0f, 0.0f);
        within = r > 0.0f && m->raceTracker.GetTargetProximity(c) > t / r;
    }
    args.PushBool(within);
    return Done(args);
}

// ---- Checkpoints along the route ----------------------------------------------------------------

const TriggerModule* Triggers()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Trigger);
    return handle != nullptr ? handle->Module<TriggerModule>() : nullptr;
}

// While the race-distance tracker runs, the checkpoint the competitor heads for; nil otherwise.
int GetCurrentCheckpointIndex(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    Clear(args);
    const GameLogicModule* m = Module();
    if (m != nullptr && IsSlot(c) && m->raceDistances.State != RaceDistanceTracker::kIdle)
        args.PushUInt(m->raceDistances.targets[c]);
    else
        args.PushNil();
    return Done(args);
}

constexpr float kCheckpointReachSquared = 10000.0f;

// The competitor's car is at the checkpoint: in its trigger, or (a remote or AI car the trigger
// module does not test) within 100 units of the trigger's position.
bool IsAtCheckpoint(const Competitor& c, uint32_t id)
{
    const TriggerModule* triggers = Triggers();
    const uint32_t car = uint32_t(c.car);
    if (c.type == kCompetitorLocalPlayer || (triggers != nullptr && triggers->IsCarTested(car)))
        return triggers != nullptr && triggers->IsCarInTrigger(car, id, TriggerShape::kAnyKind);
    KoMathVPU::Vector4 trigger{};
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    if (l.findTriggerPosition == nullptr || !l.findTriggerPosition(id, trigger))
        return false;
    const KoMathVPU::Vector4 at = PursuitWorld::ReadCar(c.car).transform.rows[3];
    const float x = at.x - trigger.x, y = at.y - trigger.y, z = at.z - trigger.z;
    return x * x + y * y + z * z < kCheckpointReachSquared;
}

// The checkpoint the competitor heads for is passed when its car is at it or its last move swept
// through it; then the next one becomes its target (and the other machines are told). Returns
// the checkpoint index, the checkpoint count and whether it was passed.
int UpdateCheckpoints(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t slot = Slot(args, 0);
    Clear(args);
    GameLogicModule* m = Module();
    const Competitor* c = ActiveCompetitor(slot);
    const ChallengeManager* challenges = Challenges();
    const uint32_t count = challenges != nullptr ? challenges->currentChallenge.GetCheckpointCount() : 0;
    uint32_t index = m != nullptr && IsSlot(slot) ? m->raceDistances.targets[slot] : 0;
    bool passed = false;
    if (c != nullptr && c->HasCar() && challenges != nullptr)
    {
        const uint32_t id = challenges->currentChallenge.GetCheckpointId(index);
        passed = IsAtCheckpoint(*c, id) || m->roadResets.HasTeleportCrossedTrigger(id, slot);
        if (passed)
        {
            ++index;
            if (index < count)
                m->raceDistances.SetTargetCheckpoint(slot, challenges->currentChallenge.GetCheckpointId(index), true);
        }
    }
    args.PushUInt(index);
    args.PushUInt(count);
    args.PushBool(passed);
    return Done(args);
}

// ---- Parameters of the challenge's record -----------------------------------------------------------

// The field types a parameter read answers for.
constexpr uint32_t kParamInteger = 0;
constexpr uint32_t kParamFloat = 1;
constexpr uint32_t kParamBoolean = 2;
constexpr uint32_t kParamHandle = 7;

// The elements of a field: a list's own count, else the field's count.
uint32_t ElementCount(const VastrelInstance& record, const VastrelFieldRecord& field)
{
    return (field.type & kVastrelListFlag) != 0 ? record.GetElementCount(field.nameHash) : field.count;
}

// The named field of the current challenge's record, by type: a number, a boolean, a handle as a
// number, or nothing (another type, an unknown name or an element past the field's).
// The element is the last argument when there is more than one.
int GetChallengeParam(lua_State* L)
{
    ScriptArgs args(L);
    const std::string name = args.GetString(0);
    const int32_t element = args.argumentCount > 1 ? args.GetInt(args.argumentCount - 1) : 0;
    Clear(args);
    const VastrelInstance* record = CurrentRecord();
    VastrelFieldRecord field{};
    if (record == nullptr || element < 0 || !record->GetFieldRecord(name.c_str(), &field) ||
        uint32_t(element) >= ElementCount(*record, field))
        return Done(args);
    uint8_t bytes[8] = {};
    if (field.elementSize == 0 || field.elementSize > sizeof bytes ||
        !record->CopyFieldElement(field.nameHash, uint32_t(element), bytes))
        return Done(args);
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    switch (field.type & kVastrelTypeCodeMask)
    {
    case kParamInteger:
        args.PushInt(int32_t(word));
        break;
    case kParamFloat:
    {
        float value = 0.0f;
        std::memcpy(&value, &word, sizeof value);
        args.PushFloat(value);
        break;
    }
    case kParamBoolean:
        args.PushBool(bytes[0] != 0);
        break;
    case kParamHandle:
        args.PushUInt(word);
        break;
    default:
        break;
    }
    return Done(args);
}

int GetChallengeParamCount(lua_State* L)
{
    ScriptArgs args(L);
    const std::string name = args.GetString(0);
    Clear(args);
    const VastrelInstance* record = CurrentRecord();
    VastrelFieldRecord field{};
    const bool known = record != nullptr && record->GetFieldRecord(name.c_str(), &field);
    args.PushUInt(known ? ElementCount(*record, field) : 0);
    return Done(args);
}

// ---- Medals, bounties and the speedwall --------------------------------------------------------------

// Position 1 is the first entry of the finish-position bounties; 0 outside 1..8.
int GetBountyForRaceFinishPosition(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t position = args.GetInt(0);
    Clear(args);
    const ChallengeManager* challenges = Challenges();
    const bool known = challenges != nullptr && position >= 1 && position <= int32_t(ChallengeInstanceFields::kRaceBounties);
    args.PushUInt(known ? ChallengeInstanceFields::GetRaceBounty(challenges->currentChallenge, uint32_t(position - 1)) : 0);
    return Done(args);
}

// Medal 1 is the first medal record; 0 for a medal the challenge lacks.
int GetBountyForMedal(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t medal = args.GetInt(0);
    Clear(args);
    const ChallengeManager* challenges = Challenges();
    ChallengeInstanceFields::Medal record;
    const bool known = challenges != nullptr && medal >= 1 &&
                       ChallengeInstanceFields::GetMedal(challenges->currentChallenge, uint32_t(medal - 1), record);
    args.PushUInt(known ? record.bounty : 0);
    return Done(args);
}

// The challenge mode's cop bounty for the competitor's slot when the flag is set, else its racer
// bounty; 0 for a bad slot.
int GetOnlineBounty(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    const bool cop = args.GetBool(1);
    Clear(args);
    const ChallengeGameMode* mode = ChallengeMode();
    int32_t bounty = 0;
    if (mode != nullptr && IsSlot(c))
        bounty = cop ? mode->results.copPositionBounty[c] : mode->results.racerPositionBounty[c];
    args.PushInt(bounty);
    return Done(args);
}

// The speedwall's top entry is the local competitor's: its time is below the top entry's.
int HasTakenTopOfSpeedwall(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const ChallengeGameMode* mode = ChallengeMode();
    bool top = false;
    if (mode != nullptr && mode->results.IsSpeedwallReady() && mode->results.GetSpeedwallCount() > 0)
    {
        int64_t best = 0;
        mode->results.GetSpeedwallTime(best, 0);
        top = best != ChallengeResults::kNoTime && !(ChallengeTimeOf(Local()) >= best);
    }
    args.PushBool(top);
    return Done(args);
}

// The profile's best time of the current challenge becomes the local competitor's best.
int SetPersonalBest(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const ChallengeGameMode* mode = ChallengeMode();
    Competitor* local = ActiveCompetitor(Local());
    if (mode != nullptr && local != nullptr)
        local->participant.bestTime = mode->results.GetLocalPersonalBest();
    return Done(args);
}

// An attempt at the current event goes into the profile once the profile is there.
int RecordChallengeAttempt(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    if (m != nullptr && m->challenges.IsChallengeRunning() && m->saveGame.IsReady() && m->saveGame.HasProfile())
        m->saveGame.profile.IncrementAttempts(m->challenges.currentChallenge.number);
    return Done(args);
}

// ---- Start speech and roads ------------------------------------------------------------------------

constexpr uint32_t kRacerIntroSpeech = 695842;
constexpr uint32_t kGeneralIntroSpeech = 695901;
constexpr uint32_t kRacerSelfIntroSpeech = 695840;
constexpr uint32_t kCopIntroSpeeches[] = {695840, 695917, 695914, 695975, 695976, 695977};

// The intro lines: the racer's, else (without the cop flag) the general one, else the cop's
// line about the racer (one of six by game logic's generator), else the racer's own.
int PlayIntroSounds(lua_State* L)
{
    ScriptArgs args(L);
    const bool racerFlag = args.GetBool(0);
    const bool copFlag = args.GetBool(1);
    const bool generalFlag = args.GetBool(2);
    Clear(args);
    GameLogicModule* m = Module();
    if (m == nullptr)
        return Done(args);
    int32_t racer = kNone;
    for (int32_t i = 0; racer == kNone && i < kCompetitors; ++i)
        if (const Competitor* c = m->competitors.GetActive(i); c != nullptr && c->isCop == 0)
            racer = i;
    const int32_t local = Local();
    const Competitor* self = ActiveCompetitor(local);
    SpeechEventManager& speech = m->speechEvents;
    if (racerFlag)
    {
        if (racer != kNone)
            speech.PlaySpeech(kRacerIntroSpeech, local, racer, 0);
    }
    else if (!copFlag)
    {
        if (generalFlag)
            speech.PlaySpeech(kGeneralIntroSpeech, local, kNone, 0);
    }
    else if (self != nullptr && self->isCop != 0 && racer != kNone)
    {
        const uint32_t choice = speech.Random().Step() % uint32_t(std::size(kCopIntroSpeeches));
        speech.PlaySpeech(kCopIntroSpeeches[choice], local, racer, 0);
    }
    else if (self != nullptr && self->isCop == 0)
        speech.PlaySpeech(kRacerSelfIntroSpeech, local, local, 0);
    return Done(args);
}

const RoadRecord* RoadAt(int32_t index)
{
    const GameLogicModule* m = Module();
    return m != nullptr && index >= 0 && index < m->roads.GetRoadCount() ? m->roads.GetRoad(index) : nullptr;
}

int IsRoadShortCut(lua_State* L)
{
    ScriptArgs args(L);
    const RoadRecord* road = RoadAt(args.GetInt(0));
    Clear(args);
    args.PushBool(road != nullptr && (road->flags & RoadNetworkRoad::kShortcut) != 0);
    return Done(args);
}

// A road's two ends, each with its neighbouring point, over its segments in order; false for a
// road of fewer than two points.
struct RoadEnds
{
    KoMathVPU::Vector4 end[2];
    KoMathVPU::Vector4 neighbour[2];
};
bool ReadRoadEnds(const RoadRecord* road, RoadEnds& out)
{
    if (road == nullptr || road->laneCount <= 0 || road->lanes.Get() == nullptr)
        return false;
    std::vector<const RoadPoint*> points;
    for (int16_t s = 0; s < road->laneCount; ++s)
    {
        const RoadSegment& segment = road->lanes.Get()[s];
        const RoadPoint* p = segment.Points();
        for (int32_t k = 0; p != nullptr && k < int32_t(segment.pointCount); ++k)
            points.push_back(&p[k]);
    }
    if (points.size() < 2)
        return false;
    const auto at = [](const RoadPoint* p) { return KoMathVPU::Vector4{p->x, p->y, p->z, 1.0f}; };
    out.end[0] = at(points.front());
    out.neighbour[0] = at(points[1]);
    out.end[1] = at(points.back());
    out.neighbour[1] = at(points[points.size() - 2]);
    return true;
}

float DistanceSquared(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// From the end towards its neighbour, normalised; zero when the two coincide.
KoMathVPU::Vector4 EndDirection(const KoMathVPU::Vector4& end, const KoMathVPU::Vector4& neighbour)
{
    KoMathVPU::Vector4 d{neighbour.x - end.x, neighbour.y - end.y, neighbour.z - end.z, 0.0f};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f)
        d = {d.x / length, d.y / length, d.z / length, 0.0f};
    return d;
}

constexpr int32_t kStraightOn = 0;
constexpr int32_t kTurnPositive = 1;
constexpr int32_t kTurnNegative = 2;
constexpr float kTurnThreshold = 0.5f;

// At the closest pair of ends, the vertical part of A's direction crossed with B's: 0 below 0.5
// (straight on), 1 when positive, else 2. Roads without two points each give 0.
int GetTurnDirection(lua_State* L)
{
    ScriptArgs args(L);
    const RoadRecord* a = RoadAt(args.GetInt(0));
    const RoadRecord* b = RoadAt(args.GetInt(1));
    Clear(args);
    RoadEnds ea, eb;
    int32_t result = kStraightOn;
    if (ReadRoadEnds(a, ea) && ReadRoadEnds(b, eb))
    {
        uint32_t ia = 0, ib = 0;
        float best = DistanceSquared(ea.end[0], eb.end[0]);
        for (uint32_t i = 0; i < 2; ++i)
            for (uint32_t j = 0; j < 2; ++j)
                if (const float d = DistanceSquared(ea.end[i], eb.end[j]); d < best)
                {
                    best = d;
                    ia = i;
                    ib = j;
                }
        const KoMathVPU::Vector4 da = EndDirection(ea.end[ia], ea.neighbour[ia]);
        const KoMathVPU::Vector4 db = EndDirection(eb.end[ib], eb.neighbour[ib]);
        const float y = da.z * db.x - da.x * db.z;
        if (!(std::fabs(y) < kTurnThreshold))
            result = y > 0.0f ? kTurnPositive : kTurnNegative;
    }
    args.PushInt(result);
    return Done(args);
}

// ---- Race balancing ------------------------------------------------------------------------------

constexpr uint32_t kRaceBalancingFields[RaceBalancingManager::kDataSets] = {0xCC1A2667, 0x1C6E495F, 0xE8350282,
                                                                            0xA745E92D, 0x8381EA95};

// The five balancing data sets of the current challenge start race balancing. The arguments stay
// on the stack.
int SetupRaceBalancing(lua_State*)
{
    GameLogicModule* m = Module();
    const VastrelInstance* record = CurrentRecord();
    if (m == nullptr || record == nullptr)
        return 0;
    uint32_t numbers[RaceBalancingManager::kDataSets] = {};
    for (uint32_t i = 0; i < RaceBalancingManager::kDataSets; ++i)
        numbers[i] = VastrelFieldAccessor::ReadWord(*record, kRaceBalancingFields[i]);
    m->raceBalancing.Setup(numbers);
    return 0;
}

int IsRaceBalancingManagerReady(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const GameLogicModule* m = Module();
    args.PushBool(m != nullptr && m->raceBalancing.GetState() == RaceBalancingManager::kRunning);
    return Done(args);
}

constexpr uint32_t kInterceptorBalancingField = 0x29570624;

// The current challenge's interceptor balancing data is loaded. The arguments stay on the stack.
int SetupInterceptorBalancing(lua_State*)
{
    GameLogicModule* m = Module();
    const VastrelInstance* record = CurrentRecord();
    if (m != nullptr && record != nullptr)
        m->interceptorBalancing.Setup(VastrelFieldAccessor::ReadWord(*record, kInterceptorBalancingField));
    return 0;
}

int IsInterceptorBalancingDataLoaded(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const GameLogicModule* m = Module();
    args.PushBool(m != nullptr && m->interceptorBalancing.IsDataLoaded());
    return Done(args);
}

// ---- The event report -----------------------------------------------------------------------------

// The running report takes the local competitor's result, in the report's order: finished, the
// challenge counted as a success, its race position, damage, time (none while it has none), its
// car's vehicle and the target competitor's.
int SetVantixGameReportResults(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    const Competitor* local = ActiveCompetitor(Local());
    ChallengeGameMode* mode = ChallengeMode();
    if (m == nullptr || local == nullptr || mode == nullptr || !m->saveGameOnline.report.IsRunning())
        return Done(args);
    const int32_t c = local->index;
    const bool finished = m->challenges.HasCompetitorFinished(*local);
    const int32_t position = mode->results.GetFinishPosition(c);
    const int64_t time = local->participant.IsSetUp() ? local->participant.PartTimes()[0] : ChallengeParticipant::kNoTime;
    const Competitor* rival = ActiveCompetitor(mode->results.GetTargetCompetitor());
    const uint32_t rivalCar = rival != nullptr && rival->HasCar() ? RaceCarInterface::GetVehicleId(rival->car) : 0;
    m->saveGameOnline.report.SetResults(finished, mode->results.IsSuccessful(c), uint8_t(std::clamp(position, 0, 255)),
                                        uint8_t(local->GetDamagePercent()), time,
                                        local->HasCar() ? RaceCarInterface::GetVehicleId(local->car) : 0, rivalCar);
    return Done(args);
}

// ---- Cutscene priorities ----------------------------------------------------------------------------

// The players (not AI) ranked from 0 by their level, highest or lowest first, equal levels by
// starting grid; every other slot gets ~slot.
template <bool HighestFirst> int SetCutscenePriorityByBounty(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    ChallengeGameMode* mode = ChallengeMode();
    if (m == nullptr || mode == nullptr)
        return Done(args);
    struct Ranked
    {
        int32_t slot;
        int32_t level;
        int32_t grid;
    };
    Ranked ranked[kCompetitors] = {};
    int32_t count = 0;
    for (int32_t i = 0; i < kCompetitors; ++i)
    {
        const Competitor* c = m->competitors.GetActive(i);
        mode->results.cutscenePriority[i] = uint32_t(~i);
        if (c != nullptr && c->type != kCompetitorAI)
            ranked[count++] = {i, c->GetPlayerLevel(c->isCop), m->competitors.GetStartingGridIndex(i)};
    }
    std::stable_sort(ranked, ranked + count, [](const Ranked& a, const Ranked& b) {
        if (a.level != b.level)
            return HighestFirst ? a.level > b.level : a.level < b.level;
        return a.grid < b.grid;
    });
    for (int32_t k = 0; k < count; ++k)
        mode->results.cutscenePriority[ranked[k].slot] = uint32_t(k);
    return Done(args);
}

constexpr uint32_t kPursuitRaceSpeedField = 0x525FD881;
constexpr uint32_t kPursuitRaceFlagField = 0x09637112;
constexpr int32_t kShownCop = -1;
constexpr int32_t kHiddenCop = -2;

// The local competitor first; the other racers are left out (~slot); a cop is -1 when its
// opponent entry gives it a speed or its flag, else -2.
int SetCutsceneCompetitorForPursuitRace(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    ChallengeGameMode* mode = ChallengeMode();
    if (m == nullptr || mode == nullptr)
        return Done(args);
    for (int32_t i = 0; i < kCompetitors; ++i)
    {
        const Competitor* c = m->competitors.GetActive(i);
        int32_t priority = ~i;
        if (i == m->competitors.localIndex && c != nullptr)
            priority = 0;
        else if (c != nullptr && c->isCop != 0)
        {
            const VastrelInstance* entry = nullptr;
            ScriptApiHelpers::SelectOpponentEntry(i, nullptr, &entry);
            const bool speed = entry != nullptr && VastrelFieldAccessor::ReadFloat(*entry, kPursuitRaceSpeedField) > 0.0f;
            const bool flag = entry != nullptr && VastrelFieldAccessor::ReadWord(*entry, kPursuitRaceFlagField) != 0;
            priority = speed || flag ? kShownCop : kHiddenCop;
        }
        mode->results.cutscenePriority[i] = uint32_t(priority);
    }
    return Done(args);
}

// The table's rows in their order; rows without a function are not built yet or are another
// table's (the owner lookup gives its function).
const ScriptHost::FunctionEntry kFunctions[] = {
    // State and timers.
    {"IsInChallenge", IsInChallenge},
    {"IsChallengeComplete", IsChallengeComplete},
    {"IsChallengeReferee", IsChallengeReferee},
    {"IsChallengeTimerRunning", IsChallengeTimerRunning},
    {"SetChallengeTimer", SetChallengeTimer},
    {"GetChallengeTime", GetChallengeTime},
    {"IsTimeoutActive", IsTimeoutActive},
    {"IsTimeoutTimeValid", IsTimeoutTimeValid},
    {"SetTimeoutTotalTime", SetTimeoutTotalTime},
    {"HasTimedOut", HasTimedOut},
    {"HasRanOutOfTime", HasRanOutOfTime},
    {"GetCurrentMedal", GetCurrentMedal},
    {"UpdateMedalAwarded", UpdateMedalAwarded},
    {"SetChallengeSuccessful", SetChallengeSuccessful},
    {"IsChallengeSuccessful", IsChallengeSuccessful},
    {"SetChallengeWonByCops", SetChallengeWonByCops},
    {"GetBeatItTime", GetBeatItTime},
    {"AreMessagesLoaded", PushTrue},
    {"RequestChallengeMode", RequestChallengeMode},
    {"ResetChallengeGameModeLayoutToDefault", ResetChallengeGameModeLayoutToDefault},
    {"SetChallengeLayoutGroup", SetChallengeLayoutGroup},
    {"ClearLayoutGroup", ClearLayoutGroup},
    {"AllowNetworkPlayersToJoinGame", AllowNetworkPlayersToJoinGame},
    // Checkpoints, parts and teams.
    {"GetCheckpointCount", GetCheckpointCount},
    {"GetCheckpointID", GetCheckpointID},
    {"GetTargetCheckpointID", GetTargetCheckpointID},
    {"GetCurrentCheckpointIndex", GetCurrentCheckpointIndex},
    {"UpdateCheckpoints", UpdateCheckpoints},
    {"GetStartPositionID", GetStartPositionID},
    {"GetStartingGridIndex", GetStartingGridIndex},
    {"GetTeamChallengePartIndex", GetTeamChallengePartIndex},
    {"GetCompetitorTeam", nullptr},
    {"SetTeamActivatesTimeout", SetTeamActivatesTimeout},
    {"HasAIReachedPartIndex", HasAIReachedPartIndex},
    {"GetCompetitorPosition", nullptr},
    {"GetCompetitorRoad", GetCompetitorRoad},
    {"GetTargetCompetitor", nullptr},
    {"IsPlayerWithinTargetRange", IsPlayerWithinTargetRange},
    {"GetChallengeParam", GetChallengeParam},
    {"GetChallengeParamCount", GetChallengeParamCount},
    // Collisions and traffic.
    {"IsPlayerCollidingWithWorld", IsPlayerCollidingWithWorld},
    {"IsPlayerCollidingWithRaceCar", IsPlayerCollidingWithRaceCar},
    {"GetCollisionCompetitorIndex", GetCollisionCompetitorIndex},
    {"IsPlayerCollidingWithTraffic", IsPlayerCollidingWithTraffic},
    {"SetHitTrafficVehicle", SetHitTrafficVehicle},
    {"HasPlayerHitTrafficVehicleBefore", HasPlayerHitTrafficVehicleBefore},
    {"IsPlayerAggressiveHitting", IsPlayerAggressiveHitting},
    // Medals, bounties and results.
    {"GetBountyForRaceFinishPosition", GetBountyForRaceFinishPosition},
    {"GetBountyForMedal", GetBountyForMedal},
    {"GetOnlineBounty", GetOnlineBounty},
    {"GetPersonalBest", nullptr},
    {"HasTakenTopOfSpeedwall", HasTakenTopOfSpeedwall},
    {"FetchSpeedwallResults", nullptr},
    {"GetInterceptorResultsSequence", nullptr},
    {"GetBHOfflineResultsSequence", nullptr},
    {"GetBHOnlineResultsSequence", nullptr},
    {"GetRaceResultsSequence", nullptr},
    {"GetRapidResponseResultsSequence", nullptr},
    {"GetRoadTimesResultsSequence", nullptr},
    {"GetGauntletResultsSequence", nullptr},
    // Start speech and road lines.
    {"PlayIntroSounds", PlayIntroSounds},
    {"GetRoadHeadingSpeech", PushZero},
    {"GetRoadScriptLine", PushZero},
    {"GetVehicleScriptLine", PushZero},
    {"GetRoadSpeechRejoined", PushZero},
    {"IsRoadShortCut", IsRoadShortCut},
    {"GetTurnDirection", GetTurnDirection},
    // Set-up and reports.
    {"SetupRaceBalancing", SetupRaceBalancing},
    {"IsRaceBalancingManagerReady", IsRaceBalancingManagerReady},
    {"SetupInterceptorBalancing", SetupInterceptorBalancing},
    {"IsInterceptorBalancingDataLoaded", IsInterceptorBalancingDataLoaded},
    {"SetupChallengeWeaponAvailability", nullptr},
    {"IsWeaponAvailabilityDataLoaded", nullptr},
    {"SetupChallengeChevrons", SetupChallengeChevrons},
    {"SetupChevronColours", SetupChevronColours},
    {"ClearChevronColours", ClearChevronColours},
    {"SetupRestrictedRoadSections", SetupRestrictedRoadSections},
    {"AddChallengeBackstops", AddChallengeBackstops},
    {"ClearChallengeBackstops", ClearChallengeBackstops},
    {"SetupRaceDistanceToFinish", SetupRaceDistanceToFinish},
    {"SetCopsCanSlipstream", SetCopsCanSlipstream},
    {"SetReporterValue", nullptr},
    {"UpdateTimePenalties", UpdateTimePenalties},
    {"SetPersonalBest", SetPersonalBest},
    {"RecordChallengeAttempt", RecordChallengeAttempt},
    {"StartVantixGameReport", nullptr},
    {"SetVantixGameReportResults", SetVantixGameReportResults},
    {"StopVantixGameReport", nullptr},
    {"IsVantixGameReportRunning", nullptr},
    {"SetCutsceneCompetitorPriorityHighestBounty", SetCutscenePriorityByBounty<true>},
    {"SetCutsceneCompetitorPriorityLowestBounty", SetCutscenePriorityByBounty<false>},
    {"SetCutsceneCompetitorForPursuitRace", SetCutsceneCompetitorForPursuitRace},
};

// The functions other tables own and lend to this one: the reporter's value setter, the
// pursuit file's results sequences, the event report's rows, the race position and the weapon
// file's availability rows.
ScriptHost::Function Owned(const char* name)
{
    if (ScriptHost::Function f = ReporterScripts::Find(name))
        return f;
    if (ScriptHost::Function f = PursuitScripts::Find(name))
        return f;
    if (ScriptHost::Function f = OnlineScripts::Find(name))
        return f;
    // The race position is the scoring table's.
    if (std::strcmp(name, "GetCompetitorPosition") == 0)
        return ScoringScripts::FindOwn("GetCompetitorRacePosition");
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
