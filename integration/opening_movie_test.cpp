// The game's opening movie as a player meets it: the data tool writes the test world, and
// `dovgame` plays the movie on its screen before the start screen, telling on standard output as
// it starts and as it goes how far it was shown. Left alone it plays to its end and the start
// screen follows; a button pressed while it plays skips it, and the start screen then waits for
// its own press. On OpenGL the screen shows the movie's picture: its evening sky, grass and road
// in their colours, centred on black.
#include "integration/game_process_support.h"
#include "platform/scoped_temp_folder.h"
#include "integration/picture_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    // On the fixed step the movie's screen is up in the same frame in every run (about frame 228),
    // and the movie starts with it; the movie keeps to the game's time, one step a frame, so its
    // five seconds are 300 frames in every run.
    Ran Play(const std::string& keys, uint32_t frames, const std::string& options = "", const std::string& env = "")
    {
        const fs::path world = fs::path(home.Path()) / "world";
        std::string command =
            env + "'" + std::string(DOV_GAME_PROGRAM) + "' --fixed-step --frames " + std::to_string(frames);
        if (!keys.empty())
        {
            std::ofstream(world / "movie.input") << keys;
            command += " --input movie.input";
        }
        return RunIn(world, home.Path(), command + options);
    }
    platform::ScopedTempFolder home;
};

TEST_F(OpeningMovie, APressWhileItPlaysSkipsItAndTheStartScreenWaitsForItsOwn)
{
    // Space a few frames into the movie, then again on the start screen.
    const Ran run = Play("250 space down\n253 space up\n330 space down\n333 space up\n", 450);
    ASSERT_EQ(run.status, 0) << Printed("the game", run);
    const std::vector<std::string> lines = MovieAndScreens(run.out);
    ASSERT_EQ(lines.size(), 5u) << Printed("the game", run);
    EXPECT_EQ(lines[0], "screen: MOVIESCRN");
    EXPECT_EQ(lines[1], "movie: 1");
    // A few frames of the game are far less than the movie's five seconds: it went early.
    const uint32_t shown = ShownTo(lines[2]);
    EXPECT_GE(shown, 1u) << lines[2];
    EXPECT_LT(shown, 150u) << lines[2];
    EXPECT_EQ(lines[3], "screen: STARTSCRN");
    EXPECT_EQ(lines[4], "screen: MAINMENU") << "the second press is the start screen's";
}

TEST_F(OpeningMovie, LeftAloneItPlaysToItsEndAndTheStartScreenFollows)
{
    // No key at all: the movie ends by itself after its five seconds, and the start screen stays.
    const Ran run = Play("", 1500);
    ASSERT_EQ(run.status, 0) << Printed("the game", run);
    const std::vector<std::string> lines = MovieAndScreens(run.out);
    ASSERT_EQ(lines.size(), 4u) << Printed("the game", run);
    EXPECT_EQ(lines[0], "screen: MOVIESCRN");
    EXPECT_EQ(lines[1], "movie: 1");
    EXPECT_EQ(ShownTo(lines[2]), 150u) << lines[2] << ": it was shown to its last frame";
    EXPECT_EQ(lines[3], "screen: STARTSCRN");
}

// A press before the movie (a key held from the first frames, as the world's key files hold
// space) skips it as soon as it starts on its screen; the start screen then binds the held key at
// once and the main menu follows.
TEST_F(OpeningMovie, AKeyHeldFromTheStartSkipsItAtOnce)
{
    const Ran run = Play("30 space down\n300 space up\n", 420);
    ASSERT_EQ(run.status, 0) << Printed("the game", run);
    const std::vector<std::string> expected = {"screen: MOVIESCRN", "screen: STARTSCRN", "screen: MAINMENU"};
    EXPECT_EQ(Lines(run.out, "screen: "), expected) << Printed("the game", run);
    // The movie may have opened before the skip reached it, but never ran on.
    for (const std::string& line : Lines(run.out, "movie: 1 shown"))
        EXPECT_LT(ShownTo(line), 10u) << line;
}

// The movie's picture as the player sees it on OpenGL (Mesa's software rasteriser under SDL's
// offscreen driver, 320 x 180): a moment into the movie the screen holds its picture as high as
// the screen at its 5:3, centred, with black beside it; the sky's top, the sky low over the
// horizon, the grass and the road each in the colour the movie codes for it (Y, U, V through
// R = Y + 1.402 (V - 128), G = Y - 0.344 (U - 128) - 0.714 (V - 128), B = Y + 1.772 (U - 128)).
TEST_F(OpeningMovie, OnOpenGLItsScreenShowsThePicture)
{
    const fs::path shot = fs::path(home.Path()) / "movie.png";
    // The movie starts with its screen; 17 frames later it has shown a moment of its five seconds.
    const Ran run = Play("", 260, " --graphics=gl --graphics-strict --size 320x180 --screenshot 245:'" + shot.string() + "'",
                         "SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=1 ASAN_OPTIONS=detect_leaks=0 ");
    ASSERT_EQ(run.status, 0) << Printed("the game", run);
    ASSERT_EQ(MovieAndScreens(run.out).size(), 3u) << Printed("the game", run);
    EXPECT_EQ(MovieAndScreens(run.out)[0], "screen: MOVIESCRN");

    const picture_support::Picture picture = picture_support::ReadPicture(shot);
    ASSERT_TRUE(picture.Read()) << picture.error;
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 180u);
    auto channel = [&](uint32_t x, uint32_t y, uint32_t c) { return int(picture.Pixel(x, y)[1 + c]); };

    struct Spot
    {
        const char* what;
        uint32_t x, y;
        int yuv[3];
    };
    const Spot spots[] = {
        {"black left of the picture", 4, 90, {0, 128, 128}},
        {"black right of the picture", 315, 90, {0, 128, 128}},
        {"the sky's top", 40, 2, {70, 150, 120}},
        {"the grass", 30, 150, {80, 110, 105}},
        {"the road", 122, 177, {60, 128, 128}},
    };
    for (const Spot& s : spots)
    {
        SCOPED_TRACE(s.what);
        const double y = s.yuv[0], u = s.yuv[1] - 128.0, v = s.yuv[2] - 128.0;
        const double want[3] = {y + 1.402 * v, y - 0.344 * u - 0.714 * v, y + 1.772 * u};
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(channel(s.x, s.y, c), std::clamp(want[c], 0.0, 255.0), 10.0) << "channel " << c;
    }
    // Low over the horizon the sky turns from blue to the sunset's orange: red over blue.
    EXPECT_GT(channel(40, 85, 0), channel(40, 85, 2) + 50) << "the sky low down";
    EXPECT_GT(channel(40, 2, 2), channel(40, 2, 0) + 30) << "the sky high up";
}
} // namespace opening_movie_test
