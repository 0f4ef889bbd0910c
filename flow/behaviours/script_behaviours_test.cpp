/*
 * Drives the script and system states through a real state machine and checks what reaches the
 * game. Most tests start one state by its type name, step the machine with Update, then read the
 * recorded link calls or the commands posted to the system inbox. The script state is tested
 * twice: over fake slots whose thread and state the test sets by hand, and over a real ScriptHost
 * loading from a bundle. Leave only marks the state, so an Update has to follow it before the
 * leaving hooks can be checked.
 */
#include "flow/behaviours/script_behaviours.h"

#include <lua.hpp>

#include "flow/behaviours/flow_behaviour_fixture.h"
#include "flow/script/script_host_test_support.h"
#include "player/system_module.h"

namespace
{
using hsm_test::ParameterSpec;
using ScriptBehaviourTest = FlowBehaviourTest;

// The two parameter ids of HSB_LUA are given as packed ids: their texts are the ids' names.
std::string IdName(uint64_t id)
{
    char text[13];
    DovCore::UniqueId::ToString(DovCore::UniqueId(id), text);
    return text;
}

// A Lua state from the system's library with a table of functions that count their calls.
struct LuaScript
{
    // Runs the source at once, so its globals exist before a slot is pointed at this state; ok is
    // false when the chunk fails to compile or to run.
    LuaScript(const char* source)
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        ok = luaL_dostring(L, source) == 0;
    }
    // The slots hold only the raw pointer, so a LuaScript has to outlive the last Update that may
    // call into it.
    ~LuaScript() { lua_close(L); }
    double Global(const char* name) const
    {
        lua_getglobal(L, name);
        // The counters start at 0 and only grow, so -1 can only mean a missing or non-numeric
        // global.
        const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
        lua_pop(L, 1);
        return v;
    }
    lua_State* L;
    bool ok;
};

// Counting in globals lets a test tell a function that was never called from one called twice.
constexpr const char* kCounting = "executed = 0 finished = 0\n"
                                  "Garage = { Execute = function() executed = executed + 1 end,\n"
                                  "           Finish = function() finished = finished + 1 end }\n";
} // namespace

TEST(ScriptFlowReasons, SoundAndRumbleReasonsMatchWithoutCase)
{
    struct Case
    {
        const char* text;
        int32_t sound;
        int32_t rumble;
    };
    // "Pause", "vantix" and "Settings" are known to rumble only, so sound gives 0 for them.
    // "Loading" shows that a prefix is no match.
    const Case cases[] = {{"LoadingScreen", 1, 1}, {"loadingscreen", 1, 1}, {"CARSELECT", 2, 2}, {"Pause", 0, 3},
                          {"vantix", 0, 4},        {"Settings", 0, 5},      {"Unknown", 0, 0},   {"Loading", 0, 0},
                          {"", 0, 0},              {nullptr, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(HSMBehaviourMuteSound::FindReason(c.text), c.sound) << (c.text != nullptr ? c.text : "null");
        EXPECT_EQ(HSMBehaviourMuteRumble::FindReason(c.text), c.rumble) << (c.text != nullptr ? c.text : "null");
    }
}

TEST_F(ScriptBehaviourTest, LuaStateLoadsItsScriptAndCallsExecuteThenFinish)
{
    LuaScript script(kCounting);
    ASSERT_TRUE(script.ok);
    Start("HSB_LUA", {{IdName(HSMBehaviourLua::kScriptIdParameter), {"4660"}},
                      {IdName(HSMBehaviourLua::kTableParameter), {"Garage"}}});
    machine.Update();
    // 16777216 is kScriptIdHigh, 0x01000000, in decimal. The comparison covers the whole call
    // list, so a second load would fail it too.
    EXPECT_EQ(game->calls, std::vector<std::string>{"loadScriptInstance(4660,16777216)"});
    EXPECT_STREQ(State<HSMBehaviourLua>()->tableName, "Garage");
    ASSERT_EQ(game->scriptSlots.size(), 1u);
    // The slot exists only after the first Update has asked for the load, hence the size check
    // before this access.
    game->scriptSlots[0].thread = script.L;
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMEntering)) << "loading";
    // 2 is kSlotRunning; the next Update sees it, calls "Execute" and lets the state enter.
    game->scriptSlots[0].state = 2;
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMUpdating));
    EXPECT_EQ(script.Global("executed"), 1.0);
    EXPECT_EQ(script.Global("finished"), 0.0);
    EXPECT_EQ(lua_gettop(script.L), 0) << "the stack is emptied after the call";
    Leave();
    machine.Update();
    // Still 1 after leaving: the updating and leaving steps do not call "Execute" again.
    EXPECT_EQ(script.Global("executed"), 1.0);
    EXPECT_EQ(script.Global("finished"), 1.0);
    EXPECT_TRUE(game->scriptSlots[0].unloaded);
    EXPECT_TRUE(Finished());
}

TEST_F(ScriptBehaviourTest, AFailedOrMissingScriptEntersWithoutCallsAndIsStillUnloaded)
{
    LuaScript script(kCounting);
    Start("HSB_LUA", {{IdName(HSMBehaviourLua::kScriptIdParameter), {"7"}},
                      {IdName(HSMBehaviourLua::kTableParameter), {"Garage"}}});
    machine.Update();
    game->scriptSlots[0].thread = script.L;
    // 3 is kSlotFailed. The thread is set as well, so the zero counters below come from the slot
    // state and not from a missing thread.
    game->scriptSlots[0].state = 3;
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMUpdating));
    Leave();
    machine.Update();
    EXPECT_EQ(script.Global("executed"), 0.0);
    EXPECT_EQ(script.Global("finished"), 0.0);
    // Unloading depends on having a slot, not on the script having run.
    EXPECT_TRUE(game->scriptSlots[0].unloaded);

    // A table without the functions: the calls fail quietly and the state still enters.
    NewGame();
    LuaScript bare("Garage = {}");
    Start("HSB_LUA", {{IdName(HSMBehaviourLua::kScriptIdParameter), {"7"}},
                      {IdName(HSMBehaviourLua::kTableParameter), {"Garage"}}});
    machine.Update();
    game->scriptSlots[0].thread = bare.L;
    game->scriptSlots[0].state = 2;
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMUpdating));
    // The failed call must leave the stack empty too, error value included.
    EXPECT_EQ(lua_gettop(bare.L), 0);

    // No free slot counts as a failed load: entered, nothing to unload.
    NewGame();
    // With no slot to give, the load yields a negative index, and the state enters on its first
    // Update.
    game->freeSlots = 0;
    Start("HSB_LUA", {{IdName(HSMBehaviourLua::kScriptIdParameter), {"7"}},
                      {IdName(HSMBehaviourLua::kTableParameter), {"Garage"}}});
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMUpdating));
    Leave();
    machine.Update();
    EXPECT_TRUE(game->CallsStartingWith("unloadScriptInstance").empty());
}

// The flow's script links over a real host, as the application installs them.
ScriptHost* g_realHost = nullptr;
// The lambdas capture nothing and read g_realHost when called, so it has to be set before the
// first Update and its host kept alive while states still use it.
void LinkRealHost(FlowGameLinks& l)
{
    l.loadScriptInstance = [](uint32_t low, uint32_t high) { return g_realHost->LoadScriptInstance(low, high, nullptr); };
    l.getScriptSlotState = [](int32_t slot) { return g_realHost->GetSlotState(slot); };
    l.getScriptSlotThread = [](int32_t slot) { return g_realHost->GetRunningThread(slot); };
    l.unloadScriptInstance = [](int32_t slot) { g_realHost->UnloadScriptInstance(slot); };
}

TEST_F(ScriptBehaviourTest, OverTheRealHostTheScriptLoadsFromItsBundleAndRunsOnItsThread)
{
    script_host_test::ScriptHeap heap;
    script_host_test::ScriptBundleRig bundle;
    ASSERT_TRUE(bundle.Start());
    // The second script has an unclosed table, so it is found in the bundle but cannot compile.
    bundle.Write({{4660, "garage", false,
                   "executed = 0 finished = 0\n"
                   "Garage = { Execute = function() executed = executed + 1 onThread = coroutine.running() ~= nil end,\n"
                   "           Finish = function() finished = finished + 1 end }\n"},
                  {4661, "broken", false, "Broken = {"}});
    ScriptHost host;
    ASSERT_TRUE(bundle.Load(host, &heap.heap));
    g_realHost = &host;
    LinkRealHost(GetFlowGameLinks());
    lua_State* L = host.GetState();
    // Gives text for nil, booleans and other values alike, so a counter of one reads as "1" and a
    // missing global as "nil".
    auto global = [&](const char* name) {
        lua_getglobal(L, name);
        const std::string v = lua_isnil(L, -1) ? "nil" : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                                                                : lua_tostring(L, -1);
        lua_pop(L, 1);
        return v;
    };

    Start("HSB_LUA", {{IdName(HSMBehaviourLua::kScriptIdParameter), {"4660"}},
                      {IdName(HSMBehaviourLua::kTableParameter), {"Garage"}}});
    machine.Update();
    // The load has only been requested here; it moves on when bundle.Frames steps the host, not
    // when the flow machine updates.
    EXPECT_EQ(host.GetSlotState(0), ScriptHost::kSlotLoading);
    EXPECT_EQ(host.slots[0].scriptId, 4660u);
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMEntering)) << "waits while the script loads";
    bundle.Frames(host);
    ASSERT_EQ(host.GetSlotState(0), ScriptHost::kSlotRunning);
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMUpdating));
    EXPECT_EQ(global("executed"), "1");
    // Set inside "Execute" itself, so it also proves that the function body ran to its end.
    EXPECT_EQ(global("onThread"), "true") << "Execute runs on the instance's thread";
    Leave();
    machine.Update();
    EXPECT_EQ(global("finished"), "1");
    EXPECT_EQ(host.GetSlotState(0), ScriptHost::kSlotFree) << "unloaded on leaving";
    EXPECT_TRUE(Finished());

    // A script that does not compile fails its slot: entered without calls, still unloaded.
    Start("HSB_LUA", {{IdName(HSMBehaviourLua::kScriptIdParameter), {"4661"}},
                      {IdName(HSMBehaviourLua::kTableParameter), {"Broken"}}});
    // Slot 0 is taken again, because leaving the first state freed it.
    machine.Update();
    bundle.Frames(host);
    EXPECT_EQ(host.GetSlotState(0), ScriptHost::kSlotFailed);
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMUpdating));
    Leave();
    machine.Update();
    EXPECT_EQ(host.GetSlotState(0), ScriptHost::kSlotFree);
    // The host is local to this test, so the pointer is cleared before it dangles.
    g_realHost = nullptr;
}

TEST_F(ScriptBehaviourTest, TheTableNameIsCutTo63Characters)
{
    const std::string longName(80, 'T');
    Start("HSB_LUA", {{IdName(HSMBehaviourLua::kScriptIdParameter), {"1"}},
                      {IdName(HSMBehaviourLua::kTableParameter), {longName}}});
    machine.Update();
    // 80 characters go in and 63 remain, the 64th byte of the buffer being the terminator.
    EXPECT_EQ(std::string(State<HSMBehaviourLua>()->tableName), longName.substr(0, 63));
}

TEST_F(ScriptBehaviourTest, GameErrorCountsThreeStepsThenWaitsForTheCodeToClear)
{
    Start("GAMEERROR");
    // These three polls bring the countdown from 3 to 0 without looking at the error code.
    EXPECT_EQ(UpdatesToExit(3), 0u);
    EXPECT_EQ(game->calls, std::vector<std::string>{"clearQueue(Transition)"});
    EXPECT_EQ(UpdatesToExit(1), 1u) << "code 0: the fourth updating step exits";
    EXPECT_EQ(RootExit(), Out("EXIT"));
    // 9 is the clear command, posted once as the state finishes, even though the code was 0
    // throughout.
    ASSERT_EQ(game->PostedIds(InboxSlot::System), std::vector<uint32_t>{9});
    EXPECT_EQ(game->Posted<SystemPlainCommand>(InboxSlot::System, 0)->header.id, 9u);

    NewGame();
    game->system->gameError = 590506;
    Start("GAMEERROR");
    // Ten polls run well past the countdown, so only the nonzero code can be holding the state.
    EXPECT_EQ(UpdatesToExit(10), 0u);
    EXPECT_TRUE(game->PostedIds(InboxSlot::System).empty());
    game->system->gameError = 0;
    // One poll is enough here, since the countdown is long used up and only the code is checked.
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(game->PostedIds(InboxSlot::System), std::vector<uint32_t>{9});
}

TEST_F(ScriptBehaviourTest, SetGameErrorPostsTheCodeAndRebootStatesAskAndWait)
{
    // "0" is included to show that a zero code is posted like any other and not skipped.
    for (const char* code : {"0", "623736"})
    {
        NewGame();
        Start("SET_GAME_ERR", {{"Error String", {code}}});
        EXPECT_EQ(UpdatesToExit(1), 1u);
        ASSERT_EQ(game->PostedIds(InboxSlot::System), std::vector<uint32_t>{8});
        EXPECT_EQ(game->Posted<SystemValueCommand>(InboxSlot::System, 0)->value, uint32_t(std::atoi(code)));
    }

    NewGame();
    Start("REBOOT");
    EXPECT_EQ(UpdatesToExit(3), 0u);
    // One command 10 for each of the three polls, and no exit from the state itself.
    EXPECT_EQ(game->PostedIds(InboxSlot::System), (std::vector<uint32_t>{10, 10, 10})) << "at every poll";

    NewGame();
    Start("REBOOT_REQ");
    // Nothing has asked for a reboot in this new game, so three polls pass without an exit.
    EXPECT_EQ(UpdatesToExit(3), 0u);
    // The system module carries out command 10 and the state sees the flag.
    SystemPlainCommand reboot{ModuleCommandHeader(kSystemRequestReboot)};
    GetModuleDirectory().GetInbox(InboxSlot::System)->PostCopy(&reboot, sizeof reboot);
    // Posting only queues the command; the flag changes when the module works through its inbox.
    game->system->UpdateInbox();
    EXPECT_TRUE(game->system->IsRebootRequested());
    EXPECT_EQ(UpdatesToExit(1), 1u);
}

TEST_F(ScriptBehaviourTest, MuteAndRumbleStatesBalanceTheirReason)
{
    struct Case
    {
        const char* type;
        const char* reason;
        const char* call;
    };
    // "Pause" appears under both types because it is a reason for rumble only: 0 for sound, 3 for
    // rumble. "Bogus" is unknown and still mutes and releases under reason 0.
    const Case cases[] = {{"MUTE_SOUND", "loadingscreen", "setSoundMuted"},
                          {"MUTE_SOUND", "Pause", "setSoundMuted"},
                          {"MUTEALLRUMBL", "Pause", "setRumbleSuppressed"},
                          {"MUTEALLRUMBL", "Bogus", "setRumbleSuppressed"}};
    const int32_t reasons[] = {1, 0, 3, 0};
    for (size_t i = 0; i < 4; ++i)
    {
        const Case& c = cases[i];
        NewGame();
        Start(c.type, {{"MuteReason", {c.reason}}});
        machine.Update();
        const std::string r = std::to_string(reasons[i]);
        // The whole list is compared, so entering must make exactly one call, with 1 for on and
        // then the reason number.
        EXPECT_EQ(game->calls, std::vector<std::string>{std::string(c.call) + "(1," + r + ")"}) << c.reason;
        Leave();
        machine.Update();
        // The release has to carry the same number as the mute, or the two would not cancel out.
        EXPECT_EQ(game->calls.back(), std::string(c.call) + "(0," + r + ")") << c.reason;
    }
}

TEST_F(ScriptBehaviourTest, VSyncStatesNestAndRestore)
{
    // An outer state sets the flag, an inner one clears it; each restores what it found.
    game->fullRate = false;
    Start("CHANGEVSYNCS", {{"FULL_RATE", {"TRUE"}}});
    machine.Update();
    EXPECT_TRUE(game->fullRate);
    {
        // A second graph and machine run beside the fixture's own, both acting on the same
        // game->fullRate.
        auto inner = std::make_unique<hsm_test::LoadedGraph>();
        HierarchicalStateMachine innerMachine;
        ASSERT_TRUE(inner->Load(Under("CHANGEVSYNCS", {{"FULL_RATE", {"no"}}}, {"EXIT"}), "ROOT", "HSB_RUNCHILD"));
        inner->Start(innerMachine, nullptr);
        innerMachine.Update();
        EXPECT_FALSE(game->fullRate);
        // The leaving state and exit id are written by hand, since this machine is not the
        // fixture's own.
        innerMachine.GetRoot()->firstChild->runState = kHSMLeaving;
        innerMachine.GetRoot()->firstChild->exitId = hsm_test::Id("EXIT");
        innerMachine.Update();
        // The value goes false, true, false on the way in; the inner state saved true and puts
        // that back, not the original false.
        EXPECT_TRUE(game->fullRate) << "the inner state gives back the outer one's value";
    }
    Leave();
    machine.Update();
    EXPECT_FALSE(game->fullRate) << "the outer state gives back the value from before both";
}

TEST_F(ScriptBehaviourTest, EndSettingsEndsANamedScreenAndAlwaysSaves)
{
    Start("ENDSETTINGSS", {{"Screen", {"SETTINGS"}}});
    machine.Update();
    EXPECT_TRUE(game->calls.empty()) << "nothing until it finishes";
    Leave();
    machine.Update();
    // The order matters to this check: the screen is ended first and the save requested after it.
    EXPECT_EQ(game->calls, (std::vector<std::string>{"endSettingsScreen(SETTINGS)", "requestProfileSave()"}));

    NewGame();
    // An empty name is given rather than no parameter, which exercises the first-character test
    // and not the null one.
    Start("ENDSETTINGSS", {{"Screen", {""}}});
    machine.Update();
    Leave();
    machine.Update();
    EXPECT_EQ(game->calls, std::vector<std::string>{"requestProfileSave()"});
}
