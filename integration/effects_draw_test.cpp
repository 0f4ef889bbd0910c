// The visual effects as a player's run draws them: the data tool writes the test world, and
// `dovgame --graphics=gl --input race.input` plays into the race on Mesa's OpenGL under SDL's
// offscreen driver. At its end the game prints, after its graphics summary, the frames in which
// each effect drew; the race's frames bloom, meter their exposure, blur by depth and by the
// camera's motion, shimmer with the heat haze over the road ahead while the car stands, light
// their views, throw their headlights, light a glow at every lit lamp of the cars, draw the grit
// off the wheels as instanced chunks and the smoke off them faded where it meets the road, and
// grow the tufts on the loop's verges. Reversed into the district's wall, the car's scrape throws
// sparks smeared along their paths, lights the wall with them and leaves a glowing ribbon along
// it.
#include "integration/game_process_support.h"
#include "platform/scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace effects_draw_test
{
namespace fs = std::filesystem;

using game_process_support::MakeUserFolders;
using game_process_support::Ran;
using game_process_support::RunIn;

// The game's environment for the run: its home, SDL's offscreen window and two rasteriser threads.
const std::string kOffscreen = "SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 ASAN_OPTIONS=detect_leaks=0 ";

// The effects line's counts by name; empty without the line.
std::map<std::string, long> EffectCounts(const std::string& out)
{
    std::map<std::string, long> counts;
    std::smatch line;
    if (!std::regex_search(out, line, std::regex("(^|\n)effects: ([^\n]*)")))
        return counts;
    const std::string text = line[2].str();
    const std::regex entry("([a-z ]+) ([0-9]+)(, |$)");
    for (std::sregex_iterator i(text.begin(), text.end(), entry), end; i != end; ++i)
        counts[(*i)[1].str()] = std::stol((*i)[2].str());
    return counts;
}

// The tool's world (unless it is written already), then `frames` frames of the key file on
// OpenGL; what the game printed.
Ran PlayOnGl(const fs::path& folder, uint32_t frames, const char* input, bool writeWorld = true)
{
    if (writeWorld)
    {
        MakeUserFolders(folder);
        const Ran tool = RunIn(folder, folder, std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world");
        if (tool.status != 0)
            return tool;
    }
    return RunIn(folder / "world", folder,
                 "HOME='" + folder.string() + "' " + kOffscreen + "'" + DOV_GAME_PROGRAM +
                     "' --graphics=gl --graphics-strict --size 320x180 --fixed-step --frames " +
                     std::to_string(frames) + " --input " + input + " 2>&1");
}

TEST(EffectsDraw, TheRaceOnOpenGlDrawsEveryEffectAndTheGameSaysInHowManyFrames)
{
    platform::ScopedTempFolder home;
    // 580 frames reach into the race: its screen comes at about frame 380, the race world is drawn
    // from about 410 and the lamps lit from about 430; the start is at 630, and the grit and smoke
    // fly from the wheels spun on the grid from about 510.
    constexpr uint32_t kFrames = 580;
    const Ran run = PlayOnGl(home.Path(), kFrames, "race.input");
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_NE(run.out.find("screen: RACEHUD"), std::string::npos) << run.out;
    // The effects line comes right after the graphics summary, which drew without a fault.
    const size_t graphics = run.out.find("graphics: ", run.out.find("screen: RACEHUD"));
    ASSERT_NE(graphics, std::string::npos) << run.out;
    const size_t effects = run.out.find("\neffects: ", graphics);
    ASSERT_NE(effects, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\n', graphics), effects) << run.out;
    EXPECT_NE(run.out.find(" 0 skipped", graphics), std::string::npos) << run.out;
    // Every draw had its program and vertex layout, the copies between the frame's targets too.
    const std::string summary = run.out.substr(graphics, effects - graphics);
    EXPECT_NE(summary.find(", 0 incomplete, "), std::string::npos) << summary;

    const std::map<std::string, long> counts = EffectCounts(run.out);
    ASSERT_EQ(counts.size(), 20u) << run.out;
    // The race has no helicopter: no rotor raises dust, nor the motes in the air with it; nor does
    // it bring on the district's storm, so no lightning strikes.
    for (const char* name : {"rotor dust", "parametric volumes", "lightning"})
    {
        ASSERT_EQ(counts.count(name), 1u) << name << "\n" << run.out;
        EXPECT_EQ(counts.at(name), 0) << name << "\n" << run.out;
    }
    for (const char* name : {"bloom", "exposure", "depth of field", "lit views", "headlights", "glows",
                             "mesh particles", "depth fade", "motion blur", "shadow maps"})
    {
        ASSERT_EQ(counts.count(name), 1u) << name << "\n" << run.out;
        const long n = counts.at(name);
        // Counted in frames: at least one, at most every frame of the run.
        EXPECT_GT(n, 0) << name << " never drew\n" << run.out.substr(effects);
        EXPECT_LE(n, long(kFrames)) << name;
    }
    // The post-processing chain runs in every frame of the race, bloom and exposure alike once
    // the exposure meter's material has loaded.
    EXPECT_GE(counts.at("bloom"), 100);
    EXPECT_GE(counts.at("exposure"), 100);
    EXPECT_GE(counts.at("depth of field"), 100);
    EXPECT_GE(counts.at("lit views"), 100);
    // Every lit view of the race takes the sky's ambient with its key light: the irradiance cube
    // the environment fills and its quadric, both from the district's sky.
    ASSERT_EQ(counts.count("sky ambient"), 1u) << run.out;
    EXPECT_GE(counts.at("sky ambient"), 100) << run.out;
    EXPECT_LE(counts.at("sky ambient"), counts.at("lit views")) << run.out;
    // The race cars and the traffic take the same cube as their own ambient, bound with each car's
    // lighting, in every frame that draws them.
    ASSERT_EQ(counts.count("car ambient"), 1u) << run.out;
    EXPECT_GE(counts.at("car ambient"), 100) << run.out;
    EXPECT_LE(counts.at("car ambient"), long(kFrames)) << run.out;
    // The composite smears every frame's picture along the camera's motion.
    EXPECT_GE(counts.at("motion blur"), 100);
    // The cars and the district are drawn into the key light's shadow cascades in every frame of
    // the race world.
    EXPECT_GE(counts.at("shadow maps"), 100);
    // The game's blur shimmers with the heat haze wherever the camera goes slowly enough to see
    // it: over the menus' scene and the grid, not at the race's speed.
    ASSERT_EQ(counts.count("heat haze"), 1u) << run.out;
    EXPECT_GE(counts.at("heat haze"), 100) << run.out;
    EXPECT_LE(counts.at("heat haze"), counts.at("motion blur")) << run.out;
    // The cars' lamps glow through the race, as the player's headlamp beams light the light buffer.
    EXPECT_GE(counts.at("glows"), 100);
    // The grit the race's wheels throw up tumbles as chunks from the start on.
    EXPECT_GE(counts.at("mesh particles"), 20);
    // The smoke off the same wheels fades where it meets the road, in the frames it is thrown.
    EXPECT_GE(counts.at("depth fade"), 20);

    // The graphics line's groundcover: the tufts on the loop's verges beside the grid and down
    // the road, drawn in the race's frames, a few quads a batch of 128 at most.
    std::smatch cover;
    ASSERT_TRUE(std::regex_search(summary, cover,
                                  std::regex("groundcover: ([0-9]+) frames, ([0-9]+) batches, ([0-9]+) quads")))
        << summary;
    const long coverFrames = std::stol(cover[1].str()), batches = std::stol(cover[2].str()),
               quads = std::stol(cover[3].str());
    EXPECT_GE(coverFrames, 100) << summary;
    EXPECT_LE(coverFrames, long(kFrames)) << summary;
    EXPECT_GE(batches, coverFrames) << summary;
    EXPECT_GT(quads, batches) << summary;
    EXPECT_LE(quads, 128 * batches) << summary;
}

// The sample race's presses up to the race without its throttle, then the brake from frame 640,
// just after the start: held on, it stops the car on the grid and reverses it up the road into
// the district's wall across it, which it meets at about frame 885 and scrapes till it stops
// some 20 frames later.
TEST(EffectsDraw, ReversingIntoTheWallSmearsTheSparksAndLeavesARibbonAlongTheScrape)
{
    platform::ScopedTempFolder home;
    const fs::path folder = home.Path();
    MakeUserFolders(folder);
    const Ran tool = RunIn(folder, folder, std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world");
    ASSERT_EQ(tool.status, 0) << tool.out;
    {
        std::ifstream in(folder / "world" / "race.input");
        std::ofstream out(folder / "world" / "wall.input");
        std::string line;
        unsigned frame = 0;
        while (std::getline(in, line))
            if (std::sscanf(line.c_str(), "%u", &frame) == 1 && frame < 480 && line.find(" a ") == std::string::npos)
                out << line << "\n";
        out << "640 z down\n";
    }
    const Ran run = PlayOnGl(folder, 915, "wall.input", false);
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_NE(run.out.find("screen: RACEHUD"), std::string::npos) << run.out;
    // Only at the wall: the sparks live up to half a second after the scrape and the ribbon's
    // points 0.3 s, so each draws for a few tenths of a second, not through the run.
    const std::map<std::string, long> counts = EffectCounts(run.out);
    ASSERT_EQ(counts.count("blurred sprites"), 1u) << run.out;
    ASSERT_EQ(counts.count("ribbon trails"), 1u) << run.out;
    EXPECT_GE(counts.at("blurred sprites"), 5) << run.out;
    EXPECT_LE(counts.at("blurred sprites"), 100) << run.out;
    EXPECT_GE(counts.at("ribbon trails"), 3) << run.out;
    EXPECT_LE(counts.at("ribbon trails"), 100) << run.out;
    // The sparks light the wall and the car about them, as point lights of the light buffer, for
    // the quarter second their hot points live after the scrape.
    ASSERT_EQ(counts.count("point lights"), 1u) << run.out;
    EXPECT_GE(counts.at("point lights"), 3) << run.out;
    EXPECT_LE(counts.at("point lights"), 100) << run.out;
}

// The pursuit as the cop plays it (`pursuit-cop.input`): the cop calls the helicopter (frame 870),
// which flies in low over the road, and its rotor blows up dust from the road under it every
// frame from when its body is in the world; while it does, fine motes of it hang in the air
// about the camera, made afresh in each frame that draws them. The night's street lamps light
// the road, the car's headlamp beams light it ahead of the car, and the night's storm flashes
// its lightning over it.
TEST(EffectsDraw, TheCopsHelicopterRaisesDustOffTheRoadUnderIt)
{
    platform::ScopedTempFolder home;
    const Ran run = PlayOnGl(home.Path(), 1150, "pursuit-cop.input");
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_NE(run.out.find("screen: PURSUITHUD"), std::string::npos) << run.out;
    const std::map<std::string, long> counts = EffectCounts(run.out);
    ASSERT_EQ(counts.count("rotor dust"), 1u) << run.out;
    // From the call at frame 870 to the run's end, less the helicopter's way in.
    EXPECT_GE(counts.at("rotor dust"), 100) << run.out;
    EXPECT_LE(counts.at("rotor dust"), 280) << run.out;
    ASSERT_EQ(counts.count("parametric volumes"), 1u) << run.out;
    EXPECT_GT(counts.at("parametric volumes"), 0) << run.out;
    // Only while the rotor raises its dust: the motes are drawn in the frames its effect is on,
    // which may end a frame or two after the rotor's last dust.
    EXPECT_LE(counts.at("parametric volumes"), counts.at("rotor dust") + 2) << run.out;
    // The pursuit runs at nightfall: the street lamps down the road from the grid and at its
    // crossing with the cross lanes are lit, and the light buffer draws them in every frame of the
    // pursuit's world (its groundcover's frames), the only frames with a lit view of the district.
    ASSERT_EQ(counts.count("point lights"), 1u) << run.out;
    std::smatch cover;
    ASSERT_TRUE(std::regex_search(run.out, cover, std::regex("groundcover: ([0-9]+) frames"))) << run.out;
    EXPECT_GE(counts.at("point lights"), 100) << run.out;
    EXPECT_LE(counts.at("point lights"), std::stol(cover[1].str())) << run.out;
    // At nightfall the player's car throws its two headlamp beams: into the light buffer, which
    // they light ahead of the car, and as the cone thrown into the headlight target, in the
    // pursuit's frames from when the car's lamps are lit.
    for (const char* name : {"headlights", "headlight projections"})
    {
        ASSERT_EQ(counts.count(name), 1u) << name << "\n" << run.out;
        EXPECT_GE(counts.at(name), 100) << name << "\n" << run.out;
        EXPECT_LE(counts.at(name), std::stol(cover[1].str())) << name << "\n" << run.out;
    }
    // The pursuit's night brings on the district's storm: lightning strikes now and again from its
    // start, each flickering for up to 40 frames, so in some of the pursuit's frames, not all.
    ASSERT_EQ(counts.count("lightning"), 1u) << run.out;
    EXPECT_GE(counts.at("lightning"), 10) << run.out;
    EXPECT_LT(counts.at("lightning"), std::stol(cover[1].str())) << run.out;
}
} // namespace effects_draw_test
