/*
 * Times the local player's runs from one end trigger of a road to the other, and keeps the current
 * time, the best times and the visibility flags for display. Update drives the work each frame: a
 * timing step on the simulation clock, a display step on the game clock, then the time limit and a
 * finished sync request. The manager reaches the other modules through a table of function links,
 * filled by default with the free functions at the top, and it tests a link for null before
 * calling it. A runRoad of -1 means that no run is on, and Cancel is the common way back to that
 * state. Script functions find the manager through the game logic module instance and lock roads,
 * switch the timing or read its result.
 */
#include "gamelogic/roads/road_times_manager.h"

#include <iterator>

#include <cstddef>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "core/memory/member_offset.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_interfaces.h"
#include "flow/script/script_host.h"
#include "player/system_module.h"
#include "resource/binding/binding_manager.h"
#include "world/trigger_module.h"

#include <lua.hpp>

namespace road_times_detail
{
using KoMathVPU::Vector4;

// The cast is unchecked, so the context has to be the GameLogicModuleData pointer that
// DefaultLinks stores.
GameLogicModuleData* Module(void* context)
{
    return static_cast<GameLogicModuleData*>(context);
}

// Null when the slot has no handle. Callers test the result on each call instead of keeping the
// pointer.
template <class M> M* HandleModuleOf(HandleSlot slot)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(slot);
    return handle != nullptr ? handle->Module<M>() : nullptr;
}

const GameClock* SimClock()
{
    const SystemModule* system = HandleModuleOf<SystemModule>(HandleSlot::System);
    return system != nullptr ? system->GetSimClock() : nullptr;
}

bool SimulationRunning(void*)
{
    const GameClock* c = SimClock();
    return c != nullptr && c->running != 0;
}

// Scaled seconds of the simulation: a step of 0.02 at scale 0.5 gives 0.01. Without a clock the
// step is 0, so nothing advances.
float SimulationStep(void*)
{
    const GameClock* c = SimClock();
    return c != nullptr ? c->step * c->scale : 0.0f;
}

float GameStep(void*)
{
    const SystemModule* system = HandleModuleOf<SystemModule>(HandleSlot::System);
    const GameClock* c = system != nullptr ? system->GetGameClock() : nullptr;
    return c != nullptr ? c->step * c->scale : 0.0f;
}

int32_t LocalRaceCar(void* context)
{
    const Competitor* c = Module(context)->competitors.GetLocalCompetitor();
    return c != nullptr ? c->car : -1;
}

bool CarLoaded(void*, int32_t car)
{
    return RaceCarInterface::IsVehicleLoaded(car);
}

Vector4 CarPosition(void*, int32_t car)
{
    return RaceCarInterface::GetPosition(car);
}

// The sign test has to come before the cast: car -1 would otherwise become 4294967295.
bool CarInTrigger(void*, int32_t car, uint32_t trigger)
{
    const TriggerModule* t = HandleModuleOf<TriggerModule>(HandleSlot::Trigger);
    return t != nullptr && car >= 0 && t->IsCarInTrigger(uint32_t(car), trigger, TriggerShape::kAnyKind);
}

bool TriggerPlace(void*, uint32_t trigger, Vector4& position, Vector4& axis)
{
    const TriggerModule* t = HandleModuleOf<TriggerModule>(HandleSlot::Trigger);
    if (t == nullptr)
        return false;
    // Preset to kNone so that a search which leaves the index untouched counts as a miss. Position
    // and axis are written only on success.
    uint16_t index = TriggerData::kNone;
    t->FindTrigger(&index, trigger, TriggerShape::kAnyKind);
    const TriggerShape* shape = index != TriggerData::kNone ? t->GetTrigger(int32_t(index)) : nullptr;
    if (shape == nullptr)
        return false;
    position = shape->GetPosition();
    axis = shape->GetAxis();
    return true;
}

bool ResetPending(void* context, int32_t competitor)
{
    const GameLogicModuleData* m = Module(context);
    // The bounds test guards the pending array, because LocalCompetitor can pass -1.
    return competitor >= 0 && competitor < 8 && m->roadResets.pending[competitor] != 0;
}

uint32_t LocalVehicleId(void* context)
{
    const Competitor* c = Module(context)->competitors.GetLocalCompetitor();
    return c != nullptr && c->car != -1 ? RaceCarInterface::GetVehicleId(c->car) : 0;
}

// The road manager's state of the competitor: 1 the current road, 2 last frame's, 3 the last valid
// road, 4 last frame's last valid road, 5 the segment, 6 last frame's segment, 7 the point.
int32_t RoadState(void* context, int32_t competitor, uint32_t value)
{
    const CompetitorRoadState* s = Module(context)->roads.GetRoadState(competitor);
    // A missing state and an unknown selector both give -1, which the callers read as no road or
    // no segment.
    if (s == nullptr)
        return -1;
    switch (value)
    {
    case 1: return s->currentRoad;
    case 2: return s->previousRoad;
    case 3: return s->lastValidRoad;
    case 4: return s->previousLastValidRoad;
    case 5: return s->currentSegment;
    case 6: return s->previousSegment;
    case 7: return s->currentPoint;
    default: return -1;
    }
}

uint32_t RoadCount(void* context)
{
    const int32_t n = Module(context)->roads.GetRoadCount();
    // A negative count becomes 0, since the cast would turn it into a huge loop bound.
    return n > 0 ? uint32_t(n) : 0;
}

bool RoadAt(void* context, int32_t index, RoadTimesManager::Road& out)
{
    const RoadRecord* road = Module(context)->roads.GetRoad(index);
    if (road == nullptr)
        return false;
    out.roadId = road->id;
    out.triggerA = road->endTriggers[0];
    out.triggerB = road->endTriggers[1];
    out.flags = road->flags;
    return true;
}

void AwardScore(void* context, int32_t competitor, uint32_t scoreType)
{
    Module(context)->scoring.RegisterBountyScore(competitor, scoreType, -1);
}

// Squared, so that JumpCheck can compare without a square root. The w component takes no part.
float DistanceSquared(const Vector4& a, const Vector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Widens to double before scaling and drops the fraction: a step of 1/60 s gives 16666, so sixty
// such steps add up to 999960, not 1000000.
int64_t Microseconds(float seconds)
{
    return int64_t(double(seconds) * 1000000.0);
}

RoadTimesManager* ModuleRoadTimes()
{
    GameLogicModule* module = GameLogicModule::GetInstance();
    return module != nullptr ? &module->roadTimes : nullptr;
}

// Lua itself counts the number 0 as true, so numbers are compared with zero here and scripts can
// pass 0 or 1. A missing argument reads as false.
bool BoolArgument(lua_State* state, int index)
{
    return lua_type(state, index) == LUA_TNUMBER ? lua_tonumber(state, index) != 0.0 : lua_toboolean(state, index) != 0;
}

int EnableRoadTimesFunction(lua_State* state)
{
    if (RoadTimesManager* r = ModuleRoadTimes())
    {
        r->SetEnabled(BoolArgument(state, 1));
        // Stored even when SetEnabled returns early because the state did not change.
        r->secondScriptFlag = BoolArgument(state, 2) ? 1 : 0;
    }
    return 0;
}

// Takes no road from the script: the roads to lock come from the current challenge.
int LockRoadRuleFunction(lua_State*)
{
    if (RoadTimesManager* r = ModuleRoadTimes())
        r->LockChallengeRoads();
    return 0;
}

int UnlockRoadRulesFunction(lua_State*)
{
    if (RoadTimesManager* r = ModuleRoadTimes())
        r->UnlockRoadRules();
    return 0;
}

int HasRoadRuleFinishedFunction(lua_State* state)
{
    const RoadTimesManager* r = ModuleRoadTimes();
    // Without a manager the rule counts as finished, while WasRoadRuleSuccessful answers false in
    // the same case.
    lua_pushboolean(state, r == nullptr || r->HasRoadRuleFinished() ? 1 : 0);
    return 1;
}

int GetCurrentRoadTimeFunction(lua_State* state)
{
    const RoadTimesManager* r = ModuleRoadTimes();
    double seconds = 0.0;
    // Returning no values makes the script's variable nil, which keeps "no time" apart from a time
    // of 0.
    if (r == nullptr || !r->GetCurrentRoadTime(seconds))
        return 0;
    lua_pushnumber(state, seconds);
    return 1;
}

int WasRoadRuleSuccessfulFunction(lua_State* state)
{
    const RoadTimesManager* r = ModuleRoadTimes();
    lua_pushboolean(state, r != nullptr && r->WasRoadRuleSuccessful() ? 1 : 0);
    return 1;
}

// The current challenge's road list: the roads its route's checkpoints lie on, in route order.
uint32_t ChallengeRoadCount(void* context)
{
    return static_cast<GameLogicModuleData*>(context)->challenges.currentChallenge.GetCheckpointCount();
}
uint32_t ChallengeRoadId(void* context, uint32_t index)
{
    return static_cast<GameLogicModuleData*>(context)->challenges.currentChallenge.GetCheckpointRoad(index);
}
} // namespace road_times_detail

// A null module leaves the functions null, since several of them dereference the context without a
// test. Update then finds no car and returns at once.
RoadTimesManager::Links RoadTimesManager::DefaultLinks(GameLogicModuleData* module)
{
    using namespace road_times_detail;
    Links l;
    l.context = module;
    if (module == nullptr)
        return l;
    l.simulationRunning = SimulationRunning;
    l.simulationStep = SimulationStep;
    l.gameStep = GameStep;
    l.localRaceCar = LocalRaceCar;
    l.carLoaded = CarLoaded;
    l.carPosition = CarPosition;
    l.carInTrigger = CarInTrigger;
    l.triggerPlace = TriggerPlace;
    l.resetPending = ResetPending;
    l.localVehicleId = LocalVehicleId;
    l.awardScore = AwardScore;
    l.roadState = RoadState;
    l.roadCount = RoadCount;
    l.road = RoadAt;
    l.challengeRoadCount = ChallengeRoadCount;
    l.challengeRoadId = ChallengeRoadId;
    // The challenge data names no road targets: those links stay null and the limit is the
    // default one.
    return l;
}

// ---- Lifecycle -----------------------------------------------------------------------------------

void RoadTimesManager::Construct(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("RoadTimes", "Construct");
    module = owner;
    lockedCount = 0;
    syncRequest.Reset();
    pendingSyncRoad = 0;
    pendingSyncCop = 0;
    // -1 marks "none" for the road and segment indices, because 0 is a valid road index.
    runRoad = runSegment = candidateRoad = -1;
    runTime = 0;
    timeLimit = timeToBeat = playersBestTime = friendsBestTime = currentTime = kNoTime;
    friendsBestName.Truncate(0);
    secondName.Truncate(0);
    enteredTrigger = 0;
    inStartTrigger = hasTimeToBeat = 0;
    // Timing starts switched on, so a first SetEnabled(true) changes nothing and clears nothing.
    enabled = 1;
    roadTimeVisible = playersBestTimeVisible = friendsBestTimeVisible = 0;
    holdTimer = 0;
    resultState = kNoResult;
    checkpointCount = 0;
    position = lastPosition = {};
    loaded = secondScriptFlag = 0;
    blinkAccumulator = 0.0f;
    // Overwrites the whole table, so links of one's own have to be installed after Construct.
    links = DefaultLinks(owner);
    if (owner != nullptr)
        RegisterBindings(owner->bindingManager);
}

bool RoadTimesManager::RegisterBindings(DovBinding::BindingManager& b)
{
    using T = DovBinding::EBindingValueType;
    // The binding needs the offset of the characters, not of the string object: a member at offset
    // 64 whose text starts 4 bytes in gives 68. This holds only while the text is stored inside
    // the member itself.
    const uint32_t nameAt = uint32_t(MemberOffset(&RoadTimesManager::friendsBestName)) +
                            uint32_t(friendsBestName.GetText() - reinterpret_cast<const char*>(&friendsBestName));
    bool ok = b.RegisterType(kType, uint32_t(sizeof(RoadTimesManager)), "Manager that handles the road times");
    // The call stands to the left of "&& ok" here and below, so each registration is still
    // attempted after an earlier one has failed; the result is true only if all succeed.
    ok = b.RegisterField(kType, "RoadTimeVisible", nullptr, uint32_t(MemberOffset(&RoadTimesManager::roadTimeVisible)), 1,
                         T::Bool, 0, "Do we have to display the current road time") && ok;
    ok = b.RegisterField(kType, "PlayersBestTimeVisible", nullptr,
                         uint32_t(MemberOffset(&RoadTimesManager::playersBestTimeVisible)), 1, T::Bool, 0,
                         "Do we have to display the player's best time") && ok;
    ok = b.RegisterField(kType, "FriendsBestTimeVisible", nullptr,
                         uint32_t(MemberOffset(&RoadTimesManager::friendsBestTimeVisible)), 1, T::Bool, 0,
                         "Do we have to display the friend's best time") && ok;
    ok = b.RegisterField(kType, "CurrentTime", nullptr, uint32_t(MemberOffset(&RoadTimesManager::currentTime)), 1,
                         T::TimeMicroseconds, 0, "Current road time") && ok;
    ok = b.RegisterField(kType, "PlayersBestTime", nullptr, uint32_t(MemberOffset(&RoadTimesManager::playersBestTime)), 1,
                         T::TimeMicroseconds, 0, "Players best road time") && ok;
    ok = b.RegisterField(kType, "FriendsBestTime", nullptr, uint32_t(MemberOffset(&RoadTimesManager::friendsBestTime)), 1,
                         T::TimeMicroseconds, 0, "Friends best road time") && ok;
    ok = b.RegisterField(kType, "FriendsBestName", nullptr, nameAt, 1, T::InlineText, 0, "Friends name") && ok;
    ok = b.RegisterObject(kRootName, kType, this, "Data about the current road time") && ok;
    return ok;
}

bool RoadTimesManager::Load()
{
    ManagerCallLog::Record("RoadTimes", "IsReady");
    // Only the first call drops a pending sync road. The result is true from that call on.
    if (loaded == 0)
    {
        loaded = 1;
        pendingSyncRoad = 0;
    }
    return loaded != 0;
}

// A real switch, on or off, drops the run, the locks and the result. Roads therefore have to be
// locked after enabling, not before.
void RoadTimesManager::SetEnabled(bool on)
{
    ManagerCallLog::Record("RoadTimes", "SetEnabled", on ? 1 : 0);
    if ((enabled != 0) == on)
        return;
    enabled = on ? 1 : 0;
    roadTimeVisible = 0;
    // Cleared here because Cancel leaves the displayed time alone.
    currentTime = kNoTime;
    inStartTrigger = 0;
    Cancel();
    lockedCount = 0;
    resultState = kNoResult;
}

bool RoadTimesManager::IsRoadLocked(int32_t road) const
{
    for (uint32_t i = 0; i < lockedCount && i < kLockedRoads; ++i)
        if (lockedRoads[i] == road)
            return true;
    return false;
}

// False also for a road already listed, so a route over roads 4, 7 and 4 takes two places, not
// three.
bool RoadTimesManager::LockRoadRule(int32_t road)
{
    // The list holds three roads; a fourth is refused rather than written past it.
    if (IsRoadLocked(road) || lockedCount >= kLockedRoads)
        return false;
    lockedRoads[lockedCount++] = road;
    return true;
}

// Translates the challenge's road ids into road indices, which is what the lock list holds.
// Earlier locks stay, and when the route has more roads than there are free places, the first ones
// on the route win.
void RoadTimesManager::LockChallengeRoads()
{
    const uint32_t ids = links.challengeRoadCount != nullptr ? links.challengeRoadCount(links.context) : 0;
    const uint32_t roads = links.roadCount != nullptr ? links.roadCount(links.context) : 0;
    for (uint32_t i = 0; i < ids && links.challengeRoadId != nullptr; ++i)
    {
        const uint32_t id = links.challengeRoadId(links.context, i);
        Road road;
        for (uint32_t r = 0; r < roads; ++r)
            if (GetRoad(int32_t(r), road) && road.roadId == id)
                LockRoadRule(int32_t(r));
    }
}

void RoadTimesManager::MarkSucceeded()
{
    // Relies on the order of the result values: only those below kSucceeded may be replaced.
    // StartRun opens the way for a new verdict by setting kRunStarted.
    if (resultState < kSucceeded)
        resultState = kSucceeded;
}

void RoadTimesManager::MarkFailed()
{
    // The same test as in MarkSucceeded, so a success cannot turn into a failure afterwards.
    if (resultState < kSucceeded)
        resultState = kFailed;
}

bool RoadTimesManager::GetCurrentRoadTime(double& seconds) const
{
    // The output is left untouched when there is no time, so the caller has to check the result
    // first.
    if (currentTime == kNoTime)
        return false;
    seconds = double(currentTime) / 1000000.0;
    return true;
}

// The whole part modulo ten: an accumulator of 23.7 gives phase 3. DisplayStep picks the visible
// best time from it.
int32_t RoadTimesManager::GetBlinkPhase() const
{
    return int32_t(blinkAccumulator) % 10;
}

namespace road_times_detail
{
// The one table serves both registration and lookup by name, so an entry added here is found both
// ways.
constexpr ScriptHost::FunctionEntry kFunctions[] = {
    {"EnableRoadTimes", EnableRoadTimesFunction},
    {"LockRoadRule", LockRoadRuleFunction},
    {"UnlockRoadRules", UnlockRoadRulesFunction},
    {"HasRoadRuleFinished", HasRoadRuleFinishedFunction},
    {"GetCurrentRoadTime", GetCurrentRoadTimeFunction},
    {"WasRoadRuleSuccessful", WasRoadRuleSuccessfulFunction},
};
} // namespace road_times_detail

void RoadTimesManager::RegisterScriptFunctions(ScriptHost& host)
{
    using namespace road_times_detail;
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)));
}

int (*RoadTimesManager::FindScriptFunction(const char* name))(lua_State*)
{
    using namespace road_times_detail;
    return ScriptHost::FindFunction(kFunctions, uint32_t(std::size(kFunctions)), name);
}

// ---- The frame -----------------------------------------------------------------------------------

int32_t RoadTimesManager::LocalCompetitor() const
{
    return module != nullptr ? module->competitors.localIndex : -1;
}

bool RoadTimesManager::LocalIsCop() const
{
    return module != nullptr && module->competitors.IsLocalCompetitorCop();
}

bool RoadTimesManager::GetRoad(int32_t index, Road& out) const
{
    // Reset first, so that a failed lookup leaves default values rather than those of the road
    // read before in a loop.
    out = Road{};
    return index >= 0 && links.road != nullptr && links.road(links.context, index, out);
}

void RoadTimesManager::Update()
{
    ManagerCallLog::Record("RoadTimes", "Update");
    const int32_t car = links.localRaceCar != nullptr ? links.localRaceCar(links.context) : -1;
    // The display step and the sync poll are skipped as well, so the flags keep their last values
    // while there is no car.
    if (car == -1 || enabled == 0)
        return;
    // While the simulation stands still the run time does too, but the display step below goes on
    // blinking and counting down.
    if (links.simulationRunning != nullptr && links.simulationRunning(links.context))
        TimingStep(links.simulationStep != nullptr ? links.simulationStep(links.context) : 0.0f);
    DisplayStep(links.gameStep != nullptr ? links.gameStep(links.context) : 0.0f);
    // Refreshed after the timing step because a road change may have replaced the best time in
    // mid-run. The next TimeLimitCheck uses the new value.
    if (runRoad != -1)
        ComputeTimeLimit();
    PollSyncRequest();
}

// The order matters. Checkpoints are marked before TriggerStep looks for a finish, and time is
// added after it: a run that starts in this step receives dt at once, while one that finishes is
// recorded without it.
void RoadTimesManager::TimingStep(float dt)
{
    const int32_t local = LocalCompetitor();
    const int32_t segment = links.roadState != nullptr ? links.roadState(links.context, local, 5) : -1;
    const int32_t car = links.localRaceCar != nullptr ? links.localRaceCar(links.context) : -1;
    // Has to precede JumpCheck, which overwrites position and measures the distance between the
    // two.
    lastPosition = position;
    JumpCheck(dt);
    TimeLimitCheck();
    CheckpointStep(car);
    TriggerStep(car);
    if (runRoad != -1)
        runTime += road_times_detail::Microseconds(dt);
    if (segment != -1)
        runSegment = segment;
    // Last, so that a run finished in this step is compared with the best time loaded before the
    // road change.
    RoadChangeStep();
}

// Clears the road and the checkpoint count together; TriggerStep depends on that. The displayed
// time and the result stay, so DisplayStep can still hold the time on screen.
void RoadTimesManager::Cancel()
{
    runRoad = -1;
    runSegment = -1;
    runTime = 0;
    checkpointCount = 0;
}

void RoadTimesManager::JumpCheck(float dt)
{
    const int32_t car = links.localRaceCar != nullptr ? links.localRaceCar(links.context) : -1;
    // Position is not refreshed without a loaded car, so the next check measures from the last
    // known place.
    if (car == -1 || links.carLoaded == nullptr || !links.carLoaded(links.context, car))
    {
        Cancel();
        return;
    }
    position = links.carPosition != nullptr ? links.carPosition(links.context, car) : KoMathVPU::Vector4{};
    // A pending reset may move the car a long way, so the jump is accepted and the run goes on.
    const bool resetting = links.resetPending != nullptr && links.resetPending(links.context, LocalCompetitor());
    const float most = kJumpSpeed * dt;
    // Written as "not less than" so that a move of exactly the limit, or a NaN position, cancels
    // too. With a speed limit of 100 and a step of 0.02, a move of 3 is tested as 9 against 4 and
    // ends the run.
    if (!resetting && !(road_times_detail::DistanceSquared(position, lastPosition) < most * most))
        Cancel();
}

void RoadTimesManager::TimeLimitCheck()
{
    if (runRoad == -1)
        return;
    const int64_t limit = timeLimit != kNoTime ? timeLimit : kDefaultLimitUs;
    // A run exactly on the limit continues; only a longer one is dropped.
    if (runTime > limit)
        Cancel();
}

void RoadTimesManager::CheckpointStep(int32_t car)
{
    if (checkpointCount == 0 || car == -1 || links.carLoaded == nullptr || !links.carLoaded(links.context, car) ||
        links.carInTrigger == nullptr)
        return;
    for (uint32_t i = 0; i < checkpointCount && i < kCheckpoints; ++i)
        if (checkpoints[i].reached == 0 && links.carInTrigger(links.context, car, checkpoints[i].trigger))
        {
            checkpoints[i].reached = 1;
            // At most one checkpoint is marked in a step. If the car is in two triggers at once,
            // the second has to wait for the next step.
            return;
        }
}

void RoadTimesManager::TriggerStep(int32_t car)
{
    if (runRoad != -1)
    {
        // Starts as true, so an empty list would finish the run at once. That cannot arise from
        // StartRun's caller, which fills the list before it sets the run road.
        bool all = true;
        for (uint32_t i = 0; i < checkpointCount && i < kCheckpoints; ++i)
            all = all && checkpoints[i].reached != 0;
        if (all)
            FinishRun(runRoad, runTime);
    }

    const bool wasInside = inStartTrigger != 0;
    bool found = false;
    const uint32_t roads = links.roadCount != nullptr ? links.roadCount(links.context) : 0;
    // Stops at the first timed road with the car in an end trigger. When two roads share a
    // trigger, the one with the lower index becomes the candidate.
    for (uint32_t r = 0; car != -1 && links.carInTrigger != nullptr && r < roads && !found; ++r)
    {
        Road road;
        if (!GetRoad(int32_t(r), road) || (road.flags & kTimedRoad) == 0)
            continue;
        uint32_t trigger = 0;
        if (links.carInTrigger(links.context, car, road.triggerA))
            trigger = road.triggerA;
        else if (links.carInTrigger(links.context, car, road.triggerB))
            trigger = road.triggerB;
        else
            continue;
        found = true;
        enteredTrigger = trigger;
        candidateRoad = int32_t(r);
    }
    inStartTrigger = found ? 1 : 0;
    // Only the step in which the car leaves a trigger goes further: inside last time, outside now.
    if (!wasInside || found)
        return;

    KoMathVPU::Vector4 at, axis;
    if (links.triggerPlace == nullptr || !links.triggerPlace(links.context, enteredTrigger, at, axis))
    {
        enteredTrigger = 0;
        return;
    }
    // Signed distance from the trigger along its axis; negative is the road's side. With the
    // trigger at the origin and axis (1, 0, 0), a car at x = -3 gives -3 and goes on, while one at
    // x = 3 has left the other way.
    const float side = (position.x - at.x) * axis.x + (position.y - at.y) * axis.y + (position.z - at.z) * axis.z;
    if (side >= 0.0f)
    {
        // Left away from the road.
        Cancel();
        enteredTrigger = 0;
        return;
    }
    // Turning back into the start trigger and leaving it on the road's side again keeps the
    // current run and its time.
    if (candidateRoad == -1 || candidateRoad == runRoad)
    {
        enteredTrigger = 0;
        return;
    }
    // Ends a run on another road even if the candidate turns out not to be allowed. It has to come
    // before the checkpoints are filled, since it zeroes their count.
    Cancel();
    Road road;
    // An empty lock list allows every timed road; otherwise the road must be on it.
    if (GetRoad(candidateRoad, road) && (road.flags & kTimedRoad) != 0 && (lockedCount == 0 || IsRoadLocked(candidateRoad)))
    {
        checkpoints[0] = {road.triggerA, 0};
        checkpoints[1] = {road.triggerB, 0};
        checkpointCount = kCheckpoints;
        // The end just left counts as reached, so only the opposite one remains. With ends 10 and
        // 20, leaving 20 marks entry 1 and the run ends at 10.
        checkpoints[checkpoints[0].trigger == enteredTrigger ? 0 : 1].reached = 1;
        StartRun(candidateRoad);
    }
    enteredTrigger = 0;
}

// Expects the checkpoints to be set already and does not touch them. The result of an earlier run
// is overwritten here.
void RoadTimesManager::StartRun(int32_t road)
{
    runRoad = road;
    runTime = 0;
    runSegment = -1;
    ComputeTimeLimit();
    resultState = kRunStarted;
}

void RoadTimesManager::FinishRun(int32_t roadIndex, int64_t time)
{
    Road road;
    // Only a strictly better time is recorded, and any time counts when there is no best yet. A
    // slower run falls through to Cancel with no record and no score.
    if ((playersBestTime == kNoTime || time < playersBestTime) && GetRoad(roadIndex, road) && module != nullptr)
    {
        const uint32_t vehicle = links.localVehicleId != nullptr ? links.localVehicleId(links.context) : 0;
        // Records are kept by road id, not by the index used elsewhere in the manager, and
        // separately for the cop side.
        module->progression.RecordRoadTime(road.roadId, LocalIsCop(), vehicle, time);
        if (links.awardScore != nullptr)
            links.awardScore(links.context, LocalCompetitor(), kBountyScoreType);
        // The best now is this run: the next one has to beat it.
        playersBestTime = time;
    }
    Cancel();
}

// Leaves kNoTime when there is neither a target nor a best time; TimeLimitCheck then falls back on
// kDefaultLimitUs.
void RoadTimesManager::ComputeTimeLimit()
{
    timeLimit = kNoTime;
    if (links.hasRoadTargets != nullptr && links.hasRoadTargets(links.context))
    {
        const uint32_t n = links.roadTargetCount != nullptr ? links.roadTargetCount(links.context) : 0;
        // Widened before the multiplication, because 3600 seconds are 3600000000 microseconds, too
        // many for a signed 32-bit value.
        for (uint32_t i = 0; i < n && links.roadTargetSeconds != nullptr; ++i)
            timeLimit = int64_t(links.roadTargetSeconds(links.context, i)) * 1000000;
        return;
    }
    if (playersBestTime != kNoTime)
        timeLimit = int64_t(double(playersBestTime) / 1000000.0 * double(kBestTimeFactor) * 1000000.0);
}

void RoadTimesManager::LoadPlayersBest(int32_t roadIndex)
{
    Road road;
    // If the road cannot be read, playersBestTime keeps its value, so RoadChangeStep sets it to
    // kNoTime beforehand.
    if (module != nullptr && GetRoad(roadIndex, road))
    {
        // A road without the side's record (car 0) has no best time.
        int32_t car = 0;
        int64_t time = SaveGameInterface::kNoTime;
        playersBestTime = module->saveGame.profile.GetRoadRulesRecord(int32_t(road.roadId), LocalIsCop(), &car, &time)
                              ? time
                              : SaveGameInterface::kNoTime;
    }
}

void RoadTimesManager::RoadChangeStep()
{
    if (links.roadState == nullptr)
        return;
    const int32_t local = LocalCompetitor();
    const int32_t now = links.roadState(links.context, local, 3);
    const int32_t before = links.roadState(links.context, local, 4);
    // Acts only in the step where the last valid road changes. While locks exist, driving onto an
    // unlocked road keeps the previous road's best times.
    if (now == -1 || now == before || (lockedCount != 0 && !IsRoadLocked(now)))
        return;
    // Cleared before the kind of road is known, so an untimed road does not show the times of the
    // one before.
    playersBestTime = friendsBestTime = timeLimit = kNoTime;
    friendsBestName.Truncate(0);
    secondName.Truncate(0);
    Road road;
    if (GetRoad(now, road) && (road.flags & kTimedRoad) != 0)
    {
        // The player's best of this road and side comes from the profile's road rules.
        LoadPlayersBest(now);
        ComputeTimeLimit();
    }
}

void RoadTimesManager::DisplayStep(float dt)
{
    blinkAccumulator += dt * kBlinkRate;
    const int32_t phase = GetBlinkPhase();
    // Tested before currentTime is updated below, so the flag follows the time by one frame.
    roadTimeVisible = currentTime != kNoTime ? 1 : 0;
    // Without a friend's time the player's best is shown steadily. With one the two alternate:
    // phases 1 to 4 the player's, 6 to 9 the friend's, and neither at 0 and 5.
    playersBestTimeVisible = friendsBestTime == kNoTime || (phase >= 1 && phase <= 4) ? 1 : 0;
    friendsBestTimeVisible = friendsBestTime != kNoTime && phase >= 6 && phase <= 9 ? 1 : 0;
    if (runRoad != -1)
    {
        // Rearmed on each frame of a run, so the countdown begins when the run ends. The value
        // left in currentTime is the one FinishRun records, because no time is added before the
        // finish.
        holdTimer = kHoldUs;
        currentTime = runTime;
    }
    else if (holdTimer > 0)
        holdTimer -= road_times_detail::Microseconds(dt);
    else
        currentTime = kNoTime;
}

void RoadTimesManager::PollSyncRequest()
{
    if (syncRequest.state != 2)
        return;
    // Road 0 means that nothing is pending. After an error pendingSyncRoad is kept, though the
    // request itself is cleared in either case.
    if (syncRequest.error == 0 && module != nullptr && pendingSyncRoad != 0)
    {
        module->saveGame.profile.WriteSyncState(int32_t(pendingSyncRoad), pendingSyncCop != 0, true);
        pendingSyncRoad = 0;
    }
    syncRequest.Clear();
}
