// The pursuit as a player plays it: the data tool writes the test world with its two pursuit key
// files, and `dovgame --input pursuit.input` (as the racer) or `--input pursuit-cop.input` (as
// the cop) plays the pursuit from the start screen through the main menu to its results. The game
// tells how the pursuit ended on one line, then the results, and writes what it played to a WAV;
// it tells each cutscene (the bust's) as it starts and ends.
#include "integration/game_process_support.h"
#include "integration/sound_output_support.h"
#include "platform/scoped_temp_folder.h"
#include "tools/world_data/pursuit_event_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
    // The bust's cutscene plays and the player skips it (the racer is busted; the cop's racer gets
    // away).
    bool cutscene;
    // The player drives through the cop's roadblock (the racer).
    bool roadblock;
    // The weapons the player fires with the controller's weapon buttons, in order.
    std::vector<std::string> weapons;
};

// The numbers of a cutscene's end line: "cutscene: ended at T of D s, the camera M m from its
// start".
struct CutsceneEnd
{
    float time = -1.0f, duration = -1.0f, moved = -1.0f;
};
CutsceneEnd ReadCutsceneEnd(const std::string& line)
{
    CutsceneEnd e;
    if (std::sscanf(line.c_str(), "cutscene: ended at %f of %f s, the camera %f m from its start", &e.time,
                    &e.duration, &e.moved) != 3)
        return CutsceneEnd{};
    return e;
}

class PursuitProcess : public testing::TestWithParam<PursuitCase>
{
};

// The whole run: the screens in the order the flow enters them (the pursuit's own HUD, a pursuit
// having no route), the weapons the player fires while it runs, the outcome once with the results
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

    const std::string game = std::string("'") + DOV_GAME_PROGRAM + "' --frames 3800 --fixed-step --input " +
                             c.input + " --audio=wav:mix.wav";
    const Ran ran = RunIn(world, home.Path(), game);
    SCOPED_TRACE(Printed(c.input, ran));
    ASSERT_EQ(ran.status, 0);
    const std::vector<std::string> expected = {"screen: MOVIESCRN", "screen: STARTSCRN", "screen: MAINMENU",
                                               "screen: PURSUITHUD", "screen: RESULTS", "screen: MAINMENU"};
    EXPECT_EQ(Lines(ran.out, "screen: "), expected);
    const std::vector<std::string> fired = Lines(ran.out, "weapon: ");
    EXPECT_EQ(fired, c.weapons);
    for (const std::string& w : fired)
    {
        EXPECT_GT(ran.out.find(w), ran.out.find("screen: PURSUITHUD")) << w;
        EXPECT_LT(ran.out.find(w), ran.out.find("screen: RESULTS")) << w;
    }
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

    // The racer round the loop's first bend and along the east road meets the roadblock the AI cop
    // set 600 m ahead of it, in the second bend, and gets through it (the test world's barrier has
    // no cars to hit), once, while the pursuit's HUD is up and before the bust.
    const std::vector<std::string> roadblock = Lines(ran.out, "roadblock: ");
    const std::vector<std::string> cutscene = Lines(ran.out, "cutscene: ");
    if (c.roadblock)
    {
        ASSERT_EQ(roadblock, std::vector<std::string>{"roadblock: got through"});
        EXPECT_GT(ran.out.find(roadblock[0]), ran.out.find("screen: PURSUITHUD"));
        if (!cutscene.empty())
        {
            EXPECT_LT(ran.out.find(roadblock[0]), ran.out.find(cutscene[0]));
        }
    }
    else
    {
        EXPECT_TRUE(roadblock.empty());
    }

    // The bust's sequence plays its cutscene: a camera that flies for eight seconds from behind
    // the busted car, 8 m to its left, 4 m up and 14 m back, round its right side to 16 m ahead of
    // it, 4 m to its left and 7 m up (about 30.4 m from where it began), during the pursuit's HUD and
    // before the results. The player presses the skip-cutscene key (enter) a little past 3 s into it;
    // the skip may start once 3 s have passed and completes at the gate's next check, within a
    // second, when the world round the bust is in and the AI drivers wait for no one: the scene
    // ends there, its camera part of the way round.
    if (!c.cutscene)
    {
        EXPECT_TRUE(cutscene.empty());
        return;
    }
    ASSERT_EQ(cutscene.size(), 2u);
    EXPECT_EQ(cutscene[0], "cutscene: 8.00 s, 1 actor");
    const CutsceneEnd end = ReadCutsceneEnd(cutscene[1]);
    EXPECT_EQ(end.duration, 8.0f) << cutscene[1];
    EXPECT_GE(end.time, 3.4f) << cutscene[1];
    EXPECT_LE(end.time, 4.6f) << cutscene[1];
    EXPECT_GT(end.moved, 10.0f) << cutscene[1];
    EXPECT_LT(end.moved, 28.0f) << cutscene[1];
    EXPECT_GT(ran.out.find(cutscene[0]), ran.out.find("screen: PURSUITHUD"));
    EXPECT_LT(ran.out.find(cutscene[1]), ran.out.find("screen: RESULTS"));
}

INSTANTIATE_TEST_SUITE_P(Sides, PursuitProcess,
                         testing::Values(
                             // The racer lays a spike strip in the cop's way as it coasts.
                             PursuitCase{WorldData::kSamplePursuitInput, "busted", true, true,
                                         {"weapon: fired RacerSpikeStrip"}},
                             // The player's cop calls the helicopter, drops a strip and waits by
                             // the road while the racer flees round the loop with the AI cop on its
                             // tail, until its time runs out.
                             PursuitCase{WorldData::kSampleCopPursuitInput, "escaped", false, false,
                                         {"weapon: fired Helicopter", "weapon: fired CopSpikeStrip"}}),
                         [](const testing::TestParamInfo<PursuitCase>& info)
                         { return info.index == 0 ? std::string("AsTheRacer") : std::string("AsTheCop"); });
} // namespace pursuit_process_test
