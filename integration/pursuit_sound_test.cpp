// What a player hears of the pursuit and of the race: the whole game plays the data tool's key
// files on the fixed step and writes its sound to a WAV, in which the siren of the police car and
// the music are found by what the data tool made them: the siren's wail, a tone sweeping up and
// down between two pitches every two seconds, while the pursuit runs; the songs' notes in the
// menus. The race has no police car, so no wail.
#include "integration/game_process_support.h"
#include "integration/sound_output_support.h"
#include "platform/scoped_temp_folder.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/music_data.h"
#include "tools/world_data/pursuit_event_data.h"
#include "tools/world_data/siren_sound_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pursuit_sound_test
{
namespace fs = std::filesystem;
using namespace game_process_support;
using namespace sound_output;

struct Played
{
    Ran ran;
    Mix mix;
};

// The game's run of a key file from a fresh settings folder and test world, kept for the tests
// that listen to it.
const Played& Play(const char* input, uint32_t frames)
{
    static std::map<std::string, std::unique_ptr<Played>> runs;
    std::unique_ptr<Played>& run = runs[input];
    if (run != nullptr)
        return *run;
    run = std::make_unique<Played>();
    platform::ScopedTempFolder home;
    MakeUserFolders(home.Path());
    const fs::path world = fs::path(home.Path()) / "world";
    run->ran = RunIn(home.Path(), home.Path(), std::string("'") + DOV_WORLD_DATA_PROGRAM + "' world");
    if (run->ran.status != 0)
        return *run;
    run->ran = RunIn(world, home.Path(),
                     std::string("'") + DOV_GAME_PROGRAM + "' --frames " + std::to_string(frames) +
                         " --fixed-step --input " + input + " --audio=wav:mix.wav");
    run->mix = ReadWav((world / "mix.wav").string());
    return *run;
}

// The loudest tone between low and high Hz of each tenth of a second of the mix.
std::vector<float> TenthTones(const Mix& mix, float low, float high, float step)
{
    const size_t n = mix.rate / 10;
    std::vector<float> tones;
    for (size_t at = 0; at + n <= mix.samples.size(); at += n)
    {
        float share = 0.0f;
        tones.push_back(LoudestTone(mix.samples, at, n, mix.rate, low, high, step, &share));
    }
    return tones;
}

// The first second, from `after` on, at which the loudest tone of the siren's band follows the
// wail for four seconds: in at least 36 of the 40 tenths it lies within 60 Hz of the wail's pitch
// at some one phase of its sweep. -1 when it never does.
float WailFrom(const Mix& mix, float after)
{
    const std::vector<float> tones = TenthTones(mix, WorldData::kSirenLowHz - 100.0f, WorldData::kSirenHighHz + 100.0f, 10.0f);
    constexpr size_t kTenths = 40;
    for (size_t w = size_t(after * 10.0f); w + kTenths <= tones.size(); ++w)
        for (uint32_t phase = 0; phase < 40; ++phase)
        {
            uint32_t near = 0;
            for (size_t k = 0; k < kTenths; ++k)
            {
                const float t = 0.1f * float(k) + 0.05f + 0.05f * float(phase);
                near += std::fabs(tones[w + k] - WorldData::SirenWailHz(t)) <= 60.0f ? 1 : 0;
            }
            if (near >= 36)
                return 0.1f * float(w);
        }
    return -1.0f;
}

// The song notes heard between from and to seconds: each quarter second whose loudest tone between
// 480 and 1150 Hz is within 6 Hz of a note of a song and holds at least a third of the quarter's
// power counts for that song's note.
std::set<std::pair<uint32_t, uint32_t>> SongNotesHeard(const Mix& mix, float from, float to, uint32_t* quarters)
{
    std::set<std::pair<uint32_t, uint32_t>> heard;
    *quarters = 0;
    const size_t n = mix.rate / 4;
    for (size_t at = size_t(from * float(mix.rate)); at + n <= mix.samples.size() && at < size_t(to * float(mix.rate));
         at += n)
    {
        float share = 0.0f;
        const float hz = LoudestTone(mix.samples, at, n, mix.rate, 480.0f, 1150.0f, 4.0f, &share);
        if (share < 0.33f)
            continue;
        for (uint32_t s = 0; s < WorldData::kSongCount; ++s)
            for (uint32_t k = 0; k < 4; ++k)
                if (std::fabs(hz - WorldData::kSongNotes[s][k]) <= 6.0f)
                {
                    heard.insert({s, k});
                    ++*quarters;
                }
    }
    return heard;
}

uint32_t SongsOf(const std::set<std::pair<uint32_t, uint32_t>>& notes)
{
    std::set<uint32_t> songs;
    for (const auto& [song, note] : notes)
        songs.insert(song);
    return uint32_t(songs.size());
}

// As the racer: the menus' music, two songs' notes in the first ten seconds, then the police car's
// wail once the pursuit runs (the pursuit starts about ten seconds in), never before it.
TEST(PursuitSound, TheRacerHearsTheMenuMusicThenTheCopsSiren)
{
    const Played& p = Play(WorldData::kSamplePursuitInput, 2900);
    SCOPED_TRACE(Printed("the pursuit as the racer", p.ran));
    ASSERT_EQ(p.ran.status, 0);
    ASSERT_EQ(Lines(p.ran.out, "outcome: "), std::vector<std::string>{"outcome: busted"});
    ASSERT_GT(p.mix.samples.size(), size_t(p.mix.rate) * 30);
    uint32_t quarters = 0;
    const auto notes = SongNotesHeard(p.mix, 0.0f, 10.0f, &quarters);
    EXPECT_GE(quarters, 16u) << "a quarter second each";
    EXPECT_GE(SongsOf(notes), 2u);
    EXPECT_GE(notes.size(), 6u) << "distinct notes";
    const float wail = WailFrom(p.mix, 0.0f);
    EXPECT_GE(wail, 9.0f) << "the siren sounds only in the pursuit";
    EXPECT_LE(wail, 25.0f) << "the siren sounds while the pursuit runs";
}

// As the cop: the player's own car sounds the siren through the player's channels.
TEST(PursuitSound, TheCopHearsItsOwnSiren)
{
    const Played& p = Play(WorldData::kSampleCopPursuitInput, 2900);
    SCOPED_TRACE(Printed("the pursuit as the cop", p.ran));
    ASSERT_EQ(p.ran.status, 0);
    ASSERT_EQ(Lines(p.ran.out, "outcome: ").size(), 1u);
    const float wail = WailFrom(p.mix, 0.0f);
    EXPECT_GE(wail, 9.0f);
    EXPECT_LE(wail, 25.0f);
}

// The race: the same menu music before it and the music again on the menus after it, and no
// siren anywhere (no police car takes part).
TEST(PursuitSound, TheRaceHasMusicAndNoSiren)
{
    const Played& p = Play(WorldData::kSampleRaceInput, 2400);
    SCOPED_TRACE(Printed("the race", p.ran));
    ASSERT_EQ(p.ran.status, 0);
    ASSERT_GT(p.mix.samples.size(), size_t(p.mix.rate) * 30);
    uint32_t before = 0, after = 0;
    EXPECT_GE(SongsOf(SongNotesHeard(p.mix, 0.0f, 6.0f, &before)), 1u);
    EXPECT_GE(before, 8u);
    const float seconds = float(p.mix.samples.size()) / float(p.mix.rate);
    EXPECT_GE(SongsOf(SongNotesHeard(p.mix, seconds - 12.0f, seconds, &after)), 2u);
    EXPECT_GE(after, 16u);
    EXPECT_LT(WailFrom(p.mix, 0.0f), 0.0f);
}
} // namespace pursuit_sound_test
