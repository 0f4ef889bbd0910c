#pragma once
// Calls between the game and its Lua scripts. ScriptFunctionCall calls a script function from
// game code; ScriptArgs reads the arguments of a game function called by a script and pushes
// its results. Include Lua through <lua.hpp> where the stack is touched directly.
#include <cstdint>

#include "core/math/vector.h"

struct lua_State;

// One call of a script function: Begin pushes the function, the caller pushes the arguments
// through the Push functions (or, after Room, by hand, counting each in argumentCount), Invoke
// runs it protected and leaves every result on the stack; the caller reads them and sets the
// stack top to 0.
//
// Scripts can leave the game without room for a call: a heap they hold all of, or a stack they
// filled before calling the game function that calls back. A push that finds no room pushes
// nothing and refuses the call; Invoke then calls nothing, drops what was pushed, logs it and
// fails with LUA_ERRMEM.
struct ScriptFunctionCall
{
    // The global `function`, the field `function` of the global table `table`, or that field of
    // the table `subTable` inside it; nil when a table on the way is missing. Exactly one value
    // is pushed and no Lua error is raised: the lookups are raw. Returns the value's Lua type;
    // without room the call is refused at once and nothing is pushed (LUA_TNONE).
    int32_t Begin(lua_State* luaState, const char* function, const char* table = nullptr,
                  const char* subTable = nullptr);
    // Whether `values` more values may go onto the stack for this call now; once not, the call
    // is refused.
    bool Room(int values);
    // The next argument; false when the call is refused (nothing pushed).
    bool PushNumber(double value);
    bool PushBoolean(bool value);
    // The global of that name as ScriptHost::GetGlobal reads it (its metamethods protected).
    bool PushGlobal(const char* name);
    // A new empty table as the next argument; its stack index, for filling its fields, or 0
    // when the call is refused.
    int32_t PushNewTable();
    // Stores a new empty table in the global `name` unless it holds a table; the stack and the
    // argument count are left as they were.
    void EnsureGlobalTable(const char* name);
    // Protected call with argumentCount arguments and no message handler, keeping all results;
    // a failure pops its message and keeps its code in status. Returns the stack top.
    uint32_t Invoke();

    uint32_t argumentCount = 0;
    uint32_t resultCount = 0;
    lua_State* state = nullptr;
    uint8_t invoked = 0;
    uint8_t isFunction = 0;
    // Set when a push found no room.
    uint8_t refused = 0;
    int32_t status = 0;
    // The stack top before Begin.
    int32_t base = 0;
};

// What a game function called from a script reads and returns. Argument n (from 0) is at stack
// index n + 1; an argument beyond the stack top is absent. No getter raises for a wrong or
// missing argument, except GetVector for a value that is not a table.
struct ScriptArgs
{
    explicit ScriptArgs(lua_State* luaState);

    // The number, 0 for anything that is neither a number nor a numeric string.
    float GetFloat(uint32_t n) const;
    // Truncated toward zero; NaN reads 0 and values out of range the nearest limit.
    int32_t GetInt(uint32_t n) const;
    // Truncated toward zero as a 64-bit integer (NaN 0, out of range the nearest limit), the low
    // 32 bits kept: -1 reads 4294967295.
    uint32_t GetUInt(uint32_t n) const;
    // False only for nil, false and an absent argument.
    bool GetBool(uint32_t n) const;
    // The string, a number as its text, "<invalid>" for anything else.
    const char* GetString(uint32_t n) const;
    bool IsNumber(uint32_t n) const;
    bool IsString(uint32_t n) const;
    bool IsBoolean(uint32_t n) const;
    // An explicit nil only: an absent argument is not nil.
    bool IsNil(uint32_t n) const;
    // Fields "x", "y" and "z" (a missing one reads 0) into the first three lanes; w is kept. A
    // value that is not a table raises a Lua error in the calling script: the caller must hold
    // nothing with a destructor when it calls this.
    void GetVector(uint32_t n, KoMathVPU::Vector4& out) const;

    // Each push counts one result; the function returns resultCount.
    void PushFloat(float value);
    void PushInt(int32_t value);
    void PushUInt(uint32_t value);
    void PushBool(bool value);
    // Null pushes nil.
    void PushString(const char* value);
    void PushNil();
    void PushGlobal(const char* name);
    // A new table {x, y, z}.
    void PushVector(const KoMathVPU::Vector4& value);

    uint32_t argumentCount;
    uint32_t resultCount;
    lua_State* state;
};
