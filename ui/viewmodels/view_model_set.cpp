#include "ui/viewmodels/view_model_set.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace DovViewModels
{
int32_t ViewModelSet::AddCommandTarget(RoutedCommandTarget* target)
{
    if (m_commandTargetCount >= kMaxCommandTargets)
        return -1;
    m_commandTargets[m_commandTargetCount] = target;
    return int32_t(m_commandTargetCount++);
}

void ViewModelSet::DispatchRoutedCommand(const char* routingId, const char* command, const char* argument)
{
    for (uint32_t i = 0; i < m_commandTargetCount; ++i)
        if (m_commandTargets[i] != nullptr && m_commandTargets[i]->HandleCommand(routingId, command, argument))
            return;
}

namespace
{
const char* ScriptText(lua_State* state, int index)
{
    // lua_isstring holds for numbers too, and lua_tostring gives their text form.
    if (lua_type(state, index) == LUA_TSTRING || lua_type(state, index) == LUA_TNUMBER)
        return lua_tostring(state, index);
    return "<invalid>";
}
} // namespace

int RouteCommand(lua_State* state)
{
    auto* set = static_cast<ViewModelSet*>(lua_touserdata(state, lua_upvalueindex(1)));
    const char* routingId = ScriptText(state, 1);
    const char* command = ScriptText(state, 2);
    const char* argument = ScriptText(state, 3);
    if (set != nullptr)
        set->DispatchRoutedCommand(routingId, command, argument);
    return 0;
}

void RegisterRouteCommand(lua_State* state, ViewModelSet* set)
{
    lua_pushlightuserdata(state, set);
    lua_pushcclosure(state, RouteCommand, 1);
    lua_setglobal(state, "RouteCommand");
}
} // namespace DovViewModels
