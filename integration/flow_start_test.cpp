// The whole game, run in-process through its entry in the folder the world data tool writes:
// the game-logic module loads the flow graph and the scripts, the flow enters its start state and
// runs through the start-up checks, the start-up script, the profile load and the sign-in to the
// front end, where the start screen waits for a button. The flow, not the test, decides what runs.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "integration/flow_game_fixture.h"
#include "integration/flow_screen_support.h"

#include "app/application/game_application.h"
#include "app/input/fake_input_backend.h"
#include "app/platform/platform_window.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "player/system_module.h"
#include "ui/pages/page_runner_host.h"
#include "core/text/unique_id.h"
#include "flow/global_load_all_flag.h"
#include "flow/machine/flow_log.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "platform/message_box.h"
#include "player/peripherals/peripherals_module.h"
#include "platform/window_system.h"
#include "tools/world_data/audio_data.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/ui_data.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace flow_start_run
{
// The opening movie plays its five seconds of the game's time (300 fixed steps) before the start screen.
constexpr uint32_t kFrameLimit = 1500;
constexpr char kStartScreenTree[] = "GAMEFLOW:U[FRONTEND:U[STARTSCRN:U[PRESSSTART:U]]]";
constexpr uint32_t kKeySpace = 0x20;
constexpr uint32_t kPressAfterFrames = 5;
constexpr uint32_t kHoldFrames = 3;
// Frames the front end's first state is left waiting before the run ends.
constexpr uint32_t kFrontEndFrames = 20;

struct FlowRun
{
    uint32_t frames = 0;
    // What the flow's state trace told, in order: "NAME:U" as a state starts updating, "NAME:L"
    // as it leaves, "NAME:F EXIT" as it finishes with its exit.
    std::vector<std::string> trace;
    bool traceBeforeRoot = false;
    // The scripts' own records, read from the script host's state at the end: table.field.
    std::map<std::string, std::string> scriptValues;
    uint8_t loadAllFlag = 0;
    // The local player's controller and profile at the end.
    int32_t localController = -1;
    bool hasProfile = false;
    bool profileNew = false;
    // The rivalry pages run over the game's services and pictures, and the options pages over
    // the settings file the game started with.
    bool pagesOverGame = false;
    bool optionsOverSettingsFile = false;
    int32_t racerRankOfPages = -1;
    // The frame in which each state was first seen updating or later, by its node name.
    std::map<std::string, uint32_t> entered;
    // The live tree each time it changed.
    std::vector<std::string> trees;
    uint32_t frontEndWaiting = 0;
    // The tree the run waits in before it ends, and for how many frames.
    std::string endTree = kStartScreenTree;
    uint32_t endFrames = kFrontEndFrames;
    uint32_t endTreeFrames = 0;
    uint32_t frameLimit = kFrameLimit;
    // With a keyboard, a key goes down once the start screen has waited a few frames, and up a
    // few frames later.
    input::FakeInputBackend* keyboard = nullptr;
    uint32_t pressedFrame = 0;
    uint32_t releasedFrame = 0;
    uint32_t gameLogicState = 0;
    bool rootSeen = false;
    // What the start screen and the main menu showed in the last frame each was up, and the
    // layouts held at the end.
    flow_screens::Screen startScreen;
    flow_screens::Screen mainMenu;
    std::vector<uint32_t> layoutsAtEnd;
    // The local player's name at the end, and whether the peripherals read game logic's control
    // groups where they lie.
    std::u16string localName;
    bool controlGroupsShared = false;
};

std::string NodeName(const HSMBehaviour* b)
{
    return b->node != nullptr && b->node->name.Get() != nullptr ? b->node->name.Get() : "?";
}

void Note(FlowRun& run, const HSMBehaviour* b)
{
    if (b->runState != kHSMEntering)
        run.entered.emplace(NodeName(b), run.frames);
    for (const HSMBehaviour* c = b->firstChild; c != nullptr; c = c->nextSibling)
        Note(run, c);
}

void TraceState(void* context, const HSMBehaviour& b)
{
    FlowRun& run = *static_cast<FlowRun*>(context);
    std::string line = NodeName(&b) + ":" + "EULF"[b.runState & 3];
    if (b.runState == kHSMFinished)
    {
        char exit[13];
        DovCore::UniqueId::ToString(DovCore::UniqueId(b.exitId), exit);
        line += std::string(" ") + exit;
    }
    run.trace.push_back(line);
}

// A field of a global table as text: numbers and booleans as Lua prints them, "nil" when absent.
std::string ScriptValue(lua_State* L, const char* table, const char* field)
{
    if (L == nullptr)
        return "no state";
    lua_getglobal(L, table);
    std::string out = "nil";
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, field);
        if (lua_isboolean(L, -1))
            out = lua_toboolean(L, -1) ? "true" : "false";
        else if (lua_isnumber(L, -1))
            out = std::to_string(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
}

void ReadScriptValues(GameApplication& app, FlowRun& run)
{
    lua_State* L = app.gameLogic.scriptHost.GetState();
    const char* fields[][2] = {{"FlowLibrary", "loaded"},   {"FlowLibrary", "binary"},
                               {"StartUp", "executed"},     {"StartUp", "finished"},
                               {"StartUp", "inScriptState"}, {"StartUp", "inSignIn"}};
    for (const auto& f : fields)
        run.scriptValues[std::string(f[0]) + "." + f[1]] = ScriptValue(L, f[0], f[1]);
}

void WatchFlow(GameApplication& app, void* context)
{
    FlowRun& run = *static_cast<FlowRun*>(context);
    if (run.frames++ == 0)
    {
        run.traceBeforeRoot = app.gameLogic.flowStateMachine.GetRoot() == nullptr;
        app.gameLogic.flowStateMachine.SetStateTrace(TraceState, &run);
    }
    run.gameLogicState = app.gameLogic.lifecycleState;
    const HSMBehaviour* root = app.gameLogic.flowStateMachine.GetRoot();
    if (root != nullptr)
    {
        run.rootSeen = true;
        Note(run, root);
        const std::string tree = hsm_test::Describe(root);
        if (run.trees.empty() || run.trees.back() != tree)
            run.trees.push_back(tree);
        if (tree == kStartScreenTree)
        {
            ++run.frontEndWaiting;
            flow_screens::Keep(run.startScreen, flow_screens::ReadScreen(app.gameLogic, WorldData::kStartScreenLayout));
        }
        if (tree.find("MAINMENU:U") != std::string::npos)
            flow_screens::Keep(run.mainMenu, flow_screens::ReadScreen(app.gameLogic, WorldData::kMainMenuLayout));
        if (tree == run.endTree)
            ++run.endTreeFrames;
    }
    if (run.keyboard != nullptr)
    {
        // The keyboard is read while the game's window is in front.
        platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
        auto hold = run.keyboard->Lock();
        if (run.pressedFrame == 0 && run.frontEndWaiting == kPressAfterFrames)
        {
            run.keyboard->SetKey(kKeySpace, true);
            run.pressedFrame = run.frames;
        }
        else if (run.pressedFrame != 0 && run.releasedFrame == 0 && run.frames == run.pressedFrame + kHoldFrames)
        {
            run.keyboard->SetKey(kKeySpace, false);
            run.releasedFrame = run.frames;
        }
    }
    run.loadAllFlag = GlobalLoadAllFlag;
    const bool over = run.endTreeFrames >= run.endFrames || run.frames >= run.frameLimit;
    if (over && run.scriptValues.empty())
    {
        ReadScriptValues(app, run);
        run.localController = app.gameLogic.localPlayer.GetControllerIndex();
        run.hasProfile = app.gameLogic.saveGame.HasProfile();
        run.profileNew = app.gameLogic.saveGame.profileNew;
        run.layoutsAtEnd = flow_screens::HeldLayouts(app.gameLogic);
        const PageRunner& pages = app.gameLogic.pageRunner->runner;
        run.pagesOverGame = pages.dataRequests.services != nullptr && pages.imageCache.profilePictures != nullptr;
        if (pages.dataRequests.services != nullptr)
            run.racerRankOfPages = pages.dataRequests.services->GetCareerRank(false);
        const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
        const DovViewModels::OptionsHost* host = app.gameLogic.GetViewModelSet().Links().options;
        run.optionsOverSettingsFile =
            system != nullptr && host != nullptr && host->config != nullptr && host->config == system->GetGameConfig();
        if (const VX::Player::LocalPlayer* local = app.player.GetLocalPlayer(0);
            local != nullptr && local->name.GetText() != nullptr)
            run.localName = local->name.GetText();
        run.controlGroupsShared = app.peripherals.gameLogic.groupEnables == app.gameLogic.controlGroups.enabled;
        app.gameLogic.flowStateMachine.SetStateTrace(nullptr, nullptr);
    }
    if (over)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class FlowStart : public flow_game::Fixture
{
protected:
    void SetUp() override
    {
        EnterGame("dovgame-flow");
        options.afterFrame = WatchFlow;
        options.afterFrameContext = &run;
    }

    std::string Trees() const { return flow_game::Lines(run.trees); }

    FlowRun run;
};

// The states up to the start screen, in the order the flow runs them; the start-up states that
// finish at once all run within one step. The opening movie plays to its end by itself on its
// screen, which is up before it starts.
const std::vector<std::string> kToTheStartScreen = {
    "GAMEFLOW:U", "STARTUP:U",  "LOCALECHK:U", "LOCALECHK:L", "LOCALECHK:F EXIT", "LOADALL:U",
    "LOADALL:L",  "LOADALL:F EXIT", "WAITGFX:U", "WAITGFX:L", "WAITGFX:F EXIT", "STARTSCRIPT:U",
    "SCRIPTDONE:U", "SCRIPTDONE:L", "SCRIPTDONE:F EXIT", "STARTSCRIPT:L", "STARTSCRIPT:F EXIT",
    "STARTUP:L", "STARTUP:F EXIT", "FRONTEND:U", "MOVIESCRN:U", "INTROMOVIE:U", "SKIPMOVIE:U", "INTROMOVIE:L",
    "SKIPMOVIE:L", "SKIPMOVIE:F EXITINVALID", "INTROMOVIE:F EXIT", "MOVIESCRN:L", "MOVIESCRN:F EXIT", "STARTSCRN:U",
    "PRESSSTART:U"};

using flow_game::Lines;

TEST_F(FlowStart, TheFlowRunsFromItsStartStateToTheFrontEnd)
{
    const uint32_t errorsBefore = FlowLog::ErrorCount();
    ASSERT_EQ(Run(), kExitSuccess);
    // Neither the graph nor a script nor a script call was refused.
    EXPECT_EQ(FlowLog::ErrorCount(), errorsBefore) << FlowLog::LastError();
    ASSERT_TRUE(run.traceBeforeRoot) << "the flow had started before the first frame ended";
    ASSERT_TRUE(run.rootSeen) << "no flow root in " << run.frames << " frames";
    EXPECT_EQ(run.gameLogicState, 11u) << "the game-logic module is not running";
    EXPECT_GE(run.frontEndWaiting, kFrontEndFrames) << "after " << run.frames << " frames:\n" << Trees();
    EXPECT_EQ(run.trace, kToTheStartScreen) << Lines(run.trace);
    EXPECT_EQ(run.loadAllFlag, 1u) << "the load-everything state did not set the game's flag";
    // Nobody has pressed a key: no player has a controller and no profile is loaded.
    EXPECT_EQ(run.localController, -1);
    EXPECT_FALSE(run.hasProfile);
    // The master script ran while game logic loaded; the start-up state's script ran Execute as
    // the state was entered, saw its own state running and no sign-in, and Finish as it left.
    const std::map<std::string, std::string> scripts = {
        {"FlowLibrary.loaded", "true"}, {"FlowLibrary.binary", "nil"},    {"StartUp.executed", "1"},
        {"StartUp.finished", "1"},      {"StartUp.inScriptState", "true"}, {"StartUp.inSignIn", "false"}};
    EXPECT_EQ(run.scriptValues, scripts);
    // The start screen's layout is built and shown with the game's title and its prompt.
    EXPECT_TRUE(run.startScreen.built);
    EXPECT_TRUE(run.startScreen.active);
    EXPECT_EQ(run.startScreen.texts, (std::vector<std::string>{"DOVGAME", "PRESS START"}));
}
} // namespace flow_start_run

namespace flow_start_run
{
// Scripts that try to reach past the sandbox: the master script loads a precompiled chunk, the
// start-up state's Execute runs a shell command and its Finish opens a file. Each gets an error
// at that call (the field set just before it stays), and the flow goes on as before.
TEST_F(FlowStart, ScriptsThatReachForTheSystemGetAnErrorAndTheGameGoesOn)
{
    std::vector<WorldData::FlowScript> scripts = WorldData::FlowScripts();
    ASSERT_EQ(scripts.size(), 5u);
    scripts[0].text = R"(FlowLibrary = { loaded = true }
function FlowLibrary.IsRunning(state) return IsHsmStateRunning(state) end
FlowLibrary.binary = 1
local chunk = assert(loadstring(string.dump(function() return 1 end)))
FlowLibrary.binary = 2
)";
    scripts[1].text = R"(StartUp = { executed = 0, finished = 0 }
function StartUp.Execute()
    StartUp.executed = 1
    StartUp.inScriptState = FlowLibrary.IsRunning("HSB_LUA")
    StartUp.inSignIn = FlowLibrary.IsRunning("SI_STRT_FLOW")
    os.execute("echo escaped > ESCAPED_BY_COMMAND")
    StartUp.executed = 2
end
function StartUp.Finish()
    StartUp.finished = 1
    local f = io.open("ESCAPED_BY_FILE", "w")
    StartUp.finished = 2
end
)";
    std::string error;
    ASSERT_TRUE(WorldData::WriteBundles(game.string(), {WorldData::BuildScriptBundle(scripts)}, &error)) << error;
    const uint32_t errorsBefore = FlowLog::ErrorCount();
    ASSERT_EQ(Run(), kExitSuccess);
    EXPECT_EQ(FlowLog::ErrorCount(), errorsBefore + 3) << FlowLog::LastError();
    EXPECT_NE(std::string(FlowLog::LastError()).find("'io'"), std::string::npos) << FlowLog::LastError();
    EXPECT_FALSE(std::filesystem::exists(game / "ESCAPED_BY_COMMAND"));
    EXPECT_FALSE(std::filesystem::exists(game / "ESCAPED_BY_FILE"));
    EXPECT_GE(run.frontEndWaiting, kFrontEndFrames) << "after " << run.frames << " frames:\n" << Trees();
    EXPECT_EQ(run.trace, kToTheStartScreen) << Lines(run.trace);
    const std::map<std::string, std::string> values = {
        {"FlowLibrary.loaded", "true"}, {"FlowLibrary.binary", "1"},      {"StartUp.executed", "1"},
        {"StartUp.finished", "1"},      {"StartUp.inScriptState", "true"}, {"StartUp.inSignIn", "false"}};
    EXPECT_EQ(run.scriptValues, values);
}
} // namespace flow_start_run

namespace flow_start_run
{
int CollectChunk(lua_State*, const void* bytes, size_t size, void* out)
{
    std::string& chunk = *static_cast<std::string*>(out);
    chunk.append(static_cast<const char*>(bytes), size);
    return 0;
}

// The start-up state's script stored precompiled, as Lua itself dumps it: the host refuses it, so
// the state enters at once without calling the script, and the flow goes on.
TEST_F(FlowStart, APrecompiledScriptIsRefusedAndTheStateStillRuns)
{
    std::vector<WorldData::FlowScript> scripts = WorldData::FlowScripts();
    ASSERT_EQ(scripts.size(), 5u);
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(luaL_loadstring(L, scripts[1].text.c_str()), 0);
    std::string chunk;
    ASSERT_EQ(lua_dump(L, CollectChunk, &chunk), 0);
    lua_close(L);
    ASSERT_EQ(chunk.substr(0, 4), "\033Lua");
    scripts[1].text = chunk;
    std::string error;
    ASSERT_TRUE(WorldData::WriteBundles(game.string(), {WorldData::BuildScriptBundle(scripts)}, &error)) << error;
    const uint32_t errorsBefore = FlowLog::ErrorCount();
    ASSERT_EQ(Run(), kExitSuccess);
    EXPECT_EQ(FlowLog::ErrorCount(), errorsBefore + 1) << FlowLog::LastError();
    EXPECT_NE(std::string(FlowLog::LastError()).find("script 1 failed"), std::string::npos) << FlowLog::LastError();
    EXPECT_GE(run.frontEndWaiting, kFrontEndFrames) << "after " << run.frames << " frames:\n" << Trees();
    EXPECT_EQ(run.trace, kToTheStartScreen) << Lines(run.trace);
    EXPECT_EQ(run.scriptValues.at("FlowLibrary.loaded"), "true");
    EXPECT_EQ(run.scriptValues.at("StartUp.executed"), "nil");
    EXPECT_EQ(run.scriptValues.at("StartUp.finished"), "nil");
}
} // namespace flow_start_run

namespace flow_start_run
{
// A key on the start screen takes the controller for the first player; the flow then loads the
// player's profile (a new one: the folder holds none), runs the sign-in, which confirms it, loads
// the world, brings the game up and goes on to the main menu.
TEST_F(FlowStart, AKeyOnTheStartScreenLoadsTheProfileAndGoesOnToTheMainMenu)
{
    input::FakeInputBackend keyboard;
    PeripheralsModule::SetInputBackend(&keyboard);
    run.keyboard = &keyboard;
    run.endTree = "GAMEFLOW:U[FRONTEND:U[INGAME:U[MAINMENU:U]]]";
    // The menu's page loads its bundle, its layout group and the layout in these frames.
    run.endFrames = 60;
    const uint32_t errorsBefore = FlowLog::ErrorCount();
    ASSERT_EQ(Run(), kExitSuccess);
    EXPECT_EQ(FlowLog::ErrorCount(), errorsBefore) << FlowLog::LastError();
    ASSERT_NE(run.pressedFrame, 0u) << "the start screen never waited:\n" << Trees();
    ASSERT_GE(run.endTreeFrames, run.endFrames) << "after " << run.frames << " frames:\n" << Trees();
    std::vector<std::string> expected = kToTheStartScreen;
    for (const char* line : {"PRESSSTART:L", "PRESSSTART:F EXIT", "STARTSCRN:L", "STARTSCRN:F EXIT", "LOADPROF:U",
                             "LOADPROF:L", "LOADPROF:F EXIT", "SIGNIN:U", "SELECTPROF:U", "SELECTPROF:L",
                             "SELECTPROF:F SUCCESS", "SIGNIN:L", "SIGNIN:F EXIT", "LOADWORLD:U", "LOADWORLD:L",
                             "LOADWORLD:F EXIT", "INGAME:U", "MAINMENU:U"})
        expected.push_back(line);
    EXPECT_EQ(run.trace, expected) << Lines(run.trace);
    // The key bound the keyboard to the first player, whose new profile is now loaded.
    EXPECT_EQ(run.localController, 0);
    EXPECT_TRUE(run.hasProfile);
    EXPECT_TRUE(run.profileNew);
    EXPECT_TRUE(run.pagesOverGame) << "the page runner started without the game's services";
    EXPECT_EQ(run.racerRankOfPages, 0) << "a new profile's racer career";
    EXPECT_TRUE(run.optionsOverSettingsFile);
    // Signed in to nothing, the player has the language's default name.
    EXPECT_EQ(run.localName, u"Racer");
    EXPECT_TRUE(run.controlGroupsShared);
    // The start screen has gone; the main menu's page shows its title, its items and their count
    // through the event browser's view model, and the keys it takes.
    EXPECT_EQ(std::count(run.layoutsAtEnd.begin(), run.layoutsAtEnd.end(), WorldData::kStartScreenLayout), 0);
    EXPECT_EQ(std::count(run.layoutsAtEnd.begin(), run.layoutsAtEnd.end(), WorldData::kMainMenuLayout), 1);
    EXPECT_TRUE(run.mainMenu.built);
    EXPECT_TRUE(run.mainMenu.active);
    // The first event is the one chosen, and only its item carries the mark.
    EXPECT_EQ(run.mainMenu.texts,
              (std::vector<std::string>{"MAIN MENU", ">", "RACE", "", "PURSUIT", "", "PURSUIT AS COP", "", "CIRCUIT", "",
                                        "OPTIONS", "EVENTS", "3",
                                        "UP/DOWN CHOOSE  ENTER START  TAB SIGN IN  RIGHT CTRL PHOTO MODE"}));
}
} // namespace flow_start_run

namespace flow_start_run
{
// A flow graph cut short in its bundle: the loader's check refuses it, and with no flow to run
// the game says so, starts nothing and ends by itself with a failure status.
TEST_F(FlowStart, ACutFlowGraphIsRefusedAndTheGameEndsWithAFailure)
{
    WorldData::Bundle bundle = WorldData::BuildFlowGraphBundle();
    ASSERT_EQ(bundle.resources.size(), 1u);
    bundle.resources[0].main.resize(bundle.resources[0].main.size() / 2);
    std::string error;
    ASSERT_TRUE(WorldData::WriteBundles(game.string(), {bundle}, &error)) << error;
    run.frameLimit = 600;
    ASSERT_EQ(Run(), kExitFailure);
    EXPECT_LT(run.frames, run.frameLimit) << "the game did not end by itself";
    EXPECT_FALSE(run.rootSeen);
    EXPECT_TRUE(run.trace.empty()) << Lines(run.trace);
    EXPECT_NE(run.gameLogicState, 11u) << "game logic went on to run without its flow";
}
} // namespace flow_start_run
