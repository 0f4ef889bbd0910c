/*
 * Exposes game state and game commands to Lua as a table of C functions. A handler reads its
 * arguments, clears the Lua stack, looks up the module, clock, network or link it needs at that
 * moment, then pushes an answer or issues a command. Arguments have to be read before the clear,
 * because the results take over the same stack. No mutable state is kept here, and a missing
 * module leads to a fallback answer or to no action. Register hands the table to the script host,
 * and rows with a null function are resolved by name through Owned.
 */
#include "gamelogic/scriptapi/general_script_functions.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include <lua.hpp>

#include "audio/audio_module.h"
#include "gamelogic/managers/scoring_manager.h"
#include "gamelogic/modes/challenge_results.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/pursuit/pursuit_script_functions.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "network/network_module.h"
#include "player/system_module.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "world/trigger_module.h"

namespace general_scripts_detail
{
using namespace ScriptApi;
using KoMathVPU::Vector4;

// Includes the terminator, so a path keeps at most 255 characters.
constexpr uint32_t kValuePathCapacity = 256;
// 256 characters of name plus the terminator. The same size serves the wanted name and the name
// looked up, so both are cut at the same length.
constexpr uint32_t kRoadNameCapacity = 257;
// How far a placed car stands behind the road point, measured against its facing direction.
constexpr float kRoadBackOff = 5.0f;
// How far a placed car stands beside the road point, along direction x up.
constexpr float kRoadSideOffset = 3.0f;
constexpr float kDegreesToRadians = 0.017453292f;
// An index into a competitor's controlLocks array, not a bit mask.
constexpr uint32_t kScriptHoldFlag = 2;
// A reason number, not a mask: reason 1 shows up in a group's reasonMask as 1 << 1 = 2.
constexpr uint32_t kLockReason = 1;
// The one button state that counts as pressed; a state of 1 still answers false.
constexpr uint32_t kExitButtonPressed = 2;

// Indexed directly by the competitor type, so the order has to follow the type values: local
// player, remote player, AI.
const char* const kTypeNames[] = {"LocalPlayer", "Network", "AI"};

// Resolves a binding path against the module's binding manager and lets the reader push the value
// onto the Lua stack. An unresolved path or a missing module ends as nil.
int GetValue(lua_State* L)
{
    ScriptArgs args(L);
    char path[kValuePathCapacity] = {};
    // Copied before the clear, since Lua may free a string once the stack no longer holds it. The
    // zeroed buffer and the capacity minus one keep the copy terminated even when a longer path is
    // cut.
    std::strncpy(path, args.GetString(0), kValuePathCapacity - 1);
    Clear(args);
    if (GameLogicModule* m = Module())
    {
        DovBinding::BindingPath binding;
        binding.Parse(path, &m->bindingManager);
        DovBinding::ScriptBindingReader reader(&binding, &m->bindingManager);
        reader.Read(L);
    }
    // Always exactly one result.
    if (lua_gettop(L) == 0)
        lua_pushnil(L);
    // Trims whatever the reader pushed down to the first value, so that the stack matches the
    // returned count of 1.
    lua_settop(L, 1);
    return 1;
}

int GetFrameCount(lua_State* L)
{
    ScriptArgs args(L);
    const GameClock* clock = SimClock();
    Clear(args);
    args.PushUInt(clock != nullptr ? clock->frameCount : 0);
    return Done(args);
}

int GetSimTimeStep(lua_State* L)
{
    ScriptArgs args(L);
    const GameClock* clock = SimClock();
    Clear(args);
    // The scaled step: 0.02 with a scale of 0.5 gives 0.01. A stopped clock gives 0, although
    // GetSimTime still answers its last time.
    args.PushFloat(clock != nullptr && clock->running != 0 ? clock->step * clock->scale : 0.0f);
    return Done(args);
}

int GetSimTime(lua_State* L)
{
    ScriptArgs args(L);
    const GameClock* clock = SimClock();
    Clear(args);
    // Microseconds to seconds, so 12500000 becomes 12.5. The division is done in double and pushed
    // as a Lua number directly, because a float would lose fine steps as the time grows.
    lua_pushnumber(L, clock != nullptr ? double(clock->timeUs) / 1000000.0 : 0.0);
    return 1;
}

// The slot is checked before the challenge is asked, so a script may pass any index. Shared by the
// count and the single query, which therefore agree on who takes part.
bool Participates(int32_t c)
{
    const GameLogicModule* m = Module();
    return m != nullptr && IsSlot(c) && m->challenges.IsCompetitorParticipating(c);
}

int GetScorableCompetitorCount(lua_State* L)
{
    ScriptArgs args(L);
    int32_t n = 0;
    // Walks every slot, so gaps between participants do not matter: slots 0, 2 and 5 taking part
    // give 3.
    for (int32_t c = 0; c < kCompetitors; ++c)
        n += Participates(c) ? 1 : 0;
    Clear(args);
    args.PushInt(n);
    return Done(args);
}

int IsCompetitorActive(lua_State* L)
{
    ScriptArgs args(L);
    const bool active = Participates(Slot(args, 0));
    Clear(args);
    args.PushBool(active);
    return Done(args);
}

// A script cannot tell a missing competitor from one on team 0, since both answer 0.
int GetCompetitorTeam(lua_State* L)
{
    ScriptArgs args(L);
    const GameLogicModule* m = Module();
    const int32_t c = Slot(args, 0);
    const Competitor* record = m != nullptr ? m->competitors.Get(c) : nullptr;
    Clear(args);
    args.PushInt(record != nullptr ? record->team : 0);
    return Done(args);
}

int GetLocalPlayerCompetitorIndex(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    args.PushInt(Local());
    return Done(args);
}

// Converts the UTF-16 name to plain ASCII, one character for each 16-bit unit; a character stored
// as a surrogate pair therefore becomes two question marks. An empty or invalid slot answers nil.
int GetCompetitorName(lua_State* L)
{
    ScriptArgs args(L);
    const GameLogicModule* m = Module();
    const Competitor* record = m != nullptr ? m->competitors.Get(Slot(args, 0)) : nullptr;
    Clear(args);
    if (record == nullptr)
    {
        args.PushNil();
        return Done(args);
    }
    // One longer than the stored name, because a name that fills its capacity has no terminator
    // and the loop then stops on the count alone.
    char name[Competitor::kNameCapacity + 1] = {};
    for (uint32_t i = 0; i < Competitor::kNameCapacity && record->name[i] != 0; ++i)
        name[i] = record->name[i] > 127 ? '?' : char(record->name[i]);
    args.PushString(name);
    return Done(args);
}

int GetCompetitorType(lua_State* L)
{
    ScriptArgs args(L);
    const GameLogicModule* m = Module();
    const int32_t type = m != nullptr ? m->competitors.GetType(Slot(args, 0)) : kCompetitorNone;
    Clear(args);
    // The range check keeps the type for an empty slot, and any type without a name here, from
    // indexing past the table; those answer nil.
    if (type >= 0 && type < int32_t(std::size(kTypeNames)))
        args.PushString(kTypeNames[type]);
    else
        args.PushNil();
    return Done(args);
}

// One handler body for two script names. The group is a template argument because a plain Lua C
// function has no other place to carry it, so each instantiation is a separate function in the
// table.
template <uint32_t Group> int LockGroup(lua_State* L)
{
    ScriptArgs args(L);
    const bool lock = args.GetBool(0);
    Clear(args);
    if (GameLogicModule* m = Module())
    {
        // Lock and unlock must use the same reason number, or the unlock would not lift what the
        // lock set.
        if (lock)
            m->controlGroups.Disable(Group, kLockReason);
        else
            m->controlGroups.Enable(Group, kLockReason);
    }
    return 0;
}

// Takes no competitor: the freeze amount is a single value held by the competitor table, written
// as 1 for frozen and 0 for released.
int SetCarFrozen(lua_State* L)
{
    ScriptArgs args(L);
    const bool frozen = args.GetBool(0);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->competitors.SetFreezeAmount(frozen ? 1.0f : 0.0f);
    return 0;
}

// Setting and clearing are not symmetric. True raises one lock entry, while false zeroes the whole
// controlLocks array, including entries that other code raised.
int SetCarStill(lua_State* L)
{
    ScriptArgs args(L);
    const bool still = args.GetBool(0);
    // Only a call with exactly two arguments names a competitor; one argument, or three, means the
    // local one.
    const int32_t c = args.argumentCount == 2 ? Slot(args, 1) : Local();
    Clear(args);
    GameLogicModule* m = Module();
    Competitor* record = m != nullptr ? m->competitors.Get(c) : nullptr;
    if (record == nullptr)
        return 0;
    if (still)
        record->controlLocks[kScriptHoldFlag] = 1;
    else
        std::memset(record->controlLocks, 0, sizeof(record->controlLocks));
    return 0;
}

int IsRemoteCompetitor(lua_State* L)
{
    ScriptArgs args(L);
    const GameLogicModule* m = Module();
    const int32_t c = Slot(args, 0);
    Clear(args);
    args.PushBool(m != nullptr && IsSlot(c) && m->competitors.IsRemote(c));
    return Done(args);
}

int IsOnline(lua_State* L)
{
    ScriptArgs args(L);
    const NetworkModuleState* n = Network();
    Clear(args);
    args.PushBool(n != nullptr && n->IsInOnlineGame());
    return Done(args);
}

// Asks the launch settings of the current challenge mode, not the network module, so it can differ
// from IsOnline. Without a challenge mode the answer is false.
int IsInOnlineEvent(lua_State* L)
{
    ScriptArgs args(L);
    GameLogicModule* m = Module();
    const ChallengeGameMode* mode = m != nullptr ? m->modes.challengeMode : nullptr;
    Clear(args);
    args.PushBool(mode != nullptr && mode->launchSettings.isOnlineEvent != 0);
    return Done(args);
}

// Takes nine arguments by position: three numbers, five switches and a last number. All are read
// before the clear, and a call that passes only the first three is accepted.
int SetTimeOfDay(lua_State* L)
{
    ScriptArgs args(L);
    const float startHour = args.GetFloat(0), endHour = args.GetFloat(1), minutes = args.GetFloat(2);
    const bool switches[5] = {args.GetBool(3), args.GetBool(4), args.GetBool(5), args.GetBool(6), args.GetBool(7)};
    const float value = args.GetFloat(8);
    Clear(args);
    TimeOfDayCommands::SetTimeOfDayFromScript(startHour, endHour, minutes, switches, value);
    return 0;
}

int ResetTimeOfDayDefaults(lua_State* L)
{
    lua_settop(L, 0);
    TimeOfDayCommands::ResetTimeOfDayDefaults();
    return 0;
}

// The link is an optional callback; while it is not installed the answer is false.
int AreLobbyParamsValid(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    args.PushBool(GetLinks().lobbyParamsValid != nullptr && GetLinks().lobbyParamsValid());
    return Done(args);
}

// Stands behind names that scripts may call but that have no effect here, among them print. It
// drops the arguments and returns no results, so such calls neither fail nor output anything.
int DoesNothing(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

int GetNumOnlinePlayers(lua_State* L)
{
    ScriptArgs args(L);
    const NetworkModuleState* n = Network();
    Clear(args);
    args.PushUInt(n != nullptr ? n->GetPlayerCount() : 0);
    return Done(args);
}

int HasSetFinalTime(lua_State* L)
{
    ScriptArgs args(L);
    const Competitor* c = ActiveCompetitor(Slot(args, 0));
    Clear(args);
    args.PushBool(c != nullptr && ChallengeResults::HasSetFinalTime(*c));
    return Done(args);
}

int IsExitLoadingScreenButtonPressed(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const auto button = GetLinks().exitLoadingScreenButton;
    args.PushBool(button != nullptr && button() == kExitButtonPressed);
    return Done(args);
}

// Guards commands that take a trigger id from a script. The directory handle and the module behind
// it may each be null, and both cases count as no such trigger.
bool TriggerExists(uint32_t id)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Trigger);
    const TriggerModule* triggers = handle != nullptr ? handle->Module<TriggerModule>() : nullptr;
    if (triggers == nullptr)
        return false;
    // Preset to the none value so that a search that finds nothing can be told from a hit at index
    // 0.
    uint16_t index = TriggerData::kNone;
    triggers->FindTrigger(&index, id, TriggerShape::kAnyKind);
    return index != TriggerData::kNone && triggers->GetTrigger(int32_t(index)) != nullptr;
}

// The trigger id is the first argument and the competitor the third. The target is set only when
// the competitor is active and the trigger exists; otherwise the old target stays.
int SetChallengeRaceTarget(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t trigger = args.GetUInt(0);
    const int32_t c = Slot(args, 2);
    Clear(args);
    GameLogicModule* m = Module();
    if (m != nullptr && ActiveCompetitor(c) != nullptr && TriggerExists(trigger))
        m->raceDistances.SetTargetCheckpoint(c, trigger, true);
    return 0;
}

int InvalidateRaceTarget(lua_State* L)
{
    ScriptArgs args(L);
    const Competitor* c = ActiveCompetitor(Slot(args, 0));
    Clear(args);
    // Only a competitor an AI driver drives; the target lives on its route record.
    if (c != nullptr && c->aiDriver >= 0 && c->aiRecordId >= 0)
        AICommands::InvalidateRaceTarget(uint32_t(c->aiRecordId));
    return 0;
}

int GetDistanceToFinish(lua_State* L)
{
    ScriptArgs args(L);
    const GameLogicModule* m = Module();
    const float d = m != nullptr ? m->raceDistances.GetRemainingDistance(Slot(args, 0)) : RaceDistanceTracker::kUnknown;
    Clear(args);
    // The unknown marker is a sentinel handed through unchanged, so an exact float comparison is
    // enough. It becomes nil, which lets a script tell "no route" from a distance of 0.
    if (d == RaceDistanceTracker::kUnknown)
        args.PushNil();
    else
        args.PushFloat(d);
    return Done(args);
}

// Unlike GetDistanceToFinish this never answers nil; the length is 0 while the route is not
// finished.
int GetRaceDistance(lua_State* L)
{
    ScriptArgs args(L);
    const GameLogicModule* m = Module();
    Clear(args);
    args.PushFloat(m != nullptr ? m->raceDistances.GetRouteLength() : 0.0f);
    return Done(args);
}

int ClearAllChevrons(lua_State* L)
{
    lua_settop(L, 0);
    if (GameLogicModule* m = Module())
        m->chevrons.ClearAll();
    return 0;
}

int EnableNitrousBalancing(lua_State* L)
{
    ScriptArgs args(L);
    // The argument count is tested first, so a call without arguments switches balancing on
    // instead of reading a missing value.
    const bool on = args.argumentCount == 0 || args.GetBool(0);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->nitrousBalancing = on ? 1 : 0;
    return 0;
}

// Maps any bad index to road 0: with two roads, 999 and -3 both give the first road. Null is
// possible when there is no module or no road, so callers must check.
const RoadRecord* RoadAtOrFirst(int32_t index)
{
    const GameLogicModule* m = Module();
    if (m == nullptr || m->roads.GetRoadCount() <= 0)
        return nullptr;
    if (index < 0 || index >= m->roads.GetRoadCount())
        index = 0;
    return m->roads.GetRoad(index);
}

// The first point of the road's first segment; null for a road without points.
const RoadPoint* FirstPoint(const RoadRecord* road)
{
    // Segments are stored in the road's lanes array, with laneCount as their number. Both are
    // checked, because a road may have a count of zero or an unset pointer.
    if (road == nullptr || road->laneCount <= 0 || road->lanes.Get() == nullptr)
        return nullptr;
    const RoadSegment& segment = road->lanes.Get()[0];
    return int32_t(segment.pointCount) > 0 ? segment.Points() : nullptr;
}

Vector4 Normalised(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero-length vector stays zero instead of dividing by zero. As an example, (0, 0, 4)
    // becomes (0, 0, 1).
    return length > 0.0f ? Vector4{x / length, y / length, z / length, 0.0f} : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

// Pushes in x, y, z order, the order in which Lua receives the three results. Used for the
// fallback too, so a caller can always unpack three numbers.
int PushThree(ScriptArgs& args, float x, float y, float z)
{
    args.PushFloat(x);
    args.PushFloat(y);
    args.PushFloat(z);
    return Done(args);
}

int GetRoadStartPosition(lua_State* L)
{
    ScriptArgs args(L);
    const RoadPoint* p = FirstPoint(RoadAtOrFirst(args.GetInt(0)));
    Clear(args);
    // Without any road, or on a road without points, the answer is the origin rather than nil.
    if (p == nullptr)
        return PushThree(args, 0.0f, 0.0f, 0.0f);
    return PushThree(args, p->x, p->y, p->z);
}

int GetRoadStartDirection(lua_State* L)
{
    ScriptArgs args(L);
    const RoadPoint* p = FirstPoint(RoadAtOrFirst(args.GetInt(0)));
    Clear(args);
    if (p == nullptr)
        return PushThree(args, 0.0f, 0.0f, 0.0f);
    // Stored directions need not have unit length, so they are normalised before a script sees
    // them.
    const Vector4 d = Normalised(p->dx, p->dy, p->dz);
    return PushThree(args, d.x, d.y, d.z);
}

int GetRoadCount(lua_State* L)
{
    ScriptArgs args(L);
    const GameLogicModule* m = Module();
    Clear(args);
    args.PushInt(m != nullptr ? m->roads.GetRoadCount() : 0);
    return Done(args);
}

// Picks a point on the road and derives a standing place and a facing direction from it. The
// outputs are written only on success. The name must match "End" or "Middle" exactly; anything
// else, including "middle", means the start.
bool RoadPlacement(const RoadRecord& road, const char* where, Vector4& position, Vector4& direction)
{
    const RoadSegment* segments = road.lanes.Get();
    if (road.laneCount <= 0 || segments == nullptr)
        return false;
    const RoadPoint* point = nullptr;
    float sign = 1.0f;
    if (std::strcmp(where, "End") == 0)
    {
        // The end is the last point of the last segment. Its direction is reversed through sign,
        // so a stored (0, 0, -2) becomes (0, 0, 1).
        const RoadSegment& last = segments[road.laneCount - 1];
        if (int32_t(last.pointCount) > 0 && last.Points() != nullptr)
            point = &last.Points()[last.pointCount - 1];
        sign = -1.0f;
    }
    else if (std::strcmp(where, "Middle") == 0)
    {
        // Integer halves pick the middle: with two segments it is segment 1, and with three points
        // in it, point 1.
        const RoadSegment& middle = segments[road.laneCount / 2];
        if (int32_t(middle.pointCount) > 0 && middle.Points() != nullptr)
            point = &middle.Points()[int32_t(middle.pointCount) / 2];
    }
    else if (int32_t(segments[0].pointCount) > 0)
    {
        point = segments[0].Points();
    }
    // Also catches a segment that has a count but no points, which the start branch does not test
    // itself.
    if (point == nullptr)
        return false;
    direction = Normalised(sign * point->dx, sign * point->dy, sign * point->dz);
    // direction x up, with up = (0, 1, 0).
    const Vector4 side{-direction.z, 0.0f, direction.x, 0.0f};
    // For point (10, 1, 20) and direction (0, 0, 1) the side is (-1, 0, 0), which gives (7, 1,
    // 15). This must follow the normalisation, since the offsets are distances only along unit
    // vectors.
    position = Vector4{point->x - kRoadBackOff * direction.x + kRoadSideOffset * side.x,
                       point->y - kRoadBackOff * direction.y + kRoadSideOffset * side.y,
                       point->z - kRoadBackOff * direction.z + kRoadSideOffset * side.z, 1.0f};
    return true;
}

// Returns false when the road is not found or cannot be placed on, but no result at all otherwise.
// A script testing for failure therefore has to compare with false, as success reads as nil.
int TeleportToNamedRoad(lua_State* L)
{
    ScriptArgs args(L);
    char wanted[kRoadNameCapacity] = {};
    char where[16] = {};
    std::strncpy(wanted, args.GetString(0), kRoadNameCapacity - 1);
    std::strncpy(where, args.GetString(1), sizeof(where) - 1);
    Clear(args);
    GameLogicModule* m = Module();
    const auto nameText = GetLinks().roadNameText;
    const RoadRecord* found = nullptr;
    // The module and the name callback are tested before the road count is read. The search stops
    // at the first road whose full name matches, case included.
    for (int32_t i = 0; m != nullptr && nameText != nullptr && found == nullptr && i < m->roads.GetRoadCount(); ++i)
    {
        const RoadRecord* road = m->roads.GetRoad(i);
        // Zeroed on each pass, so a callback that copies without a terminator still leaves a valid
        // string and nothing remains from the previous road.
        char name[kRoadNameCapacity] = {};
        if (road != nullptr && nameText(road->property, name, kRoadNameCapacity) && std::strcmp(name, wanted) == 0)
            found = road;
    }
    Vector4 position{}, direction{};
    if (found == nullptr || !RoadPlacement(*found, where, position, direction))
    {
        args.PushBool(false);
        return Done(args);
    }
    const int32_t local = Local();
    // The module needs no new check here: a found road implies that it exists. Without an active
    // local competitor nothing is moved, yet the call still returns no result.
    if (ActiveCompetitor(local) != nullptr)
        m->roadResets.TeleportVehicle(local, position, direction, 0.0f, false, 0);
    return 0;
}

// True when the second car lies within the given angle of the first car's forward axis. The angle
// is measured from the axis to the edge, so 30 covers 60 degrees in total.
int IsCompetitorWithinVisibilityCone(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t a = CarOf(Slot(args, 0)), b = CarOf(Slot(args, 1));
    const float degrees = args.GetFloat(2);
    Clear(args);
    bool inside = false;
    if (a >= 0 && b >= 0)
    {
        const PursuitWorld::CarFacts fa = PursuitWorld::ReadCar(a), fb = PursuitWorld::ReadCar(b);
        if (fa.loaded != 0 && fb.loaded != 0)
        {
            // Row 2 of the transform is the car's forward axis and row 3 its position.
            const Vector4& forward = fa.transform.rows[2];
            const Vector4 to = Normalised(fb.transform.rows[3].x - fa.transform.rows[3].x,
                                          fb.transform.rows[3].y - fa.transform.rows[3].y,
                                          fb.transform.rows[3].z - fa.transform.rows[3].z);
            const Vector4 f = Normalised(forward.x, forward.y, forward.z);
            const float dot = f.x * to.x + f.y * to.y + f.z * to.z;
            // A larger cosine means a smaller angle. A target 30 ahead and 20 aside gives a dot of
            // about 0.832, which fails 30 degrees (0.866) and passes 35 (0.819). Both vectors must
            // be unit length for this to hold. Two cars on the same spot give a dot of 0, as if 90
            // degrees apart.
            inside = dot >= std::cos(degrees * kDegreesToRadians);
        }
    }
    args.PushBool(inside);
    return Done(args);
}

int GetCompetitorDistanceToTarget(lua_State* L)
{
    ScriptArgs args(L);
    // Exactly one argument names the competitor; any other count means the local one.
    const int32_t c = args.argumentCount == 1 ? Slot(args, 0) : Local();
    Clear(args);
    const Competitor* record = ActiveCompetitor(c);
    float distance = 0.0f;
    // Only a competitor with an AI driver has such a distance, and the driver's index is checked
    // before it is used. The fallback is 0, which a script cannot tell from having arrived.
    if (record != nullptr && record->aiDriver >= 0 && AIInterface::HasDistanceToCheckpoint(record->aiDriver))
        distance = AIInterface::GetDistanceToCheckpoint(record->aiDriver);
    args.PushFloat(distance);
    return Done(args);
}

int EnableLocalRaceCarRumble(lua_State* L)
{
    ScriptArgs args(L);
    const bool on = args.GetBool(0);
    Clear(args);
    RaceCarCommands::EnableLocalRaceCarRumble(on ? 1 : 0);
    return 0;
}

int SetEnableLuxurySounds(lua_State* L)
{
    ScriptArgs args(L);
    const bool on = args.GetBool(0);
    Clear(args);
    if (ModuleCommandBuffer* audio = GetModuleDirectory().GetInbox(InboxSlot::Audio))
    {
        // The posting bit must be up while the command is written and dropped afterwards, or the
        // inbox would stay marked busy. The or and the and-not leave the other flag bits alone.
        audio->flags = uint8_t(audio->flags | ModuleCommandBuffer::kPosting);
        AudioModule::PostSetLuxurySounds(*audio, on ? 1 : 0);
        audio->flags = uint8_t(audio->flags & ~ModuleCommandBuffer::kPosting);
    }
    return 0;
}

// Any one of three optional sources is enough, tried in order until one answers true. The control
// comparison is asked only when the local competitor has a car.
int HasInputBeenDetected(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const Links& links = GetLinks();
    const bool detected = (links.controllerInputDetected != nullptr && links.controllerInputDetected()) ||
                          (CarOf(Local()) >= 0 && links.localControlsDiffer != nullptr && links.localControlsDiffer()) ||
                          (links.feedbackSequencePlaying != nullptr && links.feedbackSequencePlaying());
    args.PushBool(detected);
    return Done(args);
}

int SetRoundWinner(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    Clear(args);
    GameLogicModule* m = Module();
    // Round results exist only in some modes, so the pointer may be null; an index that is no slot
    // records nothing.
    if (m != nullptr && m->modes.roundResults != nullptr && IsSlot(c))
        m->modes.roundResults->SetRoundWinner(c);
    return 0;
}

// Only starts the sync and returns at once. Scripts follow its progress through
// IsNetworkTimerSyncing and IsNetworkTimerSynced.
int SyncTime(lua_State* L)
{
    lua_settop(L, 0);
    SystemCommands::StartNetworkTimeSync();
    return 0;
}

int IsNetworkTimerSyncing(lua_State* L)
{
    ScriptArgs args(L);
    const SystemModule* system = System();
    Clear(args);
    args.PushBool(system != nullptr && system->IsNetworkTimeSyncing());
    return Done(args);
}

int IsNetworkTimerSynced(lua_State* L)
{
    ScriptArgs args(L);
    const SystemModule* system = System();
    Clear(args);
    args.PushBool(system != nullptr && system->IsNetworkTimeSynced());
    return Done(args);
}

int SetAllowOnlineSlowMo(lua_State* L)
{
    ScriptArgs args(L);
    const bool allowed = args.GetBool(0);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->timeScale.SetAllowOnlineSlowMo(allowed);
    return 0;
}

// Rows whose function another table owns name it there; the registration looks them up.
const ScriptHost::FunctionEntry kFunctions[] = {
    {"GetValue", GetValue},
    {"GetFrameCount", GetFrameCount},
    {"GetSimTimeStep", GetSimTimeStep},
    {"GetSimTime", GetSimTime},
    {"GetScorableCompetitorCount", GetScorableCompetitorCount},
    {"IsCompetitorActive", IsCompetitorActive},
    {"GetCompetitorTeam", GetCompetitorTeam},
    {"GetLocalPlayerCompetitorIndex", GetLocalPlayerCompetitorIndex},
    {"GetCompetitorName", GetCompetitorName},
    {"GetCompetitorType", GetCompetitorType},
    {"SetCarLocked", LockGroup<ControlGroups::kCarGroup>},
    {"DisableMenuControls", LockGroup<ControlGroups::kMenuGroup>},
    {"SetCarFrozen", SetCarFrozen},
    {"SetCarStill", SetCarStill},
    {"IsRemoteCompetitor", IsRemoteCompetitor},
    {"IsOnline", IsOnline},
    {"IsInOnlineEvent", IsInOnlineEvent},
    {"AddSynchronisedNetworkEvent", SynchronisedEventList::ScriptAddSynchronisedNetworkEvent},
    {"GetSynchronisedNetworkEventTime", SynchronisedEventList::ScriptGetSynchronisedNetworkEventTime},
    {"SetTimeOfDay", SetTimeOfDay},
    {"ResetTimeOfDayDefaults", ResetTimeOfDayDefaults},
    {"AreLobbyParamsValid", AreLobbyParamsValid},
    {"ReportTelemetryLiteGameModeStart", DoesNothing},
    {"GetNumOnlinePlayers", GetNumOnlinePlayers},
    {"RegisterBountyScore", nullptr},
    {"GetScoreValue", nullptr},
    {"SetBustWreckSequences", nullptr},
    {"DebugPrint", DoesNothing},
    {"print", DoesNothing},
    {"HasSetFinalTime", HasSetFinalTime},
    {"IsExitLoadingScreenButtonPressed", IsExitLoadingScreenButtonPressed},
    {"IsHardStopInProgress", nullptr},
    {"SetChallengeRaceTarget", SetChallengeRaceTarget},
    {"InvalidateRaceTarget", InvalidateRaceTarget},
    {"GetDistanceToFinish", GetDistanceToFinish},
    {"GetRaceDistance", GetRaceDistance},
    {"ClearAllChevrons", ClearAllChevrons},
    {"EnableNitrousBalancing", EnableNitrousBalancing},
    {"GetRoadStartPosition", GetRoadStartPosition},
    {"GetRoadStartDirection", GetRoadStartDirection},
    {"GetRoadCount", GetRoadCount},
    {"TeleportToNamedRoad", TeleportToNamedRoad},
    {"GetCompetitorDistance", nullptr},
    {"IsCompetitorWithinVisibilityCone", IsCompetitorWithinVisibilityCone},
    {"GetCompetitorDistanceToTarget", GetCompetitorDistanceToTarget},
    {"EnableLocalRaceCarRumble", EnableLocalRaceCarRumble},
    {"SetMinimumCollisionDamage", DoesNothing},
    {"SetEnableLuxurySounds", SetEnableLuxurySounds},
    {"SetMaxGas", nullptr},
    {"SetMinBrake", nullptr},
    {"SetMinHandbrake", nullptr},
    {"SetSteerDirection", nullptr},
    {"HasInputBeenDetected", HasInputBeenDetected},
    {"SetRoundWinner", SetRoundWinner},
    {"SyncTime", SyncTime},
    {"IsNetworkTimerSyncing", IsNetworkTimerSyncing},
    {"IsNetworkTimerSynced", IsNetworkTimerSynced},
    {"SetAllowOnlineSlowMo", SetAllowOnlineSlowMo},
};

// The rows owned elsewhere: the scoring manager's two, the pursuit table's others.
ScriptHost::Function Owned(const char* name)
{
    // The scoring manager is asked first, so its function would win if both knew the name. A name
    // neither knows comes back as whatever the pursuit lookup gives.
    if (ScriptHost::Function f = ScoringManager::FindScriptFunction(name))
        return f;
    return PursuitScripts::Find(name);
}
} // namespace general_scripts_detail

// Lists the same array that Register uses, so names and registration cannot drift apart. The size
// comes from the array itself, so a new row needs no count changed here.
uint32_t GeneralScripts::GetNames(const char** out, uint32_t capacity)
{
    using namespace general_scripts_detail;
    return ScriptHost::ListNames(kFunctions, uint32_t(std::size(kFunctions)), out, capacity);
}

void GeneralScripts::Register(ScriptHost& host)
{
    using namespace general_scripts_detail;
    // Owned is passed as the lookup for rows whose function is null, such as SetMaxGas; a new null
    // row works only if one of its two tables knows the name.
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)), Owned);
}
