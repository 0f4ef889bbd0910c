// What a player hears of the pursuit and of the race: the whole game plays the data tool's key
// files on the fixed step and writes its sound to a WAV, in which the siren of the police car,
// the dispatcher and the music are found by what the data tool made them: the siren's wail, a
// tone sweeping up and down between two pitches every two seconds, while the pursuit runs; the
// dispatcher's syllables, a buzz whose harmonics all stand on the voice's pitch, as the cops set
// off and at the bust; the songs' notes in the menus. The race has no police car, so no wail and
// no dispatcher.
#include "integration/game_process_support.h"
#include "integration/sound_output_support.h"
#include "platform/scoped_temp_folder.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/music_data.h"
#include "tools/world_data/pursuit_event_data.h"
#include "tools/world_data/siren_sound_data.h"
#include "tools/world_data/speech_data.h"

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
// power counts for that song's note. The windows follow each other, or overlap when a quarter
// holds more than one of their steps.
std::set<std::pair<uint32_t, uint32_t>> SongNotesHeard(const Mix& mix, float from, float to, uint32_t* quarters,
                                                       uint32_t hopsAQuarter = 1)
{
    std::set<std::pair<uint32_t, uint32_t>> heard;
    *quarters = 0;
    const size_t n = mix.rate / 4;
    for (size_t at = size_t(from * float(mix.rate)); at + n <= mix.samples.size() && at < size_t(to * float(mix.rate));
         at += n / hopsAQuarter)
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

// The window's power at one frequency, under a Hann window (Goertzel).
double HannPower(const std::vector<float>& s, size_t from, size_t n, double hz, uint32_t rate)
{
    const double w = 2.0 * 3.14159265358979 * hz / double(rate), c = 2.0 * std::cos(w);
    double q1 = 0.0, q2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double h = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * double(i) / double(n - 1));
        const double q0 = c * q1 - q2 + double(s[from + i]) * h;
        q2 = q1;
        q1 = q0;
    }
    return q1 * q1 + q2 * q2 - c * q1 * q2;
}

// The times (s) at which a voice of this pitch speaks: each window of a syllable's length, every
// fortieth of a second, in which at least six of the first ten harmonics of the pitch hold eight
// times the power of the points half-way to the next. A voice holds its pitch through a syllable,
// so a window as long as one resolves its harmonics finely, while the harmonics of an engine
// whose revs sweep (the racer's, setting off as the dispatcher calls) smear across it and fill no
// point of the comb for long. A tone of the music or the siren stands on one harmonic at most.
std::vector<float> VoicedAt(const Mix& mix, float pitch)
{
    std::vector<float> at;
    const size_t n = size_t(WorldData::kSyllableSeconds * float(mix.rate)), hop = mix.rate / 40;
    for (size_t from = 0; from + n <= mix.samples.size(); from += hop)
    {
        uint32_t standing = 0;
        for (uint32_t k = 1; k <= 10; ++k)
            standing += HannPower(mix.samples, from, n, pitch * float(k), mix.rate) >
                                8.0 * HannPower(mix.samples, from, n, pitch * (float(k) + 0.5f), mix.rate)
                            ? 1
                            : 0;
        if (standing >= 6)
            at.push_back(float(from) / float(mix.rate));
    }
    return at;
}

// The lines a voice of this pitch speaks, as their first and last voiced times: each a run of
// voiced windows none more than a third of a second after the one before (the syllables of a
// line of the data tool's follow within a quarter), of at least sixteen of them (0.4 s of
// windows). Voiced windows that stand alone belong to no line.
std::vector<std::pair<float, float>> LinesSpoken(const Mix& mix, float pitch)
{
    const std::vector<float> at = VoicedAt(mix, pitch);
    std::vector<std::pair<float, float>> lines;
    for (size_t i = 0; i < at.size();)
    {
        size_t j = i;
        while (j + 1 < at.size() && at[j + 1] - at[j] <= 0.35f)
            ++j;
        if (j - i + 1 >= 16)
            lines.push_back({at[i], at[j]});
        i = j + 1;
    }
    return lines;
}

std::string Shown(const std::vector<std::pair<float, float>>& lines)
{
    std::string text;
    for (const auto& [from, to] : lines)
        text += std::to_string(from) + "-" + std::to_string(to) + " ";
    return text;
}

// No voice a few semitones off the dispatcher's speaks (between from and to seconds): the comb
// stands on the voices' pitches only.
void ExpectNoVoiceBeside(const Mix& mix, float from = 0.0f, float to = 1.0e9f)
{
    for (const float pitch : {WorldData::kDispatcherPitchHz * 0.89f, WorldData::kDispatcherPitchHz * 1.12f})
        for (const auto& [start, end] : LinesSpoken(mix, pitch))
            EXPECT_FALSE(start < to && end > from) << pitch << " Hz: " << start << "-" << end;
}

// As the racer: the menus' music, two songs' notes in the first ten seconds, then the police car's
// wail once the pursuit runs (the pursuit starts about ten seconds in), never before it.
TEST(PursuitSound, TheRacerHearsTheMenuMusicThenTheCopsSiren)
{
    const Played& p = Play(WorldData::kSamplePursuitInput, 3800);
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

// As the racer: the dispatcher calls the pursuit in as the cop sets off with its siren on, and the
// cop (the first police car, so the first of the police voices) speaks as it busts the racer;
// never in the menus before the pursuit, and no other police voice speaks.
TEST(PursuitSound, TheRacerHearsTheDispatcherCallThePursuitInAndTheCopAtTheBust)
{
    const Played& p = Play(WorldData::kSamplePursuitInput, 3800);
    SCOPED_TRACE(Printed("the pursuit as the racer", p.ran));
    ASSERT_EQ(p.ran.status, 0);
    ASSERT_EQ(Lines(p.ran.out, "outcome: "), std::vector<std::string>{"outcome: busted"});
    const std::vector<std::pair<float, float>> calls = LinesSpoken(p.mix, WorldData::kDispatcherPitchHz);
    const std::vector<std::pair<float, float>> cop = LinesSpoken(p.mix, WorldData::kCopVoices[0].pitchHz);
    SCOPED_TRACE("the dispatcher's lines: " + Shown(calls) + "; the cop's: " + Shown(cop));
    ASSERT_EQ(calls.size(), 1u);
    const float wail = WailFrom(p.mix, 0.0f);
    ASSERT_GE(wail, 9.0f);
    EXPECT_GE(calls[0].first, wail - 1.0f) << "not before the cop sets off";
    EXPECT_LE(calls[0].first, wail + 3.0f) << "as the cop sets off";
    // Six syllables of 0.23 s, heard through the radio's level dips and over the other units the
    // AI calls in, so most of it stands out; the cop's five, a while later.
    EXPECT_GE(calls[0].second - calls[0].first, 0.8f);
    EXPECT_LE(calls[0].second - calls[0].first, 1.6f);
    // The cop speaks only once the racer has stopped past the roadblock (40 s in) and is busted
    // there: a line or two of five syllables each, heard through the radio's level dips as the
    // dispatcher's are.
    ASSERT_GE(cop.size(), 1u);
    EXPECT_LE(cop.size(), 2u);
    for (const auto& [from, to] : cop)
    {
        EXPECT_GE(from, 40.0f);
        EXPECT_GE(to - from, 0.7f);
        EXPECT_LE(to - from, 1.6f);
    }
    for (const WorldData::CopVoice& other : {WorldData::kCopVoices[1], WorldData::kCopVoices[2]})
        EXPECT_TRUE(LinesSpoken(p.mix, other.pitchHz).empty())
            << other.pitchHz << " Hz: " << Shown(LinesSpoken(p.mix, other.pitchHz));
    // Round the dispatcher's call and the cop's lines. (While the racer coasts down the long
    // straight, its engine holds one steady note whose harmonics a comb a little below the
    // dispatcher's pitch also stands on.)
    ExpectNoVoiceBeside(p.mix, 0.0f, 20.0f);
    ExpectNoVoiceBeside(p.mix, cop.front().first - 2.0f, cop.back().second + 2.0f);
}

// As the racer: the road voice says the new road's line once, as the racer comes off the race's
// road round the loop's first bend onto the east road (about 34 s in), and never before it: the
// race's road is the first road the racer drives, so it is announced by nothing.
TEST(PursuitSound, TheRacerHearsTheRoadVoiceAsItComesOntoTheEastRoad)
{
    const Played& p = Play(WorldData::kSamplePursuitInput, 3800);
    SCOPED_TRACE(Printed("the pursuit as the racer", p.ran));
    ASSERT_EQ(p.ran.status, 0);
    const std::vector<std::pair<float, float>> road = LinesSpoken(p.mix, WorldData::kRoadVoicePitchHz);
    SCOPED_TRACE("the road voice's lines: " + Shown(road));
    ASSERT_EQ(road.size(), 1u);
    EXPECT_GE(road[0].first, 30.0f);
    EXPECT_LE(road[0].first, 38.0f);
    EXPECT_GE(road[0].second - road[0].first, 0.5f);
}

// As the cop: the player's own car sounds the siren through the player's channels.
TEST(PursuitSound, TheCopHearsItsOwnSiren)
{
    const Played& p = Play(WorldData::kSampleCopPursuitInput, 3800);
    SCOPED_TRACE(Printed("the pursuit as the cop", p.ran));
    ASSERT_EQ(p.ran.status, 0);
    ASSERT_EQ(Lines(p.ran.out, "outcome: ").size(), 1u);
    const float wail = WailFrom(p.mix, 0.0f);
    EXPECT_GE(wail, 9.0f);
    EXPECT_LE(wail, 25.0f);
    // The dispatcher calls the pursuit in to the player as cop too, as the AI cop beside it sets off.
    const std::vector<std::pair<float, float>> lines = LinesSpoken(p.mix, WorldData::kDispatcherPitchHz);
    SCOPED_TRACE("the dispatcher's lines: " + Shown(lines));
    ASSERT_FALSE(lines.empty());
    EXPECT_GE(lines[0].first, 9.0f);
    EXPECT_LE(lines[0].first, 25.0f);
    ExpectNoVoiceBeside(p.mix);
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
    // The menu music's first seconds, a quarter-second window every eighth of a second: a note of
    // half a second fills three such windows wherever the music starts against them, where a
    // window every quarter holds a whole note once and a note's edge by where the music began.
    EXPECT_GE(SongsOf(SongNotesHeard(p.mix, 0.0f, 6.0f, &before, 2)), 1u);
    EXPECT_GE(before, 16u) << "two seconds of notes, in eighths";
    const float seconds = float(p.mix.samples.size()) / float(p.mix.rate);
    EXPECT_GE(SongsOf(SongNotesHeard(p.mix, seconds - 12.0f, seconds, &after)), 2u);
    EXPECT_GE(after, 16u);
    EXPECT_LT(WailFrom(p.mix, 0.0f), 0.0f);
    EXPECT_TRUE(LinesSpoken(p.mix, WorldData::kDispatcherPitchHz).empty())
        << Shown(LinesSpoken(p.mix, WorldData::kDispatcherPitchHz));
}
} // namespace pursuit_sound_test
