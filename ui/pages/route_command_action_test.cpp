/*
 * Runs small Lua snippets through the real script state and checks what reaches the installed
 * callback. The fixture points the process-wide target at its own log, Run executes a snippet with
 * or without a control scope, and the tests then read the log.
 */
#include "ui/pages/route_command_action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <lua.hpp>

#include "ui/pages/page_script_test_support.h"
#include "ui/pages/ui_action_table.h"

namespace route_command_action_test
{
struct Routed
{
    std::string id, command, argument;
};

// The strings are copied here because the pointers belong to Lua values, which Run removes from
// the stack before the tests look at the log.
void Record(void* context, const char* id, const char* command, const char* argument)
{
    static_cast<std::vector<Routed>*>(context)->push_back({id, command, argument});
}

// A page whose script state has the UI actions, with the action pointed at a log.
class RouteCommandActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.OpenPage();
        rig.LoadScript("s", "s = {}");
        rig.Build(R"({"s": {"type": "lua", "script": "s"}})");
        control = static_cast<LuaControl*>(rig.runner.controls.Find("s"));
        ASSERT_NE(control, nullptr);
        RouteCommandAction::SetTarget(Record, &routed);
    }
    // The target outlives the fixture, so it is cleared before the log it points to is destroyed.
    void TearDown() override { RouteCommandAction::SetTarget(nullptr, nullptr); }

    // Runs the code as a control's script call would and gives the number of results.
    int Run(const char* code, bool asControl = true)
    {
        lua_State* L = rig.runner.scriptHost.GetState();
        // Starting from an empty stack makes lua_gettop after the call equal the number of
        // results.
        lua_settop(L, 0);
        EXPECT_EQ(luaL_loadstring(L, code), 0) << code;
        int status = 0;
        if (asControl)
        {
            // The scope supplies the current runner that Handle asks for; its braces end it right
            // after the call.
            UiActionContext::Scope scope(&rig.runner, control);
            status = lua_pcall(L, 0, LUA_MULTRET, 0);
        }
        else
            status = lua_pcall(L, 0, LUA_MULTRET, 0);
        EXPECT_EQ(status, 0) << code;
        const int results = lua_gettop(L);
        lua_settop(L, 0);
        return results;
    }

    ScriptedPageRig rig;
    LuaControl* control = nullptr;
    std::vector<Routed> routed;
};

TEST_F(RouteCommandActionTest, HandsTheThreeTextsOnAndReturnsNothing)
{
    const struct
    {
        const char* code;
        Routed seen;
    } cases[] = {
        {"return RouteCommand('MAP', 'SETMODE', '1')", {"MAP", "SETMODE", "1"}},
        {"return RouteCommand('ROADS', 'SETINDEX', 12)", {"ROADS", "SETINDEX", "12"}},
        {"return RouteCommand('ROADS', 'SETINDEX')", {"ROADS", "SETINDEX", "<invalid>"}},
        {"return RouteCommand('ROADS', {}, true)", {"ROADS", "<invalid>", "<invalid>"}},
        {"return RouteCommand(nil, 'X', '2')", {"<invalid>", "X", "2"}},
    };
    for (const auto& c : cases)
    {
        // Without this the size check of 1 would fail from the second case on.
        routed.clear();
        EXPECT_EQ(Run(c.code), 0) << c.code;
        ASSERT_EQ(routed.size(), 1u) << c.code;
        EXPECT_EQ(routed[0].id, c.seen.id) << c.code;
        EXPECT_EQ(routed[0].command, c.seen.command) << c.code;
        EXPECT_EQ(routed[0].argument, c.seen.argument) << c.code;
    }
}

TEST_F(RouteCommandActionTest, NothingOutsideAControlCallOrWithoutATarget)
{
    Run("RouteCommand('MAP', 'SETMODE', '1')", false);
    EXPECT_TRUE(routed.empty()) << "a script's top-level code routes nothing";
    // A context given with a null dispatch is not kept, which the next check shows.
    RouteCommandAction::SetTarget(nullptr, &routed);
    EXPECT_EQ(RouteCommandAction::GetContext(), nullptr);
    Run("RouteCommand('MAP', 'SETMODE', '1')");
    EXPECT_TRUE(routed.empty());
}
} // namespace route_command_action_test
