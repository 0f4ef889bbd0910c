#include "tools/world_data/speech_data.h"

#include "gamelogic/speech_event_format.h"
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/sound_sample_bytes.h"
#include "tools/world_data/stream_sound_data.h"

#include <cmath>
#include <cstring>
#include <string>

namespace WorldData
{
namespace speech_data
{
constexpr uint32_t kPlainType = 0x80;
// The formants of the five vowels, Hz, and their widths.
constexpr float kFormants[5][3] = {
    {730.0f, 1090.0f, 2440.0f}, {530.0f, 1840.0f, 2480.0f}, {270.0f, 2290.0f, 3010.0f},
    {570.0f, 840.0f, 2410.0f},  {300.0f, 870.0f, 2240.0f},
};
constexpr float kFormantWidths[3] = {90.0f, 110.0f, 150.0f};
constexpr float kFormantGains[3] = {1.0f, 0.7f, 0.3f};
// Every harmonic keeps this much beside its formants, so no harmonic of a vowel falls silent.
constexpr float kHarmonicFloor = 0.35f;

// Bank words: the line table at 11 and its count at 12, the companion handle at 8 and 9.
constexpr uint32_t kBankBytes = 64;
constexpr uint32_t kBankLineTableWord = 11, kBankLineCountWord = 12;
// Line words: the attribute at 8; the language pairs {table, count} at 9, 12 (the default), 15,
// 18, 21, 24 and 27.
constexpr uint32_t kLineBytes = 128;
constexpr uint32_t kLanguagePairWords[7] = {9, 12, 15, 18, 21, 24, 27};
// The line ids: the speech events' lines from 7600001, the road's from 7700001.
constexpr uint32_t kEventLineIdBase = 7600000;
constexpr uint32_t kRoadLineIdBase = 7700000;
// Times far past any event's.
constexpr float kNoLatest = 1.0e6f;
constexpr float kEventDelay = 0.3f;

// A bank of an event's lines in one voice (0: the event's only voice).
struct Bank
{
    std::string name;
    uint64_t id;
    uint32_t voice;
    float pitchHz;
};

// An event's banks, one an entry of its main list. A road bank is numbered, as the road manager
// asks for its generic road speech (the number, tagged); the others go by their names.
std::vector<Bank> BanksOf(const WorldSpeechEvent& e)
{
    const std::string name = "SpeechBank" + std::to_string(e.id);
    switch (e.voice)
    {
    case WorldSpeechEvent::kRoad:
        return {{name, NumberedIdOf(e.id), 0, kRoadVoicePitchHz}};
    case WorldSpeechEvent::kCop:
    {
        std::vector<Bank> banks;
        for (const CopVoice& v : kCopVoices)
        {
            const std::string voiced = name + "Voice" + std::to_string(v.id);
            banks.push_back({voiced, ResourceIdOf(voiced), v.id, v.pitchHz});
        }
        return banks;
    }
    default:
        return {{name, ResourceIdOf(name), 0, kDispatcherPitchHz}};
    }
}

// A bank, its line table, and each line's record, id table and sound.
void AddBank(const WorldSpeechEvent& e, const Bank& bank, uint32_t& nextLine, std::vector<Resource>& out)
{
    const std::string table = bank.name + "Lines";
    Resource b{bank.name, kPlainType, 0, std::vector<uint8_t>(kBankBytes, 0), {}, {}, {}};
    b.id = bank.id;
    Put32(b.main, 4 * kBankLineCountWord, uint32_t(e.lines.size()));
    b.imports.push_back({table, 4 * kBankLineTableWord, false});
    out.push_back(b);
    Resource t{table, kPlainType, 0, std::vector<uint8_t>(Align16(4 * uint32_t(e.lines.size())), 0),
               {},    {},         {}};
    const size_t tableAt = out.size();
    out.push_back(t);
    for (uint32_t i = 0; i < e.lines.size(); ++i)
    {
        const uint32_t id = ++nextLine;
        const std::string line = bank.name + "Line" + std::to_string(i);
        const std::string ids = line + "Ids";
        out[tableAt].imports.push_back({line, 4 * i, false});
        Resource l{line, kPlainType, 0, std::vector<uint8_t>(kLineBytes, 0), {}, {}, {}};
        for (uint32_t pair : kLanguagePairWords)
        {
            l.imports.push_back({ids, 4 * pair, false});
            Put32(l.main, 4 * (pair + 1), 1);
        }
        out.push_back(l);
        Resource d{ids, kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
        Put32(d.main, 0, id);
        out.push_back(d);
        out.push_back(BuildStreamEntry(line + "Sound", id, SpeechLineSamples(e.lines[i], bank.pitchHz),
                                       kStreamRate, 1.0f));
    }
}

void PutList(std::vector<uint8_t>& b, uint32_t at, const char* name, uint32_t firstEntry, uint32_t entries)
{
    std::memcpy(b.data() + at, name, std::strlen(name));
    PutF32(b, at + 64, 0.0f);
    PutF32(b, at + 68, 1.0f);
    Put32(b, at + 72, firstEntry);
    Put32(b, at + 76, entries);
    Put32(b, at + 80, uint32_t(-1)); // plain
}
} // namespace speech_data

const std::vector<WorldSpeechEvent>& WorldSpeechEvents()
{
    // The police lines: the pursuit's start, the busts either way (a cop's bust in the cop's own
    // voice), the dispatcher's answers to the cops' weapon calls and a cop lost from view; the
    // road lines: a new road and a shortcut, for the local racer.
    using V = WorldSpeechEvent;
    static const std::vector<WorldSpeechEvent> events = {
        {kPursuitIntroSpeech, 1, 0, 1, V::kDispatcher, {{0, 1, 3, 2, 0, 4}, {3, 0, 1, 1, 2, 0}}},
        {744200, 0, 1, 0, V::kCop, {{1, 0, 3, 0, 2}}},
        {744195, 0, 1, 0, V::kDispatcher, {{4, 1, 0, 2, 3}}},
        {695896, 0, 1, 0, V::kCop, {{0, 0, 2, 1, 3}}},
        {695830, 2, 0, 1, V::kDispatcher, {{2, 3, 1, 0}}},
        {695831, 2, 0, 1, V::kDispatcher, {{3, 2, 0, 4}}},
        {755803, 3, 0, 1, V::kDispatcher, {{1, 3, 0, 2}}},
        {744148, 4, 0, 0, V::kRoad, {{0, 2, 1, 3}, {2, 0, 4, 1}}},
        {744199, 4, 0, 0, V::kRoad, {{4, 0, 1, 2}}},
    };
    return events;
}

std::vector<float> SpeechLineSamples(const std::vector<uint8_t>& vowels, float pitchHz)
{
    using namespace speech_data;
    const uint32_t voiced = uint32_t(kSyllableSeconds * float(kStreamRate));
    const uint32_t gap = uint32_t(kGapSeconds * float(kStreamRate));
    const uint32_t burst = uint32_t(kBurstSeconds * float(kStreamRate));
    std::vector<float> s;
    SoundNoise noise{0x5EEC4u};
    for (size_t v = 0; v < vowels.size(); ++v)
    {
        // A consonant's hiss before every other syllable.
        if (v % 2 == 1)
            for (uint32_t i = 0; i < burst; ++i)
                s.push_back(0.15f * kSpeechPeak * noise.Next() *
                            std::sin(3.14159265f * float(i) / float(burst)));
        const float(&f)[3] = kFormants[vowels[v] % 5];
        float weights[kSpeechHarmonics] = {};
        float total = 0.0f;
        for (uint32_t k = 1; k <= kSpeechHarmonics; ++k)
        {
            const float hz = pitchHz * float(k);
            float w = kHarmonicFloor;
            for (uint32_t j = 0; j < 3; ++j)
            {
                const float d = (hz - f[j]) / kFormantWidths[j];
                w += kFormantGains[j] / (1.0f + d * d);
            }
            // The buzz falls off with the harmonic's number.
            weights[k - 1] = hz < 0.45f * float(kStreamRate) ? w / std::sqrt(float(k)) : 0.0f;
            total += weights[k - 1];
        }
        for (uint32_t i = 0; i < voiced; ++i)
        {
            // Rise and fall over a fifth of the syllable each.
            const float x = float(i) / float(voiced);
            const float edge = std::fmin(1.0f, std::fmin(x, 1.0f - x) * 5.0f);
            const float shape = 0.5f - 0.5f * std::cos(3.14159265f * edge);
            float v0 = 0.0f;
            for (uint32_t k = 1; k <= kSpeechHarmonics; ++k)
                v0 += weights[k - 1] *
                      std::sin(kSoundTwoPi * pitchHz * float(k) * float(i) / float(kStreamRate));
            s.push_back(kSpeechPeak * shape * v0 / total);
        }
        s.insert(s.end(), gap, 0.0f);
    }
    return s;
}

Resource BuildSpeechEventRecord()
{
    using namespace speech_data;
    using namespace SpeechEventFormat;
    const std::vector<WorldSpeechEvent>& events = WorldSpeechEvents();
    const uint32_t count = uint32_t(events.size());
    uint32_t entries = 0;
    for (const WorldSpeechEvent& e : events)
        entries += uint32_t(BanksOf(e).size());
    const uint32_t entriesAt = kHeaderBytes + count * kEventBytes;
    Resource r{
        kResourceName, kPlainType, 0, std::vector<uint8_t>(entriesAt + entries * kEntryBytes, 0), {}, {}, {}};
    Put32(r.main, 0, kMagic);
    Put32(r.main, 4, kVersion);
    Put32(r.main, 8, count);
    Put32(r.main, 12, entries);
    uint32_t entry = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const WorldSpeechEvent& e = events[i];
        const std::vector<Bank> banks = BanksOf(e);
        const uint32_t at = kHeaderBytes + i * kEventBytes;
        Put32(r.main, at + 0, e.id);
        Put32(r.main, at + 4, e.condition);
        PutF32(r.main, at + 8, kEventDelay);
        PutF32(r.main, at + 12, kNoLatest);
        Put32(r.main, at + 20, uint32_t(e.priority));
        r.main[at + 33] = e.sequence;
        // No intro or outro: the main list, its entries the event's banks.
        PutList(r.main, at + kEventHeadBytes, "", 0, 0);
        PutList(r.main, at + kEventHeadBytes + kListBytes, "Main", entry, uint32_t(banks.size()));
        if (e.voice == WorldSpeechEvent::kDispatcher)
            Put32(r.main, at + kEventHeadBytes + kListBytes + 88, uint32_t(kDispatcherRadioCount));
        PutList(r.main, at + kEventHeadBytes + 2 * kListBytes, "", 0, 0);
        for (const Bank& b : banks)
        {
            const uint32_t e0 = entriesAt + entry++ * kEntryBytes;
            Put32(r.main, e0, b.voice);
            Put32(r.main, e0 + 4, uint32_t(e.lines.size()));
            Put32(r.main, e0 + 8, uint32_t(b.id));
            Put32(r.main, e0 + 12, uint32_t(b.id >> 32));
        }
    }
    return r;
}

std::vector<Resource> BuildSpeechEventResources()
{
    using namespace speech_data;
    std::vector<Resource> out = {BuildSpeechEventRecord()};
    uint32_t next = kEventLineIdBase;
    for (const WorldSpeechEvent& e : WorldSpeechEvents())
        if (e.voice != WorldSpeechEvent::kRoad)
            for (const Bank& b : BanksOf(e))
                AddBank(e, b, next, out);
    return out;
}

std::vector<Resource> BuildRoadSpeechResources()
{
    using namespace speech_data;
    std::vector<Resource> out;
    uint32_t next = kRoadLineIdBase;
    for (const WorldSpeechEvent& e : WorldSpeechEvents())
        if (e.voice == WorldSpeechEvent::kRoad)
            for (const Bank& b : BanksOf(e))
                AddBank(e, b, next, out);
    return out;
}
} // namespace WorldData
