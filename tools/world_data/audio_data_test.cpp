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
// name the one snapshot. The snapshot is a record of a definition with one field, "UI" (type 6,
// one 8-byte element at 0), filled by a handle of the UI channel; the channel's record holds its
// 0x5c bytes with the directivities 0.5 and 0.5 and the values A 1.0 and B 1.0.
TEST(AudioData, TheMixerDataNamesTheAcceptSoundAndTheUIChannel)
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
    const WorldData::Resource* root = find("MixerRoot");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->main.size(), 0x190u);
    EXPECT_EQ(root->id, 0x0100000000019A6Cull) << "resource 105068";
    EXPECT_EQ(Word(root->main, 0xd8), 610001u);
    EXPECT_EQ(Word(root->main, 0xe0), 0u);
    for (uint32_t at = 0; at < 0x190; at += 4)
        if (at != 0xd8)
        {
            EXPECT_EQ(Word(root->main, at), 0u) << "root word at " << at;
        }
    ASSERT_EQ(root->imports.size(), 1u);
    EXPECT_EQ(root->imports[0].target, "MixerDefaultSet");
    EXPECT_EQ(root->imports[0].site, 0x30u);
    EXPECT_TRUE(root->imports[0].handle);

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

    const WorldData::Resource* definition = find("MixerSnapshotDef");
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->typeId, 0x12u);
    ASSERT_EQ(definition->main.size(), 56u);
    EXPECT_EQ(Word(definition->main, 12), 2u) << "two fields";
    // "UI" and "Music_UI": their 32-bit name hashes, type 6, count 1, offsets 0 and 8, element
    // size 8.
    const uint32_t fields[2][5] = {{StringCrc32("UI"), 6, 1, 0, 8}, {StringCrc32("Music_UI"), 6, 1, 8, 8}};
    for (uint32_t f = 0; f < 2; ++f)
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Word(definition->main, 16 + 20 * f + 4 * k), fields[f][k]) << f << " " << k;

    const WorldData::Resource* snapshot = find("MixerSnapshot");
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->typeId, 0x13u);
    ASSERT_EQ(snapshot->main.size(), 32u) << "the record's head and two handles";
    ASSERT_EQ(snapshot->imports.size(), 3u);
    EXPECT_EQ(snapshot->imports[0].target, "MixerSnapshotDef");
    EXPECT_EQ(snapshot->imports[1].target, "MixerChannelUI");
    EXPECT_EQ(snapshot->imports[1].site, 16u);
    EXPECT_TRUE(snapshot->imports[1].handle);
    EXPECT_EQ(snapshot->imports[2].target, "MixerChannelMusic");
    EXPECT_EQ(snapshot->imports[2].site, 24u);
    EXPECT_TRUE(snapshot->imports[2].handle);

    for (const char* name : {"MixerChannelUI", "MixerChannelMusic"})
    {
        const WorldData::Resource* channel = find(name);
        ASSERT_NE(channel, nullptr) << name;
        ASSERT_EQ(channel->main.size(), 0x5cu);
        for (uint32_t at = 0; at < 0x5c; at += 4)
        {
            float want = 0.0f;
            if (at == 0x34 || at == 0x38)
                want = 0.5f;
            if (at == 0x3c || at == 0x40)
                want = 1.0f;
            EXPECT_EQ(Float(channel->main, at), want) << name << " word at " << at;
        }
    }
    EXPECT_EQ(bundles[1].path, "SOUND/GLOBAL.BIN");
    EXPECT_EQ(bundles[2].path, "SOUND/MUSIC.BIN");
}
} // namespace audio_data_test
