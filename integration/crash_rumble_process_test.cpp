// A crash as a player feels it: the data tool writes the test world, and the whole `dovgame`
// (a desktop window on SDL's offscreen driver, the SDL input backend) plays the sample race's
// presses and then a pad's lines: its left trigger reverses the car back into the district's wall.
// The pad is SDL's virtual game controller; at its end the game says what it asked of the pad's
// motors. A run that stands still asks nothing of them; one that drives on feels the engine and
// the road.
#include "integration/game_process_support.h"
#include "platform/scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace crash_rumble_process_test
{
namespace fs = std::filesystem;
using namespace game_process_support;

struct PadRumble
{
    bool said = false;
    long requests = 0;
    long low = 0;
    long high = 0;
};

PadRumble RumbleOf(const std::string& out)
{
    PadRumble r;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("(^|\n)pad: rumble ([0-9]+), strongest low ([0-9]+), high ([0-9]+)\n")))
        return r;
    r.said = true;
    r.requests = std::stol(m[2].str());
    r.low = std::stol(m[3].str());
    r.high = std::stol(m[4].str());
    return r;
}

class CrashRumbleProcess : public testing::Test
{
protected:
    void SetUp() override
    {
        MakeUserFolders(home.Path());
        const Ran tool = RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world");
        ASSERT_EQ(tool.status, 0) << Printed("the data tool", tool);
    }
    // The sample race's presses up to the race, then the pad's lines.
    Ran Play(const std::string& padLines, uint32_t frames)
    {
        const fs::path world = fs::path(home.Path()) / "world";
        std::ofstream(world / "pad.input") << "250 space down\n253 space up\n300 space down\n303 space up\n480 enter down\n483 enter up\n"
                                           << padLines;
        return RunIn(world, home.Path(),
                     "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + std::string(DOV_GAME_PROGRAM) +
                         "' --window=sdl --input-backend=sdl --size 320x180 --fixed-step --frames " +
                         std::to_string(frames) + " --input pad.input");
    }
    platform::ScopedTempFolder home;
};

TEST_F(CrashRumbleProcess, ReversingIntoTheWallRumblesThePadAndStandingStillDoesNot)
{
    const Ran crash = Play("640 pad axis lefttrigger 32767\n", 1300);
    ASSERT_EQ(crash.status, 0) << Printed("the crash", crash);
    const PadRumble felt = RumbleOf(crash.out);
    ASSERT_TRUE(felt.said) << Printed("the crash", crash);
    EXPECT_GT(felt.requests, 0) << crash.out;
    // Both motors, as the crash's strength band asks: well above a touch.
    EXPECT_GT(felt.low, 1000) << crash.out;
    EXPECT_GT(felt.high, 1000) << crash.out;

    const Ran still = Play("640 pad axis lefttrigger 0\n", 1300);
    ASSERT_EQ(still.status, 0) << Printed("the still run", still);
    const PadRumble none = RumbleOf(still.out);
    ASSERT_TRUE(none.said) << Printed("the still run", still);
    EXPECT_EQ(none.requests, 0) << still.out;
}

// Driving on, with no crash: the engine's rumble follows the throttle on the low motor, and the
// road's rolling rumble comes in on both motors as the car gathers speed.
TEST_F(CrashRumbleProcess, DrivingOnRumblesThePadFromTheEngineAndTheRoad)
{
    const Ran drive = Play("640 pad axis righttrigger 30000\n700 pad axis righttrigger 0\n", 760);
    ASSERT_EQ(drive.status, 0) << Printed("the drive", drive);
    const PadRumble felt = RumbleOf(drive.out);
    ASSERT_TRUE(felt.said) << Printed("the drive", drive);
    EXPECT_GT(felt.requests, 10) << drive.out;
    EXPECT_GT(felt.low, 3000) << drive.out;
    EXPECT_GT(felt.high, 3000) << drive.out;
}
} // namespace crash_rumble_process_test
