// The world's speech as the tool lays it out: the events' record at the offsets the game reads,
// the banks the UI sounds choose lines from, and the lines' voices.
#include "tools/world_data/race_sound_data.h"
#include "tools/world_data/speech_data.h"
#include "tools/world_data/stream_sound_data.h"

#include "core/text/crc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace speech_data_test
{
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& b, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

float Float(const std::vector<uint8_t>& b, uint32_t at)
{
    float v = 0.0f;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The import of a resource at a site: its target's name, or "" when there is none.
std::string ImportAt(const Resource& r, uint32_t site)
{
    for (const WorldData::Import& i : r.imports)
        if (i.site == site && !i.handle)
            return i.target;
    return "";
}

const Resource* Find(const std::vector<Resource>& rs, const std::string& name)
{
    for (const Resource& r : rs)
        if (r.name == name)
            return &r;
    return nullptr;
}

struct EventRow
{
    uint32_t id;
    uint32_t condition;
    int32_t priority;
    uint8_t sequence;
    uint32_t lines;
    // The banks of its entries, voice by voice; voice 0 names the event's only bank.
    std::vector<std::pair<uint32_t, std::string>> banks;
    // The main list's radio count: the dispatcher's lines come over the police radio.
    int32_t radio;
};

std::vector<std::pair<uint32_t, std::string>> Dispatcher(uint32_t id)
{
    return {{0, "SpeechBank" + std::to_string(id)}};
}
std::vector<std::pair<uint32_t, std::string>> Cops(uint32_t id)
{
    const std::string b = "SpeechBank" + std::to_string(id) + "Voice";
    return {{716188, b + "716188"}, {716187, b + "716187"}, {644361, b + "644361"}};
}

// The events, row by row: the pursuit's call (condition 1: a police car runs), the busts (which
// speak through the bust's sequence; a cop's in each police voice), the answers to the cops'
// weapon calls, a cop lost from view, and the local racer's new road and shortcut.
const EventRow kEvents[] = {
    {695842, 1, 1, 0, 2, Dispatcher(695842), 1}, {744200, 0, 0, 1, 1, Cops(744200), 0},
    {744195, 0, 0, 1, 1, Dispatcher(744195), 1}, {695896, 0, 0, 1, 1, Cops(695896), 0},
    {695830, 1, 2, 0, 1, Dispatcher(695830), 1}, {695831, 1, 2, 0, 1, Dispatcher(695831), 1},
    {755803, 1, 3, 0, 1, Dispatcher(755803), 1}, {744148, 0, 4, 0, 2, Dispatcher(744148), 0},
    {744199, 0, 4, 0, 1, Dispatcher(744199), 0},
};

TEST(SpeechData, TheEventsRecordHoldsEveryEventWithItsMainList)
{
    const Resource r = WorldData::BuildSpeechEventRecord();
    const std::vector<uint8_t>& b = r.main;
    EXPECT_EQ(r.name, "SpeechEvents");
    EXPECT_EQ(r.typeId, 0x80u);
    EXPECT_TRUE(r.imports.empty()) << "a plain record";
    ASSERT_EQ(b.size(), 16u + 9 * 312 + 13 * 16);
    EXPECT_EQ(Word(b, 0), 0x56455053u);
    EXPECT_EQ(Word(b, 4), 1u);
    EXPECT_EQ(Word(b, 8), 9u);
    EXPECT_EQ(Word(b, 12), 13u);
    uint32_t entry = 0;
    for (uint32_t i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(kEvents[i].id);
        const uint32_t at = 16 + 312 * i;
        EXPECT_EQ(Word(b, at), kEvents[i].id);
        EXPECT_EQ(Word(b, at + 4), kEvents[i].condition);
        EXPECT_FLOAT_EQ(Float(b, at + 8), 0.3f);
        EXPECT_FLOAT_EQ(Float(b, at + 12), 1.0e6f);
        EXPECT_FLOAT_EQ(Float(b, at + 16), 0.0f);
        EXPECT_EQ(int32_t(Word(b, at + 20)), kEvents[i].priority);
        EXPECT_EQ(Word(b, at + 24), 0u) << "unlimited plays";
        EXPECT_FLOAT_EQ(Float(b, at + 28), 0.0f);
        EXPECT_EQ(b[at + 32], 0) << "not local only";
        EXPECT_EQ(b[at + 33], kEvents[i].sequence);
        // The intro and the outro are empty, the main list plain, sure to speak, of its entries.
        for (uint32_t list : {36u, 220u})
        {
            EXPECT_EQ(Word(b, at + list + 76), 0u);
            EXPECT_EQ(int32_t(Word(b, at + list + 80)), -1);
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 128])), "Main");
        EXPECT_FLOAT_EQ(Float(b, at + 128 + 64), 0.0f);
        EXPECT_FLOAT_EQ(Float(b, at + 128 + 68), 1.0f);
        EXPECT_EQ(Word(b, at + 128 + 72), entry);
        ASSERT_EQ(Word(b, at + 128 + 76), kEvents[i].banks.size());
        EXPECT_EQ(int32_t(Word(b, at + 128 + 80)), -1);
        EXPECT_EQ(b[at + 128 + 84], 0) << "not positional";
        EXPECT_EQ(int32_t(Word(b, at + 128 + 88)), kEvents[i].radio) << "the radio count";
        for (const auto& [voice, name] : kEvents[i].banks)
        {
            const uint32_t e = 16 + 9 * 312 + 16 * entry++;
            EXPECT_EQ(Word(b, e), voice);
            EXPECT_EQ(Word(b, e + 4), kEvents[i].lines);
            // The road banks are numbered, the others named.
            const uint64_t bank = i >= 7 ? (0x0100000000000000ull | kEvents[i].id) : NameHash64(name.c_str());
            EXPECT_EQ(uint64_t(Word(b, e + 8)) | uint64_t(Word(b, e + 12)) << 32, bank) << name;
        }
    }
}

// Each bank: its line table at word 11 and the count at 12; each line naming one table of one
// line id in every language's pair; each id a streamed sound of the bundle.
void ExpectBanks(const std::vector<Resource>& rs, const std::vector<std::pair<std::string, uint32_t>>& banks,
                 uint32_t firstLineId)
{
    uint32_t id = firstLineId;
    for (const auto& [name, lines] : banks)
    {
        SCOPED_TRACE(name);
        const Resource* bank = Find(rs, name);
        ASSERT_NE(bank, nullptr);
        EXPECT_EQ(bank->typeId, 0x80u);
        // The road banks are numbered by their events, the others named.
        EXPECT_EQ(WorldData::ResourceIdOf(*bank), firstLineId == 7700000
                                                      ? 0x0100000000000000ull | std::stoull(name.substr(10))
                                                      : NameHash64(name.c_str()));
        EXPECT_EQ(Word(bank->main, 32), 0u) << "no companion sound";
        EXPECT_EQ(Word(bank->main, 36), 0u);
        EXPECT_EQ(Word(bank->main, 48), lines);
        ASSERT_EQ(ImportAt(*bank, 44), name + "Lines");
        const Resource* table = Find(rs, name + "Lines");
        ASSERT_NE(table, nullptr);
        ASSERT_GE(table->main.size(), 4u * lines);
        for (uint32_t i = 0; i < lines; ++i)
        {
            const std::string lineName = name + "Line" + std::to_string(i);
            ASSERT_EQ(ImportAt(*table, 4 * i), lineName);
            const Resource* line = Find(rs, lineName);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(Word(line->main, 32), 0u) << "attribute word";
            for (uint32_t pair : {9u, 12u, 15u, 18u, 21u, 24u, 27u})
            {
                EXPECT_EQ(ImportAt(*line, 4 * pair), lineName + "Ids") << pair;
                EXPECT_EQ(Word(line->main, 4 * (pair + 1)), 1u) << pair;
            }
            const Resource* ids = Find(rs, lineName + "Ids");
            ASSERT_NE(ids, nullptr);
            ++id;
            EXPECT_EQ(Word(ids->main, 0), id);
            const Resource* sound = Find(rs, lineName + "Sound");
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->typeId, 0x81u);
            EXPECT_EQ(WorldData::ResourceIdOf(*sound), uint64_t(id)) << "the id, high word 0";
            EXPECT_EQ(Word(sound->main, 32), 3u) << "streamed from memory";
            EXPECT_FLOAT_EQ(Float(sound->main, 16), 1.0f) << "the line's own level";
        }
    }
}

TEST(SpeechData, TheBundlesHoldTheBanksTheirLinesAndTheirSounds)
{
    const std::vector<Resource> events = WorldData::BuildSpeechEventResources();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].name, "SpeechEvents");
    ExpectBanks(events,
                {{"SpeechBank695842", 2},
                 {"SpeechBank744200Voice716188", 1},
                 {"SpeechBank744200Voice716187", 1},
                 {"SpeechBank744200Voice644361", 1},
                 {"SpeechBank744195", 1},
                 {"SpeechBank695896Voice716188", 1},
                 {"SpeechBank695896Voice716187", 1},
                 {"SpeechBank695896Voice644361", 1},
                 {"SpeechBank695830", 1},
                 {"SpeechBank695831", 1},
                 {"SpeechBank755803", 1}},
                7600000);
    EXPECT_EQ(events.size(), 1u + 11 * 2 + 12 * 3);
    const std::vector<Resource> road = WorldData::BuildRoadSpeechResources();
    ExpectBanks(road, {{"SpeechBank744148", 2}, {"SpeechBank744199", 1}}, 7700000);
    EXPECT_EQ(road.size(), 2u * 2 + 3 * 3);
    // Both written as compressed bundles under the language's folder.
    std::map<std::string, bool> compressed;
    for (const WorldData::Bundle& b : WorldData::BuildRaceSoundDataSet())
        compressed[b.path] = b.compressed;
    EXPECT_TRUE(compressed.at("EN_US/SPEECHEVENTS.BNDL"));
    EXPECT_TRUE(compressed.at("EN_US/ROADSPEECH.BNDL"));
}

// The window's power at one frequency (Goertzel, Hann window).
double Power(const std::vector<float>& s, size_t from, size_t n, double hz)
{
    const double w = 2.0 * 3.14159265358979 * hz / WorldData::kStreamRate, c = 2.0 * std::cos(w);
    double q1 = 0.0, q2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double h = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * double(i) / double(n - 1));
        const double q0 = c * q1 - q2 + s[from + i] * h;
        q2 = q1;
        q1 = q0;
    }
    return q1 * q1 + q2 * q2 - c * q1 * q2;
}

// A line is its syllables: 0.16 s each at the voice's pitch, with the first ten harmonics all
// standing well above the half-way points between them, a 0.03 s hiss before every other one and
// 0.07 s of silence after each; the vowels tell the syllables apart by where their power lies.
TEST(SpeechData, ALineIsBuzzSyllablesOfItsVowelsAtTheVoicesPitch)
{
    const std::vector<uint8_t> vowels = {0, 2, 4};
    const std::vector<float> s = WorldData::SpeechLineSamples(vowels, 124.0f);
    ASSERT_EQ(s.size(), size_t(3 * (5120 + 2240) + 960));
    float peak = 0.0f;
    for (float v : s)
        peak = std::fmax(peak, std::fabs(v));
    EXPECT_LE(peak, 0.55f);
    EXPECT_GE(peak, 0.3f);
    const size_t syllables[3] = {0, 7360 + 960, 2 * 7360 + 960};
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < 2240; ++i)
            ASSERT_EQ(s[syllables[k] + 5120 + i], 0.0f) << "the gap after syllable " << k;
    float hiss = 0.0f;
    for (size_t i = 0; i < 960; ++i)
        hiss = std::fmax(hiss, std::fabs(s[7360 + i]));
    EXPECT_GT(hiss, 0.02f) << "the hiss before the second syllable";
    EXPECT_LT(hiss, 0.1f);
    double lowShare[3] = {};
    for (size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const size_t at = syllables[k] + 1280, n = 3200;
        double low = 0.0, all = 0.0;
        for (uint32_t h = 1; h <= 10; ++h)
        {
            const double on = Power(s, at, n, 124.0 * h), off = Power(s, at, n, 124.0 * (h + 0.5));
            EXPECT_GT(on, 100.0 * off) << "harmonic " << h;
            all += on;
            low += h <= 3 ? on : 0.0;
        }
        lowShare[k] = low / all;
    }
    // "i" has its first formant lowest of the three and "a" highest, so "i" holds most of its
    // power in the low harmonics and "a" least.
    EXPECT_GT(lowShare[1], lowShare[2]);
    EXPECT_GT(lowShare[2], lowShare[0]);
}
} // namespace speech_data_test
