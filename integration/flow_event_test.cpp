// The whole game, run in-process in the folder the world data tool writes, from the start screen
// through an event and back: a key on the start screen reaches the main menu, the page on which
// the player steps through the events with the keyboard and starts the race with the accept key;
// the loading screen covers the start; once the race runs with the local player in it the flow
// shows the race HUD, whose bound values follow the race; when the race ends the results screen
// shows the order and times game logic gives; the accept key goes back to the main menu, and a
// second race starts from there without a restart.
//
// Nothing is stood in for: the flow names and loads the world, brings the game up (the triggers
// come on), the player's car streams the world in round the grid; the keys are the keyboard's
// default bindings, and the event's AI racer is driven by the AI on the world's AI roads.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "integration/flow_game_fixture.h"
#include "integration/flow_screen_support.h"

#include "app/application/game_application.h"
#include "app/input/controller_input.h"
#include "app/input/fake_input_backend.h"
#include "app/input/keyboard_device.h"
#include "app/platform/platform_window.h"
#include "flow/global_load_all_flag.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "ui/pages/page_runner_host.h"
#include "player/peripherals/action_table.h"
#include "player/peripherals/peripherals_module.h"
#include "tools/world_data/audio_data.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/ui_data.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace flow_event_run
{
constexpr uint32_t kKeySpace = 0x20;
constexpr uint32_t kKeyEnter = 0x0D;
// The keyboard's default bindings: accelerate on A, the menu's up and down on the arrow keys.
constexpr uint32_t kKeyAccelerate = 0x41;
constexpr uint32_t kKeyMenuUp = 0x26;
constexpr uint32_t kKeyMenuDown = 0x28;
constexpr uint32_t kHoldFrames = 3;
constexpr uint32_t kResultsWaitFrames = 10;
constexpr uint32_t kFrameLimit = 4000;
constexpr char kStartScreen[] = "GAMEFLOW:U[FRONTEND:U[STARTSCRN:U[PRESSSTART:U]]]";
constexpr char kInGameEntering[] = "GAMEFLOW:U[FRONTEND:U[INGAME:E[MAINMENU:E]]]";
constexpr char kMainMenu[] = "GAMEFLOW:U[FRONTEND:U[INGAME:U[MAINMENU:U]]]";
constexpr char kPlayIt[] = "GAMEFLOW:U[FRONTEND:U[INGAME:U[EVENT:U[PLAYIT:E]]]]";
constexpr char kRaceReady[] = "GAMEFLOW:U[FRONTEND:U[INGAME:U[EVENT:U[RACEREADY:E[READYDONE:E]]]]]";
constexpr char kRaceHud[] = "GAMEFLOW:U[FRONTEND:U[INGAME:U[EVENT:U[RACEHUD:U[WAITEND:U]]]]]";
constexpr char kResults[] = "GAMEFLOW:U[FRONTEND:U[INGAME:U[EVENT:U[EVRESULTS:U[RESULTS:U[WAITPRESS:U]]]]]]";

// One frame of the race HUD as the player sees it.
struct HudFrame
{
    std::vector<std::string> texts;
    float speed = 0.0f;
};

struct EventRun
{
    uint32_t frames = 0;
    uint32_t frameLimit = kFrameLimit;
    input::FakeInputBackend* keyboard = nullptr;
    // The screens in the order the flow showed them (each change of the live tree).
    std::vector<std::string> trees;
    uint32_t treeFrames = 0;
    // The triggers' switch at the first menu; the world's name as the first race's HUD came up
    // and whether its district streamed in while that HUD was up; whether the AI drove the AI racer in its race
    // behaviour.
    int32_t triggersAtMenu = -1;
    std::string worldAtHud;
    bool districtAtHud = false;
    bool aiRacing = false;
    // The key presses the run makes: the frame each went down (0 none yet).
    uint32_t startPressedAt = 0;
    uint32_t acceptPressedAt = 0;
    uint32_t acceptKey = 0;
    // The main menu's visits: the frames its page has been shown this visit, the keys pressed on
    // it (in order), the event game logic had selected when the menu was left.
    uint32_t menuVisits = 0;
    uint32_t pageFrames = 0;
    size_t menuKeysPressed = 0;
    uint32_t menuKeyAt = 0;
    std::vector<uint32_t> chosenEvents;
    // Races run, and the competitors of the first.
    uint32_t racesRequested = 0;
    // The flow states in which the loading screen was up.
    std::vector<std::string> loadingTrees;
    flow_screens::Screen loading;
    int32_t local = -1;
    int32_t other = -1;
    std::vector<HudFrame> hud;
    flow_screens::Screen mainMenu;
    flow_screens::Screen results;
    // The results game logic gives at the end of the first race, by finishing position.
    std::vector<int32_t> order;
    std::vector<int64_t> times;
    int32_t localMedal = -1;
    // The run ends once the second race's HUD has been up this many frames.
    uint32_t secondHudFrames = 0;
    std::vector<std::string> faults;
};

std::string Tree(GameApplication& app)
{
    const HSMBehaviour* root = app.gameLogic.flowStateMachine.GetRoot();
    return root != nullptr ? hsm_test::Describe(root) : "";
}

void Key(EventRun& run, uint32_t key, bool down)
{
    auto hold = run.keyboard->Lock();
    run.keyboard->SetKey(key, down);
}

// A key goes down at `at` and up kHoldFrames later.
void Press(EventRun& run, uint32_t key, uint32_t& at)
{
    if (at == 0)
    {
        Key(run, key, true);
        at = run.frames;
    }
    else if (run.frames == at + kHoldFrames)
        Key(run, key, false);
}

// The world's district has streamed in, with nothing of it left to load.
bool DistrictLoaded(GameApplication& app)
{
    WorldModule& world = app.world;
    const int32_t slot = world.zoneStreamer.FindSlotById(uint64_t(WorldData::kDistrictNumber));
    return slot >= 0 && world.zoneStreamer.slots[slot].slotState == 3 && world.zoneStreamer.AreAllRequestsLoaded();
}

// The keys the player presses on the main menu's page: on the first visit down five times (past
// the four events to the options item after them; the fifth stays there), up four times back to
// the race and accept; on the second, accept at once.
const std::vector<uint32_t>& MenuKeys(uint32_t visit)
{
    static const std::vector<uint32_t> first = {kKeyMenuDown, kKeyMenuDown, kKeyMenuDown, kKeyMenuDown, kKeyMenuDown,
                                                kKeyMenuUp,   kKeyMenuUp,   kKeyMenuUp,   kKeyMenuUp,   kKeyEnter};
    static const std::vector<uint32_t> again = {kKeyEnter};
    return visit == 1 ? first : again;
}

// One key of the visit's list every 12 frames (past the page controls' cooldown), each held
// kHoldFrames.
void ChooseEvent(EventRun& run)
{
    const std::vector<uint32_t>& keys = MenuKeys(run.menuVisits);
    ++run.pageFrames;
    if (run.menuKeysPressed >= keys.size() || run.pageFrames < 5)
        return;
    const uint32_t key = keys[run.menuKeysPressed];
    if (run.menuKeyAt == 0 && (run.pageFrames - 5) % 12 == 0)
    {
        Key(run, key, true);
        run.menuKeyAt = run.frames;
    }
    else if (run.menuKeyAt != 0 && run.frames == run.menuKeyAt + kHoldFrames)
    {
        Key(run, key, false);
        run.menuKeyAt = 0;
        ++run.menuKeysPressed;
    }
}

// The event's AI racer, and whether the AI drives it in its race behaviour.
void WatchOther(GameApplication& app, EventRun& run)
{
    run.other = -1;
    for (int32_t c = 0; c < 8; ++c)
        if (const Competitor* ai = app.gameLogic.competitors.GetActive(c); ai != nullptr && ai->type == kCompetitorAI)
            run.other = c;
    const Competitor* other = app.gameLogic.competitors.GetActive(run.other);
    if (other == nullptr || other->controller != kControllerAI || other->aiDriver < 0)
        return;
    const AIController* driver = app.ai.GetController(other->aiDriver);
    if (driver != nullptr && driver->current == &driver->race)
        run.aiRacing = true;
}

void WatchEvent(GameApplication& app, void* context)
{
    EventRun& run = *static_cast<EventRun*>(context);
    if (++run.frames == 1)
    {
        app.m_minimumStepsSetting = 1;
        app.m_maximumStepsSetting = 1;
    }
    platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
    const std::string tree = Tree(app);
    if (run.trees.empty() || run.trees.back() != tree)
    {
        run.trees.push_back(tree);
        run.treeFrames = 0;
    }
    ++run.treeFrames;
    GameLogicModuleData& logic = app.gameLogic;

    // The start key goes up again after the screen has gone: held, it is the car's handbrake.
    if ((tree == kStartScreen && run.treeFrames >= 5) || run.startPressedAt != 0)
        Press(run, kKeySpace, run.startPressedAt);
    const flow_screens::Screen loading = flow_screens::ReadScreen(logic, WorldData::kLoadingScreenLayout);
    if (loading.built && loading.active)
    {
        flow_screens::Keep(run.loading, loading);
        if (run.loadingTrees.empty() || run.loadingTrees.back() != tree)
            run.loadingTrees.push_back(tree);
    }
    if (tree == kMainMenu)
    {
        if (run.treeFrames == 1)
        {
            // The results screen was left with the accept key, which goes up again.
            Key(run, kKeyEnter, false);
            ++run.menuVisits;
            run.pageFrames = run.menuKeysPressed = run.menuKeyAt = 0;
        }
        flow_screens::Keep(run.mainMenu, flow_screens::ReadScreen(logic, WorldData::kMainMenuLayout));
        const bool ready = app.gameLogic.IsRunning() && app.gameLogic.challenges.state == 3;
        if (ready && run.local < 0)
        {
            run.local = logic.competitors.localIndex;
            run.triggersAtMenu = app.trigger.enabled;
            if (logic.competitors.GetActive(run.local) == nullptr)
            {
                run.faults.push_back("the flow made no local competitor");
                run.frameLimit = run.frames;
            }
        }
        const PageRunnerHost* pages = logic.pageRunner;
        if (ready && run.local >= 0 && pages != nullptr && pages->runner.pageLoaded != 0)
            ChooseEvent(run);
        // The first race's results screen has been left with the accept key.
        run.acceptPressedAt = 0;
    }
    if (tree != kMainMenu && run.chosenEvents.size() < run.menuVisits)
    {
        // The menu has been left with the accept key, which goes up again.
        run.chosenEvents.push_back(logic.selectedEvent.eventId);
        Key(run, kKeyEnter, false);
    }
    if (tree == kRaceHud)
    {
        if (run.treeFrames == 1 && ++run.racesRequested == 1)
            run.worldAtHud = app.world.worldName != nullptr ? app.world.worldName : "";
        if (run.racesRequested == 1 && DistrictLoaded(app))
            run.districtAtHud = true;
        Key(run, kKeyAccelerate, true);
        WatchOther(app, run);
        if (run.racesRequested == 1)
        {
            const flow_screens::Screen hud = flow_screens::ReadScreen(logic, WorldData::kRaceHudLayout);
            if (hud.built)
                run.hud.push_back({hud.texts, 0.0f});

        }
        else
            ++run.secondHudFrames;
    }
    if (tree == kResults)
    {
        Key(run, kKeyAccelerate, false);
        if (run.order.empty())
        {
            const flow_screens::Results results = flow_screens::ReadResults(logic, run.local);
            run.order = results.order;
            run.times = results.times;
            run.localMedal = results.medal;
        }
        flow_screens::Keep(run.results, flow_screens::ReadScreen(logic, WorldData::kResultsLayout));
        if (run.treeFrames >= kResultsWaitFrames)
            Press(run, kKeyEnter, run.acceptPressedAt);
    }
    if (run.secondHudFrames >= 10 || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class FlowEvent : public flow_game::Fixture
{
protected:
    void SetUp() override
    {
        EnterGame("dovgame-flow-event");
        PeripheralsModule::SetInputBackend(&m_keyboard);
        run.keyboard = &m_keyboard;
        options.afterFrame = WatchEvent;
        options.afterFrameContext = &run;
    }

    std::string Trees() const { return flow_game::Lines(run.trees); }

    EventRun run;

private:
    input::FakeInputBackend m_keyboard;
};

// The screens the flow showed, in order, by the name of the state that shows each.
std::vector<std::string> Screens(const std::vector<std::string>& trees)
{
    const std::pair<const char*, const char*> screens[] = {
        {kStartScreen, "STARTSCRN"}, {kMainMenu, "MAINMENU"}, {kRaceHud, "RACEHUD"}, {kResults, "RESULTS"}};
    std::vector<std::string> out;
    for (const std::string& t : trees)
        for (const auto& [tree, name] : screens)
            if (t == tree)
                out.push_back(name);
    return out;
}

TEST_F(FlowEvent, TheFlowShowsTheMenuTheRaceHudAndTheResultsAndGoesBackToTheMenu)
{
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    EXPECT_EQ(Screens(run.trees), (std::vector<std::string>{"STARTSCRN", "MAINMENU", "RACEHUD", "RESULTS", "MAINMENU",
                                                            "RACEHUD"}))
        << "after " << run.frames << " frames:\n"
        << Trees();
    // The player stepped down to the pursuit, back up to the race and started it; the second
    // visit starts the first event again.
    EXPECT_EQ(run.chosenEvents, (std::vector<uint32_t>{1101, 1101}));
    // The flow named the world and brought the game up: the triggers were on at the menu, and the
    // world streamed in round the grid while the race ran.
    EXPECT_EQ(run.triggersAtMenu, 1);
    EXPECT_EQ(run.worldAtHud, "DUNMOOR");
    EXPECT_TRUE(run.districtAtHud);
    // The AI drove the AI racer in its race behaviour.
    EXPECT_TRUE(run.aiRacing);
    // The game comes up behind the loading screen once the player has signed in.
    EXPECT_NE(std::find(run.loadingTrees.begin(), run.loadingTrees.end(), kInGameEntering), run.loadingTrees.end())
        << flow_game::Lines(run.loadingTrees);
    // Between the menu and the race the loading screen is up while the event is played and its
    // challenge started, until the challenge runs; it shows its words from the language.
    EXPECT_NE(std::find(run.loadingTrees.begin(), run.loadingTrees.end(), kPlayIt), run.loadingTrees.end())
        << flow_game::Lines(run.loadingTrees);
    EXPECT_NE(std::find(run.loadingTrees.begin(), run.loadingTrees.end(), kRaceReady), run.loadingTrees.end())
        << flow_game::Lines(run.loadingTrees);
    EXPECT_EQ(std::count(run.loadingTrees.begin(), run.loadingTrees.end(), kRaceHud), 0)
        << "the loading screen has gone once the race runs";
    EXPECT_EQ(run.loading.texts, std::vector<std::string>{"LOADING"});
    // The main menu lists the three events through the event browser's view model (the pursuit
    // once for each side), and the options item after them.
    EXPECT_TRUE(run.mainMenu.built && run.mainMenu.active);
    EXPECT_EQ(run.mainMenu.texts,
              (std::vector<std::string>{"MAIN MENU", ">", "RACE", "", "PURSUIT", "", "PURSUIT AS COP", "", "CIRCUIT", "",
                                        "OPTIONS", "EVENTS", "3",
                                        "UP/DOWN CHOOSE  ENTER START  TAB SIGN IN  RIGHT CTRL PHOTO MODE"}));
    ASSERT_FALSE(run.hud.empty());
    for (const HudFrame& f : run.hud)
    {
        // The four values, then what each is and the speed's unit; the lap and what it is (a
        // sprint is driven in one lap).
        ASSERT_EQ(f.texts.size(), 11u);
        EXPECT_EQ(std::vector<std::string>(f.texts.begin() + 4, f.texts.begin() + 9),
                  (std::vector<std::string>{"POS", "CP", "TIME", "SPEED", "MPH"}));
        EXPECT_EQ(f.texts[9], "1");
        EXPECT_EQ(f.texts[10], "LAP");
    }
    // The speed the HUD shows rises from the start as the car accelerates.
    const float first = float(std::atof(run.hud.front().texts[0].c_str()));
    const float later = float(std::atof(run.hud[run.hud.size() / 2].texts[0].c_str()));
    EXPECT_GT(later, first + 5.0f) << run.hud.front().texts[0] << " then " << run.hud[run.hud.size() / 2].texts[0];
    // The HUD's position is the race position the challenge gives: one of the four.
    const std::string& position = run.hud.back().texts[1];
    EXPECT_TRUE(position == "1" || position == "2" || position == "3" || position == "4") << position;
    // The checkpoints the local player has passed, as the challenge script reports them: from
    // none at the start, one at a time, to all four at the finish.
    std::vector<std::string> checkpoints;
    for (const HudFrame& f : run.hud)
        if (checkpoints.empty() || checkpoints.back() != f.texts[2])
            checkpoints.push_back(f.texts[2]);
    EXPECT_EQ(checkpoints, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    // The race time runs as the language writes it; by the finish it is the local player's time.
    const std::string& earlyTime = run.hud[run.hud.size() / 4].texts[3];
    const std::string& lateTime = run.hud.back().texts[3];
    EXPECT_EQ(earlyTime.size(), 7u) << earlyTime;
    EXPECT_EQ(earlyTime.substr(0, 2), "0:") << earlyTime;
    EXPECT_EQ(earlyTime[4], '.') << earlyTime;
    EXPECT_LT(earlyTime, lateTime);
    // Game logic's results: the player and the three AI racers finish, in the order of their race
    // times, all within a second.
    ASSERT_EQ(run.order.size(), 4u) << "every racer finishes";
    for (size_t i = 1; i < run.order.size(); ++i)
        EXPECT_LE(run.times[i - 1], run.times[i]) << i;
    EXPECT_LT(run.times.back() - run.times.front(), 1000000) << "a close finish";
    ASSERT_NE(std::find(run.order.begin(), run.order.end(), run.local), run.order.end());
    // The results screen shows its title and a row for each finisher, the winner first, with its
    // place, driver and race time (as the language writes it: minutes, seconds and hundredths) as
    // game logic's results give them, though the racers finish close together.
    const size_t localPlace = size_t(std::find(run.order.begin(), run.order.end(), run.local) - run.order.begin());
    flow_screens::Results results;
    results.order = run.order;
    results.times = run.times;
    EXPECT_EQ(run.results.texts, flow_screens::ExpectedResultsTexts(results, localPlace));
    EXPECT_EQ(lateTime, flow_screens::RaceTimeText(run.times[localPlace])) << "the HUD's last time";
}
} // namespace flow_event_run
