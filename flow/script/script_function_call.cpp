/*
 * Carries calls between the game and Lua in both directions over the Lua stack. ScriptFunctionCall
 * calls a script function: Begin looks it up and leaves it on the stack, the Push methods add
 * arguments above it, and Invoke runs it. ScriptArgs serves a function that Lua has called: it
 * reads the arguments by an index from 0 and counts the results pushed.
 */
#include "flow/script/script_function_call.h"

#include <cmath>
#include <limits>

#include <lua.hpp>

#include "flow/machine/flow_log.h"
#include "flow/script/script_host.h"

namespace
{
constexpr const char* kInvalidText = "<invalid>";

// Pushes t[name] of the table at the top, replacing the table; nil for a non-table.
void ReplaceWithRawField(lua_State* state, const char* name)
{
    // Keeps the stack height the same on both paths, so lookups can be chained even when a table
    // is missing.
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        lua_pushnil(state);
        return;
    }
    lua_pushstring(state, name);
    lua_rawget(state, -2);
    lua_remove(state, -2);
}

// Drops the fraction and limits the range, because converting a double that does not fit is
// undefined in C++. For int32_t, -2.7 gives -2 and 3e9 gives 2147483647; NaN gives 0.
template <class Integer> Integer TruncateClamped(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double low = double(std::numeric_limits<Integer>::min());
    // The largest double below the upper limit: 2^31 and 2^63 are exact, so compare with >=.
    constexpr double high = double(std::numeric_limits<Integer>::max()) + 1.0;
    if (value <= low)
        return std::numeric_limits<Integer>::min();
    if (value >= high)
        return std::numeric_limits<Integer>::max();
    return Integer(value);
}
} // namespace

// Must come before the pushes, since the function has to lie below its arguments. Returns the Lua
// type found; the sub-table is ignored when no table is named.
int32_t ScriptFunctionCall::Begin(lua_State* luaState, const char* function, const char* table, const char* subTable)
{
    argumentCount = 0;
    resultCount = 0;
    invoked = 0;
    isFunction = 0;
    refused = 0;
    status = 0;
    state = luaState;
    base = lua_gettop(state);
    // While the scripts leave the game no room, nothing is looked up (the names may need memory)
    // and no call is made. The lookups take three values at most.
    if (!Room(3))
        return LUA_TNONE;
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    if (table != nullptr)
    {
        ReplaceWithRawField(state, table);
        if (subTable != nullptr)
            ReplaceWithRawField(state, subTable);
    }
    ReplaceWithRawField(state, function != nullptr ? function : "");
    isFunction = lua_isfunction(state, -1) ? 1 : 0;
    return lua_type(state, -1);
}

// A refusal sticks until the next Begin: later pushes fail too, so no call runs with an argument
// missing in the middle.
bool ScriptFunctionCall::Room(int values)
{
    if (refused == 0 && !ScriptHost::MakeRoom(state, values))
        refused = 1;
    return refused == 0;
}

bool ScriptFunctionCall::PushNumber(double value)
{
    if (!Room(1))
        return false;
    lua_pushnumber(state, value);
    ++argumentCount;
    return true;
}

bool ScriptFunctionCall::PushBoolean(bool value)
{
    if (!Room(1))
        return false;
    lua_pushboolean(state, value ? 1 : 0);
    ++argumentCount;
    return true;
}

bool ScriptFunctionCall::PushGlobal(const char* name)
{
    // The protected read: its call frame, the value and the slots it clears.
    if (!Room(4))
        return false;
    ScriptHost::GetGlobal(state, name);
    ++argumentCount;
    return true;
}

// Returns the table's absolute stack index for the caller to fill it, or 0, which is no valid
// index, when refused.
int32_t ScriptFunctionCall::PushNewTable()
{
    if (!Room(1))
        return 0;
    lua_newtable(state);
    ++argumentCount;
    return lua_gettop(state);
}

// Leaves the stack as it was and does not mark the call as refused. A global of another type is
// replaced by an empty table.
void ScriptFunctionCall::EnsureGlobalTable(const char* name)
{
    if (!ScriptHost::MakeRoom(state, 3))
        return;
    lua_pushstring(state, name);
    lua_rawget(state, LUA_GLOBALSINDEX);
    const bool isTable = lua_istable(state, -1);
    lua_pop(state, 1);
    if (isTable)
        return;
    lua_pushstring(state, name);
    lua_newtable(state);
    lua_rawset(state, LUA_GLOBALSINDEX);
}

uint32_t ScriptFunctionCall::Invoke()
{
    if (refused != 0)
    {
        FlowLog::Error("a script call failed: the scripts left no room for its arguments");
        lua_settop(state, base);
        status = LUA_ERRMEM;
    }
    else
        status = ScriptHost::Call(state, int(argumentCount), LUA_MULTRET);
    // A refused call has left no message on the stack, so only a call that really ran pops one.
    if (status != 0 && refused == 0)
    {
        FlowLog::Error("a script call failed: %s", lua_isstring(state, -1) ? lua_tostring(state, -1) : "(no message)");
        lua_pop(state, 1);
    }
    invoked = 1;
    argumentCount = 0;
    resultCount = uint32_t(lua_gettop(state));
    return resultCount;
}

// Takes the argument count from the stack height, so it must be built before any result is pushed.
ScriptArgs::ScriptArgs(lua_State* luaState)
    : argumentCount(uint32_t(lua_gettop(luaState))), resultCount(0), state(luaState)
{
}

float ScriptArgs::GetFloat(uint32_t n) const
{
    return n < argumentCount ? float(lua_tonumber(state, int(n + 1))) : 0.0f;
}

int32_t ScriptArgs::GetInt(uint32_t n) const
{
    return n < argumentCount ? TruncateClamped<int32_t>(lua_tonumber(state, int(n + 1))) : 0;
}

// Goes through 64 bits so that 3e9 survives and negatives wrap: -1 becomes 4294967295.
uint32_t ScriptArgs::GetUInt(uint32_t n) const
{
    return n < argumentCount ? uint32_t(uint64_t(TruncateClamped<int64_t>(lua_tonumber(state, int(n + 1))))) : 0;
}

bool ScriptArgs::GetBool(uint32_t n) const
{
    return n < argumentCount && lua_toboolean(state, int(n + 1)) != 0;
}

// Lua turns a number into a string in its stack slot here; the text lasts while that value is
// alive.
const char* ScriptArgs::GetString(uint32_t n) const
{
    const char* text = n < argumentCount ? lua_tostring(state, int(n + 1)) : nullptr;
    return text != nullptr ? text : kInvalidText;
}

bool ScriptArgs::IsNumber(uint32_t n) const
{
    return n < argumentCount && lua_isnumber(state, int(n + 1)) != 0;
}

// Also true for numbers, as Lua can convert them; likewise IsNumber accepts a string such as "12".
bool ScriptArgs::IsString(uint32_t n) const
{
    return n < argumentCount && lua_isstring(state, int(n + 1)) != 0;
}

bool ScriptArgs::IsBoolean(uint32_t n) const
{
    return n < argumentCount && lua_isboolean(state, int(n + 1));
}

// False for an argument that was not passed at all.
bool ScriptArgs::IsNil(uint32_t n) const
{
    return n < argumentCount && lua_isnil(state, int(n + 1));
}

void ScriptArgs::GetVector(uint32_t n, KoMathVPU::Vector4& out) const
{
    const int index = int(n + 1);
    // luaL_error does not return, so the reads below always have a table.
    if (n >= argumentCount || !lua_istable(state, index))
        luaL_error(state, "argument %d: a table {x, y, z} was expected", index);
    float* lanes[3] = {&out.x, &out.y, &out.z};
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
    {
        lua_getfield(state, index, names[i]);
        *lanes[i] = float(lua_tonumber(state, -1));
        // Each value is popped before the next read. A missing field reads as 0, and only x, y and
        // z are written.
        lua_pop(state, 1);
    }
}

void ScriptArgs::PushFloat(float value)
{
    lua_pushnumber(state, lua_Number(value));
    ++resultCount;
}

void ScriptArgs::PushInt(int32_t value)
{
    lua_pushnumber(state, lua_Number(value));
    ++resultCount;
}

void ScriptArgs::PushUInt(uint32_t value)
{
    lua_pushnumber(state, lua_Number(value));
    ++resultCount;
}

void ScriptArgs::PushBool(bool value)
{
    lua_pushboolean(state, value ? 1 : 0);
    ++resultCount;
}

// A null pointer arrives in Lua as nil.
void ScriptArgs::PushString(const char* value)
{
    lua_pushstring(state, value);
    ++resultCount;
}

void ScriptArgs::PushNil()
{
    lua_pushnil(state);
    ++resultCount;
}

void ScriptArgs::PushGlobal(const char* name)
{
    lua_getglobal(state, name);
    ++resultCount;
}

// The three fields go into one table, which counts as a single result.
void ScriptArgs::PushVector(const KoMathVPU::Vector4& value)
{
    lua_createtable(state, 0, 3);
    lua_pushnumber(state, lua_Number(value.x));
    lua_setfield(state, -2, "x");
    lua_pushnumber(state, lua_Number(value.y));
    lua_setfield(state, -2, "y");
    lua_pushnumber(state, lua_Number(value.z));
    lua_setfield(state, -2, "z");
    ++resultCount;
}
