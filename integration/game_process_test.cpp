// The game as a new player meets it: the programs themselves, run as processes. The data tool
// writes the test world, `dovgame --frames 1400 --input race.input` plays its race there, tells
// the screens and the results on standard output and saves the profile in the user's folder; a
// second run loads that profile and adds its race to it. The profile file is read back here as
// the game reads it.
#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "integration/game_process_support.h"
#include "integration/sound_output_support.h"
#include "platform/scoped_temp_folder.h"
#include "player/save/save_game_block.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace game_process_test
{
namespace fs = std::filesystem;
using namespace game_process_support;

// The profile of the user folder, loaded by the save cycle as the game loads it.
struct Profile
{
    bool loaded = false;
    bool fresh = true;
    bool finished = false;
    bool eventRow = false;
    int64_t time = 0;
    int32_t vehicle = 0, position = 0;
    uint32_t solo = 0;
    uint32_t carSelected = 0;
};

Profile ReadProfile(const fs::path& home)
{
    platform::ScopedEnvironment environment{"XDG_CONFIG_HOME", (home / "config").c_str()};
    UserPaths::ResetUserFolderName();
    Profile p;
    SaveGameBlock block;
    if (!block.Init())
        return p;
    block.controllerIndex = [] { return 0; };
    block.Prepare();
    block.RequestLoad();
    for (int i = 0; i < 20000 && !block.profileLoaded; ++i)
    {
        block.Update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    p.loaded = block.profileLoaded && block.HasProfile();
    p.fresh = block.profileNew;
    int32_t busts = 0, damage = 0;
    p.eventRow = block.profile.HasEventRecord(WorldData::kRaceChallenge);
    p.finished = block.profile.ReadEventResult(WorldData::kRaceChallenge, &p.time, &p.vehicle, &p.position, &busts,
                                               &damage);
    p.solo = block.profile.GetModeStat(int32_t(WorldData::kRaceModeId), false, 1);
    p.carSelected = block.profile.GetCarStat(int32_t(WorldData::kRaceCarVehicleId), 0);
    while (!block.Shutdown())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    block.Release();
    return p;
}

TEST(GameProcess, TheRacePrintsItsResultsSavesTheProfileAndTheNextRunAddsToIt)
{
    platform::ScopedTempFolder home;
    MakeUserFolders(home.Path());
    const fs::path world = fs::path(home.Path()) / "world";
    const Ran tool = RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world");
    ASSERT_EQ(tool.status, 0) << Printed("the data tool", tool);

    // On the fixed step, so the start screen comes up in the same frame however busy the machine
    // is: on the wall clock a slow load can bring it up in the frame the key file's first press
    // ends it, and the once-a-frame screen lines would not show it.
    const std::string game = std::string("'") + DOV_GAME_PROGRAM + "' --fixed-step --frames 1400 --input race.input";
    const Ran first = RunIn(world, home.Path(), game);
    SCOPED_TRACE(Printed("the first race's run", first));
    ASSERT_EQ(first.status, 0);
    // One line per screen as the flow enters it, and the results as the race left them.
    const std::vector<std::string> screens = Lines(first.out, "screen: ");
    const std::vector<std::string> expected = {"screen: MOVIESCRN", "screen: STARTSCRN", "screen: MAINMENU", "screen: RACEHUD",
                                               "screen: RESULTS", "screen: MAINMENU"};
    EXPECT_EQ(screens, expected);
    const std::vector<std::string> results = Lines(first.out, "result: ");
    // The player and the race's three AI racers, each in its place; the player's line is its own.
    ASSERT_EQ(results.size(), 4u) << first.out;
    size_t mine = results.size();
    for (size_t i = 0; i < results.size(); ++i)
    {
        EXPECT_EQ(results[i].rfind("result: position " + std::to_string(i + 1) + ", driver ", 0), 0u) << results[i];
        if (results[i].find(", driver Racer,") != std::string::npos)
            mine = i;
    }
    ASSERT_LT(mine, results.size()) << first.out;
    const size_t results0 = first.out.find(results[0]);
    EXPECT_GT(results0, first.out.find("screen: RESULTS")) << "the results come with their screen";

    const fs::path saves = fs::path(home.Path()) / "config" / "dovgame" / "openroad" / "Save" / "Default";
    ASSERT_TRUE(fs::exists(saves / "ZIR.7.PRV11Save"));
    EXPECT_EQ(fs::file_size(saves / "ZIR.7.PRV11Save"), SaveGameBlock::kPayloadBytes + 16u);
    EXPECT_TRUE(fs::exists(saves / "presets.PRV11Save"));
    const Profile once = ReadProfile(home.Path());
    ASSERT_TRUE(once.loaded);
    EXPECT_FALSE(once.fresh) << "the saved file loads";
    EXPECT_TRUE(once.eventRow) << "the race has a row in the profile";
    // The player finished in the place and at the time its result line says, in the race's car.
    // The run keeps to the wall clock, so the time itself moves with the machine's load.
    EXPECT_TRUE(once.finished) << "the row records the finish";
    EXPECT_EQ(once.position, int32_t(mine + 1));
    unsigned minutes = 0, seconds = 0, hundredths = 0;
    const size_t at = results[mine].rfind(", time ");
    ASSERT_NE(at, std::string::npos) << results[mine];
    ASSERT_EQ(std::sscanf(results[mine].c_str() + at, ", time %u:%u.%u", &minutes, &seconds, &hundredths), 3)
        << results[mine];
    const double printed = ((minutes * 60.0 + seconds) * 100.0 + hundredths) * 10000.0;
    EXPECT_GT(printed, 6000000.0) << results[mine];
    EXPECT_NEAR(double(once.time), printed, 10000.0) << "the result line's time, in microseconds: " << results[mine];
    EXPECT_EQ(once.vehicle, int32_t(WorldData::kRaceCarVehicleId));
    EXPECT_EQ(once.solo, 1u);
    EXPECT_EQ(once.carSelected, 1u);

    // The second run starts from the saved profile: its race counts as the second.
    // It also writes what it plays to a WAV file when asked.
    const Ran second = RunIn(world, home.Path(), game + " --audio=wav:mix.wav");
    SCOPED_TRACE(Printed("the second race's run", second));
    ASSERT_EQ(second.status, 0);
    {
        std::ifstream wav(world / "mix.wav", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(wav)), {});
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    }
    const std::vector<std::string> again = Lines(second.out, "result: ");
    EXPECT_EQ(again.size(), 4u) << second.out;
    int32_t placeAgain = 0;
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].find(", driver Racer,") != std::string::npos)
            placeAgain = int32_t(i + 1);
    const Profile twice = ReadProfile(home.Path());
    ASSERT_TRUE(twice.loaded);
    EXPECT_FALSE(twice.fresh);
    EXPECT_TRUE(twice.finished);
    EXPECT_EQ(twice.position, placeAgain);
    EXPECT_EQ(twice.solo, 2u);
    EXPECT_EQ(twice.carSelected, 2u);
    for (const auto& entry : fs::directory_iterator(saves))
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
}

TEST(GameProcess, ExitStatusesAsTheReadmeGivesThem)
{
    platform::ScopedTempFolder home;
    MakeUserFolders(home.Path());
    const std::string game = std::string("'") + DOV_GAME_PROGRAM + "'";

    // No data where it starts: the game says so and fails, however few frames were asked for; it
    // does not run for ever.
    for (const char* frames : {"100000", "30", "1"})
    {
        const Ran empty = RunIn(home.Path(), home.Path(), game + " --frames " + frames + " 2>&1");
        EXPECT_EQ(empty.status, 1) << frames << ": " << Printed("the run without data", empty);
        EXPECT_NE(empty.out.find("No game data: The game flow \"GAMELOGIC/HSMDATA.BNDL\" cannot be loaded"),
                  std::string::npos)
            << frames << ": " << empty.out;
    }

    const Ran unknown = RunIn(home.Path(), home.Path(), game + " --windowed 2>&1");
    EXPECT_EQ(unknown.status, 2) << Printed("the run with an unknown option", unknown);
    EXPECT_EQ(unknown.out,
              "dovgame: unknown option \"--windowed\"\n"
              "usage: dovgame [--frames N] [--input FILE] [--audio none|wav:FILE|sdl] "
              "[--window headless|sdl] [--input-backend none|sdl] [--graphics recording|gl] "
              "[--graphics-strict] [--graphics-log] [--size WxH] [--fullscreen] [--fixed-step] "
              "[--screenshot N:FILE] [--frame-times FILE] [--report-car] [--redirector HOST:PORT] "
              "[--trusted-ca FILE] [--demangler HOST:PORT] [--peer-address A.B.C.D] [--voice DEVICES] [--help]\n");
    // A file of trusted authorities that cannot be read is a bad input file.
    const Ran trust = RunIn(home.Path(), home.Path(), game + " --trusted-ca no-such.pem 2>&1");
    EXPECT_EQ(trust.status, 2) << Printed("the run with unreadable authorities", trust);
    EXPECT_EQ(
        trust.out.rfind("dovgame: cannot read the trusted authorities \"no-such.pem\"\nusage: dovgame", 0),
        0u)
        << trust.out;

    const Ran help = RunIn(home.Path(), home.Path(), game + " --help");
    EXPECT_EQ(help.status, 0) << Printed("the run asking for help", help);
    EXPECT_EQ(help.out.rfind("usage: dovgame", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("save folder:   " + home.Path() + "/config/dovgame/openroad/Save/Default/"),
              std::string::npos)
        << help.out;
}

// "--voice" puts voice chat's headset on the machine's audio devices as SDL names them: the run
// says which it took, or which it has when a named one is not there, and plays on either way.
TEST(GameProcess, TheVoiceOptionSaysWhichDevicesTheHeadsetTakes)
{
    platform::ScopedTempFolder home;
    MakeUserFolders(home.Path());
    const fs::path world = fs::path(home.Path()) / "world";
    const Ran tool = RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world");
    ASSERT_EQ(tool.status, 0) << Printed("the data tool", tool);
    const std::string game = "SDL_AUDIODRIVER=dummy '" + std::string(DOV_GAME_PROGRAM) + "'";
    const Ran taken = RunIn(world, home.Path(), game + " --frames 1 --voice default 2>&1");
    EXPECT_EQ(Lines(taken.out, "voice:"), std::vector<std::string>{"voice: headset on \"default\" and \"default\""})
        << Printed("the run with the default devices", taken);
    const Ran named = RunIn(world, home.Path(),
                            game + " --frames 1 '--voice=System audio capture device|' 2>&1");
    EXPECT_EQ(Lines(named.out, "voice:"),
              std::vector<std::string>{"voice: headset on \"System audio capture device\" and \"default\""})
        << Printed("the run with a named microphone", named);
    const Ran missing = RunIn(world, home.Path(), game + " --frames 1 '--voice=Desk Mic|default' 2>&1");
    EXPECT_EQ(Lines(missing.out, "voice:"),
              std::vector<std::string>{"voice: no capture device \"Desk Mic\" (there are \"default\", "
                                       "\"System audio capture device\"); no headset"})
        << Printed("the run with a missing microphone", missing);
    EXPECT_EQ(taken.status, 0) << Printed("the run with the default devices", taken);
    EXPECT_EQ(missing.status, 0) << Printed("the run goes on without a headset", missing);
    const Ran bad = RunIn(world, home.Path(), game + " --voice 'a|b|c' 2>&1");
    EXPECT_EQ(bad.status, 2) << Printed("the run with a bad choice", bad);
    EXPECT_EQ(bad.out.rfind("dovgame: --voice takes default or CAPTURE|PLAYBACK, SDL's names of the two devices\n", 0),
              0u)
        << bad.out;
}

// One copy a settings folder: a second copy on the same settings says who holds the lock and
// fails, while a player with a settings folder of their own plays beside it; once the first has
// gone its lock is free again.
TEST(GameProcess, ASecondCopyOnTheSameSettingsSaysSoAndAnotherPlayersRuns)
{
    platform::ScopedTempFolder home;
    MakeUserFolders(home.Path());
    MakeUserFolders(fs::path(home.Path()) / "other");
    const fs::path world = fs::path(home.Path()) / "world";
    ASSERT_EQ(RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world").status, 0);
    const std::string game = std::string("'") + DOV_GAME_PROGRAM + "'";

    // The first copy runs until it is stopped; its lock file appears once it holds the lock.
    const std::string run = (fs::path(home.Path()) / "run").string();
    const std::string first = game + " --frames 1000000 >first.log 2>&1 & first=$!; " +
                              "for i in $(seq 600); do ls '" + run + "'/PRVBlitzhunt-*.lock >/dev/null 2>&1 && break; " +
                              "sleep 0.1; done; echo \"first $first\"; ";
    const std::string second = game + " --frames 5 2>&1; echo \"second $?\"; ";
    const std::string other = "XDG_CONFIG_HOME='" + home.Path() + "/other/config' XDG_RUNTIME_DIR='" + home.Path() +
                              "/other/run' " + game + " --frames 5 >/dev/null 2>&1; echo \"other $?\"; ";
    const std::string stop = "kill -TERM $first; wait $first; echo \"stopped $?\"; ";
    const std::string again = game + " --frames 5 >/dev/null 2>&1; echo \"again $?\"";
    // As one script, so that every step runs in the world's folder with the user's folders.
    const fs::path script = fs::path(home.Path()) / "two-copies.sh";
    std::ofstream(script) << first + second + other + stop + again << "\n";
    const Ran ran = RunIn(world, home.Path(), "bash '" + script.string() + "'");
    std::ifstream log(world / "first.log");
    const std::string firstLog((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    const std::vector<std::string> started = Lines(ran.out, "first ");
    ASSERT_EQ(started.size(), 1u) << ran.out << firstLog;
    const std::string pid = started[0].substr(6);
    const std::vector<std::string> refused = Lines(ran.out, "another dovgame is running");
    ASSERT_EQ(refused.size(), 1u) << ran.out << firstLog;
    EXPECT_EQ(refused[0].rfind("another dovgame is running (pid " + pid + ", lock " + run + "/PRVBlitzhunt-", 0), 0u)
        << refused[0];
    EXPECT_EQ(refused[0].substr(refused[0].size() - 6), ".lock)") << refused[0];
    EXPECT_EQ(Lines(ran.out, "second "), std::vector<std::string>{"second 1"}) << ran.out;
    EXPECT_EQ(Lines(ran.out, "other "), std::vector<std::string>{"other 0"}) << ran.out << firstLog;
    EXPECT_EQ(Lines(ran.out, "stopped "), std::vector<std::string>{"stopped 0"}) << ran.out << firstLog;
    EXPECT_EQ(Lines(ran.out, "again "), std::vector<std::string>{"again 0"}) << ran.out;
}

// --audio=wav:FILE writes the whole run, however short, whether the sound ever started or not:
// from the start to the last frame, silence where nothing played, and a whole file (its header's
// sizes those of its samples).
TEST(GameProcess, TheWavFileHoldsTheWholeRunHoweverShort)
{
    platform::ScopedTempFolder home;
    MakeUserFolders(home.Path());
    const fs::path world = fs::path(home.Path()) / "world";
    ASSERT_EQ(RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world").status, 0);
    const std::string game = std::string("'") + DOV_GAME_PROGRAM + "'";
    for (const char* options : {"--frames 1", "--frames 240"})
    {
        SCOPED_TRACE(options);
        const std::string wav = (world / "run.wav").string();
        fs::remove(wav);
        const auto started = std::chrono::steady_clock::now();
        const Ran ran = RunIn(world, home.Path(), game + " " + options + " --audio=wav:" + wav + " 2>&1");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_EQ(ran.status, 0) << Printed("the run", ran);
        std::ifstream in(wav, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 44u);
        uint32_t dataBytes = 0;
        std::memcpy(&dataBytes, bytes.data() + 40, 4);
        EXPECT_EQ(dataBytes, bytes.size() - 44) << "the header does not match the samples";
        const sound_output::Mix mix = sound_output::ReadWav(wav);
        ASSERT_EQ(mix.rate, 48000u) << ran.out;
        EXPECT_EQ(mix.channels, 2u);
        // The run's time on the wall clock: more than nothing, and no more than the process took.
        EXPECT_GT(mix.samples.size(), 0u);
        EXPECT_LE(double(mix.samples.size()) / mix.rate, seconds);
    }
}

// The steps a run took, as its frame-times file lists them (each frame's sub-steps, its last
// column); -1 when the file cannot be read.
long StepsListed(const fs::path& frameTimes)
{
    std::ifstream in(frameTimes);
    if (!in)
        return -1;
    long steps = 0;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t last = line.find_last_of(' ');
        steps += std::stol(line.substr(last + 1));
    }
    return steps;
}

// With --fixed-step the WAV file holds exactly the game's time, one step's samples a step (800
// at the 48 kHz mix of a 60 Hz step), however fast or slow the frames are drawn: the same race
// start played headless, faster than it plays, and drawn by software OpenGL, many times slower,
// gives each as many samples as its steps, the same sound step for step, and a shutdown that
// ends.
TEST(GameProcess, WithAFixedStepTheWavFileHoldsOneStepsSamplesAStepHoweverSlowTheFrames)
{
    platform::ScopedTempFolder home;
    MakeUserFolders(home.Path());
    const fs::path world = fs::path(home.Path()) / "world";
    ASSERT_EQ(RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world").status, 0);
    const std::string game = std::string("'") + DOV_GAME_PROGRAM + "'";
    constexpr uint32_t kStepSamples = 800;
    struct Run
    {
        const char* name;
        std::string command;
        sound_output::Mix mix;
        long steps = 0;
        double seconds = 0.0;
    };
    // The start screen's sound starts at about step 230.
    Run runs[2] = {
        {"headless", game + " --fixed-step --frames 400 --input race.input", {}},
        {"software OpenGL",
         "SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=1 ASAN_OPTIONS=detect_leaks=0 " + game +
             " --graphics=gl --size 320x180 --fixed-step --frames 300 --input race.input",
         {}},
    };
    for (Run& run : runs)
    {
        SCOPED_TRACE(run.name);
        const std::string wav = (world / (std::string(run.name) + ".wav")).string();
        const fs::path times = world / (std::string(run.name) + ".times");
        // Each a new player's first run.
        const fs::path player = fs::path(home.Path()) / run.name;
        MakeUserFolders(player);
        const auto started = std::chrono::steady_clock::now();
        const Ran ran = RunIn(world, player,
                              run.command + " --audio='wav:" + wav + "' --frame-times '" + times.string() + "'");
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_EQ(ran.status, 0) << Printed("the run", ran);
        run.steps = StepsListed(times);
        ASSERT_GT(run.steps, 100) << Printed("the run", ran);
        run.mix = sound_output::ReadWav(wav);
        ASSERT_EQ(run.mix.rate, 48000u) << Printed("the run", ran);
        // A step is 166666 of the timer's 100 ns: a 300th of a sample short of 800.
        const double samples = double(run.mix.samples.size());
        EXPECT_NEAR(samples, double(run.steps) * kStepSamples, 1.0 + double(run.steps) / 300.0)
            << run.steps << " steps in " << run.seconds << " s";
        EXPECT_GT(sound_output::Rms(run.mix.samples, 0, run.mix.samples.size()), 0.001f) << "no sound";
    }
    // The OpenGL run is the slow one: its steps took longer than they play.
    const Run& fast = runs[0];
    const Run& slow = runs[1];
    EXPECT_GT(slow.seconds, double(slow.steps) / 60.0) << "the software renderer kept up";
    // Step for step the same sound, up to the steps where the slower run's window closes.
    const size_t common = size_t(slow.steps - 3) * kStepSamples;
    ASSERT_GE(fast.mix.samples.size(), common);
    ASSERT_GE(slow.mix.samples.size(), common);
    // A sound started from the menus' scripts reaches the mixer through the audio thread's
    // commands, so in a run of another speed it may start one mix block (256 frames of each
    // channel) later or sooner; nothing more may differ.
    size_t differing = 0;
    for (size_t i = 0; i < common; ++i)
        differing += fast.mix.samples[i] != slow.mix.samples[i] ? 1 : 0;
    EXPECT_LE(differing, 2u * 256u) << "of " << common << " samples";
}

// A bundle of the world cut in half, as a broken download leaves it: the loader says once which
// bundle it cannot load and why, the event ends with its own line and its game error, which the
// error's screen shows (there are no results) and clears, and the flow goes on to the menu. The
// zone of the race's road fails once the race has begun; the world's surface list fails as the
// event starts (its HUD comes up and goes within the frame), and so does every event tried after
// it, each raising its error anew.
TEST(GameProcess, AWorldWithACutBundleEndsTheEventWithOneMessageAndGoesBackToTheMenu)
{
    struct Case
    {
        const char* file;
        const char* loaderLine;
        const char* eventLine;
        std::vector<std::string> screens;
    };
    const Case cases[] = {
        {"WORLDZN_7_GR.bndl",
         "ResourceManager: bundle \"DUNMOOR/WORLDZN_7_GR.BNDL\" not loaded: the file ends before its last data block",
         "event: ended, the world cannot be loaded (\"DUNMOOR/WORLDZN_7_GR.bndl\")",
         {"screen: MOVIESCRN", "screen: STARTSCRN", "screen: MAINMENU", "screen: RACEHUD", "screen: GAMEERRUI", "screen: MAINMENU"}},
        {"SURFACELIST.BIN",
         "ResourceManager: bundle \"DUNMOOR/SURFACELIST.BIN\" not loaded: the file ends before its last data block",
         "event: ended, the world cannot be loaded (\"DUNMOOR/SURFACELIST.BIN\")",
         {"screen: MOVIESCRN", "screen: STARTSCRN", "screen: MAINMENU", "screen: RACEHUD", "screen: GAMEERRUI", "screen: MAINMENU"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        platform::ScopedTempFolder home;
        MakeUserFolders(home.Path());
        const fs::path world = fs::path(home.Path()) / "world";
        ASSERT_EQ(RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world").status, 0);
        const fs::path cut = world / "DUNMOOR" / c.file;
        ASSERT_TRUE(fs::exists(cut));
        fs::resize_file(cut, fs::file_size(cut) / 2);

        const std::string game =
            std::string("'") + DOV_GAME_PROGRAM + "' --fixed-step --frames 1400 --input race.input 2>&1";
        const Ran ran = RunIn(world, home.Path(), game);
        ASSERT_EQ(ran.status, 0) << ran.out;
        const std::vector<std::string> screens = Lines(ran.out, "screen: ");
        ASSERT_GE(screens.size(), c.screens.size()) << ran.out;
        EXPECT_EQ(std::vector<std::string>(screens.begin(), screens.begin() + long(c.screens.size())), c.screens)
            << ran.out;
        EXPECT_TRUE(Lines(ran.out, "result: ").empty()) << "nobody finished a race in a world with a hole\n"
                                                       << ran.out;
        EXPECT_EQ(Lines(ran.out, "ResourceManager: "), std::vector<std::string>{c.loaderLine}) << ran.out;
        // Each event tried in that world ends so; the first one before its results screen.
        const std::vector<std::string> ended = Lines(ran.out, "event: ");
        ASSERT_FALSE(ended.empty()) << ran.out;
        for (const std::string& line : ended)
            EXPECT_EQ(line, c.eventLine);
        const size_t end = ran.out.find(c.eventLine);
        EXPECT_LT(ran.out.find(c.loaderLine), end) << ran.out;
        EXPECT_LT(end, ran.out.find("screen: GAMEERRUI")) << ran.out;
        EXPECT_EQ(ran.out.find("screen: RESULTS"), std::string::npos) << ran.out;
        // The error is raised again by the next event that ends so, so it was cleared in between.
        const std::vector<std::string> errors = Lines(ran.out, "error: ");
        EXPECT_GE(errors.size(), 2u) << ran.out;
        EXPECT_LE(errors.size(), ended.size()) << ran.out;
        for (const std::string& line : errors)
            EXPECT_EQ(line, "error: THE RACE WAS ENDED BY AN ERROR");
        EXPECT_LT(end, ran.out.find("error: ")) << ran.out;
        EXPECT_LT(ran.out.find("error: "), ran.out.find("screen: GAMEERRUI")) << ran.out;
        // Nothing else is said about the bundle's records, once or once a frame.
        EXPECT_TRUE(Lines(ran.out, "Render: ").empty()) << ran.out;
        std::vector<std::string> all = Lines(ran.out, "");
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [](const std::string& line)
                                 {
                                     return line.empty() || line.rfind("screen: ", 0) == 0 || line.rfind("event: ", 0) == 0 ||
                                            line.rfind("error: ", 0) == 0;
                                 }),
                  all.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a line said twice\n" << ran.out;
    }
}

// Two runs of the tool write the same folder, byte for byte, and the whole of it stays under 4 MB:
// nearly every process test writes it first.
TEST(GameProcess, TheToolWritesTheSameFolderEveryTimeAndUnderFourMegabytes)
{
    platform::ScopedTempFolder home;
    const std::string tool = std::string("'") + DOV_WORLD_DATA_PROGRAM + "' ";
    for (const char* folder : {"first", "second"})
    {
        const Ran ran = RunIn(home.Path(), home.Path(), tool + folder);
        ASSERT_EQ(ran.status, 0) << Printed("the data tool", ran);
    }
    const fs::path first = fs::path(home.Path()) / "first", second = fs::path(home.Path()) / "second";
    uintmax_t total = 0;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(first))
    {
        if (!entry.is_regular_file())
            continue;
        ++files;
        total += entry.file_size();
        const fs::path twin = second / fs::relative(entry.path(), first);
        std::ifstream a(entry.path(), std::ios::binary), b(twin, std::ios::binary);
        ASSERT_TRUE(b.good()) << twin;
        const std::string bytesA((std::istreambuf_iterator<char>(a)), {}), bytesB((std::istreambuf_iterator<char>(b)), {});
        EXPECT_TRUE(bytesA == bytesB) << entry.path();
    }
    size_t twins = 0;
    for (const auto& entry : fs::recursive_directory_iterator(second))
        twins += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(twins, files);
    // Among them the race's sound banks, effects, lists and road map.
    for (const char* path : {"VEHICLES/COMPETITORSOUNDS.BNDL", "SOUND/PASSBY.BNDL", "SOUND/AMBIENCES.BNDL",
                             "GAMELOGIC/WEAPONSOUND.BNDL", "GAMELOGIC/HELICOPTERSOUNDS.BNDL",
                             "EN_US/SPEECHEVENTS.BNDL", "EN_US/ROADSPEECH.BNDL", "UI/SONGS/SONGS.BNDL",
                             "GLOBALEFFECTS.BNDL", "CAMERAS.BNDL", "CUTSCENES.BNDL", "UI/ROADMAP.BNDL"})
        EXPECT_TRUE(fs::exists(first / path)) << path;
    EXPECT_LT(total, uintmax_t(4u << 20));
}
} // namespace game_process_test
