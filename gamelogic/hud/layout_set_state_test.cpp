/*
 * Checks the layout override stack first by itself and then through the script functions. The
 * plain tests use a state without a module; the scripted one runs Lua chunks against a whole
 * module and changes modes in between, to show that the base changes while the overrides stay.
 */
#include "gamelogic/hud/layout_set_state.h"

#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"

#include <lua.hpp>

#include "gamelogic/hud/hud_test_world.h"
#include "gamelogic/hud/reporter_scripts.h"

namespace layout_set_state_test
{
using hud_test::Hud;
TEST(LayoutSetState, OverridesStackOverTheBase)
{
    LayoutSetState s;
    s.Init(nullptr);
    EXPECT_EQ(s.GetActiveLayoutSet(), 0u);
    s.SetLayoutSet(5);
    EXPECT_TRUE(s.PushLayoutSetOverride(7));
    EXPECT_TRUE(s.PushLayoutSetOverride(9));
    EXPECT_EQ(s.GetActiveLayoutSet(), 9u);
    struct Step
    {
        bool popped;
        uint32_t active;
    };
    // From 9 over 7 over base 5, the first pop uncovers 7, the second the base, and the third
    // finds the stack empty and changes nothing.
    for (const Step step : {Step{true, 7}, Step{true, 5}, Step{false, 5}})
    {
        EXPECT_EQ(s.PopLayoutSetOverride(), step.popped);
        EXPECT_EQ(s.GetActiveLayoutSet(), step.active);
    }
    EXPECT_EQ(s.overrides[1], 9u) << "a popped value stays in its place";

    s.PushLayoutSetOverride(3);
    s.SetLayoutSet(8);
    EXPECT_EQ(s.GetActiveLayoutSet(), 3u) << "the override stays on top of a new base";
    s.PopLayoutSetOverride();
    EXPECT_EQ(s.GetActiveLayoutSet(), 8u);
}

TEST(LayoutSetState, ASixthOverrideIsRefused)
{
    LayoutSetState s;
    s.Init(nullptr);
    // Ids 11 to 15 fill the five places, so 16 is refused and 15 stays on top.
    for (uint32_t id = 11; id <= 15; ++id)
        EXPECT_TRUE(s.PushLayoutSetOverride(id));
    EXPECT_FALSE(s.PushLayoutSetOverride(16));
    EXPECT_EQ(s.overrideCount, 5u);
    EXPECT_EQ(s.GetActiveLayoutSet(), 15u);
    s.PopLayoutSetOverride();
    EXPECT_EQ(s.GetActiveLayoutSet(), 14u);
}

class LayoutSetScriptsTest : public hud_test::HudWorldTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it builds the module whose script host and heap are
        // used next.
        HudWorldTest::SetUp();
        ReporterScripts::Register(module->scriptHost);
        L = script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
        ASSERT_NE(L, nullptr);
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the Lua error text is
    // printed with it.
    void Run(const char* chunk) { ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1); }
    lua_State* L = nullptr;
};

TEST_F(LayoutSetScriptsTest, ScriptsGoThroughTheCurrentReporterAndTheStateOutlivesModeChanges)
{
    LayoutSetState& s = module->layoutSets;
    EXPECT_EQ(s.module, module.get());
    EXPECT_EQ(s.competitors, &module->competitors);
    Run("SetLayoutSet(5.9)");
    EXPECT_EQ(s.baseLayoutSet, 0u) << "no mode is current: nothing to go through";
    modes().SetMode(2);
    // 5.9 becomes base 5, then 7.2 is pushed as 7 and 9 goes on top of it.
    Run("SetLayoutSet(5.9); SetLayoutSetOverride(7.2); SetLayoutSetOverride(9)");
    EXPECT_EQ(s.baseLayoutSet, 5u) << "the argument is truncated";
    EXPECT_EQ(s.GetActiveLayoutSet(), 9u);
    Run("SetLayoutSet(); SetLayoutSetOverride('x')");
    EXPECT_EQ(s.overrideCount, 2u) << "without a number nothing is set";
    EXPECT_EQ(s.baseLayoutSet, 5u);
    // The challenge mode sets its base on activation; the stack stays.
    modes().SetMode(1);
    EXPECT_EQ(s.baseLayoutSet, 220071u);
    EXPECT_EQ(s.GetActiveLayoutSet(), 9u);
    Run("ClearLayoutSetOverride()");
    EXPECT_EQ(s.GetActiveLayoutSet(), 7u);
    uint32_t mode = 0;
    EXPECT_TRUE(module->reporterHost.GetModeLayoutSet(mode));
    EXPECT_EQ(mode, 349094u) << "the challenge mode's own layout set";
    // Mode 2 reports layout set 0, yet override 7 is still the active one.
    modes().SetMode(2);
    EXPECT_TRUE(module->reporterHost.GetModeLayoutSet(mode));
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(s.GetActiveLayoutSet(), 7u);
}
} // namespace layout_set_state_test
