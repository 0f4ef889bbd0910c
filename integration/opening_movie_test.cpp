// The game's opening movie as a player meets it: the data tool writes the test world, and
// `dovgame` plays the movie before the start screen, telling on standard output as it starts and
// as it goes how far it was shown. Left alone it plays to its end and the start screen follows;
// a button pressed while it plays skips it, and the start screen then waits for its own press.
#include "integration/game_process_support.h"
#include "platform/scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace opening_movie_test
{
namespace fs = std::filesystem;
using namespace game_process_support;

// The movie's and the screens' lines, in the order the game printed them.
std::vector<std::string> MovieAndScreens(const std::string& out)
{
    std::vector<std::string> kept;
    for (const std::string& line : Lines(out, ""))
        if (line.rfind("movie: ", 0) == 0 || line.rfind("screen: ", 0) == 0)
            kept.push_back(line);
    return kept;
}

// How far the movie was shown, from its end line "movie: 1 shown to frame N of 150"; 0 without one.
uint32_t ShownTo(const std::string& line)
{
    unsigned shown = 0, frames = 0;
    if (std::sscanf(line.c_str(), "movie: 1 shown to frame %u of %u", &shown, &frames) != 2 || frames != 150)
        return 0;
    return shown;
}

class OpeningMovie : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakeUserFolders(home.Path());
        const Ran tool = RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world");
        ASSERT_EQ(tool.status, 0) << Printed("the data tool", tool);
    }
    // On the fixed step the flow reaches the movie in the same frame in every run (frame 163); the
    // movie itself keeps to the wall clock.
    Ran Play(const std::string& keys, uint32_t frames)
    {
        const fs::path world = fs::path(home.Path()) / "world";
        std::string command = std::string("'") + DOV_GAME_PROGRAM + "' --fixed-step --frames " + std::to_string(frames);
        if (!keys.empty())
        {
            std::ofstream(world / "movie.input") << keys;
            command += " --input movie.input";
        }
        return RunIn(world, home.Path(), command);
    }
    platform::ScopedTempFolder home;
};

TEST_F(OpeningMovie, APressWhileItPlaysSkipsItAndTheStartScreenWaitsForItsOwn)
{
    // Space a dozen frames into the movie, then again on the start screen.
    const Ran run = Play("175 space down\n176 space up\n300 space down\n303 space up\n", 420);
    ASSERT_EQ(run.status, 0) << Printed("the game", run);
    const std::vector<std::string> lines = MovieAndScreens(run.out);
    ASSERT_EQ(lines.size(), 4u) << Printed("the game", run);
    EXPECT_EQ(lines[0], "movie: 1");
    // Twelve frames of the game are far less than the movie's five seconds: it went early.
    const uint32_t shown = ShownTo(lines[1]);
    EXPECT_GE(shown, 1u) << lines[1];
    EXPECT_LT(shown, 150u) << lines[1];
    EXPECT_EQ(lines[2], "screen: STARTSCRN");
    EXPECT_EQ(lines[3], "screen: MAINMENU") << "the second press is the start screen's";
}

TEST_F(OpeningMovie, LeftAloneItPlaysToItsEndAndTheStartScreenFollows)
{
    // No key at all: the movie ends by itself after its five seconds, and the start screen stays.
    const Ran run = Play("", 1500);
    ASSERT_EQ(run.status, 0) << Printed("the game", run);
    const std::vector<std::string> lines = MovieAndScreens(run.out);
    ASSERT_EQ(lines.size(), 3u) << Printed("the game", run);
    EXPECT_EQ(lines[0], "movie: 1");
    EXPECT_GE(ShownTo(lines[1]), 2u) << lines[1];
    EXPECT_EQ(lines[2], "screen: STARTSCRN");
}

// A press before the movie (a key held from the first frames, as the world's key files hold
// space) skips it as soon as the flow reaches it; the start
// screen then binds the held key at once and the main menu follows.
TEST_F(OpeningMovie, AKeyHeldFromTheStartSkipsItAtOnce)
{
    const Ran run = Play("30 space down\n300 space up\n", 420);
    ASSERT_EQ(run.status, 0) << Printed("the game", run);
    const std::vector<std::string> expected = {"screen: STARTSCRN", "screen: MAINMENU"};
    EXPECT_EQ(Lines(run.out, "screen: "), expected) << Printed("the game", run);
    // The movie may have opened before the skip reached it, but never ran on.
    for (const std::string& line : Lines(run.out, "movie: 1 shown"))
        EXPECT_LT(ShownTo(line), 10u) << line;
}
} // namespace opening_movie_test
