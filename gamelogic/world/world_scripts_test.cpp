/*
 * Runs the runner against a real script host and Lua state, with a small bundle of test scripts.
 * The World functions append a note to one global string, so a single comparison checks which
 * functions ran, in what order and with what arguments. The usual path is to declare an instance,
 * activate it by placement or by id, call Arrive so that its script runs, and then call Update.
 * Run executes Lua text in the host's state, which is how the registered script functions are
 * reached.
 */
#include "gamelogic/world/world_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "flow/script/script_host.h"
#include "flow/script/script_host_test_support.h"

namespace world_scripts_test
{
// The runner's own behaviour, with the game's gate open: the module's gate (the local car in the
// vehicle world) is tested with the module that installs it.
bool MayRun(void*)
{
    return true;
}

// The "World" functions log what they see into the global string `seen`.
const char* const kWorldScript = R"(
seen = ""
local function note(text) seen = seen .. text .. ";" end
World = {}
function World.Bridge_StartScript(t)
  note("start " .. t.Speed .. " " .. t.Gain .. " " .. t.Label .. " " .. t.placement .. " " .. tostring(WorldScript_1 == t))
end
function World.Bridge_ResetScript(t) note("reset " .. t.placement) end
function World.Bridge_StopScript(t) note("stop " .. t.placement) end
function World.Bridge(t) note("frame " .. tostring(t.IsPaused)) end
function World.Crane(t) note("crane") ; error("crane broke") end
)";

// The host loads the "World" functions as a master script from its bundle; the placements'
// instance scripts (asset 4711 and the crane's) arrive through the loader when asked.
class WorldScriptsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bundle.Start());
        // The 4711 script counts its own runs in a global. The empty script with id 0 serves
        // declarations that leave sourceAssetId at its default.
        bundle.Write({{1, "World", true, kWorldScript}, {4711, "", false, "bridges = (bridges or 0) + 1"},
                      {0, "", false, ""}});
        WorldScriptRunner::RegisterScriptFunctions(host);
        ASSERT_TRUE(bundle.Load(host, &heap.heap));
        ASSERT_NE(host.GetState(), nullptr);
        runner.Init(&host, MayRun, nullptr);
        // Has to follow the host's load, because the runner refuses to load before the host has.
        ASSERT_TRUE(runner.Load());
    }
    void TearDown() override { host.Release(); }
    // The loader's frames and the host's, so that asked instances start.
    void Arrive() { bundle.Frames(host); }

    bool DeclareBridge(uint32_t id = 5150, int32_t placement = 3021)
    {
        // The mixed letter case of "int" and "FLOAT" checks that type names are matched without
        // regard to case; "Text" is not a numeric type and stays text.
        static const WorldScriptParameterDeclaration parameters[] = {
            {"Speed", "int", "12"}, {"Gain", "FLOAT", "0.75"}, {"Label", "Text", "North gate"}};
        WorldScriptDeclaration d;
        d.id = id;
        d.functionName = "Levels.Harbour.Bridge";
        d.placement = placement;
        d.sourceAssetId = 4711;
        d.parameters = parameters;
        d.parameterCount = 3;
        return runner.Declare(d);
    }
    std::string Run(const char* code)
    {
        lua_State* L = host.GetState();
        if (luaL_dostring(L, code) != 0)
        {
            // Copied into a std::string before the stack is cleared, since the Lua string may be
            // collected once it is off the stack.
            std::string error = lua_tostring(L, -1);
            lua_settop(L, 0);
            return "error: " + error;
        }
        // Numbers pass lua_isstring and come back as text, but nil and booleans give an empty
        // string. That is why the tests wrap such results in tostring.
        std::string out = lua_gettop(L) > 0 && lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return out;
    }
    std::string Seen() { return Run("return seen"); }

    // Members are destroyed in reverse order, so the heap outlives the host that was loaded with
    // it.
    script_host_test::ScriptHeap heap;
    script_host_test::ScriptBundleRig bundle;
    ScriptHost host;
    WorldScriptRunner runner;
};

TEST(WorldScriptsLoad, WaitsForTheScriptHost)
{
    script_host_test::ScriptHeap heap;
    ScriptHost host;
    host.backingHeap = &heap.heap;
    WorldScriptRunner runner;
    runner.Init(&host, MayRun, nullptr);
    // The early refusal must leave the runner unchanged, so that the same call succeeds once the
    // host is loaded.
    EXPECT_FALSE(runner.Load());
    EXPECT_EQ(runner.loadState, 0u);
    EXPECT_EQ(runner.nextScriptNumber, 1u);
    ASSERT_NE(script_host_test::LoadWithoutBundle(host, nullptr), nullptr);
    EXPECT_TRUE(runner.Load());
    EXPECT_EQ(runner.loadState, 7u);
    EXPECT_TRUE(runner.Load());
    host.Release();
}

TEST_F(WorldScriptsTest, DeclarationKeepsTheRecordsTheRunnerNeeds)
{
    ASSERT_TRUE(DeclareBridge());
    const WorldScriptInstance& i = runner.instances[0];
    EXPECT_STREQ(i.functionName, "Bridge");
    // 0x1267 is 4711, under the fixed high word 0x01000000.
    EXPECT_EQ(i.scriptResource, 0x0100000000001267ull);
    EXPECT_EQ(i.placementId, 3021);
    EXPECT_EQ(i.scriptSlot, -1);
    ASSERT_EQ(i.parameterCount, 3u);
    EXPECT_TRUE(i.parameters[0].isNumber);
    EXPECT_FLOAT_EQ(i.parameters[0].number, 12.0f);
    EXPECT_TRUE(i.parameters[1].isNumber);
    EXPECT_FLOAT_EQ(i.parameters[1].number, 0.75f);
    EXPECT_FALSE(i.parameters[2].isNumber);
    EXPECT_STREQ(i.parameters[2].text, "North gate");

    // A base name whose "_StartScript" name would not fit 62 characters is refused.
    WorldScriptDeclaration longName;
    longName.id = 7;
    // The base name has 51 characters, one above the limit of 50: with the 12 of "_StartScript" it
    // would need 63.
    longName.functionName = "Levels.ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJX";
    EXPECT_FALSE(runner.Declare(longName));
    WorldScriptDeclaration noName;
    EXPECT_FALSE(runner.Declare(noName));
    // Neither refused declaration took a place in the table.
    EXPECT_EQ(runner.instanceCount, 1u);
}

TEST_F(WorldScriptsTest, PlacementStreamsInStartsOnTheNextUpdateAndRunsEveryFrame)
{
    ASSERT_TRUE(DeclareBridge());
    runner.OnPlacementLoaded(3021);
    ASSERT_EQ(runner.activeCount, 1u);
    EXPECT_EQ(runner.instances[0].scriptSlot, 0);
    EXPECT_EQ(host.GetSlotState(0), ScriptHost::kSlotLoading);
    EXPECT_EQ(host.slots[0].scriptId, 0x1267u);
    EXPECT_EQ(Seen(), "");
    EXPECT_EQ(Run("return tostring(IsScriptInstanceLoaded(5150))"), "true");
    // The slot is still loading and has no running thread, so Update passes the instance over
    // without starting it.
    runner.Update();
    EXPECT_EQ(Seen(), "") << "nothing runs before the instance's script has run";

    Arrive();
    EXPECT_EQ(host.GetSlotState(0), ScriptHost::kSlotRunning);
    // The instance's own script has run once on arrival, before the runner has called any of its
    // functions.
    EXPECT_EQ(Run("return bridges"), "1");
    runner.Update();
    // Start and first frame happen in the same Update. 0.75 is exact in a float, so it prints as
    // written, and the "true" shows that the argument is the very table stored under
    // WorldScript_1.
    EXPECT_EQ(Seen(), "start 12 0.75 North gate 3021 true;frame false;");
    EXPECT_STREQ(runner.instances[0].globalName, "WorldScript_1");
    EXPECT_EQ(runner.nextScriptNumber, 2u);
    EXPECT_EQ(Run("return GetWorldScriptParameterTable(5150).Label"), "North gate");
    EXPECT_EQ(Run("return tostring(GetWorldScriptPlacementID(5150))"), "3021");

    Run("PauseWorldScript(5150)");
    // The frame function is still called while paused and sees IsPaused as true.
    runner.Update();
    EXPECT_EQ(lua_gettop(host.GetRunningThread(runner.instances[0].scriptSlot)), 0)
        << "a frame's call leaves nothing on its thread's stack";
    EXPECT_EQ(Seen(), "start 12 0.75 North gate 3021 true;frame false;frame true;");
    EXPECT_EQ(Run("return tostring(IsScriptInstancePaused(5150))"), "true");
    // The instance has started, so the reset runs inside this call; no Update comes between it and
    // the check.
    Run("ResumeWorldScript(5150) ResetWorldScript(5150)");
    EXPECT_EQ(Seen(), "start 12 0.75 North gate 3021 true;frame false;frame true;reset 3021;");

    // Streaming out stops it: the stop function, the global gone, the slot released.
    runner.OnPlacementUnloaded(3021);
    EXPECT_EQ(runner.activeCount, 0u);
    EXPECT_EQ(host.GetSlotState(0), ScriptHost::kSlotFree);
    EXPECT_EQ(Run("return tostring(WorldScript_1)"), "nil");
    EXPECT_EQ(Seen(), "start 12 0.75 North gate 3021 true;frame false;frame true;reset 3021;stop 3021;");

    // Active again: a new global name on its next start.
    Run("LoadScriptInstance(5150)");
    Arrive();
    runner.Update();
    EXPECT_STREQ(runner.instances[0].globalName, "WorldScript_2");
}

TEST_F(WorldScriptsTest, ResetAskedBeforeActivationRunsRightAfterTheStart)
{
    ASSERT_TRUE(DeclareBridge(88, -40));
    // Not active yet, so the request is remembered in the table entry and no function is called.
    Run("ResetWorldScript(88)");
    EXPECT_TRUE(runner.instances[0].resetPending);
    EXPECT_EQ(Seen(), "");
    // The second request finds the instance active and does nothing; otherwise it would be listed
    // twice.
    Run("LoadScriptInstance(88) LoadScriptInstance(88)");
    EXPECT_EQ(runner.activeCount, 1u);
    Arrive();
    runner.Update();
    // One Update gives all three notes: the pending reset runs after the start and before the
    // first frame.
    EXPECT_EQ(Seen(), "start 12 0.75 North gate -40 true;reset -40;frame false;");
    EXPECT_FALSE(runner.instances[0].resetPending);
}

TEST_F(WorldScriptsTest, StoppedBeforeItStartedCallsNothing)
{
    ASSERT_TRUE(DeclareBridge());
    // Unloading an instance that is not active changes nothing.
    Run("UnloadScriptInstance(5150)");
    EXPECT_EQ(runner.activeCount, 0u);
    // Both calls run before the loader can answer, so the instance is stopped while its slot is
    // still loading.
    Run("LoadScriptInstance(5150) UnloadScriptInstance(5150)");
    EXPECT_EQ(runner.activeCount, 0u);
    EXPECT_EQ(host.GetSlotState(0), ScriptHost::kSlotDraining) << "its script is still being acquired";
    Arrive();
    EXPECT_EQ(host.GetSlotState(0), ScriptHost::kSlotFree);
    EXPECT_EQ(Seen(), "");
    // A number is used up by a start, and this instance was stopped before it had one.
    EXPECT_EQ(runner.nextScriptNumber, 1u);
    // A position past the active list stops nothing.
    runner.OnPlacementLoaded(3021);
    // With one active instance the valid position is 0.
    runner.Stop(1);
    EXPECT_EQ(runner.activeCount, 1u);
}

TEST_F(WorldScriptsTest, FrameErrorsAndMissingFunctionsAreIgnored)
{
    WorldScriptDeclaration crane;
    crane.id = 61;
    crane.functionName = "Crane";
    crane.placement = 9;
    WorldScriptDeclaration ghost;
    ghost.id = 62;
    ghost.functionName = "Docks.Ghost";
    ghost.placement = 9;
    // Declared first, ghost also starts first and takes WorldScript_1 although World has no
    // function for it. The bridge becomes WorldScript_3, which is why its start note below ends in
    // "false".
    ASSERT_TRUE(runner.Declare(ghost));
    ASSERT_TRUE(runner.Declare(crane));
    ASSERT_TRUE(DeclareBridge(63, 9));
    runner.OnPlacementLoaded(9);
    ASSERT_EQ(runner.activeCount, 3u);
    Arrive();
    runner.Update();
    runner.Update();
    // The crane notes its frame and then raises an error, in both updates. The bridge behind it
    // still gets its frames, so one failing instance does not end the loop.
    EXPECT_EQ(Seen(), "crane;start 12 0.75 North gate 9 false;frame false;crane;frame false;");
    EXPECT_STREQ(runner.instances[0].globalName, "WorldScript_1");
    EXPECT_STREQ(runner.instances[2].globalName, "WorldScript_3");
    EXPECT_EQ(lua_gettop(host.GetState()), 0);
    // Indexes follow the order of declaration from 0, so index 1 is the crane with id 61.
    EXPECT_EQ(Run("return GetScriptInstanceCount() .. ' ' .. GetWorldScriptIDFromIndex(1)"), "3 61");
    // select('#') counts the values returned: one nil gives 1, while returning nothing would give
    // 0.
    EXPECT_EQ(Run("return select('#', GetWorldScriptIDFromIndex(3)) .. tostring(GetWorldScriptIDFromIndex(3))"),
              "1nil")
        << "outside the table: an explicit nil";
    EXPECT_EQ(Run("return tostring(GetWorldScriptIDFromIndex(-1))"), "nil");
}

TEST_F(WorldScriptsTest, ActivationIsRefusedWhenFull)
{
    // 33 instances fit the table of 64 but are one more than may be active. The ids are 3, 6 and
    // so on up to 99, so 99 is the one left out.
    for (uint32_t id = 1; id <= 33; ++id)
    {
        WorldScriptDeclaration d;
        d.id = id * 3;
        d.functionName = "Crane";
        d.placement = 77;
        ASSERT_TRUE(runner.Declare(d));
    }
    runner.OnPlacementLoaded(77);
    EXPECT_EQ(runner.activeCount, 32u);
    EXPECT_EQ(Run("return tostring(IsScriptInstanceLoaded(99))"), "false");

    // No free host slot: the instance stays inactive.
    runner.OnPlacementUnloaded(77);
    EXPECT_EQ(runner.activeCount, 0u);
    Arrive(); // the unloaded slots are free once their answers are in
    // Fills the slots straight through the host, so the refusal below comes from the host and not
    // from the runner's own limit of 32.
    for (int32_t i = 0; i < int32_t(ScriptHost::kSlotCount); ++i)
        ASSERT_EQ(host.LoadScriptInstance(1, ScriptHost::kScriptIdHigh, nullptr), i);
    EXPECT_EQ(host.LoadScriptInstance(1, ScriptHost::kScriptIdHigh, nullptr), -1);
    Run("LoadScriptInstance(3)");
    EXPECT_EQ(runner.activeCount, 0u);
    // A refused activation returns before it writes the slot, so the -1 left by the earlier stop
    // remains.
    EXPECT_EQ(runner.instances[0].scriptSlot, -1);
}

TEST(WorldScriptsEmpty, EveryIdFunctionAnswersNothing)
{
    script_host_test::ScriptHeap heap;
    ScriptHost host;
    WorldScriptRunner runner;
    runner.Init(&host, MayRun, nullptr);
    WorldScriptRunner::RegisterScriptFunctions(host);
    lua_State* L = script_host_test::LoadWithoutBundle(host, &heap.heap);
    ASSERT_NE(L, nullptr);
    // select('#') separates a function that returns no value, counted as 0, from one that returns
    // an explicit nil, counted as 1.
    ASSERT_EQ(luaL_dostring(L, "return GetScriptInstanceCount(), select('#', IsScriptInstanceLoaded(1)), "
                               "select('#', IsScriptInstancePaused(1)), GetWorldScriptParameterTable(1), "
                               "GetWorldScriptPlacementID(1), select('#', GetWorldScriptIDFromIndex(0))"),
              0);
    ASSERT_EQ(lua_gettop(L), 6);
    EXPECT_EQ(lua_tointeger(L, 1), 0);
    EXPECT_EQ(lua_tointeger(L, 2), 0);
    EXPECT_EQ(lua_tointeger(L, 3), 0);
    EXPECT_TRUE(lua_isnil(L, 4));
    EXPECT_TRUE(lua_isnil(L, 5));
    EXPECT_EQ(lua_tointeger(L, 6), 1) << "an explicit nil";
    lua_settop(L, 0);
    // A result of 0 means the chunk raised no error: with an unknown id these functions quietly do
    // nothing.
    EXPECT_EQ(luaL_dostring(L, "LoadScriptInstance(1) UnloadScriptInstance(1) PauseWorldScript(1) "
                               "ResumeWorldScript(1) ResetWorldScript(1)"),
              0);
    // Released while the heap it was loaded with still exists.
    host.Release();
}
} // namespace world_scripts_test
