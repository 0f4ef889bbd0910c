// The pursuit as a player plays it: the data tool writes the test world with its two pursuit key
// files, and `dovgame --input pursuit.input` (as the racer) or `--input pursuit-cop.input` (as
// the cop) plays the pursuit from the start screen through the main menu to its results. The game
// tells how the pursuit ended on one line, then the results, and writes what it played to a WAV.
#include "integration/game_process_support.h"
#include "integration/sound_output_support.h"
#include "platform/scoped_temp_folder.h"
#include "tools/world_data/pursuit_event_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pursuit_process_test
{
namespace fs = std::filesystem;
using namespace game_process_support;
using namespace sound_output;

struct PursuitCase
{
    const char* input;
    const char* outcome;
};

class PursuitProcess : public testing::TestWithParam<PursuitCase>
{
};

// The whole run: the screens in the order the flow enters them, the outcome once with the results
// screen and before its results (one line for each car of the event: the player, the event's AI
// racer and its AI cop), and a WAV that is not silent while the pursuit runs.
TEST_P(PursuitProcess, PlaysThePursuitToItsOutcomeAndResults)
{
    const PursuitCase c = GetParam();
    platform::ScopedTempFolder home;
    MakeUserFolders(home.Path());
    const fs::path world = fs::path(home.Path()) / "world";
    const Ran tool = RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world");
    ASSERT_EQ(tool.status, 0) << Printed("the data tool", tool);
    ASSERT_TRUE(fs::exists(world / c.input));

    const std::string game = std::string("'") + DOV_GAME_PROGRAM + "' --frames 2900 --fixed-step --input " +
                             c.input + " --audio=wav:mix.wav";
    const Ran ran = RunIn(world, home.Path(), game);
    SCOPED_TRACE(Printed(c.input, ran));
    ASSERT_EQ(ran.status, 0);
    const std::vector<std::string> expected = {"screen: MOVIESCRN", "screen: STARTSCRN", "screen: MAINMENU", "screen: RACEHUD",
                                               "screen: RESULTS", "screen: MAINMENU"};
    EXPECT_EQ(Lines(ran.out, "screen: "), expected);
    const std::vector<std::string> outcomes = Lines(ran.out, "outcome: ");
    ASSERT_EQ(outcomes, std::vector<std::string>{std::string("outcome: ") + c.outcome});
    const std::vector<std::string> results = Lines(ran.out, "result: ");
    ASSERT_EQ(results.size(), 3u);
    for (const std::string& r : results)
        EXPECT_EQ(r.rfind("result: position ", 0), 0u) << r;
    const size_t outcomeAt = ran.out.find(outcomes[0]);
    EXPECT_GT(outcomeAt, ran.out.find("screen: RESULTS"));
    EXPECT_LT(outcomeAt, ran.out.find(results[0]));
    EXPECT_LT(ran.out.find(results[2]), ran.out.rfind("screen: MAINMENU")) << "the results come before the menu";

    const Mix mix = ReadWav((world / "mix.wav").string());
    ASSERT_GT(mix.rate, 0u);
    ASSERT_GT(mix.samples.size(), size_t(mix.rate) * 20);
    // The pursuit runs from about ten seconds in; its engines and the cop's car are heard.
    EXPECT_GT(Rms(mix.samples, size_t(mix.rate) * 14, size_t(mix.rate) * 4), 0.001f);
}

INSTANTIATE_TEST_SUITE_P(Sides, PursuitProcess,
                         testing::Values(PursuitCase{WorldData::kSamplePursuitInput, "busted"},
                                         // The player's cop calls the helicopter, drops a strip
                                         // and waits by the road while the racer flees round the
                                         // loop: the racer leaves its radius with the AI cop still
                                         // on its tail, so the player's own pursuit ends "left".
                                         PursuitCase{WorldData::kSampleCopPursuitInput, "left"}),
                         [](const testing::TestParamInfo<PursuitCase>& info)
                         { return info.index == 0 ? std::string("AsTheRacer") : std::string("AsTheCop"); });
} // namespace pursuit_process_test
