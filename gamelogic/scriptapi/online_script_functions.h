#pragma once
// The script functions of the online services: the event report the event scripts drive, and
// the friend and invite actions of the UI scripts, which post the players module's commands and
// read its friends list and invite manager. An action number outside 0..3 answers not finished
// and "".
#include <cstdint>

struct lua_State;
class ScriptHost;

namespace OnlineScripts
{
// "StartVantixGameReport", "StopVantixGameReport", "IsVantixGameReportRunning" and the friend
// and invite actions into the game-logic script host.
void Register(ScriptHost& host);
// The report function of that name; null for any other name.
int (*Find(const char* name))(lua_State*);
// The friend and invite actions as globals of any Lua state (the UI's page scripts).
void RegisterFriendActions(lua_State* state);
} // namespace OnlineScripts
