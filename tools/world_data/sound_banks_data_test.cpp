// The collision, helicopter, weapon and music sounds as the tool writes them: the records where
// the game's readers look, and each sound heard as its comment says (its notes, its rhythm, its
// fall), measured on the samples rather than taken from the formulas that made them.
#include "tools/world_data/collision_sound_data.h"
#include "tools/world_data/helicopter_sound_data.h"
#include "tools/world_data/music_data.h"
#include "tools/world_data/weapon_sound_data.h"

#include "core/text/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace sound_banks_data_test
{
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& b, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The window's power at one frequency against its whole power, 0 to 1.
double Share(const std::vector<float>& s, size_t from, size_t count, double hz, double rate)
{
    double re = 0.0, im = 0.0, energy = 0.0;
    for (size_t i = from; i < from + count && i < s.size(); ++i)
    {
        re += s[i] * std::cos(2.0 * M_PI * hz * double(i - from) / rate);
        im += s[i] * std::sin(2.0 * M_PI * hz * double(i - from) / rate);
        energy += double(s[i]) * s[i];
    }
    return energy > 0.0 ? (re * re + im * im) * 2.0 / (double(count) * energy) : 0.0;
}

double Rms(const std::vector<float>& s, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count && i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

float Peak(const std::vector<float>& s)
{
    float p = 0.0f;
    for (float v : s)
        p = std::max(p, std::fabs(v));
    return p;
}

const Resource* Named(const std::vector<Resource>& rs, const std::string& name)
{
    for (const Resource& r : rs)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The metal-car data: its definition lists the 21 lists by the race-car module's names, each a
// list of sound handles (type 0x1006, one header, 12 bytes apart, elements of 8); the record's
// headers {elements, 1, 8} each with one handle import at its element, naming the list's sound.
TEST(CollisionSoundData, EveryListIsOneHandleOfItsSound)
{
    const std::vector<Resource> rs = WorldData::BuildMetalCarSoundResources();
    ASSERT_EQ(rs.size(), 5u);
    const Resource& definition = rs[0];
    const Resource& record = rs[1];
    EXPECT_EQ(definition.typeId, 0x12u);
    EXPECT_EQ(record.typeId, 0x13u);
    EXPECT_EQ(WorldData::ResourceIdOf(record), WorldData::NumberedIdOf(248001));
    const struct
    {
        const char* list;
        const char* sound;
    } rows[] = {{"ImpactFrontLight", "MetalCarCrash"}, {"ImpactFrontMedium", "MetalCarCrash"},
                {"ImpactFrontHeavy", "MetalCarCrash"}, {"ImpactSideLight", "MetalCarCrash"},
                {"ImpactSideMedium", "MetalCarCrash"}, {"ImpactBackLight", "MetalCarCrash"},
                {"ImpactBackMedium", "MetalCarCrash"}, {"Debris1", "MetalCarScrape"},
                {"Debris2", "MetalCarScrape"},         {"Debris3", "MetalCarScrape"},
                {"Debris4", "MetalCarScrape"},         {"Bump", "MetalCarBump"},
                {"BumpShort", "MetalCarBump"},         {"SurfaceHitUp", "MetalCarBump"},
                {"SurfaceHitRough", "MetalCarScrape"}, {"ScrapeLayer", "MetalCarScrape"},
                {"Crunch", "MetalCarCrash"},           {"ScrapeLoop", "MetalCarScrape"},
                {"LongLanding", "MetalCarBump"},       {"Crumple", "MetalCarCrash"},
                {"Tear", "MetalCarScrape"}};
    EXPECT_EQ(Word(definition.main, 12), 21u);
    for (uint32_t i = 0; i < 21; ++i)
    {
        SCOPED_TRACE(rows[i].list);
        const uint32_t field[5] = {StringCrc32(rows[i].list), 0x1006, 1, 12 * i, 8};
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Word(definition.main, 16 + 20 * i + 4 * k), field[k]) << k;
        const uint32_t header = 16 + 12 * i;
        const uint32_t elements = Word(record.main, header);
        EXPECT_EQ(Word(record.main, header + 4), 1u);
        EXPECT_EQ(Word(record.main, header + 8), 8u);
        size_t found = 0;
        for (const WorldData::Import& im : record.imports)
            if (im.site == elements && im.handle && im.target == rows[i].sound)
                ++found;
        EXPECT_EQ(found, 1u);
    }
    for (const char* sound : {"MetalCarCrash", "MetalCarBump", "MetalCarScrape"})
    {
        const Resource* r = Named(rs, sound);
        ASSERT_NE(r, nullptr) << sound;
        EXPECT_EQ(r->typeId, 0x81u);
    }
}

// The crash falls by 1/e every 60 ms; the bump rings at 2400 Hz over a 150 Hz thump and falls by
// 1/e every 40 ms; the scrape is a steady band of noise; none passes 0.8.
TEST(CollisionSoundData, TheCrashFallsTheBumpRingsTheScrapeHolds)
{
    const std::vector<float> crash = WorldData::CrashSamples();
    ASSERT_EQ(crash.size(), 14400u);
    EXPECT_NEAR(Rms(crash, 2880, 480) / Rms(crash, 0, 480), std::exp(-1.0), 0.15);
    EXPECT_LT(Peak(crash), 0.8f);
    EXPECT_GT(Peak(crash), 0.3f);
    const std::vector<float> bump = WorldData::BumpSamples();
    ASSERT_EQ(bump.size(), 9600u);
    EXPECT_GT(Share(bump, 0, 960, 2400.0, 48000.0), 0.2);
    EXPECT_GT(Share(bump, 0, 960, 150.0, 48000.0) + Share(bump, 0, 960, 2400.0, 48000.0), 0.6);
    EXPECT_NEAR(Rms(bump, 1920, 480) / Rms(bump, 0, 480), std::exp(-1.0), 0.1);
    EXPECT_EQ(bump[0], 0.0f);
    const std::vector<float> scrape = WorldData::ScrapeSamples();
    ASSERT_EQ(scrape.size(), 24000u);
    EXPECT_NEAR(Rms(scrape, 0, 4800), Rms(scrape, 19200, 4800), 0.02);
    EXPECT_NEAR(Rms(scrape, 0, 24000), 0.25 / std::sqrt(3.0), 0.01);
    for (uint32_t i = 0; i < 400; i += 4)
        EXPECT_EQ(scrape[i], scrape[i + 3]) << i;
}

// The helicopter bank's definition: the chop and rotor lists of instance addresses (0x1008) at 0
// and 12, the howl and the wash (8) at 24 and 28, each element 4 bytes; the voice definition's
// "Wave" pair of words and its range (0x3f9d51a6, a float) at 8.
TEST(HelicopterSoundData, TheDefinitionsFieldsAreTheReadersOwn)
{
    const std::vector<Resource> rs = WorldData::BuildHelicopterSoundResources();
    ASSERT_EQ(rs.size(), 9u);
    const uint32_t bank[4][5] = {{0x15954ba0, 0x1008, 1, 0, 4},
                                 {0xc3a18127, 0x1008, 1, 12, 4},
                                 {0x77765130, 8, 1, 24, 4},
                                 {StringCrc32("Wash"), 8, 1, 28, 4}};
    EXPECT_EQ(Word(rs[0].main, 12), 4u);
    for (uint32_t f = 0; f < 4; ++f)
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Word(rs[0].main, 16 + 20 * f + 4 * k), bank[f][k]) << f << " " << k;
    const uint32_t voice[2][5] = {{StringCrc32("Wave"), 0, 2, 0, 4}, {0x3f9d51a6, 1, 1, 8, 4}};
    EXPECT_EQ(Word(rs[1].main, 12), 2u);
    for (uint32_t f = 0; f < 2; ++f)
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Word(rs[1].main, 16 + 20 * f + 4 * k), voice[f][k]) << f << " " << k;
    // Every sound loops: the loop flag of its sample header, then the loop's first frame 0.
    for (uint32_t v = 3; v < 9; ++v)
    {
        EXPECT_EQ(rs[v].main[0x44] & 0x20, 0x20) << rs[v].name;
        EXPECT_EQ(Word(rs[v].main, 0x48), 0u) << rs[v].name;
    }
}

// The chops beat 14 times a second (the mid chop's thud at each blade, the low chop's at every
// other); the close rotor hums at 220 Hz, the howl at 660 Hz; the wash is steady noise.
TEST(HelicopterSoundData, TheChopsBeatWithTheBlades)
{
    const std::vector<float> mid = WorldData::HelicopterVoiceSamples(0);
    ASSERT_EQ(mid.size(), 48000u);
    // A blade pass is 48000 / 14 frames: loud at its start, quiet at its end.
    const size_t pass = 48000 / 14;
    for (size_t b = 1; b < 12; ++b)
        EXPECT_GT(Rms(mid, b * pass + 10, 200), 4.0 * Rms(mid, b * pass + pass - 400, 200)) << b;
    const std::vector<float> low = WorldData::HelicopterVoiceSamples(1);
    EXPECT_GT(Rms(low, 2 * pass + 10, 200), 4.0 * Rms(low, 3 * pass + 10, 200)) << "every other blade";
    EXPECT_GT(Share(WorldData::HelicopterVoiceSamples(2), 0, 4800, 220.0, 48000.0), 0.7);
    EXPECT_GT(Share(WorldData::HelicopterVoiceSamples(4), 0, 4800, 660.0, 48000.0), 0.5);
    const std::vector<float> wash = WorldData::HelicopterVoiceSamples(5);
    EXPECT_NEAR(Rms(wash, 0, 24000), 0.12 / std::sqrt(3.0), 0.01);
}

// The spike strips rattle: 16 clicks 25 ms apart, each 5 ms of 3000 Hz (the cop's 2000 Hz), then
// silence; the helicopter's call: 150 ms of squelch, then 1200 Hz and 900 Hz beeps.
TEST(WeaponSoundData, TheStripsRattleAndTheHelicopterCalls)
{
    for (const auto& [hz, name] : {std::pair{3000.0, "racer"}, std::pair{2000.0, "cop"}})
    {
        const std::vector<float> s = WorldData::SpikeStripSamples(float(hz));
        ASSERT_EQ(s.size(), 24000u) << name;
        for (size_t c = 0; c < 16; ++c)
        {
            EXPECT_GT(Rms(s, c * 1200, 240), 0.1) << name << " click " << c;
            EXPECT_EQ(Rms(s, c * 1200 + 240, 960), 0.0) << name << " after click " << c;
            EXPECT_GT(Share(s, c * 1200, 240, hz, 48000.0), 0.5) << name << " " << c;
        }
        EXPECT_EQ(Rms(s, 16 * 1200, 24000 - 16 * 1200), 0.0) << name;
    }
    // Each a Wave entry of gain 1 in the sound table under its number.
    const std::vector<Resource> entries = WorldData::BuildWeaponSoundResources();
    ASSERT_EQ(entries.size(), 3u);
    const uint32_t numbers[3] = {590811, 261211, 224811};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(WorldData::ResourceIdOf(entries[i]), WorldData::NumberedIdOf(numbers[i]));
        float gain = 0.0f;
        std::memcpy(&gain, entries[i].main.data() + 16, 4);
        EXPECT_EQ(gain, 1.0f) << i;
        EXPECT_EQ(entries[i].tableSlot, 0u);
    }
    const std::vector<float> call = WorldData::HelicopterCallSamples();
    ASSERT_EQ(call.size(), 24000u);
    EXPECT_LT(Share(call, 0, 4800, 1200.0, 48000.0), 0.05);
    EXPECT_GT(Rms(call, 0, 7200), 0.05);
    EXPECT_EQ(Rms(call, 7200, 1200), 0.0);
    EXPECT_GT(Share(call, 8400, 7200, 1200.0, 48000.0), 0.9);
    EXPECT_GT(Share(call, 16800, 7200, 900.0, 48000.0), 0.9);
}

// Each song plays its four notes in the melody's order, half a second each at 32000 Hz: in the
// middle of note n the note's frequency carries nearly all of the sound; every note starts and
// ends near silence; the peak stays within 0.3.
TEST(MusicData, EachSongPlaysItsMelody)
{
    const double notes[3][4] = {{523.25, 659.25, 783.99, 880.00},
                                {587.33, 698.46, 830.61, 932.33},
                                {554.37, 622.25, 739.99, 1108.73}};
    const uint32_t melody[8] = {0, 1, 2, 3, 2, 1, 0, 2};
    for (uint32_t song = 0; song < 3; ++song)
    {
        const std::vector<float> s = WorldData::SongSamples(song);
        ASSERT_EQ(s.size(), 8u * 16000u) << song;
        EXPECT_LE(Peak(s), 0.3f);
        EXPECT_GT(Peak(s), 0.25f);
        for (uint32_t n = 0; n < 8; ++n)
        {
            SCOPED_TRACE(testing::Message() << "song " << song << " note " << n);
            EXPECT_GT(Share(s, n * 16000 + 4000, 8000, notes[song][melody[n]], 32000.0), 0.9);
            EXPECT_LT(std::fabs(s[n * 16000]), 0.01f);
            EXPECT_LT(std::fabs(s[n * 16000 + 15999]), 0.01f);
            // The last 40 ms fall evenly to silence: their RMS is 1 / sqrt(3) of the note's.
            EXPECT_NEAR(Rms(s, n * 16000 + 14720, 1280) / Rms(s, n * 16000 + 4000, 8000), 1.0 / std::sqrt(3.0), 0.04);
        }
    }
}

// The song bundle: the bank record (367807) and the playlist record (367901) in its first
// category, the playlist's number at 16, its three songs at 40 and their array's address at 36
// (imported from the array, whose three handles import the song records in order); each song
// record's sound number at 40; the sounds in the second category.
TEST(MusicData, ThePlaylistNamesItsThreeSongs)
{
    const WorldData::Bundle b = WorldData::BuildSongsBundle();
    EXPECT_EQ(b.path, "UI/SONGS/SONGS.BNDL");
    ASSERT_EQ(b.resources.size(), 9u);
    const Resource& bank = b.resources[0];
    const Resource& playlist = b.resources[1];
    const Resource& array = b.resources[2];
    EXPECT_EQ(WorldData::ResourceIdOf(bank), 367807u);
    EXPECT_EQ(WorldData::ResourceIdOf(playlist), 367901u);
    for (const Resource* r : {&bank, &playlist, &array})
        EXPECT_EQ(r->tableSlot, 0u) << r->name;
    ASSERT_GE(playlist.main.size(), 50u);
    // Its number at 16, its count at 40, and kept in the profile: the word at 32 and the byte at
    // 49 (the word at 48 holds it) set.
    for (uint32_t at = 0; at < playlist.main.size(); at += 4)
        EXPECT_EQ(Word(playlist.main, at), at == 16 ? 367901u : at == 40 ? 3u : at == 32 ? 1u : at == 48 ? 0x100u : 0u)
            << at;
    ASSERT_EQ(playlist.imports.size(), 1u);
    EXPECT_EQ(playlist.imports[0].target, "MusicPlaylist.Songs");
    EXPECT_EQ(playlist.imports[0].site, 36u);
    EXPECT_FALSE(playlist.imports[0].handle);
    ASSERT_EQ(array.main.size(), 24u);
    ASSERT_EQ(array.imports.size(), 3u);
    for (uint32_t s = 0; s < 3; ++s)
    {
        EXPECT_EQ(array.imports[s].target, "MusicSong" + std::to_string(s + 1));
        EXPECT_EQ(array.imports[s].site, 8 * s);
        EXPECT_TRUE(array.imports[s].handle);
        const Resource& song = b.resources[3 + s];
        EXPECT_EQ(song.name, "MusicSong" + std::to_string(s + 1));
        EXPECT_EQ(song.tableSlot, 0u);
        for (uint32_t at = 0; at < song.main.size(); at += 4)
            EXPECT_EQ(Word(song.main, at), at == 40 ? 367911u + s : 0u) << s << " " << at;
    }
}
} // namespace sound_banks_data_test
