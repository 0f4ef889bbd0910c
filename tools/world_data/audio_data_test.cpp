#include "tools/world_data/audio_data.h"

#include "core/text/crc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace audio_data_test
{
uint32_t Word(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
float Float(const std::vector<uint8_t>& b, size_t at)
{
    float v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Sample n of a recording block of the simplest form (filter 0, shift 0) on the -1..1 scale:
// the first two on 12 bits, the others nibbles of 4096.
float BlockSample(const uint8_t* block, uint32_t n)
{
    if (n < 2)
    {
        const uint8_t* p = block + 2 * n;
        return float(int32_t(int8_t(p[1])) * 256 + int32_t(p[0] & 0xF0)) / 32768.0f;
    }
    const uint8_t byte = block[4 + (n - 2) / 2];
    const int32_t nibble = n % 2 == 0 ? byte >> 4 : byte & 0x0F;
    return float((nibble >= 8 ? nibble - 16 : nibble) * 4096) / 32768.0f;
}

// The engine-sound entry: gain 0.5, then a "Tvri2" recording of 16 cycles of 256 samples at
// 48 kHz spanning 800 to 8000 rpm, its rpm table four cycles inside either end, each cycle eight
// periods of one sine.
TEST(AudioData, TheEngineSoundEntryHoldsAPeriodicRecording)
{
    const WorldData::Resource r = WorldData::BuildEngineSoundEntry();
    EXPECT_EQ(r.name, "EngineTavri");
    EXPECT_EQ(r.typeId, 0x80u);
    const std::vector<uint8_t>& b = r.main;
    ASSERT_EQ(b.size(), 4u + 32 + 8 + 17 * 4 + 16 * 256 / 32 * 19);
    EXPECT_EQ(Float(b, 0), 0.5f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 4), 5), "Tvri2");
    // As the voice reads them: the lowest rpm at the entry's byte 12, the highest at 16.
    EXPECT_EQ(Float(b, 12), 800.0f);
    EXPECT_EQ(Float(b, 16), 8000.0f);
    EXPECT_EQ(Word(b, 20), 1u);    // rpm intervals
    EXPECT_EQ(Word(b, 24), 16u);   // cycles
    EXPECT_EQ(Word(b, 28), 4096u); // samples
    EXPECT_EQ(Word(b, 32), 48000u);
    EXPECT_EQ(Word(b, 36), 1024u);
    EXPECT_EQ(Word(b, 40), 2816u);
    for (uint32_t c = 0; c <= 16; ++c)
        EXPECT_EQ(Word(b, 44 + 4 * c), 256u * c) << c;
    const size_t blocks = 44 + 17 * 4;
    const float kTwoPi = 6.28318530718f;
    for (uint32_t i = 0; i < 4096; ++i)
    {
        const float want = 0.8f * std::sin(kTwoPi * 8.0f * float(i % 256) / 256.0f);
        const float got = BlockSample(b.data() + blocks + (i / 32) * 19, i % 32);
        // A nibble is an eighth of full scale: within half a step of the sine.
        ASSERT_NEAR(got, want, 1.0f / 16.0f + 1e-4f) << i;
    }
}

// The global bundle carries the engine sound settings: the submix values 1, the shift bump 0.2
// deep for 0.3 s, a level base of 1, no gear exponents and a surface base of 1.
TEST(AudioData, TheGlobalBundleCarriesTheEngineSoundSettings)
{
    const WorldData::Bundle bundle = WorldData::BuildAudioGlobalBundle();
    EXPECT_FALSE(bundle.compressed);
    const WorldData::Resource* tuning = nullptr;
    for (const WorldData::Resource& r : bundle.resources)
        if (r.name == "EngineSoundTuning")
            tuning = &r;
    ASSERT_NE(tuning, nullptr);
    ASSERT_EQ(tuning->main.size(), 128u);
    const std::pair<uint32_t, float> set[] = {{13, 1.0f}, {14, 1.0f}, {15, 0.2f}, {16, 0.3f}, {23, 1.0f}, {30, 1.0f}};
    for (uint32_t w = 0; w < 32; ++w)
    {
        float want = 0.0f;
        for (const auto& [word, value] : set)
            if (word == w)
                want = value;
        EXPECT_EQ(Float(tuning->main, 4 * w), want) << w;
    }
}
// The mixer's root names the UI accept sound 610001 at 0xd8 (no back sound at 0xe0) and, by a
// handle at 0x30, the default snapshot set, whose in-car (0x20) and outside (0x30) handles both
// name the one snapshot. Past its 0x190 bytes the root holds the channel lists of the Player (1),
// Speech (3), Music (4) and Competitor (7) buses, one entry each: the handle of the bus's record,
// the list's offset in the field 0x130, 0x14c, 0x124 or 0xe4 and the count 1 after it. The
// snapshot is a record of a definition with six handle fields (type 6, one 8-byte element each):
// "UI", "Music_UI", "Speech", "Positional_Speech", "Player_Vehicle_Sirens", "Sirens_Competitor";
// each channel's record holds its 0x5c bytes with the directivities 0.5 and 0.5 and the values A
// 1.0 and B 1.0, the routed ones the handle of their bus's record at 0x28 and the positional ones
// their distance record's at 0x20.
TEST(AudioData, TheMixerDataNamesTheAcceptSoundTheChannelsAndTheirBuses)
{
    const std::vector<WorldData::Bundle> bundles = WorldData::BuildMixerBundles();
    ASSERT_EQ(bundles.size(), 3u);
    EXPECT_EQ(bundles[0].path, "SOUND/MIXER_CHANNELS.BIN");
    auto find = [&](const std::string& name) -> const WorldData::Resource*
    {
        for (const WorldData::Resource& r : bundles[0].resources)
            if (r.name == name)
                return &r;
        return nullptr;
    };
    auto importAt = [](const WorldData::Resource& r, uint32_t site) -> const WorldData::Import*
    {
        for (const WorldData::Import& im : r.imports)
            if (im.site == site)
                return &im;
        return nullptr;
    };
    const WorldData::Resource* root = find("MixerRoot");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id, 0x0100000000019A6Cull) << "resource 105068";
    EXPECT_EQ(Word(root->main, 0xd8), 610001u);
    EXPECT_EQ(Word(root->main, 0xe0), 0u);
    const struct
    {
        uint32_t field;
        const char* bus;
    } lists[] = {{0x130, "MixerBus1"}, {0x14c, "MixerBus3"}, {0x124, "MixerBus4"}, {0xe4, "MixerBus7"}};
    for (uint32_t at = 0; at < 0x190; at += 4)
    {
        bool listed = at == 0xd8;
        for (const auto& l : lists)
            listed = listed || at == l.field || at == l.field + 4;
        if (!listed)
        {
            EXPECT_EQ(Word(root->main, at), 0u) << "root word at " << at;
        }
    }
    ASSERT_EQ(root->imports.size(), 5u);
    const WorldData::Import* set0 = importAt(*root, 0x30);
    ASSERT_NE(set0, nullptr);
    EXPECT_EQ(set0->target, "MixerDefaultSet");
    EXPECT_TRUE(set0->handle);
    for (const auto& l : lists)
    {
        const uint32_t list = Word(root->main, l.field);
        EXPECT_GE(list, 0x190u) << l.bus;
        EXPECT_LE(list + 8, root->main.size()) << l.bus;
        EXPECT_EQ(Word(root->main, l.field + 4), 1u) << l.bus;
        const WorldData::Import* entry = importAt(*root, list);
        ASSERT_NE(entry, nullptr) << l.bus;
        EXPECT_EQ(entry->target, l.bus);
        EXPECT_TRUE(entry->handle);
        ASSERT_NE(find(l.bus), nullptr) << l.bus;
        EXPECT_EQ(find(l.bus)->main.size(), 0x5cu);
        EXPECT_EQ(find(l.bus)->typeId, 0x80u);
    }

    const WorldData::Resource* set = find("MixerDefaultSet");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->main.size(), 0x44u);
    EXPECT_EQ(Float(set->main, 0x40), 0.0f) << "no blend";
    ASSERT_EQ(set->imports.size(), 2u);
    for (const auto& [i, site] : {std::pair{0, 0x20u}, std::pair{1, 0x30u}})
    {
        EXPECT_EQ(set->imports[i].target, "MixerSnapshot");
        EXPECT_EQ(set->imports[i].site, site);
        EXPECT_TRUE(set->imports[i].handle);
    }

    // By field: its name, its channel's record, the bus record (none for "UI"), and the near and
    // far distances of its distance record (0 without one).
    const struct
    {
        const char* name;
        const char* record;
        const char* bus;
        float nearDistance, farDistance;
    } channels[] = {{"UI", "MixerChannelUI", nullptr, 0, 0},
                    {"Music_UI", "MixerChannelMusic", "MixerBus4", 0, 0},
                    {"Speech", "MixerChannelSpeech", "MixerBus3", 0, 0},
                    {"Positional_Speech", "MixerChannelPositionalSpeech", "MixerBus3", 40, 400},
                    {"Player_Vehicle_Sirens", "MixerChannelPlayerSirens", "MixerBus1", 40, 400},
                    {"Sirens_Competitor", "MixerChannelCompetitorSirens", "MixerBus7", 40, 400}};
    const WorldData::Resource* definition = find("MixerSnapshotDef");
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->typeId, 0x12u);
    ASSERT_EQ(definition->main.size(), 16u + 20u * 7u);
    EXPECT_EQ(Word(definition->main, 12), 7u) << "seven fields";
    const WorldData::Resource* snapshot = find("MixerSnapshot");
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->typeId, 0x13u);
    ASSERT_EQ(snapshot->main.size(), 16u + 8u * 7u) << "the record's head and seven handles";
    ASSERT_EQ(snapshot->imports.size(), 8u);
    EXPECT_EQ(snapshot->imports[0].target, "MixerSnapshotDef");
    for (uint32_t f = 0; f < 6; ++f)
    {
        const auto& c = channels[f];
        const uint32_t want[5] = {StringCrc32(c.name), 6, 1, 8 * f, 8};
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Word(definition->main, 16 + 20 * f + 4 * k), want[k]) << c.name << " " << k;
        const WorldData::Import* held = importAt(*snapshot, 16 + 8 * f);
        ASSERT_NE(held, nullptr) << c.name;
        EXPECT_EQ(held->target, c.record);
        EXPECT_TRUE(held->handle);

        const WorldData::Resource* channel = find(c.record);
        ASSERT_NE(channel, nullptr) << c.name;
        ASSERT_EQ(channel->main.size(), 0x5cu);
        EXPECT_EQ(channel->typeId, 0x80u) << c.name;
        for (uint32_t at = 0; at < 0x5c; at += 4)
        {
            float want = 0.0f;
            if (at == 0x34 || at == 0x38)
                want = 0.5f;
            if (at == 0x3c || at == 0x40)
                want = 1.0f;
            EXPECT_EQ(Float(channel->main, at), want) << c.name << " word at " << at;
        }
        const WorldData::Import* bus = importAt(*channel, 0x28);
        ASSERT_EQ(bus != nullptr, c.bus != nullptr) << c.name;
        if (bus != nullptr)
        {
            EXPECT_EQ(bus->target, c.bus);
            EXPECT_TRUE(bus->handle);
        }
        const WorldData::Import* distance = importAt(*channel, 0x20);
        ASSERT_EQ(distance != nullptr, c.farDistance > 0) << c.name;
        if (distance == nullptr)
            continue;
        EXPECT_TRUE(distance->handle);
        const WorldData::Resource* d = find(distance->target);
        ASSERT_NE(d, nullptr) << c.name;
        ASSERT_EQ(d->main.size(), 0x5cu);
        EXPECT_EQ(d->typeId, 0x80u) << c.name;
        // Exponents 1, the filter clear; far at 0x40, 0x44, 0x48 and near at 0x4c, 0x50, 0x54.
        for (uint32_t at = 0; at < 0x5c; at += 4)
        {
            float want = 0.0f;
            if (at == 0x20 || at == 0x24)
                want = 1.0f;
            if (at >= 0x40 && at <= 0x48)
                want = c.farDistance;
            if (at >= 0x4c && at <= 0x54)
                want = c.nearDistance;
            EXPECT_EQ(Float(d->main, at), want) << c.name << " distance word at " << at;
        }
    }
    // The seventh field: the final bus's channel, its nine levels (0x34 to 0x54) 1.0 and a compressor.
    const uint32_t finalBusField[5] = {StringCrc32("Final_Bus"), 6, 1, 48, 8};
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(Word(definition->main, 16 + 20 * 6 + 4 * k), finalBusField[k]) << "Final_Bus " << k;
    const WorldData::Import* finalHeld = importAt(*snapshot, 16 + 48);
    ASSERT_NE(finalHeld, nullptr);
    EXPECT_EQ(finalHeld->target, "MixerChannelFinalBus");
    EXPECT_TRUE(finalHeld->handle);
    const WorldData::Resource* finalBus = find("MixerChannelFinalBus");
    ASSERT_NE(finalBus, nullptr);
    EXPECT_EQ(finalBus->typeId, 0x80u);
    ASSERT_EQ(finalBus->main.size(), 0x5cu);
    for (uint32_t at = 0; at < 0x5c; at += 4)
        EXPECT_EQ(Float(finalBus->main, at), at >= 0x34 && at <= 0x54 ? 1.0f : 0.0f) << "final bus word at " << at;
    ASSERT_EQ(finalBus->imports.size(), 1u);
    EXPECT_EQ(finalBus->imports[0].site, 0x20u);
    EXPECT_EQ(finalBus->imports[0].target, "MixerCompressorFinalBus");
    EXPECT_TRUE(finalBus->imports[0].handle);
    const WorldData::Resource* compressor = find("MixerCompressorFinalBus");
    ASSERT_NE(compressor, nullptr);
    EXPECT_EQ(compressor->typeId, 0x13u);
    ASSERT_EQ(compressor->main.size(), 16u + 24u);
    ASSERT_EQ(compressor->imports.size(), 1u);
    EXPECT_EQ(compressor->imports[0].target, "MixerCompressorDef");
    EXPECT_EQ(compressor->imports[0].site, 0u);
    EXPECT_TRUE(compressor->imports[0].handle);
    EXPECT_EQ(Word(compressor->main, 8), 16u) << "its data follows the head";
    // Ratio 4, threshold -48 dB, attack 50 ms, release 600 ms, gain 1, mode 0 (channels grouped).
    EXPECT_EQ(Float(compressor->main, 16), 4.0f);
    EXPECT_EQ(Float(compressor->main, 20), -48.0f);
    EXPECT_EQ(Float(compressor->main, 24), 0.05f);
    EXPECT_EQ(Float(compressor->main, 28), 0.6f);
    EXPECT_EQ(Float(compressor->main, 32), 1.0f);
    EXPECT_EQ(Word(compressor->main, 36), 0u);
    const WorldData::Resource* compressorDefinition = find("MixerCompressorDef");
    ASSERT_NE(compressorDefinition, nullptr);
    EXPECT_EQ(compressorDefinition->typeId, 0x12u);
    ASSERT_EQ(compressorDefinition->main.size(), 16u + 20u * 6u);
    EXPECT_EQ(Word(compressorDefinition->main, 8), 16u);
    EXPECT_EQ(Word(compressorDefinition->main, 12), 6u);
    // {name hash, type (1 a float, 0 a word), count, offset, element size} of each field.
    const uint32_t compressorFields[6][5] = {{StringCrc32("Ratio"), 1, 1, 0, 4},     {StringCrc32("Threshold"), 1, 1, 4, 4},
                                             {StringCrc32("Attack"), 1, 1, 8, 4},    {StringCrc32("Release"), 1, 1, 12, 4},
                                             {0xDD357E8Bu, 1, 1, 16, 4},             {StringCrc32("Mode"), 0, 1, 20, 4}};
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Word(compressorDefinition->main, 16 + 20 * f + 4 * k), compressorFields[f][k])
                << "compressor field " << f << " word " << k;

    EXPECT_EQ(bundles[1].path, "SOUND/GLOBAL.BIN");
    EXPECT_EQ(bundles[2].path, "SOUND/MUSIC.BIN");
}
} // namespace audio_data_test
