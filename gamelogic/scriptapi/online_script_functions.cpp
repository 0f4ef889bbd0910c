/*
 * Connects Lua scripts to friend and invite actions and to a game report. The action functions
 * post player-module commands and finish nothing themselves; a script later passes an action
 * number to the polling functions, which read the friends list or invite manager. The report
 * functions act directly on the report held by the game logic module. Modules are looked up on
 * each call, and a missing one gives false, an empty string or no effect.
 */
#include "gamelogic/scriptapi/online_script_functions.h"

#include <cstring>
#include <iterator>

#include <lua.hpp>

#include "flow/script/script_function_call.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "flow/script/script_host.h"
#include "network/network_module.h"
#include "player/player_module.h"

namespace online_scripts_detail
{
const VX::Player::PlayerModule* Players()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    return handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
}

// The action number of argument n; kFriendActionCount for anything outside 0..3.
uint32_t ActionArg(const ScriptArgs& args, uint32_t n)
{
    // The lower bound is tested before the cast to unsigned: -1 gives kFriendActionCount, as 4
    // does, while 3 stays 3.
    const int32_t action = args.GetInt(n);
    return action >= 0 && action < int32_t(kFriendActionCount) ? uint32_t(action) : kFriendActionCount;
}

// A name argument; anything but a string is an empty name.
const char* NameArg(const ScriptArgs& args, uint32_t n)
{
    return args.IsString(n) ? args.GetString(n) : "";
}

// Takes a Lua stack index, which counts from 1, while the ScriptArgs getters count from 0. A
// missing or non-numeric argument becomes -1.0, but a numeric string such as "12" converts.
// Negative numbers and NaN pass through unchanged to the command function.
double NumberArg(lua_State* L, int index)
{
    return lua_isnumber(L, index) != 0 ? lua_tonumber(L, index) : -1.0;
}

int StartFriendRequest(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t poll = PlayerCommands::Command9(NameArg(args, 0));
    args.PushUInt(poll);
    return int(args.resultCount);
}

// The two 1s name different arguments: stack index 1 is the id, zero-based index 1 is the
// decision. For (5, true) the command gets 5.0 and 1.
int HandleFriendRequestDecision(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t poll = PlayerCommands::Command12(NumberArg(L, 1), args.GetBool(1) ? 1 : 0);
    args.PushUInt(poll);
    return int(args.resultCount);
}

int RemoveFriend(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t poll = PlayerCommands::Command14(NumberArg(L, 1));
    args.PushUInt(poll);
    return int(args.resultCount);
}

int LookupFenraUser(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t poll = PlayerCommands::Command15(NameArg(args, 0));
    args.PushUInt(poll);
    return int(args.resultCount);
}

int StartGameInvite(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t poll = PlayerCommands::Command11(NumberArg(L, 1));
    args.PushUInt(poll);
    return int(args.resultCount);
}

// Drops the command's result and returns no values, so a script gets no number to poll with.
int HandleGameInviteDecision(lua_State* L)
{
    ScriptArgs args(L);
    PlayerCommands::Command13(NumberArg(L, 1), args.GetBool(1) ? 1 : 0);
    return 0;
}

int HasFriendListActionFinished(lua_State* L)
{
    ScriptArgs args(L);
    const VX::Player::PlayerModule* p = Players();
    args.PushBool(p != nullptr && p->friendsList.HasActionFinished(ActionArg(args, 0)));
    return int(args.resultCount);
}

int WasFriendListActionSuccessful(lua_State* L)
{
    ScriptArgs args(L);
    const VX::Player::PlayerModule* p = Players();
    args.PushBool(p != nullptr && p->friendsList.WasActionSuccessful(ActionArg(args, 0)));
    return int(args.resultCount);
}

// An empty text differs from "none": it comes back for a missing module, a bad action number or an
// action with no result yet, while a success reads "none".
int GetFriendListActionError(lua_State* L)
{
    ScriptArgs args(L);
    const VX::Player::PlayerModule* p = Players();
    args.PushString(p != nullptr ? p->friendsList.GetActionError(ActionArg(args, 0)) : "");
    return int(args.resultCount);
}

// The invite manager's query takes no action number, so the script's argument is checked here;
// anything but 0 reads as not finished.
int HasInviteManagerActionFinished(lua_State* L)
{
    ScriptArgs args(L);
    const VX::Player::PlayerModule* p = Players();
    args.PushBool(p != nullptr && args.GetInt(0) == 0 && p->invites.HasActionFinished());
    return int(args.resultCount);
}

int GetInviteManagerActionError(lua_State* L)
{
    ScriptArgs args(L);
    const VX::Player::PlayerModule* p = Players();
    args.PushString(p != nullptr && args.GetInt(0) == 0 ? p->invites.GetActionError() : "");
    return int(args.resultCount);
}

int StartVantixGameReport(lua_State* L)
{
    ScriptArgs args(L);
    GameLogicModule* m = GameLogicModule::GetInstance();
    if (m == nullptr)
        return 0;
    const ChallengeInstance& challenge = m->challenges.currentChallenge;
    const auto* network =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    // A missing network module counts as offline.
    const bool online = network != nullptr && network->IsInOnlineGame();
    // Stored even when null, so the report does not keep the pointer from an earlier start.
    m->saveGameOnline.report.network = network;
    m->saveGameOnline.report.Start(uint32_t(challenge.number), args.GetInt(0), challenge.GetFirstCheckpointRoad(),
                                   m->competitors.IsLocalCompetitorCop() ? 1 : 0, online);
    return 0;
}

int StopVantixGameReport(lua_State* L)
{
    ScriptArgs args(L);
    if (GameLogicModule* m = GameLogicModule::GetInstance())
        m->saveGameOnline.report.Stop(args.GetBool(0));
    return 0;
}

int IsVantixGameReportRunning(lua_State* L)
{
    ScriptArgs args(L);
    GameLogicModule* m = GameLogicModule::GetInstance();
    args.PushBool(m != nullptr && m->saveGameOnline.report.IsRunning());
    return int(args.resultCount);
}

struct Entry
{
    const char* name;
    int (*function)(lua_State*);
};

// Kept apart from the report functions because RegisterFriendActions installs this table alone,
// while Register installs both.
const Entry kFriendActions[] = {
    {"StartFriendRequest", StartFriendRequest},
    {"HandleFriendRequestDecision", HandleFriendRequestDecision},
    {"RemoveFriend", RemoveFriend},
    {"LookupFenraUser", LookupFenraUser},
    {"StartGameInvite", StartGameInvite},
    {"HandleGameInviteDecision", HandleGameInviteDecision},
    {"HasFriendListActionFinished", HasFriendListActionFinished},
    {"WasFriendListActionSuccessful", WasFriendListActionSuccessful},
    {"GetFriendListActionError", GetFriendListActionError},
    {"HasInviteManagerActionFinished", HasInviteManagerActionFinished},
    {"GetInviteManagerActionError", GetInviteManagerActionError},
};

const Entry kReportFunctions[] = {
    {"StartVantixGameReport", StartVantixGameReport},
    {"StopVantixGameReport", StopVantixGameReport},
    {"IsVantixGameReportRunning", IsVantixGameReportRunning},
};
} // namespace online_scripts_detail

// Searches the report table only, so a friend action's name gives null although Register installs
// it. The name must not be null, as strcmp reads it.
int (*OnlineScripts::Find(const char* name))(lua_State*)
{
    using namespace online_scripts_detail;
    for (const Entry& e : kReportFunctions)
        if (std::strcmp(e.name, name) == 0)
            return e.function;
    return nullptr;
}

void OnlineScripts::Register(ScriptHost& host)
{
    using namespace online_scripts_detail;
    for (const Entry& e : kReportFunctions)
        host.RegisterFunction(e.name, e.function);
    for (const Entry& e : kFriendActions)
        host.RegisterFunction(e.name, e.function);
}

void OnlineScripts::RegisterFriendActions(lua_State* state)
{
    using namespace online_scripts_detail;
    if (state == nullptr)
        return;
    // lua_register sets a global and replaces one of the same name already in the state.
    for (const Entry& e : kFriendActions)
        lua_register(state, e.name, e.function);
}
