// The game as a player starts it from the command line in the folder the world data tool writes:
// `dovgame --frames N --input race.input`, the keys coming to the headless window as messages from
// the sample input file the tool writes beside the world.
#include "app/entry/game_entry.h"
#include "integration/flow_game_fixture.h"

#include "app/application/game_application.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct RunWatch
{
    uint32_t frames = 0;
    // Each new flow tree with the frame it was first seen on.
    std::vector<std::pair<uint32_t, std::string>> trees;
};

void WatchTrees(GameApplication& app, void* context)
{
    RunWatch& run = *static_cast<RunWatch*>(context);
    ++run.frames;
    const HSMBehaviour* root = app.gameLogic.flowStateMachine.GetRoot();
    const std::string tree = root != nullptr ? hsm_test::Describe(root) : "";
    if (run.trees.empty() || run.trees.back().second != tree)
        run.trees.emplace_back(run.frames, tree);
}

uint32_t FirstFrameOf(const RunWatch& run, const std::string& part)
{
    for (const auto& [frame, tree] : run.trees)
        if (tree.find(part) != std::string::npos)
            return frame;
    return 0;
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

// The sample presses start on the start screen, accepts the first event on the main menu and
// holds the throttle; the flow then plays the race and its HUD comes up.
TEST_F(RunInput, TheSampleFilePressesStartPicksTheRaceAndTheRaceHudComesUp)
{
    char error[320] = {};
    ASSERT_EQ(RunCommandLine({"dovgame", "--frames", "400", "--input", "race.input"}, error), kExitSuccess)
        << error;
    const std::vector<ScriptedKeyEvent> sample = {{200, 0x20, true},  {203, 0x20, false}, {320, 0x0D, true},
                                                  {323, 0x0D, false}, {420, 0x26, true},  {900, 0x26, false},
                                                  {960, 0x0D, true},  {963, 0x0D, false}};
    EXPECT_EQ(options.input, sample);

    // Each step follows its key and not before: the start screen waits for space, the menu for
    // enter.
    const uint32_t startScreen = FirstFrameOf(run, "STARTSCRN:U[PRESSSTART:U]");
    const uint32_t startLeft = FirstFrameOf(run, "PRESSSTART:L");
    const uint32_t menu = FirstFrameOf(run, "MAINMENU:U");
    const uint32_t menuLeft = FirstFrameOf(run, "MAINMENU:L");
    const uint32_t hud = FirstFrameOf(run, "RACEHUD:U[WAITEND:U]");
    ASSERT_NE(startScreen, 0u) << Trees(run);
    EXPECT_LT(startScreen, 200u) << Trees(run);
    EXPECT_EQ(startLeft, 200u) << Trees(run);
    ASSERT_NE(menu, 0u) << Trees(run);
    EXPECT_GT(menu, 200u) << Trees(run);
    EXPECT_EQ(menuLeft, 321u) << Trees(run);
    ASSERT_NE(hud, 0u) << Trees(run);
    EXPECT_GT(hud, menuLeft) << Trees(run);
    EXPECT_EQ(run.trees.back().second, "GAMEFLOW:U[FRONTEND:U[RACEHUD:U[WAITEND:U]]]") << Trees(run);
    EXPECT_GE(run.frames, 400u);
}

TEST_F(RunInput, WithoutTheFileTheStartScreenWaits)
{
    char error[320] = {};
    ASSERT_EQ(RunCommandLine({"dovgame", "--frames", "240"}, error), kExitSuccess) << error;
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
