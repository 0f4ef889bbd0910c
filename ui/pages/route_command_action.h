#pragma once
// The page scripts' UI action "RouteCommand" (routing id, command, argument). The view-model set
// that takes the commands sits above the pages: game logic points the action at it.
struct lua_State;

namespace RouteCommandAction
{
using Dispatch = void (*)(void* context, const char* routingId, const char* command, const char* argument);

// Null dispatch: the action drops every command.
void SetTarget(Dispatch dispatch, void* context);
void* GetContext();

// Reads its three arguments as texts (a number in its text form; a missing argument or any
// other value as "<invalid>") and hands them on; returns nothing to the script. Nothing happens
// outside a page control's script call.
int Handle(lua_State* state);
} // namespace RouteCommandAction
