/*
 * Implements the Lua functions with which scripts query and steer pursuits, busts, player status,
 * driving facts and competitors. Arguments pass through small readers that turn bad input into a
 * neutral value, the manager needed is looked up again on every call, and a missing manager leads
 * to a default answer or to no action. Names meet functions in two tables: kFunctions is
 * registered with the script host, while kLent is reached only through PursuitScripts::Find by
 * tables elsewhere. No state is kept here between calls.
 */
#include "gamelogic/pursuit/pursuit_script_functions.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>

#include <lua.hpp>

#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/hud/reporter_scripts.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/pursuit/bust_sequence.h"
#include "gamelogic/pursuit/pursuit_roles.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/role_world.h"
#include "network/network_module.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_message_manager.h"
#include "player/peripherals/peripherals_module.h"
#include "flow/script/script_host.h"
#include "resource/vastrel_definition.h"

namespace pursuit_scripts_detail
{
// Stands for both "no competitor" and "unusable number", so a script that passes -1 is treated
// like one that passes nothing usable.
constexpr int32_t kNone = -1;

GameLogicModule* Module()
{
    return GameLogicModule::GetInstance();
}

// Null when there is no module or when the module has no pursuit manager, so callers test the one
// pointer for both cases. The three lookups after it work the same way.
PursuitManager* Pursuit()
{
    GameLogicModule* m = Module();
    return m != nullptr ? m->modes.pursuitManager : nullptr;
}

BustingManager* Busting()
{
    GameLogicModule* m = Module();
    return m != nullptr ? m->modes.bustingManager : nullptr;
}

PlayerStatusManager* Status()
{
    GameLogicModule* m = Module();
    return m != nullptr ? m->modes.playerStatusManager : nullptr;
}

WeaponsManager* Weapons()
{
    GameLogicModule* m = Module();
    return m != nullptr ? m->modes.weaponsManager : nullptr;
}

// The module's index is handed on without a range check, so it can be kNone. Code that indexes an
// array with it must check it first, as GetPursuitTargetDistance does.
int32_t Local()
{
    GameLogicModule* m = Module();
    return m != nullptr ? m->competitors.localIndex : kNone;
}

// Argument i as an integer; kNone for a non-number or one outside 32 bits.
int32_t Int(lua_State* L, int i)
{
    // Testing the type first keeps out numeric strings, which lua_tonumber would convert: 5 is
    // accepted, "5" is not.
    if (lua_type(L, i) != LUA_TNUMBER)
        return kNone;
    const lua_Number n = lua_tonumber(L, i);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // Converting a number outside the range to int32_t would be undefined.
    if (!(n >= -2147483648.0 && n <= 2147483647.0))
        return kNone;
    // The fraction is cut towards zero, so 2.9 becomes 2 and -0.5 becomes 0.
    return int32_t(n);
}

// Argument i as a competitor slot; kNone outside 0..7.
int32_t Slot(lua_State* L, int i)
{
    const int32_t c = Int(L, i);
    // An argument that Int refused is already -1 and fails this test as well, so callers have one
    // value to compare with.
    return c >= 0 && c < 8 ? c : kNone;
}

bool Bool(lua_State* L, int i)
{
    // Follows Lua's idea of truth: only false, nil and a missing argument are false. The number 0
    // is true, so SetCopSiren(0) switches the siren on.
    return lua_toboolean(L, i) != 0;
}

float Real(lua_State* L, int i)
{
    // A missing or non-numeric argument reads as 0, and the caller cannot tell it from a real 0.
    return lua_type(L, i) == LUA_TNUMBER ? float(lua_tonumber(L, i)) : 0.0f;
}

// The three overloads push one value and return 1, the number of results Lua should take, so a
// function can end with `return Push(...)`. An unsigned value matches none of them exactly and
// would be ambiguous, which is why callers cast counts to int32_t.
int Push(lua_State* L, bool b)
{
    lua_pushboolean(L, b ? 1 : 0);
    return 1;
}

int Push(lua_State* L, int32_t n)
{
    lua_pushinteger(L, n);
    return 1;
}

int Push(lua_State* L, float x)
{
    lua_pushnumber(L, x);
    return 1;
}

// The competitor the optional first argument names when the call has `full` arguments, else
// the local competitor.
int32_t OptionalSlot(lua_State* L, int full)
{
    // Only the number of arguments decides. GetNumPursuers(nil) has one argument, so it asks about
    // kNone and does not fall back to the local competitor.
    return lua_gettop(L) >= full ? Slot(L, 1) : Local();
}

// ---- Pursuits --------------------------------------------------------------------------------

// The roles' memory of a competitor: false for an index outside 0..7 or a competitor without
// the role asked about.
int IsCopWrecked(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    return Push(L, p != nullptr && PursuitRoles::IsCopWrecked(*p, Slot(L, 1)));
}

int HasCopEverBustedRacer(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    return Push(L, p != nullptr && PursuitRoles::HasCopEverBustedRacer(*p, Slot(L, 1), Slot(L, 2)));
}

int HasRacerEverEscapedCop(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    return Push(L, p != nullptr && PursuitRoles::HasRacerEverEscapedCop(*p, Slot(L, 1), Slot(L, 2)));
}

int StartPursuit(lua_State* L)
{
    PursuitManager* p = Pursuit();
    // Scripts name the target first, while the manager takes the pursuer first. StartPursuit(3, 0)
    // from Lua becomes p->StartPursuit(0, 3): slot 0 chases slot 3.
    const int32_t target = Slot(L, 1), pursuer = Slot(L, 2);
    if (p != nullptr && target != kNone && pursuer != kNone)
        p->StartPursuit(pursuer, target);
    return 0;
}

int EndPursuit(lua_State* L)
{
    PursuitManager* p = Pursuit();
    // The reason sits between the two slots, which are passed on swapped, as in StartPursuit. A
    // reason outside kPursuitBusted to kPursuitCancelled drops the whole call.
    const int32_t a = Slot(L, 1), reason = Int(L, 2), b = Slot(L, 3);
    if (p != nullptr && a != kNone && b != kNone && reason >= kPursuitBusted && reason <= kPursuitCancelled)
        p->EndPursuit(b, a, reason);
    return 0;
}

int IsInPursuit(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    if (p == nullptr)
        return Push(L, false);
    // The argument count selects the question: none asks about the local record, one asks whether
    // that slot is in a pursuit, two or more ask about that particular pair.
    switch (lua_gettop(L))
    {
    case 0:
        return Push(L, p->GetLocalRecord() != nullptr);
    case 1:
        return Push(L, p->IsInPursuit(Slot(L, 1)));
    default:
        return Push(L, p->IsInPursuitWith(Slot(L, 1), Slot(L, 2)));
    }
}

int IsCompetitorInPursuit(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    if (p == nullptr)
        return Push(L, false);
    // There is no local form here, unlike IsInPursuit: called without arguments, this asks about
    // kNone.
    if (lua_gettop(L) >= 2)
        return Push(L, p->IsInPursuitWith(Slot(L, 1), Slot(L, 2)));
    return Push(L, p->IsInPursuit(Slot(L, 1)));
}

int GetNumPursuers(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    const PursuitRecord* r = p != nullptr ? p->GetPursuitState(OptionalSlot(L, 1)) : nullptr;
    return Push(L, r != nullptr ? int32_t(r->pursuerCount) : 0);
}

int GetPursuer(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    // Two call forms: (slot, index), or (index) alone for the local competitor. The index moves
    // from argument 1 to argument 2 when the slot is given.
    const bool full = lua_gettop(L) >= 2;
    const PursuitRecord* r = p != nullptr ? p->GetPursuitState(full ? Slot(L, 1) : Local()) : nullptr;
    const int32_t i = Int(L, full ? 2 : 1);
    // Indexes start at 0, so with two pursuers 0 and 1 are answered and 2 returns nothing, which a
    // script sees as nil. The capacity test keeps the read inside the array even if the count were
    // larger than the list.
    if (r == nullptr || i < 0 || uint32_t(i) >= r->pursuerCount || uint32_t(i) >= PursuitRecord::kListCapacity)
        return 0;
    return Push(L, int32_t(r->pursuers[i]));
}

int GetNumPursuitTargets(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    if (p == nullptr)
        return Push(L, 0);
    const PursuitRecord* r = lua_gettop(L) >= 1 ? p->GetPursuitState(Slot(L, 1)) : p->GetLocalRecord();
    return Push(L, r != nullptr ? int32_t(r->targetCount) : 0);
}

int GetPursuitTarget(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    const bool full = lua_gettop(L) >= 2;
    // Same call forms and limits as GetPursuer, but over the record's target list.
    const PursuitRecord* r = p != nullptr ? p->GetPursuitState(full ? Slot(L, 1) : Local()) : nullptr;
    const int32_t i = Int(L, full ? 2 : 1);
    if (r == nullptr || i < 0 || uint32_t(i) >= r->targetCount || uint32_t(i) >= PursuitRecord::kListCapacity)
        return 0;
    return Push(L, int32_t(r->targets[i]));
}

int GetNumCopsInPursuit(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    const PursuitRecord* r = p != nullptr ? p->GetLocalRecord() : nullptr;
    return Push(L, r != nullptr ? int32_t(r->pursuerCount) : 0);
}

int GetPursuitTargetDistance(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    const PursuitRecord* r = p != nullptr ? p->GetLocalRecord() : nullptr;
    const int32_t local = Local();
    const int32_t i = Int(L, 1);
    // The order of the tests matters: the local slot is checked before it is looked up as a
    // pursuer, and the index before targets[i] is read. A local competitor that is not a pursuer
    // in the record, such as the racer being chased, gets 0.
    if (r == nullptr || local < 0 || local >= 8 || !r->HasPursuer(local) || i < 0 || uint32_t(i) >= r->targetCount ||
        uint32_t(i) >= PursuitRecord::kListCapacity || r->targets[i] >= PursuitRecord::kSlots)
        return Push(L, 0.0f);
    // The table is indexed by pursuer slot, then target slot, so the script's index must first go
    // through the target list. With local slot 0 and targets {2, 3}, index 1 reads distance[0][3].
    return Push(L, r->distance[local][r->targets[i]]);
}

int GetCurrentPursuitBounty(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    const PursuitRecord* r = p != nullptr ? p->GetLocalRecord() : nullptr;
    return Push(L, r != nullptr ? r->bounty : 0);
}

int GetLastPursuitOutcome(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    const char* text = p != nullptr ? p->GetLastPursuitOutcome() : nullptr;
    // With no outcome to report an explicit nil is returned, so the call still yields one value.
    if (text == nullptr)
    {
        lua_pushnil(L);
        return 1;
    }
    // Lua makes its own copy of the text, so the script's string does not depend on the manager's
    // buffer afterwards.
    lua_pushstring(L, text);
    return 1;
}

int SetPursuitRulesEnabled(lua_State* L)
{
    if (PursuitManager* p = Pursuit())
        p->SetPursuitRulesEnabled(Bool(L, 1));
    return 0;
}

int ArePursuitRulesEnabled(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    return Push(L, p != nullptr && p->ArePursuitRulesEnabled());
}

int SendCancelCooldownMessage(lua_State* L)
{
    PursuitManager* p = Pursuit();
    const int32_t a = Slot(L, 1), b = Slot(L, 2);
    if (p != nullptr && a != kNone && b != kNone)
        p->SendCancelCooldown(a, b);
    return 0;
}

int ResetPursuitLogic(lua_State*)
{
    if (PursuitManager* p = Pursuit())
        p->ResetPursuitLogic();
    return 0;
}

int GetPursuitRuleParam(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    // The type test matters because lua_tostring would turn a number argument into a string on the
    // stack.
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    // A parameter can hold several elements. Without a second argument the first is read, and an
    // unusable index becomes -1 and is refused below.
    const int32_t index = lua_gettop(L) >= 2 ? Int(L, 2) : 0;
    uint32_t code = 0;
    // The value comes back as raw bytes, and `code` tells how they are to be read. Nothing is
    // returned to the script when the lookup fails.
    const uint8_t* value = p != nullptr && index >= 0 ? p->GetRuleParameter(name, uint32_t(index), &code) : nullptr;
    if (value == nullptr)
        return 0;
    switch (code)
    {
    case 0:
    case 9:
    {
        int32_t v = 0;
        // Copied instead of read through a cast pointer, because a byte pointer promises no
        // alignment for a wider type.
        std::memcpy(&v, value, sizeof v);
        return Push(L, v);
    }
    case 1:
    {
        float v = 0.0f;
        std::memcpy(&v, value, sizeof v);
        return Push(L, v);
    }
    case 2:
        return Push(L, *value != 0);
    case 7:
    {
        uint32_t v = 0;
        std::memcpy(&v, value, sizeof v);
        // Pushed as a Lua number because the int32_t overload would turn large values negative:
        // 4000000000 would arrive as -294967296.
        lua_pushnumber(L, lua_Number(v));
        return 1;
    }
    // A code without a case returns no value at all, so the script sees nil and not a misread
    // number.
    default:
        return 0;
    }
}

int GetPursuitRuleParamCount(lua_State* L)
{
    const PursuitManager* p = Pursuit();
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    return Push(L, p != nullptr ? int32_t(p->GetRuleParameterCount(name)) : 0);
}

// The option setters.
template <uint8_t PursuitOptions::*Field> int SetOption(lua_State* L)
{
    // The field is a template argument, so every option gets a plain function of the type the
    // table stores. A missing argument switches the option off.
    if (PursuitManager* p = Pursuit())
        p->options.*Field = Bool(L, 1) ? 1 : 0;
    return 0;
}

// Side picks the racer or the cop settings, and Field picks the flag inside them. The table
// combines the two into four setters without a separate function for each.
template <PursuitOptions::Respawn PursuitOptions::*Side, uint8_t PursuitOptions::Respawn::*Field>
int SetRespawnOption(lua_State* L)
{
    if (PursuitManager* p = Pursuit())
        (p->options.*Side).*Field = Bool(L, 1) ? 1 : 0;
    return 0;
}

int SetCopDelayRespawnAfterWrecking(lua_State* L)
{
    if (PursuitManager* p = Pursuit())
        p->options.copRespawnDelayAfterWrecking = Bool(L, 1) ? Real(L, 2) : 0.0f;
    return 0;
}

int SetCopScorePerBust(lua_State* L)
{
    const int32_t n = Int(L, 1);
    if (PursuitManager* p = Pursuit())
        p->options.copScorePerBust = n > 0 ? uint32_t(n) : 0;
    return 0;
}

// ---- Busts -----------------------------------------------------------------------------------

int RequestBustLocalPlayer(lua_State* L)
{
    GameLogicModule* m = Module();
    BustingManager* b = Busting();
    const int32_t aggressor = Slot(L, 1);
    // The victim defaults to the local competitor only when the argument is absent. An invalid one
    // stays kNone, and the local path below then does nothing.
    const int32_t victim = lua_gettop(L) >= 2 ? Slot(L, 2) : Local();
    if (m == nullptr || b == nullptr || aggressor == kNone)
        return 0;
    if (m->competitors.IsRemote(aggressor))
    {
        // The aggressor's machine decides; it takes this machine's competitor as the victim.
        const Competitor* a = m->competitors.GetActive(aggressor);
        // The player number becomes a bit position in an 8-bit mask, so it has to lie within 0 to
        // 7.
        if (a == nullptr || a->player < 0 || a->player >= 8)
            return 0;
        VictimRequestingBustMessage request;
        // Addresses the aggressor's machine alone: player 3 gives the mask 8, only bit 3 set. The
        // victim argument is not part of the message.
        request.recipientMask = uint8_t(1u << a->player);
        request.entity = uint32_t(a->player);
        SendGameLogicMessage(request);
        return 0;
    }
    if (victim != kNone)
        b->RequestBust(aggressor, victim);
    return 0;
}

int IsBustSequenceInProgress(lua_State* L)
{
    const BustingManager* b = Busting();
    return Push(L, b != nullptr && b->IsBustSequenceInProgress(Slot(L, 1)));
}

int IsHardStopInProgress(lua_State* L)
{
    const BustingManager* b = Busting();
    return Push(L, b != nullptr && b->IsHardStopInProgress(Slot(L, 1)));
}

// Called every frame until it answers true: false while the set loads.
int SetBustWreckSequences(lua_State* L)
{
    BustingManager* b = Busting();
    const int32_t n = Int(L, 1);
    // A missing manager or a count below 1 also answers false, the same answer as for a set that
    // is still loading.
    return Push(L, b != nullptr && n > 0 && BustSequences::SetBustWreckSequences(*b, uint32_t(n)));
}

// A strike must be a whole number; anything else leaves the strike as it is.
int SetStrike(lua_State* L, int32_t BustingManager::*strike)
{
    // The member pointer names the strike to write, so the victim and aggressor setters share
    // these checks.
    BustingManager* b = Busting();
    if (b == nullptr || lua_type(L, 1) != LUA_TNUMBER)
        return 0;
    const lua_Number n = lua_tonumber(L, 1);
    // 3 is stored, while 2.5, -1 and NaN leave the old strike alone. Int is not used here because
    // it would cut 2.5 to 2 and accept it.
    if (n >= 0.0 && n <= 2147483647.0 && n == std::floor(n))
        b->*strike = int32_t(n);
    return 0;
}

// An escape from the competitor goes into the event's record, as the pursuit manager counts an
// escape when a pursuit ends that way.
int OnEscape(lua_State* L)
{
    const int32_t c = Slot(L, 1);
    GameLogicModule* m = Module();
    if (m != nullptr && c != kNone)
    {
        // An id of 0 means the competitor is no friend, so the flag handed to the record is
        // derived from the id and the two cannot disagree.
        const uint64_t friendId = FindFriendUserId(*m, c);
        m->saveGameOnline.report.stats.Escape(friendId != 0, friendId);
    }
    return 0;
}

int SetVictimStrike(lua_State* L)
{
    return SetStrike(L, &BustingManager::victimStrike);
}

int SetAggressorStrike(lua_State* L)
{
    return SetStrike(L, &BustingManager::aggressorStrike);
}

int IsFeedbackSequenceTriggerActive(lua_State* L)
{
    GameLogicModule* m = Module();
    return Push(L, m != nullptr && lua_type(L, 1) == LUA_TNUMBER &&
                       BustSequences::IsTriggerActive(m, uint32_t(lua_tonumber(L, 1))));
}

// The results sequences: the named field of the mode's record in the results record.
int ResultsSequence(lua_State* L, const char* mode)
{
    // The mode name is fixed by the small wrappers below and the field name comes from the script.
    // A non-string argument is passed on as a null field, and without a manager the answer is 0.
    const BustingManager* b = Busting();
    const char* field = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    return Push(L, int32_t(b != nullptr ? BustSequences::GetResultsSequence(*b, mode, field) : 0));
}

int GetInterceptorResultsSequence(lua_State* L)
{
    // The inbox slot hands out an untyped pointer, so the cast relies on this slot holding the
    // network module's state. When there is no such state the offline record is chosen.
    const NetworkModuleState* n =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    return ResultsSequence(L, n != nullptr && n->IsInOnlineGame() ? "InterceptorOnline" : "InterceptorOffline");
}
int GetBHOfflineResultsSequence(lua_State* L)
{
    return ResultsSequence(L, "BlitzhuntOffline");
}
int GetBHOnlineResultsSequence(lua_State* L)
{
    return ResultsSequence(L, "BlitzhuntOnline");
}
int GetRaceResultsSequence(lua_State* L)
{
    return ResultsSequence(L, "Race");
}
int GetRapidResponseResultsSequence(lua_State* L)
{
    return ResultsSequence(L, "RapidResponse");
}
int GetRoadTimesResultsSequence(lua_State* L)
{
    return ResultsSequence(L, "RoadTimes");
}
int GetGauntletResultsSequence(lua_State* L)
{
    return ResultsSequence(L, "Gauntlet");
}

// Arguments 2 to 5 are passed together on every call, and an omitted one goes in as false. A
// script that wants to change one flag must repeat the others.
int SetKillerBlowWreckingEnabled(lua_State* L)
{
    // The first flag has no effect.
    if (BustingManager* b = Busting())
        b->SetKillerBlowFlags(Bool(L, 2), Bool(L, 3), Bool(L, 4), Bool(L, 5));
    return 0;
}

int GetBustedQueueLength(lua_State* L)
{
    const BustingManager* b = Busting();
    // The length belongs with the two functions below: a script walks the indexes from 0 to length
    // - 1.
    return Push(L, b != nullptr ? int32_t(b->frameBusts.count) : 0);
}

int GetBustedVictimInQueue(lua_State* L)
{
    const BustingManager* b = Busting();
    const int32_t i = Int(L, 1);
    // The victim and the aggressor at one index are the two halves of the same bust. The sign is
    // tested before the cast, since -1 would become a very large index.
    const BustPair* pair = b != nullptr && i >= 0 ? b->GetFrameBust(uint32_t(i)) : nullptr;
    return pair != nullptr ? Push(L, pair->victim) : 0;
}

int GetBustingAggressorInQueue(lua_State* L)
{
    const BustingManager* b = Busting();
    const int32_t i = Int(L, 1);
    // Past the end of the queue there is no pair and nothing is returned, so the script sees nil
    // and not slot 0.
    const BustPair* pair = b != nullptr && i >= 0 ? b->GetFrameBust(uint32_t(i)) : nullptr;
    return pair != nullptr ? Push(L, pair->aggressor) : 0;
}

// ---- Player status ---------------------------------------------------------------------------

int SetLocalPlayerScore(lua_State* L)
{
    if (PlayerStatusManager* s = Status())
        s->SetLocalScore(Int(L, 1));
    return 0;
}

int GetPlayerScore(lua_State* L)
{
    // Listed under two names, GetLocalPlayerScore and GetPlayerScore. Without an argument both
    // give the local competitor's score.
    const PlayerStatusManager* s = Status();
    return Push(L, s != nullptr ? s->GetScore(OptionalSlot(L, 1)) : 0);
}

// The query is a template argument, so one body serves all the yes/no questions in the table. A
// bad slot is passed on as kNone, and the query itself has to answer for it.
template <bool (PlayerStatusManager::*Query)(int32_t) const> int StatusQuery(lua_State* L)
{
    const PlayerStatusManager* s = Status();
    return Push(L, s != nullptr && (s->*Query)(Slot(L, 1)));
}

// The setter counterpart, called as (slot, flag). Here a bad slot stops the call before the
// manager is reached, so a write never gets kNone.
template <void (PlayerStatusManager::*Setter)(int32_t, bool)> int StatusSetter(lua_State* L)
{
    PlayerStatusManager* s = Status();
    const int32_t c = Slot(L, 1);
    if (s != nullptr && c != kNone)
        (s->*Setter)(c, Bool(L, 2));
    return 0;
}

// With more than one argument nothing is returned.
int CanBePursued(lua_State* L)
{
    if (lua_gettop(L) > 1)
        return 0;
    const PlayerStatusManager* s = Status();
    return Push(L, s != nullptr && s->CanBePursued(OptionalSlot(L, 1)));
}

int SetCanBePursued(lua_State* L)
{
    PlayerStatusManager* s = Status();
    // The value comes first and the slot second, the reverse of the other status setters, which
    // allows the slot to be left out for the local competitor.
    const int32_t c = lua_gettop(L) >= 2 ? Slot(L, 2) : Local();
    if (s != nullptr && c != kNone)
        s->SetCanBePursued(Bool(L, 1), c);
    return 0;
}

int AreAllRacersBusted(lua_State* L)
{
    const PlayerStatusManager* s = Status();
    // Without a status manager the answer is true, unlike the other yes/no status queries here,
    // which answer false.
    return Push(L, s == nullptr || s->AreAllRacersBusted());
}

int IsInPursuitCooldown(lua_State* L)
{
    const PlayerStatusManager* s = Status();
    return Push(L, s != nullptr && s->isInCooldown != 0);
}

template <void (PlayerStatusManager::*Limit)(int32_t, float)> int ControlLimit(lua_State* L)
{
    PlayerStatusManager* s = Status();
    // SetMaxGas(0.5) limits the local competitor and SetMaxGas(3, 0.5) limits slot 3, so the value
    // moves from argument 1 to argument 2.
    const bool full = lua_gettop(L) >= 2;
    const int32_t c = full ? Slot(L, 1) : Local();
    if (s != nullptr && c != kNone)
        (s->*Limit)(c, Real(L, full ? 2 : 1));
    return 0;
}

int UpdateFelonyBar(lua_State* L)
{
    if (PlayerStatusManager* s = Status())
    {
        const bool withCompetitor = lua_gettop(L) >= 2;
        // The flag goes along with the slot because kNone alone cannot tell "no competitor given"
        // from "an invalid one given".
        s->ScriptUpdateFelonyBar(Real(L, 1), withCompetitor ? Slot(L, 2) : kNone, withCompetitor);
    }
    return 0;
}

int ShowPursuitCooldown(lua_State* L)
{
    if (PlayerStatusManager* s = Status())
        s->ShowPursuitCooldown(Bool(L, 1), Real(L, 2), Real(L, 3));
    return 0;
}

int SetMapParameters(lua_State* L)
{
    if (PlayerStatusManager* s = Status())
        s->SetMapParameters(Int(L, 1), Real(L, 2), Real(L, 3));
    return 0;
}

int ResetMapParameters(lua_State* L)
{
    if (PlayerStatusManager* s = Status())
        s->ResetMapParameters(Int(L, 1));
    return 0;
}

// ---- Driving facts --------------------------------------------------------------------------

const DrivingFactsManager* Facts()
{
    // The facts are a member of the module, not a separate object, so this pointer is null only
    // when there is no module.
    GameLogicModule* m = Module();
    return m != nullptr ? &m->drivingFacts : nullptr;
}

template <int32_t DrivingFactsManager::*Index> int FactIndex(lua_State* L)
{
    const DrivingFactsManager* f = Facts();
    return Push(L, f != nullptr ? f->*Index : kNone);
}

// The stored distance of the indexed competitor, 0 when there is none.
template <int32_t DrivingFactsManager::*Index> int FactDistance(lua_State* L)
{
    const DrivingFactsManager* f = Facts();
    const int32_t c = f != nullptr ? f->*Index : kNone;
    return Push(L, c >= 0 && c < 8 ? f->GetDistance(c) : 0.0f);
}

// The nearest participant of the current challenge with a car that is a cop (or a racer) to
// the competitor's car, by straight-line distance; the lower slot wins a tie and the competitor
// itself counts. -1 when the competitor has no car or there is no such participant.
int32_t ClosestParticipant(int32_t competitor, bool cops, float& distance)
{
    // Set before the first return, so a caller that gets kNone reads FLT_MAX and not a stale
    // value.
    distance = FLT_MAX;
    GameLogicModule* m = Module();
    const Competitor* self = m != nullptr ? m->competitors.GetActive(competitor) : nullptr;
    if (self == nullptr || !self->HasCar())
        return kNone;
    // Row 3 of the car's transform is its position. It is read once, since the reference car is
    // the same for every candidate.
    const KoMathVPU::Vector4 from = PursuitWorld::ReadCar(self->car).transform.rows[3];
    int32_t best = kNone;
    float bestSquared = FLT_MAX;
    for (int32_t s = 0; s < 8; ++s)
    {
        // A slot outside the current challenge becomes null here, so one test below rejects it
        // together with empty slots, competitors without a car and those on the other side.
        const Competitor* c = m->challenges.IsCompetitorParticipating(s) ? m->competitors.GetActive(s) : nullptr;
        if (c == nullptr || !c->HasCar() || (c->isCop != 0) != cops)
            continue;
        const KoMathVPU::Vector4 at = PursuitWorld::ReadCar(c->car).transform.rows[3];
        const float dx = at.x - from.x, dy = at.y - from.y, dz = at.z - from.z;
        // Squares are enough to compare distances, and the root is taken once, for the winner. An
        // offset of (3, 0, 4) gives 25, beats one of 36 and ends as a distance of 5.
        const float squared = dx * dx + dy * dy + dz * dz;
        // The strict comparison is what lets the lower slot keep a tie. A participating cop asking
        // for the closest cop scores 0 against itself, so only a lower slot on the very same spot
        // can come before it.
        if (squared < bestSquared)
        {
            bestSquared = squared;
            best = s;
        }
    }
    if (best != kNone)
        distance = std::sqrt(bestSquared);
    return best;
}

// With a competitor: the nearest participant of the kind; without: the driving facts' one.
template <bool Cops, int32_t DrivingFactsManager::*Index> int Closest(lua_State* L)
{
    int32_t c = kNone;
    if (lua_gettop(L) >= 1)
    {
        // Needed only to satisfy the out parameter; this function answers with the slot.
        float distance = 0.0f;
        c = ClosestParticipant(Slot(L, 1), Cops, distance);
    }
    else
    {
        const DrivingFactsManager* f = Facts();
        c = f != nullptr ? f->*Index : kNone;
    }
    // Covers both sources at once: a search that found nobody and a driving-facts index that names
    // no slot. Either way the script gets nil, not -1.
    if (c < 0 || c >= 8)
    {
        lua_pushnil(L);
        return 1;
    }
    return Push(L, c);
}

int GetClosestCopDistance(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return FactDistance<&DrivingFactsManager::closestCop>(L);
    // With an argument, "no such cop" reads as FLT_MAX, while the form without arguments answers 0
    // for it. Scripts comparing distances have to know which form they called.
    float distance = FLT_MAX;
    ClosestParticipant(Slot(L, 1), true, distance);
    return Push(L, distance);
}

int GetMostVisibleRival(lua_State* L)
{
    const DrivingFactsManager* f = Facts();
    GameLogicModule* m = Module();
    const int32_t c = f != nullptr ? f->mostVisibleRival : kNone;
    // The order keeps `m` from being used while null: an index in range can only have come from
    // the facts, which exist only when the module does. A rival whose slot is no longer active
    // gives nil.
    if (c < 0 || c >= 8 || m->competitors.GetActive(c) == nullptr)
    {
        lua_pushnil(L);
        return 1;
    }
    return Push(L, c);
}

int GetCompetitorDistance(lua_State* L)
{
    const DrivingFactsManager* f = Facts();
    // Only the x component of the result is the distance handed to the script. The -1 marks a
    // missing module and cannot be mistaken for a distance.
    return Push(L, f != nullptr ? f->GetCompetitorDistance(Slot(L, 1), Slot(L, 2)).x : -1.0f);
}

// The bounty messages waiting in the "Bounty" feedback queue are dropped.
int RemoveScoringMessages(lua_State*)
{
    GameLogicModule* m = Module();
    UIMessageManager* messages = m != nullptr ? GetUIMessageManager(m->uiManagers) : nullptr;
    // Each lookup may come back null, and the call then does nothing. Clearing affects the whole
    // queue, whoever the waiting messages concern.
    if (UIMessageQueue* q = messages != nullptr ? messages->FindQueue("Bounty") : nullptr)
        q->Clear();
    return 0;
}

// ---- Competitors -----------------------------------------------------------------------------

int GetPlayerLevel(lua_State* L)
{
    GameLogicModule* m = Module();
    const Competitor* c = m != nullptr ? m->competitors.GetActive(OptionalSlot(L, 1)) : nullptr;
    // A level is kept per side, index 1 for cops and 0 for racers, so the answer follows the side
    // the competitor is on now.
    return Push(L, c != nullptr ? c->GetPlayerLevel(c->isCop != 0 ? 1 : 0) : 0);
}

int CopCount(lua_State* L)
{
    GameLogicModule* m = Module();
    return Push(L, int32_t(m != nullptr ? m->challenges.GetCopCount() : 0));
}

int RacerCount(lua_State* L)
{
    GameLogicModule* m = Module();
    return Push(L, int32_t(m != nullptr ? m->challenges.GetRacerCount() : 0));
}

int IsCompetitorCop(lua_State* L)
{
    GameLogicModule* m = Module();
    // The local index can itself be kNone, so the slot is tested before IsCop is asked even when
    // no argument was given.
    const int32_t c = OptionalSlot(L, 1);
    return Push(L, m != nullptr && c != kNone && m->competitors.IsCop(c));
}

// The siren control reads pressed (2) this frame.
int IsSirenButtonPressed(lua_State* L)
{
    const ControllerState* state = PeripheralsInterface::GetControllerState();
    lua_settop(L, 0);
    // Without a controller state the button reads as not pressed. The stack was emptied first, so
    // the result is the only value on it.
    lua_pushboolean(L, state != nullptr && state->actions[kActionSirens].state == ActionPressed ? 1 : 0);
    return 1;
}

// Race-car command 12 for the local player's car; nothing without one.
int SetCopSiren(lua_State* L)
{
    GameLogicModule* m = Module();
    const bool on = Bool(L, 1);
    const Competitor* c = m != nullptr ? m->competitors.GetActive(Local()) : nullptr;
    // The car test also protects the cast: a car index of -1 would turn into 4294967295.
    if (c != nullptr && c->HasCar())
        RaceCarCommands::SetSirenState(on ? 1 : 0, on ? 1 : 0, uint32_t(c->car));
    return 0;
}

// 0 gives the local car back to the player, 1 hands it to the AI in the drive mode (3 when
// none is given).
int SetAIDriver(lua_State* L)
{
    PursuitManager* p = Pursuit();
    const int32_t controller = Int(L, 1);
    // The default applies only when the argument is absent. An unusable mode becomes -1 and stops
    // the call, as does a missing controller, which matches neither allowed value.
    const int32_t mode = lua_gettop(L) >= 2 ? Int(L, 2) : 3;
    if (p != nullptr && (controller == kControllerHuman || controller == kControllerAI) && mode >= 0)
        p->roleHost.SetLocalCompetitorController(controller, uint32_t(mode), nullptr);
    return 0;
}

// The competitor's car goes on the road `distance` ahead of the reference's car in the direction
// given, facing the road; without a road point at the reference car facing the direction. Nothing
// without a reference car to start from.
int RespawnAtSpeed(lua_State* L)
{
    const int32_t c = Slot(L, 1);
    const int32_t reference = Slot(L, 2);
    // Arguments 3 to 5 are the direction, 6 the distance and 7 the speed. They are read with
    // lua_tonumber directly, so a missing one counts as 0 and, unlike with Real, a numeric string
    // is converted.
    const KoMathVPU::Vector4 direction{float(lua_tonumber(L, 3)), float(lua_tonumber(L, 4)), float(lua_tonumber(L, 5)),
                                       0.0f};
    const float distance = float(lua_tonumber(L, 6));
    const float speed = float(lua_tonumber(L, 7));
    GameLogicModule* m = Module();
    // The reference slot is tested before the lookup, so GetActive is not asked for kNone. The
    // reference only supplies the starting point; the car that is moved is the one in slot c.
    const Competitor* from = m != nullptr && reference != kNone ? m->competitors.GetActive(reference) : nullptr;
    if (c == kNone || from == nullptr || !from->HasCar())
        return 0;
    const KoMathVPU::Vector4 start = RaceCarInterface::GetPosition(from->car);
    // Read only in the branch where the route search succeeded; the other branch uses the start
    // position and the script's own direction.
    RoleWorld::RoadPosition found;
    if (RoleWorld::GetPositionAlongRoute(start, direction, distance, 0, found))
        m->roadResets.TeleportVehicle(c, found.position, found.direction, speed, 0, 0);
    else
        m->roadResets.TeleportVehicle(c, start, direction, speed, 0, 0);
    return 0;
}

using Entry = ScriptHost::FunctionEntry;

// The pursuit table, in its order. Rows without a function are the pursuit reporter's.
const Entry kFunctions[] = {
    {"RequestBustLocalPlayer", RequestBustLocalPlayer},
    {"GetBustedQueueLength", GetBustedQueueLength},
    {"GetBustedVictimInQueue", GetBustedVictimInQueue},
    {"GetBustingAggressorInQueue", GetBustingAggressorInQueue},
    {"IsBustSequenceInProgress", IsBustSequenceInProgress},
    {"SetPursuitRulesEnabled", SetPursuitRulesEnabled},
    {"ArePursuitRulesEnabled", ArePursuitRulesEnabled},
    {"StartPursuit", StartPursuit},
    {"EndPursuit", EndPursuit},
    {"IsInPursuit", IsInPursuit},
    {"IsCompetitorInPursuit", IsCompetitorInPursuit},
    {"UpdateFelonyBar", UpdateFelonyBar},
    {"GetNumPursuers", GetNumPursuers},
    {"GetPursuer", GetPursuer},
    {"GetNumPursuitTargets", GetNumPursuitTargets},
    {"GetPursuitTarget", GetPursuitTarget},
    {"GetPursuitTargetDistance", GetPursuitTargetDistance},
    {"GetLastPursuitOutcome", GetLastPursuitOutcome},
    {"SendCancelCooldownMessage", SendCancelCooldownMessage},
    {"GetPlayerLevel", GetPlayerLevel},
    {"RemoveScoringMessages", RemoveScoringMessages},
    {"ShowPursuitCooldown", ShowPursuitCooldown},
    {"IsInPursuitCooldown", IsInPursuitCooldown},
    {"GetCurrentPursuitBounty", GetCurrentPursuitBounty},
    {"IsCompetitorBeingJammed", StatusQuery<&PlayerStatusManager::IsJammed>},
    {"SetCompetitorBeingJammed", StatusSetter<&PlayerStatusManager::SetJammed>},
    {"SetCompetitorHitByEMP", StatusSetter<&PlayerStatusManager::SetHitByEMP>},
    {"IsCompetitorEliminated", StatusQuery<&PlayerStatusManager::IsEliminated>},
    {"SetCompetitorEliminated", StatusSetter<&PlayerStatusManager::SetEliminated>},
    {"SetCompetitorHighlighted", StatusSetter<&PlayerStatusManager::SetHighlighted>},
    {"IsCompetitorHidden", StatusQuery<&PlayerStatusManager::IsHidden>},
    {"SetCompetitorHidden", StatusSetter<&PlayerStatusManager::SetHidden>},
    {"CopCount", CopCount},
    {"RacerCount", RacerCount},
    {"IsPendingRespawn", StatusQuery<&PlayerStatusManager::IsPendingRespawn>},
    {"SetCompetitorPendingRespawn", StatusSetter<&PlayerStatusManager::SetPendingRespawn>},
    {"SetPursuitRangeIconDisabled", nullptr},
    {"IsSirenButtonPressed", IsSirenButtonPressed},
    {"SetCopSiren", SetCopSiren},
    {"IsCompetitorCop", IsCompetitorCop},
    {"GetClosestCop", Closest<true, &DrivingFactsManager::closestCop>},
    {"GetClosestCopDistance", GetClosestCopDistance},
    {"GetClosestRacer", Closest<false, &DrivingFactsManager::closestRacer>},
    {"GetClosestRacerDistance", FactDistance<&DrivingFactsManager::closestRacer>},
    {"GetMostVisibleRival", GetMostVisibleRival},
    {"CanBePursued", CanBePursued},
    {"SetCanBePursued", SetCanBePursued},
    {"GetNumCopsInPursuit", GetNumCopsInPursuit},
    {"SetAIDriver", SetAIDriver},
    {"RespawnAtSpeed", RespawnAtSpeed},
    {"OnEscape", OnEscape},
    {"SetVictimStrike", SetVictimStrike},
    {"SetAggressorStrike", SetAggressorStrike},
    {"AreAllRacersBusted", AreAllRacersBusted},
    {"IsCopWrecked", IsCopWrecked},
    {"SetCopScorePerBust", SetCopScorePerBust},
    {"OnCopAddedToBlitzhunt", nullptr},
    {"HasCopEverBustedRacer", HasCopEverBustedRacer},
    {"HasRacerEverEscapedCop", HasRacerEverEscapedCop},
    {"GetPursuitRuleParam", GetPursuitRuleParam},
    {"GetPursuitRuleParamCount", GetPursuitRuleParamCount},
    {"ResetPursuitLogic", ResetPursuitLogic},
    {"SetPursuitCooldownEnabled", SetOption<&PursuitOptions::cooldownEnabled>},
    {"SetPursuitUseRacePositionForRoadBlock", SetOption<&PursuitOptions::useRacePositionForRoadblocks>},
    {"SetPursuitUseSilentPursuitStarts", SetOption<&PursuitOptions::useSilentPursuitStarts>},
    {"SetEnableSpikeStripWrecking", SetOption<&PursuitOptions::spikeStripWreckingEnabled>},
    {"SetCopDelayRespawnAfterWrecking", SetCopDelayRespawnAfterWrecking},
    {"EnableCopLongBusts", SetOption<&PursuitOptions::copLongBustsEnabled>},
    {"EnableRacerRespawnAfterBust", SetOption<&PursuitOptions::racerRespawnAfterBustEnabled>},
    {"SetRacerRespawn_TeleportAlongRaceLine",
     SetRespawnOption<&PursuitOptions::racerRespawn, &PursuitOptions::Respawn::teleportAlongRaceLine>},
    {"SetRacerRespawn_TeleportAfterBust",
     SetRespawnOption<&PursuitOptions::racerRespawn, &PursuitOptions::Respawn::teleportAfterBust>},
    {"SetCopRespawn_TeleportAlongRaceLine",
     SetRespawnOption<&PursuitOptions::copRespawn, &PursuitOptions::Respawn::teleportAlongRaceLine>},
    {"SetCopRespawn_TeleportAfterBust",
     SetRespawnOption<&PursuitOptions::copRespawn, &PursuitOptions::Respawn::teleportAfterBust>},
    {"SetAICopDoPostBustCallback", SetOption<&PursuitOptions::aiCopPostBustCallback>},
    {"SetKillerBlowWreckingEnabled", SetKillerBlowWreckingEnabled},
};

// Functions of this file that other tables list: the general, scoring and feedback tables'
// rows, and the challenge table's results sequences.
const Entry kLent[] = {
    {"IsHardStopInProgress", IsHardStopInProgress},
    {"SetBustWreckSequences", SetBustWreckSequences},
    {"IsFeedbackSequenceTriggerActive", IsFeedbackSequenceTriggerActive},
    {"GetInterceptorResultsSequence", GetInterceptorResultsSequence},
    {"GetBHOfflineResultsSequence", GetBHOfflineResultsSequence},
    {"GetBHOnlineResultsSequence", GetBHOnlineResultsSequence},
    {"GetRaceResultsSequence", GetRaceResultsSequence},
    {"GetRapidResponseResultsSequence", GetRapidResponseResultsSequence},
    {"GetRoadTimesResultsSequence", GetRoadTimesResultsSequence},
    {"GetGauntletResultsSequence", GetGauntletResultsSequence},
    {"SetLocalPlayerScore", SetLocalPlayerScore},
    {"GetLocalPlayerScore", GetPlayerScore},
    {"GetPlayerScore", GetPlayerScore},
    {"SetMaxGas", ControlLimit<&PlayerStatusManager::SetMaxGas>},
    {"SetMinBrake", ControlLimit<&PlayerStatusManager::SetMinBrake>},
    {"SetMinHandbrake", ControlLimit<&PlayerStatusManager::SetMinHandbrake>},
    {"SetSteerDirection", ControlLimit<&PlayerStatusManager::SetSteerDirection>},
    {"GetCompetitorDistance", GetCompetitorDistance},
    {"SetMapParameters", SetMapParameters},
    {"ResetMapParameters", ResetMapParameters},
};
} // namespace pursuit_scripts_detail

void PursuitScripts::Register(ScriptHost& host)
{
    using namespace pursuit_scripts_detail;
    // ReporterScripts::Find goes along so that the rows without a function can be resolved by
    // name. The kLent rows are not registered here, because they belong to other tables.
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)), ReporterScripts::Find);
}

// Looks a name up for tables that borrow functions from here, first among the registered rows and
// then among the lent ones. SetPursuitRangeIconDisabled and OnCopAddedToBlitzhunt have no function
// in the first table and no row in the second, so they cannot be obtained this way.
ScriptHost::Function PursuitScripts::Find(const char* name)
{
    using namespace pursuit_scripts_detail;
    if (ScriptHost::Function f = ScriptHost::FindFunction(kFunctions, uint32_t(std::size(kFunctions)), name))
        return f;
    return ScriptHost::FindFunction(kLent, uint32_t(std::size(kLent)), name);
}

// Lists the names of the pursuit table only, including the rows whose function comes from the
// reporter. The lent names are left out, although Find knows them.
uint32_t PursuitScripts::ListNames(const char** out, uint32_t capacity)
{
    using namespace pursuit_scripts_detail;
    return ScriptHost::ListNames(kFunctions, uint32_t(std::size(kFunctions)), out, capacity);
}
