/*
 * Keeps one process-wide callback and context and passes a script's three arguments to that
 * callback as C strings.
 */
#include "ui/pages/route_command_action.h"

extern "C"
{
#include <lua.h>
}

#include "ui/pages/ui_action_table.h"

namespace RouteCommandAction
{
namespace
{
Dispatch g_dispatch = nullptr;
void* g_context = nullptr;

const char* ArgumentText(lua_State* state, int index)
{
    // The type is checked first because lua_tostring gives null for nil, booleans and plain
    // tables, so the callback gets a readable text in their place.
    const int type = lua_type(state, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        return lua_tostring(state, index);
    return "<invalid>";
}
} // namespace

void SetTarget(Dispatch dispatch, void* context)
{
    g_dispatch = dispatch;
    g_context = dispatch != nullptr ? context : nullptr;
}

void* GetContext()
{
    return g_context;
}

int Handle(lua_State* state)
{
    if (UiActionContext::CurrentRunner() == nullptr || g_dispatch == nullptr)
        return 0;
    const char* routingId = ArgumentText(state, 1);
    const char* command = ArgumentText(state, 2);
    const char* argument = ArgumentText(state, 3);
    g_dispatch(g_context, routingId, command, argument);
    return 0;
}
} // namespace RouteCommandAction
