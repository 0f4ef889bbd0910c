// The test world's race played as a player plays it: the data tool writes the world, and the
// game itself runs there from its command line with a key file, telling the car once a second
// (--report-car), its results and its sound (--audio=wav). One run drives the controls in turn
// mid-race (throttle, release, throttle and steering, the brake held into reverse), one step a
// frame so that every second of it comes the same on any machine; another plays the tool's
// race.input at the machine's pace with its sound, in which the three AI racers race the player
// to the finish.
#include "integration/game_process_support.h"
#include "integration/picture_support.h"
#include "integration/sound_output_support.h"
#include "platform/scoped_temp_folder.h"
#include "tools/world_data/audio_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace race_play_test
{
namespace fs = std::filesystem;
using game_process_support::Lines;
using game_process_support::MakeUserFolders;
using game_process_support::Ran;
using game_process_support::RunIn;

// One "car at frame N: position X Y Z, speed S m/s, gear G, R rpm" line.
struct CarSecond
{
    float x = 0, y = 0, z = 0, speed = 0, rpm = 0;
    int gear = -1;
};

std::map<uint32_t, CarSecond> CarSeconds(const std::string& out)
{
    std::map<uint32_t, CarSecond> seconds;
    for (const std::string& line : Lines(out, "car at frame "))
    {
        unsigned frame = 0;
        CarSecond c;
        if (std::sscanf(line.c_str(), "car at frame %u: position %f %f %f, speed %f m/s, gear %d, %f rpm", &frame, &c.x,
                        &c.y, &c.z, &c.speed, &c.gear, &c.rpm) == 7)
            seconds[frame] = c;
    }
    return seconds;
}

// One "result: position P, driver NAME, time M:SS.HH" line; false when it is not one.
struct ResultLine
{
    unsigned position = 0;
    std::string driver;
    double seconds = 0.0;
};

bool ReadResult(const std::string& line, ResultLine& out)
{
    unsigned minutes = 0, seconds = 0, hundredths = 0;
    char driver[32] = {};
    if (std::sscanf(line.c_str(), "result: position %u, driver %31[^,], time %u:%u.%u", &out.position, driver,
                    &minutes, &seconds, &hundredths) != 5)
        return false;
    out.driver = driver;
    out.seconds = minutes * 60.0 + seconds + hundredths / 100.0;
    return true;
}

// The results a run printed: four lines, places 1 to 4 in order of their times, each time within
// (least, most) seconds, three AI racers and the player.
void ExpectFourFinishers(const std::string& out, double least, double most)
{
    const std::vector<std::string> results = Lines(out, "result: ");
    ASSERT_EQ(results.size(), 4u) << out;
    uint32_t ai = 0, player = 0;
    double lastTime = 0.0;
    for (size_t i = 0; i < results.size(); ++i)
    {
        SCOPED_TRACE(results[i]);
        ResultLine r;
        ASSERT_TRUE(ReadResult(results[i], r));
        EXPECT_EQ(r.position, i + 1);
        ai += r.driver == "AI" ? 1 : 0;
        player += r.driver == "Racer" ? 1 : 0;
        EXPECT_GT(r.seconds, least);
        EXPECT_LT(r.seconds, most);
        EXPECT_GE(r.seconds, lastTime) << "out of the order of the times";
        lastTime = r.seconds;
    }
    EXPECT_EQ(ai, 3u) << "the three AI racers finish";
    EXPECT_EQ(player, 1u);
}

// The heading of the move between two reports, in degrees from straight down the road (-z),
// positive toward +x.
float Heading(const CarSecond& from, const CarSecond& to)
{
    return std::atan2(to.x - from.x, -(to.z - from.z)) * 57.29578f;
}

// The tool's presses up to the race (the start screen's space, the menu's accepts), then `drive`.
std::string KeysToTheRace(const fs::path& world, const std::string& drive)
{
    std::ifstream in(world / "race.input");
    std::string keys, line;
    while (std::getline(in, line))
    {
        unsigned frame = 0;
        if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%u", &frame) != 1)
            continue;
        if (frame < 480)
            keys += line + "\n";
    }
    return keys + drive;
}

// The player's engine note of every tenth of a second of the mix, in Hz (0 where it is quiet): the
// loudest tone in a band that follows the revs the car reports either side of the tenth, from
// seven tenths of the lower revs' note to a twentieth above the higher's (the recording sounds
// r x 8 / 120 Hz at r rpm; the other racers' engines, at their own notes, stand beside it). The
// sound's clock follows the frames, so tenth i is frames 6i to 6i + 5.
std::vector<float> EngineNotes(const sound_output::Mix& mix, const std::map<uint32_t, CarSecond>& at)
{
    using namespace sound_output;
    const size_t tenth = mix.rate / 10;
    const float hzPerRpm = float(WorldData::kEngineWavesPerCycle) / 120.0f;
    std::vector<float> notes;
    for (size_t i = 0; (i + 1) * tenth <= mix.samples.size(); ++i)
    {
        const auto after = at.upper_bound(uint32_t(6 * i));
        float hz = 0.0f;
        if (after != at.begin() && after != at.end() && Rms(mix.samples, i * tenth, tenth) > 0.1f)
        {
            const float before = std::prev(after)->second.rpm;
            const float low = std::min(before, after->second.rpm), high = std::max(before, after->second.rpm);
            float share = 0.0f;
            hz = LoudestTone(mix.samples, i * tenth, tenth, mix.rate, 0.7f * low * hzPerRpm, 1.05f * high * hzPerRpm,
                             3.0f, &share);
        }
        notes.push_back(hz);
    }
    return notes;
}

std::string Notes(const std::vector<float>& notes)
{
    std::string out;
    for (const float hz : notes)
        out += std::to_string(int(hz)) + " ";
    return out;
}

class RacePlay : public testing::Test
{
protected:
    void SetUp() override
    {
        MakeUserFolders(home.Path());
        world = fs::path(home.Path()) / "world";
        const Ran tool = RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world");
        ASSERT_EQ(tool.status, 0) << tool.out;
    }
    Ran Game(const std::string& arguments)
    {
        return RunIn(world, home.Path(), std::string("'") + DOV_GAME_PROGRAM + "' " + arguments);
    }

    platform::ScopedTempFolder home;
    fs::path world;
};

// Mid-race, each control changes the car's motion as a player feels it: from the countdown on
// the throttle pulls the car away through the gears; let go at frame 720 the car slows and the
// gearbox comes down; on the throttle again from 840 and steered right from 850 to 910, it turns;
// the brake from 960 stops it, and held on, puts it in reverse and backs it up the road.
TEST_F(RacePlay, ThrottleReleaseSteeringAndBrakeEachMoveTheCarMidRace)
{
    // The tool's presses hold the throttle from frame 305, the countdown.
    const std::string drive = "720 a up\n840 a down\n850 right down\n910 right up\n"
                              "960 a up\n960 z down\n1200 z up\n";
    std::ofstream(world / "controls.input") << KeysToTheRace(world, drive);
    const Ran ran = Game("--fixed-step --frames 1220 --input controls.input --report-car --audio=wav:controls.wav");
    ASSERT_EQ(ran.status, 0) << ran.out;
    std::map<uint32_t, CarSecond> at = CarSeconds(ran.out);
    for (uint32_t frame = 600; frame <= 1200; frame += 60)
        ASSERT_EQ(at.count(frame), 1u) << "no report of frame " << frame << "\n" << ran.out;

    // Pulling away: faster each second, and up through the gears.
    EXPECT_GT(at[660].speed, at[600].speed + 2.0f) << ran.out;
    EXPECT_GT(at[720].speed, at[660].speed + 2.0f) << ran.out;
    EXPECT_GE(at[720].gear, at[600].gear + 1) << "no gear change up\n" << ran.out;
    // Let go: slower each second, and down the gears.
    EXPECT_LT(at[780].speed, at[720].speed - 1.0f) << "the car did not slow when the throttle was let go\n" << ran.out;
    EXPECT_LT(at[840].speed, at[780].speed - 1.0f) << ran.out;
    EXPECT_LT(at[840].gear, at[720].gear) << "no gear change down\n" << ran.out;
    // Steered right: its path turns to the driver's right as the screen shows it, towards +x as it
    // heads down the road (-z), where the main camera puts +x on the right.
    const float before = Heading(at[780], at[840]);
    const float after = Heading(at[900], at[960]);
    EXPECT_GT(after, before + 2.5f) << "the steering did not turn the car right: " << before << " then " << after
                                    << " deg\n"
                                    << ran.out;
    EXPECT_GT(at[960].speed, at[840].speed + 4.0f) << "the throttle did not take again\n" << ran.out;
    // The brake stops the car within two seconds, and held on, reverses it back the way it came
    // (against the heading it had before the brake, the turn having swung it off the road's line).
    EXPECT_LT(at[1020].speed, at[960].speed - 6.0f) << ran.out;
    EXPECT_LT(std::min(at[1020].speed, at[1080].speed), 1.0f) << "the brake did not stop the car\n" << ran.out;
    EXPECT_EQ(at[1200].gear, 0) << "not in reverse\n" << ran.out;
    const float rad = after / 57.29578f;
    const auto backed = [&](uint32_t from, uint32_t to)
    { return -(std::sin(rad) * (at[to].x - at[from].x) - std::cos(rad) * (at[to].z - at[from].z)); };
    EXPECT_GT(backed(1140, 1200), 3.0f) << "the car did not back up\n" << ran.out;
    EXPECT_GT(backed(1080, 1200), 6.0f) << ran.out;
    // The engine idles with the car stopped and revs when it drives.
    for (const auto& [frame, c] : at)
    {
        EXPECT_GE(c.rpm, 850.0f) << "frame " << frame;
        EXPECT_LE(c.rpm, 7200.0f) << "frame " << frame;
    }
    // The engine heard: its note climbs as the car pulls away in a gear, falls back at the change
    // up and climbs again in the next gear; let go, it falls back towards idle.
    using namespace sound_output;
    const Mix mix = ReadWav((world / "controls.wav").string());
    ASSERT_GT(mix.rate, 0u);
    const std::vector<float> notes = EngineNotes(mix, at);
    ASSERT_FALSE(notes.empty()) << "no engine heard";
    // A change up: from the top of a climb (a note at least 3% over the lowest of the six tenths
    // before it) the note falls by the step between two gears' ratios (to between half and seven
    // eighths) within four tenths, then climbs again steadily in the next gear, each of the next
    // five tenths at least the one before and the fifth 5% over the fall's foot. The limiter's
    // wobble climbs on unsteadily; a coasting engine's note falls into its drop, not from a climb.
    size_t changes = 0;
    for (size_t i = 10; i + 5 < notes.size(); ++i)
    {
        size_t top = i - 4;
        for (size_t j = i - 4; j < i; ++j)
            top = notes[j] > notes[top] ? j : top;
        const float before = notes[top], after = notes[i];
        float lowest = before;
        for (size_t j = top - 6; j < top; ++j)
            lowest = notes[j] > 0.0f ? std::min(lowest, notes[j]) : lowest;
        const bool climbed = before >= 1.03f * lowest;
        const bool dropped = after < 0.875f * before && after > 0.5f * before;
        bool steady = notes[i + 5] >= 1.05f * after;
        for (size_t j = i + 1; j <= i + 5; ++j)
            steady = steady && notes[j] >= notes[j - 1];
        changes += climbed && dropped && steady ? 1 : 0;
    }
    // The highest note the engine holds while the throttle pulls the car away (up to the release
    // at frame 720, tenth 120): each tenth's note as the middle of it and its neighbours, so that
    // a tenth in which another sound's tone stands loudest in the band does not count. Backing up
    // at the end, the engine may rev higher still in reverse; that is not the note it lets go of.
    std::vector<size_t> clear;
    size_t peak = 0;
    float peakNote = 0.0f;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (notes[i] > 0.0f)
            clear.push_back(i);
        if (i == 0 || i + 1 == notes.size() || i >= 120)
            continue;
        float three[3] = {notes[i - 1], notes[i], notes[i + 1]};
        std::sort(three, three + 3);
        if (three[1] > peakNote)
        {
            peak = i;
            peakNote = three[1];
        }
    }
    EXPECT_GE(changes, 1u) << "no change up heard: " << Notes(notes);
    // Let go, it falls back towards idle before the throttle takes again at frame 840 (tenth 140).
    float lowestAfter = peakNote;
    for (size_t i = peak; i < notes.size() && i < 140; ++i)
        if (notes[i] > 0.0f)
            lowestAfter = std::min(lowestAfter, notes[i]);
    EXPECT_LT(lowestAfter, 0.6f * peakNote) << "the engine never fell back from its highest note: " << Notes(notes);
    // A change down heard while the car coasts (from the release at frame 720 to the throttle at
    // 840, tenths 120 to 140): the note, which had been falling (a clear note at least a twentieth
    // higher in the twelve tenths before), rises by the step between two gears' ratios (by more
    // than a seventh and at most twice) from one clear note to the next, at most four tenths on.
    size_t changesDown = 0;
    for (size_t k = 1; k < clear.size(); ++k)
    {
        const size_t from = clear[k - 1], to = clear[k];
        if (from < 120 || to >= 140 || to - from > 4)
            continue;
        const float before = notes[from], after = notes[to];
        bool fell = false;
        for (size_t j = from >= 12 ? from - 12 : 0; j < from; ++j)
            fell = fell || notes[j] >= 1.05f * before;
        changesDown += fell && after > 1.14f * before && after <= 2.0f * before ? 1 : 0;
    }
    EXPECT_GE(changesDown, 1u) << "no change down heard while coasting: " << Notes(notes);
}

// From one report to another the car stands (under 0.2 m/s, moving less than a metre in all) with
// its engine at idle (850 to 950 rpm): it neither creeps on nor revs up on its own.
void ExpectStandingIdle(std::map<uint32_t, CarSecond>& at, uint32_t from, uint32_t to, const std::string& out)
{
    for (uint32_t frame = from; frame <= to; frame += 60)
    {
        EXPECT_LT(at[frame].speed, 0.2f) << "the car did not stop, frame " << frame << "\n" << out;
        EXPECT_GE(at[frame].rpm, 850.0f) << "frame " << frame << "\n" << out;
        EXPECT_LE(at[frame].rpm, 950.0f) << "the engine revs on its own, frame " << frame << "\n" << out;
    }
    const float dx = at[to].x - at[from].x, dz = at[to].z - at[from].z;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 1.0f) << "the car crept on\n" << out;
}

// Let go early, the car rolls to a stop on its own and stands there, its engine, declutched,
// back at idle and staying there (a free engine with its throttle closed falls to idle; it does
// not rev up on its own).
// Held on the throttle from the countdown, the car changes up one gear at a time: the reports
// of every second go 1, 2, 3, 4, never down and never two at once.
TEST_F(RacePlay, OnTheThrottleTheGearboxChangesUpOneGearAtATime)
{
    std::ofstream(world / "gears.input") << KeysToTheRace(world, "");
    const Ran ran = Game("--fixed-step --frames 1260 --input gears.input --report-car");
    ASSERT_EQ(ran.status, 0) << ran.out;
    std::map<uint32_t, CarSecond> at = CarSeconds(ran.out);
    std::string gears;
    int last = 1, highest = 1;
    for (uint32_t frame = 480; frame <= 1260; frame += 60)
    {
        ASSERT_EQ(at.count(frame), 1u) << "no report of frame " << frame << "\n" << ran.out;
        const int gear = at[frame].gear;
        gears += std::to_string(gear) + " ";
        EXPECT_GE(gear, last) << "a gear down on the throttle at frame " << frame;
        EXPECT_LE(gear, last + 1) << "a gear skipped at frame " << frame;
        last = gear;
        highest = std::max(highest, gear);
    }
    EXPECT_GE(highest, 4) << gears << "\n" << ran.out;
    EXPECT_EQ(at[480].gear, 1) << gears;
}

// A player turns round in the road: pulling away from the start with the steering held full
// left, the car goes round in a circle at town pace (about 20 to 40 km/h), a whole turn and more
// within 20 metres of where it began.
TEST_F(RacePlay, PullingAwayOnFullLockTheCarGoesRoundInATightCircle)
{
    std::ofstream(world / "turn.input") << KeysToTheRace(world, "560 left down\n");
    const Ran ran = Game("--fixed-step --frames 1080 --input turn.input --report-car");
    ASSERT_EQ(ran.status, 0) << ran.out;
    std::map<uint32_t, CarSecond> at = CarSeconds(ran.out);
    for (uint32_t frame = 540; frame <= 1080; frame += 60)
        ASSERT_EQ(at.count(frame), 1u) << "no report of frame " << frame << "\n" << ran.out;
    // The heading of each second's move, unwrapped, and how far the car strays from where the
    // turn began.
    float turned = 0.0f, previous = Heading(at[540], at[600]), farthest = 0.0f;
    for (uint32_t frame = 600; frame + 60 <= 1080; frame += 60)
    {
        EXPECT_GT(at[frame].speed, 1.0f) << frame << "\n" << ran.out;
        EXPECT_LT(at[frame].speed, 15.0f) << frame << "\n" << ran.out;
        const float heading = Heading(at[frame], at[frame + 60]);
        float step = heading - previous;
        step -= 360.0f * std::round(step / 360.0f);
        turned += step;
        previous = heading;
        farthest = std::max(farthest, std::hypot(at[frame + 60].x - at[540].x, at[frame + 60].z - at[540].z));
    }
    EXPECT_LT(turned, -300.0f) << "the car did not come round to the left\n" << ran.out;
    EXPECT_LT(farthest, 20.0f) << ran.out;
}

TEST_F(RacePlay, LetGoTheCarRollsToAStopAndStandsWithItsEngineIdling)
{
    // The tool's presses hold the throttle from frame 305; at 620 it is let go for good.
    std::ofstream(world / "letgo.input") << KeysToTheRace(world, "620 a up\n");
    const Ran ran = Game("--fixed-step --frames 1080 --input letgo.input --report-car");
    ASSERT_EQ(ran.status, 0) << ran.out;
    std::map<uint32_t, CarSecond> at = CarSeconds(ran.out);
    for (uint32_t frame = 600; frame <= 1080; frame += 60)
        ASSERT_EQ(at.count(frame), 1u) << "no report of frame " << frame << "\n" << ran.out;

    ASSERT_GT(at[600].speed, 3.0f) << ran.out;
    EXPECT_LT(at[720].speed, at[660].speed - 1.0f) << "the car did not slow when let go\n" << ran.out;
    ExpectStandingIdle(at, 900, 1080, ran.out);
}

// The handbrake pulled at speed mid-race locks the rear wheels: the car slides to a stop and
// stands there while it is held, and the engine, declutched, falls back to idle and stays there.
TEST_F(RacePlay, TheHandbrakePulledAtSpeedStopsTheCarAndTheEngineFallsBackToIdle)
{
    // The tool's presses hold the throttle from frame 305; at 780 it is let go and the handbrake
    // (space) held to the end.
    std::ofstream(world / "handbrake.input") << KeysToTheRace(world, "780 a up\n780 space down\n");
    const Ran ran = Game("--fixed-step --frames 1260 --input handbrake.input --report-car");
    ASSERT_EQ(ran.status, 0) << ran.out;
    std::map<uint32_t, CarSecond> at = CarSeconds(ran.out);
    for (uint32_t frame = 780; frame <= 1260; frame += 60)
        ASSERT_EQ(at.count(frame), 1u) << "no report of frame " << frame << "\n" << ran.out;

    ASSERT_GT(at[780].speed, 12.0f) << ran.out;
    EXPECT_LT(at[840].speed, at[780].speed - 2.0f) << "the handbrake did not slow the car\n" << ran.out;
    EXPECT_LT(at[1080].speed, 0.2f) << "the handbrake did not stop the car within five seconds\n" << ran.out;
    ExpectStandingIdle(at, 1080, 1260, ran.out);
}

// The pixels of a 320x180 picture's rectangle [x0, x1) x [y0, y1) for which pick(ARGB bytes)
// holds; looked counts the pixels seen (0 when the picture cannot be read).
template <typename Pick>
size_t PixelsIn(const fs::path& png, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, size_t* looked, Pick pick)
{
    const picture_support::Picture picture = picture_support::ReadPicture(png);
    *looked = 0;
    if (!picture.Read() || picture.width != 320u || picture.height != 180u)
        return 0;
    *looked = size_t(x1 - x0) * (y1 - y0);
    return picture.Count(x0, y0, x1, y1, pick);
}

// The first in-car view on OpenGL, as the camera key (C) takes it mid-race: the eye sits above the
// seated driver, so the picture's lower right, where the driver's own body stood in the view, shows
// the road and no blue of the driver's box. The chase view before the press is the check's
// control: no blue there either.
TEST_F(RacePlay, TheInCarViewLooksOverTheDriverAtTheRoad)
{
    const fs::path chase = fs::path(home.Path()) / "chase.png", inCar = fs::path(home.Path()) / "in_car.png";
    std::ofstream(world / "view.input") << KeysToTheRace(world, "700 c down\n703 c up\n");
    // Mesa's software OpenGL on an offscreen window.
    const Ran ran = RunIn(world, home.Path(),
                          std::string("SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=1 ASAN_OPTIONS=detect_leaks=0 '") +
                              DOV_GAME_PROGRAM +
                              "' --fixed-step --frames 770 --input view.input --graphics=gl --graphics-strict "
                              "--size 320x180 --audio=none --screenshot 690:'" + chase.string() +
                              "' --screenshot 760:'" + inCar.string() + "'");
    ASSERT_EQ(ran.status, 0) << ran.out;
    // Blue pixels in the picture's lower right (x from 240, y from 120 of 320x180).
    const auto blueInTheCorner = [](const fs::path& png, size_t* looked)
    {
        return PixelsIn(png, 240, 120, 320, 180, looked,
                        [](const uint8_t* p) { return p[3] > p[1] + 60 && p[3] > p[2] + 40; });
    };
    size_t looked = 0;
    const size_t chaseBlue = blueInTheCorner(chase, &looked);
    ASSERT_EQ(looked, 80u * 60u) << "no picture of the chase view\n" << ran.out;
    const size_t inCarBlue = blueInTheCorner(inCar, &looked);
    ASSERT_EQ(looked, 80u * 60u) << "no picture of the in-car view\n" << ran.out;
    EXPECT_LT(chaseBlue, 50u);
    EXPECT_LT(inCarBlue, 50u) << "the driver's body fills the in-car view's corner";
}

// The pursuit has no countdown, so its start lets the player change the view: the camera key (C)
// pressed at frame 900 of the tool's pursuit.input takes the in-car view, in which the racer's
// own red car, filling the middle of the chase view's lower half, is gone.
TEST_F(RacePlay, ThePursuitsCameraKeyTakesTheInCarView)
{
    // The tool's keys with the camera key's press among them, in frame order.
    std::ifstream in(world / "pursuit.input");
    std::string keys, line;
    bool pressed = false;
    while (std::getline(in, line))
    {
        unsigned frame = 0;
        if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%u", &frame) != 1)
            continue;
        if (frame > 900 && !pressed)
        {
            keys += "900 c down\n903 c up\n";
            pressed = true;
        }
        keys += line + "\n";
    }
    ASSERT_TRUE(pressed) << keys;
    std::ofstream(world / "camera.input") << keys;
    const fs::path chase = fs::path(home.Path()) / "chase.png", inCar = fs::path(home.Path()) / "in_car.png";
    const Ran ran = RunIn(world, home.Path(),
                          std::string("SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=1 ASAN_OPTIONS=detect_leaks=0 '") +
                              DOV_GAME_PROGRAM +
                              "' --fixed-step --frames 960 --input camera.input --graphics=gl --graphics-strict "
                              "--size 320x180 --audio=none --screenshot 890:'" + chase.string() +
                              "' --screenshot 950:'" + inCar.string() + "'");
    ASSERT_EQ(ran.status, 0) << ran.out;
    const auto red = [](const uint8_t* p) { return p[1] > p[2] + 40 && p[1] > p[3] + 40; };
    size_t looked = 0;
    const size_t chaseRed = PixelsIn(chase, 100, 110, 220, 170, &looked, red);
    ASSERT_EQ(looked, 120u * 60u) << "no picture of the chase view\n" << ran.out;
    const size_t inCarRed = PixelsIn(inCar, 100, 110, 220, 170, &looked, red);
    ASSERT_EQ(looked, 120u * 60u) << "no picture of the in-car view\n" << ran.out;
    EXPECT_GT(chaseRed, 1000u) << "the chase view shows the racer's car";
    EXPECT_LT(inCarRed, 100u) << "the camera key left the chase view";
}

// The tool's race.input: the player and the three AI racers start together, all four finish,
// each with its place and time in order, and the game goes back to the menu; the player's car
// changes up through the gears, and the engines are heard the whole race.
TEST_F(RacePlay, TheSampleRaceIsRacedToTheFinishByTheAIRacersWithTheEnginesHeard)
{
    const Ran ran = Game("--frames 1400 --input race.input --report-car --audio=wav:mix.wav");
    ASSERT_EQ(ran.status, 0) << ran.out;
    const std::vector<std::string> screens = Lines(ran.out, "screen: ");
    EXPECT_EQ(screens, (std::vector<std::string>{"screen: MOVIESCRN", "screen: STARTSCRN", "screen: MAINMENU", "screen: RACEHUD",
                                                 "screen: RESULTS", "screen: MAINMENU"}))
        << ran.out;
    // 160 m from a standing start: more than 6 s, and well within a minute.
    ExpectFourFinishers(ran.out, 6.0, 40.0);

    // The gearbox changed up during the race, as the reports show.
    const std::map<uint32_t, CarSecond> at = CarSeconds(ran.out);
    int highest = 0;
    for (const auto& [frame, c] : at)
        highest = std::max(highest, c.gear);
    EXPECT_GE(highest, 3) << ran.out;

    // The sound: once the engines start (the first two seconds of tenths that are all loud, past
    // the menu's short tones and its music, whose tenths are each mostly one note of the songs),
    // the race is never silent for six seconds, the racers' engines revving through their gears.
    using namespace sound_output;
    const Mix mix = ReadWav((world / "mix.wav").string());
    ASSERT_GT(mix.rate, 0u);
    const size_t tenth = mix.rate / 10;
    const auto loud = [&](size_t from)
    {
        float note = 0.0f;
        LoudestTone(mix.samples, from, tenth, mix.rate, 480.0f, 1150.0f, 4.0f, &note);
        return Rms(mix.samples, from, tenth) > 0.05f && note < 0.3f;
    };
    size_t start = 0;
    for (;; start += tenth)
    {
        ASSERT_LT(start + 80 * tenth, mix.samples.size()) << "no engines heard";
        bool run = true;
        for (size_t i = 0; i < 20 && run; ++i)
            run = loud(start + i * tenth);
        if (run)
            break;
    }
    for (size_t i = 0; i < 60; ++i)
        EXPECT_GT(Rms(mix.samples, start + i * tenth, tenth), 0.01f)
            << "silence " << double(start + i * tenth) / mix.rate << " s in";
}
// The tool's circuit.input, one step a frame: the menu's last event, then two laps of the loop
// against the three AI racers. Every racer finishes inside the time limit (237 s, the circuit's
// first medal time), so each has its place and a time of its own; the player's car is reported
// on the loop's far side (x beyond 400 m) in both laps, changing up to at least its fourth gear
// on the straights and down again for the bends.
TEST_F(RacePlay, TheCircuitsKeyFileDrivesTwoLapsAndEveryRacerFinishes)
{
    const Ran ran = Game("--fixed-step --frames 12400 --input circuit.input --report-car");
    ASSERT_EQ(ran.status, 0) << ran.out;
    const std::vector<std::string> screens = Lines(ran.out, "screen: ");
    EXPECT_EQ(screens, (std::vector<std::string>{"screen: MOVIESCRN", "screen: STARTSCRN", "screen: MAINMENU",
                                                 "screen: RACEHUD", "screen: RESULTS"}))
        << ran.out;
    // Two laps of 2185 m and the grid's road: at least two minutes, and a finish, not a place
    // handed out at the limit.
    ExpectFourFinishers(ran.out, 120.0, 236.9);

    // The far side of the loop in each lap, and the gears up and down between.
    const std::map<uint32_t, CarSecond> at = CarSeconds(ran.out);
    uint32_t visits = 0;
    bool far = false;
    int highest = 0, downs = 0, last = -1;
    for (const auto& [frame, c] : at)
    {
        if (c.x > 400.0f && !far)
            ++visits;
        far = c.x > 400.0f ? true : (c.x < 100.0f ? false : far);
        highest = std::max(highest, c.gear);
        downs += last > c.gear && c.speed > 15.0f ? 1 : 0;
        last = c.gear;
    }
    EXPECT_EQ(visits, 2u) << ran.out;
    EXPECT_GE(highest, 4);
    EXPECT_GE(downs, 4) << "the gearbox changes down for the bends";
}
// A player who never drives still meets the race's end: at its time limit (the race's first
// medal time, 20 s) the rest of the route is passed for it. The AI racers finish ahead, each
// well within the limit, the player is placed last at the limit, and the results are shown.
TEST_F(RacePlay, APlayerWhoNeverDrivesIsPlacedLastAtTheRacesTimeLimit)
{
    // The tool's presses up to the race, without its throttle.
    std::ifstream in(world / "race.input");
    std::string keys, line;
    while (std::getline(in, line))
    {
        unsigned frame = 0;
        if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%u", &frame) != 1)
            continue;
        if (frame < 480 && line.find(" a ") == std::string::npos)
            keys += line + "\n";
    }
    std::ofstream(world / "stop.input") << keys;
    const Ran ran = Game("--fixed-step --frames 1900 --input stop.input --report-car");
    ASSERT_EQ(ran.status, 0) << ran.out;
    const std::vector<std::string> screens = Lines(ran.out, "screen: ");
    EXPECT_EQ(screens, (std::vector<std::string>{"screen: MOVIESCRN", "screen: STARTSCRN", "screen: MAINMENU",
                                                 "screen: RACEHUD", "screen: RESULTS"}))
        << ran.out;
    const std::vector<std::string> results = Lines(ran.out, "result: ");
    ASSERT_EQ(results.size(), 4u) << ran.out;
    for (size_t i = 0; i < results.size(); ++i)
    {
        SCOPED_TRACE(results[i]);
        ResultLine r;
        ASSERT_TRUE(ReadResult(results[i], r));
        EXPECT_EQ(r.position, i + 1);
        const double time = r.seconds;
        if (i + 1 < results.size())
        {
            EXPECT_EQ(r.driver, "AI");
            EXPECT_GT(time, 6.0);
            EXPECT_LT(time, 15.0) << "an AI racer finishes well within the limit";
        }
        else
        {
            EXPECT_EQ(r.driver, "Racer") << "the player is last";
            EXPECT_GE(time, 20.0) << "not before the limit";
            EXPECT_LT(time, 20.5) << "at the limit";
        }
    }
    // It never left the grid.
    const std::map<uint32_t, CarSecond> at = CarSeconds(ran.out);
    ASSERT_FALSE(at.empty()) << ran.out;
    for (const auto& [frame, c] : at)
        EXPECT_LT(c.speed, 0.5f) << "frame " << frame;
}
} // namespace race_play_test
