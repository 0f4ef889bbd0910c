// The "PursuitReporter" type's properties and the reporter's script functions.
// The bound records hold texts and so are not standard-layout; their field offsets are plain.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

#include <cstring>

#include <cstddef>

#include <lua.hpp>

#include "gamelogic/challenge_view_model.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/hud_bindings.h"
#include "gamelogic/hud/pursuit_reporter.h"
#include "gamelogic/hud/reporter_scripts.h"
#include "flow/script/script_host.h"

namespace
{
using HudBindings::Code;
using R = PursuitReporter;

// A static_cast from void* checks nothing and adjusts nothing, so the owner pointer has to be the
// address of the PursuitReporter object itself, as the offsets registered below also assume.
R* Rep(void* o) { return static_cast<R*>(o); }
// Brings the binding layer's unsigned index into the signed form the reporter's getters take. 7
// stays 7, while 8 or 4294967295 becomes -1, so a large index cannot turn into some other negative
// slot. The functions that receive the result have to answer for -1.
int32_t Slot(uint32_t index) { return index < 8 ? int32_t(index) : -1; }
// A keyed getter is handed the name's hash minus one.
uint32_t Key(uint32_t index) { return index + 1; }

// A null record returns false before anything is written, so out keeps whatever it held. This
// differs from the getters below that pass a null pointer to Write and return its result.
bool Ref(void* out, const void* record) { return record != nullptr && HudBindings::Write(out, record); }
// The value goes out as one byte holding exactly 0 or 1, the same width as the uint8_t flags that
// are registered directly as Code::Bool fields.
bool Flag(void* out, bool b) { return HudBindings::Write(out, uint8_t(b ? 1 : 0)); }

// Answers the local player's nitrous record while the local index names an active competitor, and
// otherwise writes a null reference instead of reporting no value. The index argument is unused
// because the property is registered with a count of 1.
bool BindGetNitrousState(void* o, void* out, uint32_t)
{
    R* r = Rep(o);
    const int32_t l = r->module != nullptr ? r->module->competitors.localIndex : -1;
    // The module test has to come first: without a module the index is -1 and there is no
    // competitor table to ask.
    const bool ok = r->module != nullptr && r->module->competitors.GetActive(l) != nullptr;
    return HudBindings::Write(out, static_cast<const void*>(ok ? r->GetNitrous(l) : nullptr));
}
// Follows the same path as the nitrous getter. GetScoring returns a pointer, and it is written as
// it comes, so null can also reach the reader from there.
bool BindGetScoringState(void* o, void* out, uint32_t)
{
    R* r = Rep(o);
    const int32_t l = r->module != nullptr ? r->module->competitors.localIndex : -1;
    const bool ok = r->module != nullptr && r->module->competitors.GetActive(l) != nullptr;
    return HudBindings::Write(out, static_cast<const void*>(ok ? r->GetScoring(l) : nullptr));
}
// With no cop to show, GetFirstCop gives null and Ref turns that into no value at all; the first
// racer and the new cop are answered the same way.
bool BindGetFirstCop(void* o, void* out, uint32_t) { return Ref(out, Rep(o)->GetFirstCop()); }
bool BindGetFirstRacer(void* o, void* out, uint32_t) { return Ref(out, Rep(o)->GetFirstRacer()); }
bool BindGetEnabledAndIsCop(void* o, void* out, uint32_t i) { return Flag(out, Rep(o)->EnabledAndIsCop(Slot(i))); }
bool BindGetEnabledAndIsRacing(void* o, void* out, uint32_t i) { return Flag(out, Rep(o)->EnabledAndIsRacing(Slot(i))); }
bool BindGetIsPursuitTarget(void* o, void* out, uint32_t i) { return Flag(out, Rep(o)->IsPursuitTarget(Slot(i))); }
// A slot that is not enabled answers false here, so it does not count as not racing. This getter
// therefore cannot be replaced by negating EnabledAndIsRacing.
bool BindGetEnabledAndNotIsRacing(void* o, void* out, uint32_t i)
{
    const R* r = Rep(o);
    const int32_t c = Slot(i);
    // The enabled test guards the array access. Slot may have produced -1, and competitorInfo[c]
    // is reached only after IsEnabledAt has accepted that index, so the two operands must keep
    // this order.
    return Flag(out, r->playerList.IsEnabledAt(c) && r->playerList.competitorInfo[c].racing == 0);
}
bool BindGetEnabledAndNotIsCop(void* o, void* out, uint32_t i)
{
    const R* r = Rep(o);
    const int32_t c = Slot(i);
    // As with the racing test, IsEnabledAt must run before the record is indexed, and a slot that
    // is not enabled gives false whatever its isCop byte holds.
    return Flag(out, r->playerList.IsEnabledAt(c) && r->playerList.competitorInfo[c].isCop == 0);
}
bool BindGetEnabledAndIsCopAndIsInPursuit(void* o, void* out, uint32_t i)
{
    return Flag(out, Rep(o)->EnabledAndIsCopAndIsInPursuit(Slot(i)));
}
bool BindGetCompetitorHighlighted(void* o, void* out, uint32_t i)
{
    return Flag(out, Rep(o)->CompetitorHighlighted(Slot(i)));
}
bool BindGetShouldShowProfilePic(void* o, void* out, uint32_t i)
{
    return Flag(out, Rep(o)->ShouldShowProfilePic(Slot(i)));
}
bool BindGetCloakingDeviceEnabled(void* o, void* out, uint32_t i)
{
    return Flag(out, Rep(o)->CloakingDeviceEnabled(Slot(i)));
}
bool BindGetPursuitInvolvement(void* o, void* out, uint32_t i)
{
    return HudBindings::Write(out, Rep(o)->PursuitInvolvement(Slot(i)));
}
// Shares one reporter method with the getter after it: false asks whether the option is enabled,
// true whether it is active. Key restores the name's hash first; a hash of 0 arrives as
// 4294967295, and the unsigned addition wraps it back to 0.
bool BindGetMenuOptionEnabled(void* o, void* out, uint32_t i)
{
    return Flag(out, Rep(o)->IsInGameMenuOption(Key(i), false));
}
bool BindGetMenuOptionActive(void* o, void* out, uint32_t i)
{
    return Flag(out, Rep(o)->IsInGameMenuOption(Key(i), true));
}
bool BindGetEnabledAndChallengeActive(void* o, void* out, uint32_t i)
{
    return Flag(out, Rep(o)->EnabledAndChallengeActive(Slot(i)));
}
bool BindGetRaceProgress(void* o, void* out, uint32_t i) { return HudBindings::Write(out, Rep(o)->GetRaceProgress(Slot(i))); }
// The view model is embedded in the module, so the reference handed out is an address inside it
// and lasts no longer than the module does. Without a module a null reference is written.
bool BindGetInfo(void* o, void* out, uint32_t)
{
    const R* r = Rep(o);
    return HudBindings::Write(out,
                              static_cast<const void*>(r->module != nullptr ? &r->module->challengeViewModel : nullptr));
}
bool BindGetBoolean(void* o, void* out, uint32_t i) { return Flag(out, Rep(o)->GetBoolean(Key(i))); }
bool BindGetNumber(void* o, void* out, uint32_t i) { return HudBindings::Write(out, Rep(o)->GetNumber(Key(i))); }
bool BindGetInteger(void* o, void* out, uint32_t i) { return HudBindings::Write(out, Rep(o)->GetInteger(Key(i))); }
bool BindGetCompetitor(void* o, void* out, uint32_t i)
{
    return HudBindings::Write(out, static_cast<const void*>(Rep(o)->GetCompetitor(Key(i))));
}
bool BindGetCompetitorActive(void* o, void* out, uint32_t i) { return Flag(out, Rep(o)->GetCompetitorActive(Key(i))); }
// The target is answered as the module's own competitor record, registered as type "Competitor",
// and not as the CompetitorInfoVM that the other competitor properties give.
bool BindGetChallengeTarget(void* o, void* out, uint32_t)
{
    const R* r = Rep(o);
    const int32_t t = r->GetChallengeTarget();
    // Either condition means no value, and out is left unwritten. The target is asked for before
    // the module is tested, so GetChallengeTarget is also called on a reporter that has no module
    // yet.
    if (t == -1 || r->module == nullptr)
        return false;
    return Ref(out, r->module->competitors.Get(t));
}
bool BindGetIsLocalPlayerFirst(void* o, void* out, uint32_t) { return Flag(out, Rep(o)->IsLocalPlayerFirst()); }
bool BindGetDistanceToFinish(void* o, void* out, uint32_t)
{
    return HudBindings::Write(out, Rep(o)->CameraTargetDistanceToFinish(false));
}
bool BindGetDistanceToFinishAsDistance(void* o, void* out, uint32_t)
{
    return HudBindings::Write(out, Rep(o)->CameraTargetDistanceToFinish(true));
}
bool BindGetIsLocalPlayerLast(void* o, void* out, uint32_t) { return Flag(out, Rep(o)->IsLocalPlayerLast()); }
bool BindGetRaceDistance(void* o, void* out, uint32_t) { return HudBindings::Write(out, Rep(o)->GetRaceDistance()); }
bool BindGetNewCopInfo(void* o, void* out, uint32_t) { return Ref(out, Rep(o)->GetNewCopInfo()); }
} // namespace

// Registers the nested list types first, since the properties name them as their types. Fields are
// described by their offset and take the member's stored value; methods go through the getters
// above, which compute an answer at the read.
void PursuitReporter::RegisterBindingType(DovBinding::BindingManager& m)
{
    CompetitorListVM::RegisterBindingType(m);
    RacePlayerListVM::RegisterBindingType(m);
    BountyReasonsVM::RegisterBindingType(m);
    // When BeginType refuses, no property is added and the challenge view model's type is not
    // registered from here, though the three list types above have already been passed to the
    // manager.
    if (!HudBindings::BeginType(m, kType, sizeof(R), "Pursuit Reporter"))
        return;
    HudBindings::TypeWriter w(m, kType);
    // The element count of the per-competitor properties. It has to match kCompetitors, the length
    // of the two flag arrays registered as fields with it, and the limit of 8 in Slot.
    constexpr int32_t n = 8;
    // Passed in place of a count for properties looked up by name; their getters receive a hash
    // less one and use Key where the others use Slot.
    constexpr int32_t keyed = HudBindings::kKeyed;
    const char* info = CompetitorInfoVM::kType;
    w.Field("PlayerList", offsetof(R, playerList), Code::Record, "Pursuit Mode competitors List View Model", 1,
            CompetitorListVM::kType);
    w.Field("CutscenePlayerList", offsetof(R, cutscenePlayerList), Code::Record,
            "Pursuit Mode competitors ordered by priority in the cutscene", 1, CompetitorListVM::kType);
    w.Field("CutsceneRacerList", offsetof(R, cutsceneRacerList), Code::Record,
            "Pursuit Mode racers ordered by priority in the cutscene", 1, CompetitorListVM::kType);
    w.Field("CutsceneCopList", offsetof(R, cutsceneCopList), Code::Record,
            "Pursuit Mode cops ordered by priority in the cutscene", 1, CompetitorListVM::kType);
    w.Field("RacePlayerList", offsetof(R, racePlayerList), Code::Record, "Race Mode competitors List View Model", 1,
            RacePlayerListVM::kType);
    w.Field("BountyReasons", offsetof(R, bountyReasons), Code::Record, "Reasons why you earn bounty overall in a race",
            1, BountyReasonsVM::kType);
    // The member is a pointer, hence an object reference, whereas the lists above are embedded in
    // the reporter and are registered as records at their offset.
    w.Field("LocalPlayer", offsetof(R, localPlayer), Code::ObjectReference, "Pursuit Mode Local Player State", 1, info);
    w.Method("NitrousState", BindGetNitrousState, 1, Code::ObjectReference, "Nitrous State", NitrousViewModel::kType);
    w.Method("ScoringState", BindGetScoringState, 1, Code::ObjectReference, "Scoring State", "ScoringViewModel");
    w.Field("CopsPresent", offsetof(R, copsPresent), Code::Int32, "no of cops in the list");
    w.Method("FirstCop", BindGetFirstCop, 1, Code::ObjectReference, "Competitor info for the first cop in the list", info);
    // The three times are signed microsecond counts that start as kNoTime, the lowest int64_t. As
    // plain fields they have no getter here that would turn that marker into no value.
    w.Field("SplitTime", offsetof(R, splitTime), Code::TimeMicroseconds, "Split time to show for the local player");
    w.Field("TimeoutTime", offsetof(R, timeoutTime), Code::TimeMicroseconds, "Timeout Time for local competitor");
    w.Field("TotalTime", offsetof(R, totalTime), Code::TimeMicroseconds, "Total time for the challenge");
    w.Field("RacersPresent", offsetof(R, racersPresent), Code::Int32, "no of racers in the list");
    w.Method("FirstRacer", BindGetFirstRacer, 1, Code::ObjectReference, "Competitor info for the first racer in the list",
             info);
    w.Method("EnabledAndIsCop", BindGetEnabledAndIsCop, n, Code::Bool, "Enabled && IsCop");
    w.Method("EnabledAndIsRacing", BindGetEnabledAndIsRacing, n, Code::Bool, "Enabled && IsRacing");
    w.Method("IsPursuitTarget", BindGetIsPursuitTarget, n, Code::Bool, "Is Pursuit Target");
    w.Method("EnabledAndNOTIsRacing", BindGetEnabledAndNotIsRacing, n, Code::Bool, "Enabled && NOT IsRacing");
    w.Method("EnabledAndNOTIsCop", BindGetEnabledAndNotIsCop, n, Code::Bool, "Enabled && NOT IsCop");
    w.Method("EnabledAndIsCopAndIsInPursuit", BindGetEnabledAndIsCopAndIsInPursuit, n, Code::Bool,
             "Enabled && IsCop && IsInPursuit");
    w.Method("CompetitorHighlighted", BindGetCompetitorHighlighted, n, Code::Bool, "Is Competitor Highlighted");
    // Registered as an array of n bytes starting at the first flag, so the element type must stay
    // one byte wide and the array at least eight long.
    w.Field("ShouldShowGamerTag", offsetof(R, shouldShowGamerTag), Code::Bool, "Should Show GamerTag", n);
    w.Field("ShouldShowDamageBar", offsetof(R, shouldShowDamageBar), Code::Bool, "Should Show Damage Bar", n);
    w.Method("ShouldShowProfilePic", BindGetShouldShowProfilePic, n, Code::Bool, "Should Show ProfilePic");
    w.Method("CloakingDeviceEnabled", BindGetCloakingDeviceEnabled, n, Code::Bool, "Cloaking Device Enabled");
    w.Method("PursuitInvolvement", BindGetPursuitInvolvement, n, Code::Int32,
             "Draws a colour based on the type of involvement of the current pursuit");
    w.Method("IsInGameMenuOptionEnabled", BindGetMenuOptionEnabled, keyed, Code::Bool, "IsInGameMenuOptionEnabled");
    w.Method("IsInGameMenuOptionActive", BindGetMenuOptionActive, keyed, Code::Bool, "IsInGameMenuOptionActive");
    w.Method("EnabledAndChallengeActive", BindGetEnabledAndChallengeActive, n, Code::Bool, "Enabled And Challenge Active");
    // A stored field in spite of its name: a read gives the value last put into the member, while
    // GetRaceProgress below calls the reporter for the requested slot at each read.
    w.Field("GetLocalPlayerRaceProgress", offsetof(R, localPlayerRaceProgress), Code::Float,
            "GetLocalPlayerRaceProgress");
    w.Field("GetLocalPlayerRaceProgressAsDistance", offsetof(R, localPlayerRaceProgressAsDistance), Code::Float,
            "GetLocalPlayerRaceProgressAsDistance");
    w.Method("GetRaceProgress", BindGetRaceProgress, n, Code::Float, "GetRaceProgress");
    // The challenge view model's type comes before the property that answers it.
    ChallengeViewModel::RegisterBindings(m);
    w.Method("Info", BindGetInfo, 1, Code::ObjectReference, "Challenge Info", "ChallengeViewModel");
    w.Field("RivalVehicleInfo", offsetof(R, rivalVehicleInfo), Code::ObjectReference, "Rival's VehicleInfo", 1,
            "VehicleListEntry");
    w.Field("CameraTarget", offsetof(R, cameraTarget), Code::Matrix44, "Camera Target");
    w.Method("Boolean", BindGetBoolean, keyed, Code::Bool, "Boolean reporter value");
    w.Method("Number", BindGetNumber, keyed, Code::Float, "Floating point reporter value");
    w.Method("Integer", BindGetInteger, keyed, Code::Int32, "Integer reporter value");
    w.Method("Competitor", BindGetCompetitor, keyed, Code::ObjectReference, "Competitor info from reporter value", info);
    w.Method("CompetitorActive", BindGetCompetitorActive, keyed, Code::Bool, "Competitor active bool from reporter value");
    w.Method("ChallengeTarget", BindGetChallengeTarget, 1, Code::ObjectReference, "Challenge Target Player", "Competitor");
    w.Method("IsLocalPlayerFirst", BindGetIsLocalPlayerFirst, 1, Code::Bool, "IsLocalPlayerFirst");
    w.Method("CameraTargetDistanceToFinish", BindGetDistanceToFinish, 1, Code::Float,
             "The Camera Target Distance To Finish");
    w.Method("CameraTargetDistanceToFinishAsDistance", BindGetDistanceToFinishAsDistance, 1, Code::Float,
             "The Camera Target Distance To Finish as a distance");
    w.Method("IsLocalPlayerLast", BindGetIsLocalPlayerLast, 1, Code::Bool, "IsLocalPlayerLast");
    w.Method("GetRaceDistance", BindGetRaceDistance, 1, Code::Float, "GetRaceDistance");
    w.Method("NewCopInfo", BindGetNewCopInfo, 1, Code::ObjectReference, "Competitor info for the new cop being introduced",
             info);
    w.Field("NewCopPositonTransform", offsetof(R, newCopPositionTransform), Code::Matrix44,
            "The position of the new cop");
    w.Field("NewCopLookAtTransform", offsetof(R, newCopLookAtTransform), Code::Matrix44, "The position of the new cop");
    w.Field("HasSeenAnyCop", offsetof(R, hasSeenAnyCop), Code::Bool, "Returns whether the player has seen any cop yet");
    w.Field("WeaponLookAtTransform", offsetof(R, weaponLookAtTransform), Code::Matrix44,
            "The Look at Transform for the given weapon");
    w.Field("WeaponTransform", offsetof(R, weaponTransform), Code::Matrix44, "The Transform for the given weapon");
    w.Field("JammedSpikeStripTransform", offsetof(R, jammedSpikeStripTransform), Code::Matrix44,
            "The Transform for the given weapon");
    w.Field("JammedSpikeStripLookAtTransform", offsetof(R, jammedSpikeStripLookAtTransform), Code::Matrix44,
            "The Look at Transform for the given weapon");
    // Holds a text id and not a text; 0 is the starting value, and also what GetWeaponUpgradeName
    // gives when there is no name.
    w.Field("WeaponUpgradeName", offsetof(R, weaponUpgradeName), Code::StringId, "The weapon upgrade string ID");
    w.Field("WeaponHitTransform", offsetof(R, weaponHitTransform), Code::Matrix44,
            "The Transform for a weapon that someone has hit");
}

// ---- Script functions ------------------------------------------------------------------------

namespace reporter_scripts_detail
{
GameLogicModule* Module() { return GameLogicModule::GetInstance(); }

// Null when there is no module or no current mode. The reporter is part of the mode, so the script
// functions fetch it afresh on each call and do not keep the pointer, which would go on naming the
// old mode after a change.
PursuitReporter* CurrentReporter()
{
    GameLogicModule* m = Module();
    return m != nullptr && m->modes.currentMode != nullptr ? &m->modes.currentMode->GetReporter() : nullptr;
}

// The number argument truncated to an integer id; false without one.
bool IdArgument(lua_State* L, uint32_t& out)
{
    // The type is compared directly, so a numeric string such as "12" is refused, although Lua's
    // own conversion would accept it. On refusal out is left as it was.
    if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TNUMBER)
        return false;
    // The step through int64_t keeps large and negative ids well defined: 2059658631 passes
    // unchanged, 3.9 becomes 3, and -1 becomes 4294967295, whereas converting a negative double
    // straight to uint32_t is undefined in C++.
    out = uint32_t(int64_t(lua_tonumber(L, 1)));
    return true;
}

// The type of the second argument decides which of the reporter's two stores receives the value.
// Anything other than a boolean or a number, nil included, stores nothing and so does not clear an
// earlier value.
int SetReporterValue(lua_State* L)
{
    PursuitReporter* r = CurrentReporter();
    if (r == nullptr)
        return 0;
    // A name that is not a string becomes null, and the value is still passed on. The text belongs
    // to Lua and is sure to last only while the argument is on the stack, so the reporter must not
    // keep the pointer.
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    // Lua keeps the two types apart, so 0 goes to the number store as 0.0 and is not taken for
    // false.
    if (lua_type(L, 2) == LUA_TBOOLEAN)
        r->SetReporterBool(name, lua_toboolean(L, 2) != 0);
    else if (lua_type(L, 2) == LUA_TNUMBER)
        r->SetReporterNumber(name, float(lua_tonumber(L, 2)));
    // The count of results for Lua: the script gets nothing back, and cannot tell whether a
    // reporter was there to take the value.
    return 0;
}

// The competitor number is required and is cut towards zero. The flag is optional: a missing or
// nil second argument reads as false, while a number, even 0, reads as true.
int OnCopAddedToBlitzhunt(lua_State* L)
{
    PursuitReporter* r = CurrentReporter();
    if (r != nullptr && lua_type(L, 1) == LUA_TNUMBER)
        r->OnCopAddedToBlitzhunt(int32_t(lua_tonumber(L, 1)), lua_toboolean(L, 2) != 0);
    return 0;
}

// Goes to the challenge mode's reporter and not the current one's, so a script can set the switch
// while another mode is running.
int EnableOnlineMessages(lua_State* L)
{
    GameLogicModule* m = Module();
    if (m != nullptr && m->modes.challengeMode != nullptr)
        m->modes.challengeMode->reporter.EnableOnlineMessages(lua_toboolean(L, 1) != 0);
    return 0;
}

// Calling it without an argument reads as false and lifts the suppression. The switch belongs to
// the current mode's reporter, so it does not carry over to another mode's.
int SetPursuitRangeIconDisabled(lua_State* L)
{
    if (PursuitReporter* r = CurrentReporter())
        r->SetPursuitRangeIconDisabled(lua_toboolean(L, 1) != 0);
    return 0;
}

// The layout state is the module's, yet it is reached through the current reporter, so a call made
// while no mode is current does nothing.
int SetLayoutSet(lua_State* L)
{
    uint32_t id = 0;
    PursuitReporter* r = CurrentReporter();
    if (r != nullptr && IdArgument(L, id))
        r->SetLayoutSet(id);
    return 0;
}

int SetLayoutSetOverride(lua_State* L)
{
    uint32_t id = 0;
    PursuitReporter* r = CurrentReporter();
    // The reporter is tested before the argument is read, and id is used only if IdArgument filled
    // it, so the initial 0 is not pushed as an id.
    if (r != nullptr && IdArgument(L, id))
        r->PushLayoutSetOverride(id);
    return 0;
}

int ClearLayoutSetOverride(lua_State*)
{
    if (PursuitReporter* r = CurrentReporter())
        r->PopLayoutSetOverride();
    return 0;
}

struct Entry
{
    const char* name;
    lua_CFunction function;
};
// The one table behind both Register and Find; a function added here is reachable by both. The
// names are string literals and last for the whole program, so a host may hold on to the pointers.
constexpr Entry kFunctions[] = {
    {"SetReporterValue", SetReporterValue},
    {"OnCopAddedToBlitzhunt", OnCopAddedToBlitzhunt},
    {"EnableOnlineMessages", EnableOnlineMessages},
    {"SetPursuitRangeIconDisabled", SetPursuitRangeIconDisabled},
    {"SetLayoutSet", SetLayoutSet},
    {"SetLayoutSetOverride", SetLayoutSetOverride},
    {"ClearLayoutSetOverride", ClearLayoutSetOverride},
};
} // namespace reporter_scripts_detail

void ReporterScripts::Register(ScriptHost& host)
{
    using namespace reporter_scripts_detail;
    for (const Entry& e : kFunctions)
        host.RegisterFunction(e.name, e.function);
}

// Searches the table from the top with an exact, case-sensitive comparison, so "setlayoutset"
// finds nothing and gives null. The name itself must not be null, since strcmp reads it at once.
ScriptHost::Function ReporterScripts::Find(const char* name)
{
    using namespace reporter_scripts_detail;
    for (const Entry& e : kFunctions)
        if (std::strcmp(e.name, name) == 0)
            return e.function;
    return nullptr;
}
