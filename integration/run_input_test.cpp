// The game as a player starts it from the command line in the folder the world data tool writes:
// `dovgame --frames N --input race.input`, the keys coming to the headless window as messages from
// the sample input file the tool writes beside the world.
#include "app/entry/game_entry.h"
#include "integration/flow_game_fixture.h"
#include "integration/flow_screen_support.h"
#include "integration/uneven_frames.h"

#include "app/application/game_application.h"
#include "core/filesystem/manager.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "tools/world_data/ui_data.h"
#include "tools/world_data/world_folder.h"

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// How long the slowed file system holds each request.
constexpr uint32_t kSlowServeMs = 4;

struct RunWatch
{
    uint32_t frames = 0;
    // Each new flow tree with the frame it was first seen on.
    std::vector<std::pair<uint32_t, std::string>> trees;
    // The results screen as last shown, and game logic's results and local competitor then.
    flow_screens::Screen results;
    flow_screens::Results logic;
    int32_t local = -1;
    // The race HUD's last race time, and the reporter's total time that the HUD binds, as it
    // stood in that frame and in the frame before (the text may have been bound before the
    // reporter's refresh of its frame).
    std::string hudTime;
    int64_t reporterTime = -1;
    int64_t reporterTimeBefore = -1;
    int64_t reporterLast = -1;
    // Not 0: each frame is followed by an uneven pause, from this seed.
    uint32_t unevenSeed = 0;
    // While the race's HUD runs, up to the run's last frame before the quit: its frames, and
    // those in which the render interface ran and the environment was loaded.
    uint32_t frameLimit = UINT32_MAX;
    uint32_t raceFrames = 0;
    uint32_t effectsFrames = 0;
    uint32_t environmentFrames = 0;
};

void WatchTrees(GameApplication& app, void* context)
{
    RunWatch& run = *static_cast<RunWatch*>(context);
    ++run.frames;
    const HSMBehaviour* root = app.gameLogic.flowStateMachine.GetRoot();
    const std::string tree = root != nullptr ? hsm_test::Describe(root) : "";
    if (run.trees.empty() || run.trees.back().second != tree)
        run.trees.emplace_back(run.frames, tree);
    GameLogicModuleData& logic = app.gameLogic;
    const int64_t reporter =
        logic.modes.currentMode != nullptr ? logic.modes.currentMode->GetReporter().totalTime : -1;
    if (tree.find("RACEHUD:U[WAITEND:U]") != std::string::npos)
    {
        const flow_screens::Screen hud = flow_screens::ReadScreen(logic, WorldData::kRaceHudLayout);
        // The values come first: the speed, the position, the checkpoint and the time (the lap
        // and what it is come last).
        if (hud.built && hud.texts.size() == 11)
        {
            run.hudTime = hud.texts[3];
            run.reporterTime = reporter;
            run.reporterTimeBefore = run.reporterLast;
        }
    }
    run.reporterLast = reporter;
    if (tree.find("RESULTS:U[WAITPRESS:U]") != std::string::npos)
    {
        flow_screens::Keep(run.results, flow_screens::ReadScreen(logic, WorldData::kResultsLayout));
        run.local = logic.competitors.localIndex;
        run.logic = flow_screens::ReadResults(logic, run.local);
    }
    if (tree.find("RACEHUD:U[WAITEND:U]") != std::string::npos && run.frames <= run.frameLimit)
    {
        ++run.raceFrames;
        run.effectsFrames += app.renderInterface.IsRunning() ? 1 : 0;
        run.environmentFrames += app.graphics.environment.loadState == Environment::kLoadDone ? 1 : 0;
    }
    if (run.unevenSeed != 0)
        UnevenPause(run.unevenSeed);
}

uint32_t FirstFrameOf(const RunWatch& run, const std::string& part)
{
    for (const auto& [frame, tree] : run.trees)
        if (tree.find(part) != std::string::npos)
            return frame;
    return 0;
}

// The first frame after `after` whose tree no longer holds `part` (0 none).
uint32_t FirstFrameWithout(const RunWatch& run, const std::string& part, uint32_t after)
{
    for (const auto& [frame, tree] : run.trees)
        if (frame > after && tree.find(part) == std::string::npos)
            return frame;
    return 0;
}

// A race time "m:ss.hh" in hundredths; -1000 when it is not one.
int Hundredths(const std::string& text)
{
    int minutes = 0, seconds = 0, hundredths = 0;
    if (text.size() != 7 || std::sscanf(text.c_str(), "%d:%2d.%2d", &minutes, &seconds, &hundredths) != 3)
        return -1000;
    return (minutes * 60 + seconds) * 100 + hundredths;
}

std::string Trees(const RunWatch& run)
{
    std::string out;
    for (const auto& [frame, tree] : run.trees)
        out += "  " + std::to_string(frame) + ": " + tree + "\n";
    return out;
}

class RunInput : public flow_game::Fixture
{
protected:
    void SetUp() override { EnterGame("dovgame-run-input"); }

    // The command line as main reads it, then the game.
    int RunCommandLine(std::vector<const char*> args, char (&error)[320])
    {
        std::vector<char*> argv;
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        if (!ParseGameEntryOptions(int(argv.size()), argv.data(), options, error, sizeof error) ||
            !LoadGameEntryInput(options, error, sizeof error))
            return kExitUsage;
        options.afterFrame = WatchTrees;
        options.afterFrameContext = &run;
        return Run();
    }

    RunWatch run;
};

// The sample holds a key on the start screen, accepts the first event on the main menu and
// holds the keyboard's accelerate key; the flow loads the world, plays the race, in which the AI
// racer the event adds is sent racing by the event's script, and when both have finished shows
// the results, which the sample's accept leaves for the main menu.
TEST_F(RunInput, TheSamplePlaysTheRaceToItsResultsAndGoesBackToTheMenu)
{
    char error[320] = {};
    ASSERT_EQ(RunCommandLine({"dovgame", "--frames", "1400", "--fixed-step", "--input", "race.input"}, error),
              kExitSuccess)
        << error;
    // Space held from frame 30 to 300, accept pressed every 20 frames from 150 to 470, the
    // accelerate key held from 305 to 1150, and accept on the results at 1250.
    std::vector<ScriptedKeyEvent> sample = {{30, 0x20, true}};
    for (uint32_t frame = 150; frame <= 470; frame += 20)
    {
        if (frame == 310)
        {
            sample.push_back({300, 0x20, false});
            sample.push_back({305, 0x41, true});
        }
        sample.push_back({frame, 0x0D, true});
        sample.push_back({frame + 3, 0x0D, false});
    }
    sample.push_back({1150, 0x41, false});
    sample.push_back({1250, 0x0D, true});
    sample.push_back({1253, 0x0D, false});
    EXPECT_EQ(options.input, sample);

    // Each step follows its key and not before: the start screen waits for a key, the menu and
    // the results for enter; the race's end alone takes the HUD down. One step a frame
    // (--fixed-step), with the loads done on the frame's thread: every screen comes on the same
    // frame on any machine.
    const uint32_t startScreen = FirstFrameOf(run, "STARTSCRN:U[PRESSSTART:U]");
    const uint32_t startLeft = FirstFrameWithout(run, "STARTSCRN:U[PRESSSTART:U]", startScreen);
    const uint32_t menu = FirstFrameOf(run, "INGAME:U[MAINMENU:U]");
    const uint32_t menuLeft = FirstFrameWithout(run, "INGAME:U[MAINMENU:U]", menu);
    const uint32_t hud = FirstFrameOf(run, "RACEHUD:U[WAITEND:U]");
    const uint32_t results = FirstFrameOf(run, "RESULTS:U[WAITPRESS:U]");
    const uint32_t resultsLeft = FirstFrameWithout(run, "RESULTS:U[WAITPRESS:U]", results);
    // The held space skips the opening movie as soon as it plays, once its screen is up; the
    // start screen lets go of the controller that took and binds the held space again in the
    // frame it asks for a button.
    EXPECT_EQ(startScreen, 224u) << Trees(run);
    EXPECT_EQ(startLeft, 225u) << Trees(run);
    EXPECT_EQ(menu, 257u) << Trees(run);
    // The menu's page takes the accept of frame 290, not the one before, and the state leaves in
    // the next frame; the later presses change nothing.
    EXPECT_EQ(menuLeft, 291u) << Trees(run);
    EXPECT_EQ(hud, 344u) << Trees(run);
    // The results come as the last of the four finishes (an AI racer, which steers at its data's
    // pace: its steering takes the steering time to full lock, and changes up one gear at a time
    // at its gears' speeds in mph).
    EXPECT_EQ(results, 1004u) << Trees(run);
    EXPECT_EQ(resultsLeft, 1250u) << Trees(run);
    EXPECT_EQ(run.trees.back().second, "GAMEFLOW:U[FRONTEND:U[INGAME:U[MAINMENU:U]]]") << Trees(run);
    EXPECT_GE(run.frames, 1400u);

    // The player and the three AI racers finish, in the order of their times, and the results
    // screen shows a row for each, the winner first, with its place, driver and race time as game
    // logic gives them; the HUD's last race time is the same.
    ASSERT_EQ(run.logic.order.size(), 4u) << "every racer finishes";
    for (size_t i = 1; i < run.logic.order.size(); ++i)
        EXPECT_LE(run.logic.times[i - 1], run.logic.times[i]) << i;
    const auto local = std::find(run.logic.order.begin(), run.logic.order.end(), run.local);
    ASSERT_NE(local, run.logic.order.end());
    const size_t place = size_t(local - run.logic.order.begin());
    EXPECT_EQ(run.results.texts, flow_screens::ExpectedResultsTexts(run.logic, place));
    // The HUD shows the time the reporter held in its frame (or, bound before the reporter's
    // refresh, the frame before), which is never past the finish.
    EXPECT_TRUE(run.hudTime == flow_screens::RaceTimeText(run.reporterTime) ||
                run.hudTime == flow_screens::RaceTimeText(run.reporterTimeBefore))
        << run.hudTime << " against " << run.reporterTime << " and " << run.reporterTimeBefore;
    EXPECT_GT(Hundredths(run.hudTime), 0) << run.hudTime;
    EXPECT_LE(Hundredths(run.hudTime), Hundredths(flow_screens::RaceTimeText(run.logic.times[place])))
        << run.hudTime;
}

// A loaded machine: the core file system's worker keeps every request waiting for a while, and
// each frame is followed by an uneven pause in which the other threads (sound, the job workers)
// run on. With one step a frame every screen still comes and goes on the same frame as in a run
// at the machine's own pace.
TEST_F(RunInput, AFixedStepRunKeepsItsFramesOnALoadedMachine)
{
    char error[320] = {};
    ASSERT_EQ(RunCommandLine({"dovgame", "--frames", "1400", "--fixed-step", "--input", "race.input"}, error),
              kExitSuccess)
        << error;
    const std::string quietTrees = Trees(run);
    ASSERT_NE(FirstFrameOf(run, "RESULTS:U[WAITPRESS:U]"), 0u) << quietTrees;

    // A second run from a fresh folder, as a second start of the game would be.
    flow_game::Fixture::TearDown();
    SetUp();
    // The game runs on a file system the caller made, and leaves it standing.
    using ko::core::filesystem::Manager;
    const bool made = Manager::Peek() == nullptr;
    Manager* files = Manager::GetInstance();
    ASSERT_NE(files, nullptr);
    files->SetServeDelay(kSlowServeMs);
    options = GameEntryOptions{};
    run = RunWatch{};
    run.unevenSeed = 2024;
    const int slowExit =
        RunCommandLine({"dovgame", "--frames", "1400", "--fixed-step", "--input", "race.input"}, error);
    files->SetServeDelay(0);
    if (made)
        Manager::Destroy();
    ASSERT_EQ(slowExit, kExitSuccess) << error;
    EXPECT_EQ(Trees(run), quietTrees);
}

// In the folder the data tool writes, 420 frames of the sample end in the race: with one step a
// frame (every load of the start, the menu and the event done on the frame's thread) its HUD is
// up from frame 399, the effects runtime runs and the environment is in through every frame of
// it, and the run ends there with 0.
TEST_F(RunInput, FourHundredAndTwentyFramesOfTheSampleEndInTheRaceWithItsEffects)
{
    std::string written;
    ASSERT_TRUE(WorldData::WriteWorldFolder(".", WorldData::Fault::None, "", &written)) << written;
    char error[320] = {};
    run.frameLimit = 420;
    ASSERT_EQ(RunCommandLine({"dovgame", "--frames", "420", "--fixed-step", "--input", "race.input"}, error),
              kExitSuccess)
        << error;
    EXPECT_EQ(FirstFrameOf(run, "RACEHUD:U[WAITEND:U]"), 399u) << Trees(run);
    EXPECT_NE(run.trees.back().second.find("RACEHUD:U[WAITEND:U]"), std::string::npos) << Trees(run);
    EXPECT_EQ(run.raceFrames, 420u - 399u + 1u);
    EXPECT_EQ(run.effectsFrames, run.raceFrames) << "the effects did not run through the race";
    EXPECT_EQ(run.environmentFrames, run.raceFrames) << "the race ran without its environment";
}

// One step a frame: the frames do not run ahead of the start's loads on a loaded machine. The
// opening movie first plays its five seconds of wall clock to its end.
TEST_F(RunInput, WithoutTheFileTheStartScreenWaits)
{
    char error[320] = {};
    ASSERT_EQ(RunCommandLine({"dovgame", "--frames", "1500", "--fixed-step"}, error), kExitSuccess) << error;
    ASSERT_NE(FirstFrameOf(run, "INTROMOVIE:U"), 0u) << Trees(run);
    ASSERT_NE(FirstFrameOf(run, "PRESSSTART:U"), 0u) << Trees(run);
    EXPECT_EQ(FirstFrameOf(run, "PRESSSTART:L"), 0u) << Trees(run);
    EXPECT_EQ(FirstFrameOf(run, "MAINMENU:U"), 0u) << Trees(run);
}

TEST_F(RunInput, ABadInputFileStopsTheGameBeforeItStartsAndNamesTheLine)
{
    {
        std::FILE* file = std::fopen("bad.input", "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("40 space down\n41 spcae up\n", file);
        std::fclose(file);
    }
    char error[320] = {};
    EXPECT_EQ(RunCommandLine({"dovgame", "--input", "bad.input"}, error), kExitUsage);
    EXPECT_STREQ(error, "--input bad.input: line 2: names no known key: \"spcae\"");
    EXPECT_EQ(run.frames, 0u);
}
} // namespace
