/*
 * Exercises ScriptFunctionCall and ScriptArgs against a real Lua state that the fixture makes for
 * each test and closes after it. Calls into Lua are built directly on the stack: Run defines the
 * script functions, Begin finds one, arguments follow, and Invoke's results are read by index.
 * Calls out of Lua go through C functions registered as globals, which hand their readings back in
 * file-level variables or as results checked by asserts inside the script. The state comes from
 * luaL_newstate, so ScriptHost::Of finds no host for it and ScriptHost::Call is a plain lua_pcall
 * here.
 */
#include "flow/script/script_function_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <lua.hpp>

namespace
{
// A real Lua state with the base library, for scripts of the tests' own.
class ScriptCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        // Opened by hand rather than with luaL_openlibs, so scripts here have assert, error, type
        // and setmetatable but no string or math library.
        lua_pushcfunction(L, luaopen_base);
        lua_call(L, 0, 0);
        lua_settop(L, 0);
    }
    void TearDown() override { lua_close(L); }
    // The ASSERT macros return from Run only, so a test goes on after a script that failed; the
    // error message then stays on the stack. A script that succeeds leaves the stack as it was.
    void Run(const char* source)
    {
        ASSERT_EQ(luaL_loadstring(L, source), 0) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    }
    lua_State* L = nullptr;
};

TEST_F(ScriptCallTest, BeginFindsGlobalsTableFieldsAndSubTableFields)
{
    Run("function F(a) return 'global', a end "
        "T = {F = function(a, b) return 'table', a, b end, S = {F = function() return 'sub' end}, N = 5}");
    struct Case
    {
        const char* function;
        const char* table;
        const char* subTable;
        int type;
        // The first result expected from the call; null marks a value that is looked up but not
        // called.
        const char* first;
    };
    // The last three rows fail on the subtable or table: T.NoSub is missing, T.N is a number and
    // the global F is a function. Each must still push one nil.
    const Case cases[] = {
        {"F", nullptr, nullptr, LUA_TFUNCTION, "global"},
        {"F", "T", nullptr, LUA_TFUNCTION, "table"},
        {"F", "T", "S", LUA_TFUNCTION, "sub"},
        {"N", "T", nullptr, LUA_TNUMBER, nullptr},
        {"Missing", nullptr, nullptr, LUA_TNIL, nullptr},
        {"F", "NoTable", nullptr, LUA_TNIL, nullptr},
        {"F", "T", "NoSub", LUA_TNIL, nullptr},
        {"F", "T", "N", LUA_TNIL, nullptr},
        {"x", "F", nullptr, LUA_TNIL, nullptr},
    };
    for (const Case& c : cases)
    {
        const std::string label = std::string(c.function) + " " + (c.table ? c.table : "-") + " " + (c.subTable ? c.subTable : "-");
        lua_settop(L, 0);
        lua_pushinteger(L, 99); // something the caller had on the stack
        ScriptFunctionCall call;
        // Stale values, to show that Begin clears them and one object can serve several calls.
        call.argumentCount = 7;
        call.status = 3;
        EXPECT_EQ(call.Begin(L, c.function, c.table, c.subTable), c.type) << label;
        EXPECT_EQ(lua_gettop(L), 2) << label << ": exactly one value pushed";
        EXPECT_EQ(call.isFunction, c.type == LUA_TFUNCTION ? 1 : 0) << label;
        EXPECT_EQ(call.argumentCount, 0u) << label;
        EXPECT_EQ(call.status, 0) << label;
        EXPECT_EQ(call.state, L);
        if (c.first == nullptr)
            continue;
        // Arguments pushed by hand must be counted one by one, since the count is what tells
        // Invoke how many values lie above the function.
        lua_pushstring(L, "arg1");
        ++call.argumentCount;
        lua_pushnumber(L, 2.5);
        ++call.argumentCount;
        // The top includes what lay below the call: for the global F the stack ends as 99,
        // "global", "arg1", so top and resultCount are 3 although the function returned two
        // values.
        const uint32_t top = call.Invoke();
        EXPECT_EQ(call.status, 0) << label;
        EXPECT_EQ(call.invoked, 1);
        EXPECT_EQ(call.argumentCount, 0u);
        EXPECT_EQ(call.resultCount, top);
        // Results start at the index where the function stood, above the caller's 99.
        EXPECT_STREQ(lua_tostring(L, 2), c.first) << label;
        EXPECT_EQ(lua_tointeger(L, 1), 99) << label;
    }
    // All results are kept: the table function returns three values.
    lua_settop(L, 0);
    ScriptFunctionCall call;
    call.Begin(L, "F", "T");
    lua_pushstring(L, "a");
    lua_pushstring(L, "b");
    call.argumentCount = 2;
    EXPECT_EQ(call.Invoke(), 3u);
    EXPECT_STREQ(lua_tostring(L, 3), "b");
}

TEST_F(ScriptCallTest, BeginRaisesNoErrorThroughMetatables)
{
    // A strict-globals guard raises on any read of a missing global; the lookups are raw.
    Run("setmetatable(_G, {__index = function(t, k) error('no global ' .. k) end})");
    ScriptFunctionCall call;
    // This runs outside any protected call, so an error raised by the guard would end the whole
    // test process. The search stops at "Missing", and a single nil stands for the whole path.
    EXPECT_EQ(call.Begin(L, "F", "Missing", "Deeper"), LUA_TNIL);
    EXPECT_EQ(call.isFunction, 0);
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(ScriptCallTest, InvokeOfAMissingOrFailingFunctionKeepsItsStatus)
{
    Run("function Boom() error('boom') end");
    ScriptFunctionCall call;
    call.Begin(L, "NotDefined");
    // Begin pushed nil, and calling nil is itself a Lua error, so a missing function needs no
    // check before Invoke.
    EXPECT_EQ(call.Invoke(), 0u);
    EXPECT_NE(call.status, 0);
    EXPECT_EQ(lua_gettop(L), 0) << "the message is popped";

    lua_pushinteger(L, 1);
    call.Begin(L, "Boom");
    lua_pushinteger(L, 5);
    ++call.argumentCount;
    // The 1 left is the caller's own value: the function and its argument are consumed and the
    // message is popped.
    EXPECT_EQ(call.Invoke(), 1u);
    EXPECT_EQ(call.status, LUA_ERRRUN);
    EXPECT_EQ(call.argumentCount, 0u);
    // invoked records that the call was made, not that it succeeded; status tells that.
    EXPECT_EQ(call.invoked, 1);
}

TEST_F(ScriptCallTest, PushNewTableAndEnsureGlobalTable)
{
    Run("function Sum(t) return t.a + t.b end Existing = {k = 1} NotTable = 4");
    ScriptFunctionCall call;
    call.Begin(L, "Sum");
    // The function is at index 1, so the table is at 2. The index is absolute and stays valid
    // while field values are pushed above it.
    const int32_t index = call.PushNewTable();
    EXPECT_EQ(index, 2);
    EXPECT_EQ(call.argumentCount, 1u);
    lua_pushnumber(L, 1.5);
    lua_setfield(L, index, "a");
    lua_pushnumber(L, 2);
    lua_setfield(L, index, "b");
    // Called between Begin and Invoke on purpose: a half-built call must survive it, with the
    // function and its table still the top two values.
    call.EnsureGlobalTable("Fresh");
    EXPECT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(call.argumentCount, 1u);
    ASSERT_EQ(call.Invoke(), 1u);
    EXPECT_DOUBLE_EQ(lua_tonumber(L, 1), 3.5);
    lua_settop(L, 0);

    call.EnsureGlobalTable("Existing");
    call.EnsureGlobalTable("NotTable");
    Run("assert(type(Fresh) == 'table') assert(Existing.k == 1) assert(type(NotTable) == 'table')");
}

// The argument conversions, read through a C function called from Lua.
struct Read
{
    float f;
    int32_t i;
    uint32_t u;
    bool b;
    bool isNumber, isString, isBoolean, isNil;
    // A copy, because Lua may collect the string once the C function has returned.
    std::string s;
};
Read g_read;
uint32_t g_argumentCount = 0;

int ReadFirst(lua_State* state)
{
    ScriptArgs args(state);
    g_argumentCount = args.argumentCount;
    // Braces evaluate left to right, so GetString comes last: Lua's string conversion can turn a
    // number on the stack into a string in place, and the other readings are taken by then.
    g_read = Read{args.GetFloat(0), args.GetInt(0),    args.GetUInt(0),     args.GetBool(0),   args.IsNumber(0),
                  args.IsString(0), args.IsBoolean(0), args.IsNil(0),       args.GetString(0)};
    return 0;
}

TEST_F(ScriptCallTest, ArgumentConversions)
{
    lua_register(L, "ReadFirst", ReadFirst);
    struct Case
    {
        const char* argument;
        float f;
        int32_t i;
        uint32_t u;
        bool b, isNumber, isString, isBoolean, isNil;
        const char* s;
    };
    // The empty argument differs from nil only in isNil and the argument count. 4294967296 + 7
    // clamps to 2147483647 as an int but keeps its low 32 bits, 7, as unsigned; -3000000000 wraps
    // to 4294967296 - 3000000000 = 1294967296. 2147483646.5 must read 2147483646, which a detour
    // through float would miss, as the nearest float is 2147483648.
    const Case cases[] = {
        {"", 0, 0, 0, false, false, false, false, false, "<invalid>"},
        {"nil", 0, 0, 0, false, false, false, false, true, "<invalid>"},
        {"2.75", 2.75f, 2, 2, true, true, true, false, false, "2.75"},
        {"-2.75", -2.75f, -2, 4294967294u, true, true, true, false, false, "-2.75"},
        {"'12.5'", 12.5f, 12, 12, true, true, true, false, false, "12.5"},
        {"'abc'", 0, 0, 0, true, false, true, false, false, "abc"},
        {"true", 0, 0, 0, true, false, false, true, false, "<invalid>"},
        {"false", 0, 0, 0, false, false, false, true, false, "<invalid>"},
        {"{}", 0, 0, 0, true, false, false, false, false, "<invalid>"},
        {"4294967295", 4294967295.0f, 2147483647, 4294967295u, true, true, true, false, false, "4294967295"},
        {"4294967296 + 7", 4294967303.0f, 2147483647, 7, true, true, true, false, false, "4294967303"},
        {"2147483646.5", 2147483646.5f, 2147483646, 2147483646u, true, true, true, false, false, "2147483646.5"},
        {"-2147483647.5", -2147483647.5f, -2147483647, 2147483649u, true, true, true, false, false, "-2147483647.5"},
        {"-1", -1, -1, 4294967295u, true, true, true, false, false, "-1"},
        {"-3000000000", -3e9f, -2147483647 - 1, 1294967296u, true, true, true, false, false, "-3000000000"},
        {"0/0", NAN, 0, 0, true, true, true, false, false, nullptr},
        {"1/0", INFINITY, 2147483647, 4294967295u, true, true, true, false, false, "inf"},
        {"-1/0", -INFINITY, -2147483647 - 1, 0, true, true, true, false, false, "-inf"},
        {"1e300", INFINITY, 2147483647, 4294967295u, true, true, true, false, false, "1e+300"},
    };
    for (const Case& c : cases)
    {
        const std::string source = std::string("ReadFirst(") + c.argument + ")";
        // Otherwise a script that failed before reaching ReadFirst would be compared with the
        // previous case's values.
        g_read = Read{};
        Run(source.c_str());
        if (std::isnan(c.f))
            EXPECT_TRUE(std::isnan(g_read.f)) << source;
        else
            EXPECT_FLOAT_EQ(g_read.f, c.f) << source;
        EXPECT_EQ(g_read.i, c.i) << source;
        EXPECT_EQ(g_read.u, c.u) << source;
        EXPECT_EQ(g_read.b, c.b) << source;
        EXPECT_EQ(g_read.isNumber, c.isNumber) << source;
        EXPECT_EQ(g_read.isString, c.isString) << source;
        EXPECT_EQ(g_read.isBoolean, c.isBoolean) << source;
        EXPECT_EQ(g_read.isNil, c.isNil) << source;
        // The text of NaN varies by platform, in its sign for one, so that row leaves it
        // unchecked.
        if (c.s != nullptr)
        {
            EXPECT_EQ(g_read.s, c.s) << source;
        }
        EXPECT_EQ(g_argumentCount, c.argument[0] != '\0' ? 1u : 0u) << source;
    }
}

int VectorRoundTrip(lua_State* state)
{
    ScriptArgs args(state);
    // Starting at -1 tells a missing field read as 0 from a lane left alone; 42 shows that w is
    // kept.
    KoMathVPU::Vector4 v{-1.0f, -1.0f, -1.0f, 42.0f};
    // Argument 1 is the script's second. If it is not a table, control leaves here for the
    // enclosing lua_pcall and nothing below runs.
    args.GetVector(1, v);
    const float w = v.w;
    lua_settop(state, 0);
    args.PushVector(v);
    args.PushFloat(w);
    args.PushUInt(4294967295u);
    args.PushInt(-7);
    args.PushBool(true);
    args.PushString("text");
    args.PushNil();
    args.PushGlobal("Marker");
    // Eight results, the nil included. Were it not counted, Lua would take only the top seven and
    // the vector would be lost.
    return int(args.resultCount);
}

TEST_F(ScriptCallTest, VectorsAndPushedResults)
{
    lua_register(L, "VectorRoundTrip", VectorRoundTrip);
    // y = '2' checks that a numeric string is accepted as a field, and v.w == nil that the pushed
    // table carries no w although one was passed in.
    Run("Marker = 'm' "
        "local v, w, u, i, b, s, n, g = VectorRoundTrip(0, {x = 1.5, z = -3, w = 9, y = '2'}) "
        "assert(v.x == 1.5 and v.y == 2 and v.z == -3 and v.w == nil, 'vector') "
        "assert(w == 42, 'w untouched') assert(u == 4294967295) assert(i == -7) "
        "assert(b == true and s == 'text' and n == nil and g == 'm') "
        "local m = VectorRoundTrip(0, {y = 4}) assert(m.x == 0 and m.y == 4 and m.z == 0, 'missing fields read 0')");
    // A value that is not a table raises in the calling script, caught by its protected call.
    ASSERT_EQ(luaL_loadstring(L, "VectorRoundTrip(0, 5)"), 0);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    ASSERT_EQ(luaL_loadstring(L, "VectorRoundTrip(0)"), 0);
    // With a single argument the vector is absent, which raises just as a number does. The message
    // of the failure before is still on the stack, harmlessly below this chunk.
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
}
} // namespace
