#pragma once
// The script tables' test world: the road tests' world (game-logic module, competitors, cars,
// roads) with every script table registered through the module's own registration into a real
// Lua 5.1 state, and a runner for snippets whose results stay on the stack.
#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"

#include <lua.hpp>

#include "gamelogic/roads/road_test_support.h"
#include "gamelogic/scriptapi/script_api_support.h"

namespace script_api_test
{
class ScriptWorldTest : public roads_test::RoadWorldTest
{
protected:
    void SetUp() override
    {
        RoadWorldTest::SetUp();
        ScriptApi::ResetLinks();
        module->RegisterScriptFunctions();
        L = script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        ScriptApi::ResetLinks();
        RoadWorldTest::TearDown();
    }
    // Runs the chunk; its results stay on the stack.
    void Run(const char* chunk)
    {
        lua_settop(L, 0);
        ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
    }
    double Number(int i) const { return lua_tonumber(L, i); }
    bool Bool(int i) const { return lua_toboolean(L, i) != 0; }
    bool IsNil(int i) const { return lua_isnil(L, i) != 0; }
    std::string Text(int i) const
    {
        const char* s = lua_tostring(L, i);
        return s != nullptr ? s : "(not text)";
    }
    // True when the global is a C function.
    bool IsCFunction(const char* name)
    {
        lua_getglobal(L, name);
        const bool is = lua_iscfunction(L, -1) != 0;
        lua_pop(L, 1);
        return is;
    }
    lua_State* L = nullptr;
};
} // namespace script_api_test
