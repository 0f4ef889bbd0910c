/*
 * Returns a vector to Lua as one table on the stack.
 */
#include "gamelogic/script_call.h"

#include <lua.hpp>

void ScriptCall::PushVector3Table(const KoMathVPU::Vector4& vector)
{
    lua_createtable(state, 0, 3);
    lua_pushnumber(state, lua_Number(vector.x));
    // The table sits at -2, beneath the number, which this call pops.
    lua_setfield(state, -2, "x");
    lua_pushnumber(state, lua_Number(vector.y));
    lua_setfield(state, -2, "y");
    lua_pushnumber(state, lua_Number(vector.z));
    lua_setfield(state, -2, "z");
    ++resultCount;
}
