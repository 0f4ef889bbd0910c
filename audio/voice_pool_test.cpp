#include "audio/voice_pool.h"

#include "audio/sound_tuning.h"
#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

namespace
{
struct PoolWithVoices
{
    explicit PoolWithVoices(uint32_t count)
    {
        pool.InitForBank(5);
        pool.SetVoices(voices, count, 0);
    }
    VoicePool pool;
    SoundVoice voices[8];
};

TEST(VoicePool, PlayTakesAFreeVoiceThenTheOldestAndSkipsReservedOnes)
{
    PoolWithVoices p(3);
    SoundVoice* reserved = p.pool.ReserveVoice();
    ASSERT_EQ(reserved, &p.voices[0]);

    const uint32_t a = p.pool.Play(10, 11, 1, 2);
    const uint32_t b = p.pool.Play(20, 21, 1, 2);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_LE(a, 0xFFFFFFu);
    EXPECT_EQ(p.pool.FindVoice(a), &p.voices[1]);
    EXPECT_EQ(p.pool.FindVoice(b), &p.voices[2]);
    EXPECT_EQ(p.voices[1].samplePair[0], 10u);
    EXPECT_EQ(p.voices[1].playArgs[1], 2u);
    EXPECT_FALSE(reserved->IsActive()) << "a reserved voice is never taken for a one-shot";

    // Both free voices sound: the third play takes the one started first, and its old handle
    // no longer finds it.
    const uint32_t c = p.pool.Play(30, 31, 0, 0);
    EXPECT_EQ(p.pool.FindVoice(c), &p.voices[1]);
    EXPECT_EQ(p.pool.FindVoice(a), nullptr);
    EXPECT_NE(c, a);
}

TEST(VoicePool, PlayGivesNoHandleWhenEveryVoiceIsReserved)
{
    PoolWithVoices p(2);
    p.pool.ReserveVoice();
    p.pool.ReserveVoice();
    EXPECT_EQ(p.pool.ReserveVoice(), nullptr);
    EXPECT_EQ(p.pool.Play(1, 2, 0, 0), 0u);
}

TEST(VoicePool, HandleOperationsIgnoreUnknownZeroAndEndedHandles)
{
    PoolWithVoices p(2);
    const uint32_t h = p.pool.Play(1, 2, 0, 0);
    p.pool.SetVoiceLevel(h, 0.75f);
    p.pool.StartVoiceFadeOut(h, 0.25f);
    EXPECT_EQ(p.voices[0].level, 0.75f);
    EXPECT_EQ(p.voices[0].fadeOutTime, 0.25f);

    for (uint32_t bad : {0u, h ^ 0x100u, 0xFFu})
    {
        p.pool.SetVoiceLevel(bad, 9.0f);
        p.pool.Stop(bad);
        EXPECT_EQ(p.pool.FindVoice(bad), nullptr) << bad;
    }
    EXPECT_EQ(p.voices[0].level, 0.75f);
    EXPECT_TRUE(p.voices[0].IsActive());

    p.pool.Stop(h);
    EXPECT_FALSE(p.voices[0].IsActive());
    EXPECT_EQ(p.pool.FindVoice(h), nullptr) << "an ended voice is not found";
}

TEST(SoundVoice, DspDefaultsAndRouting)
{
    SoundVoice v;
    v.ResetDspDefaults();
    const float expected[10] = {1.0f,      3.0f, 96000.0f, 96000.0f, 192000.0f,
                                192000.0f, 0.0f, 0.0f,     1e-5f,    0.0f};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(v.dspDefaults[i], expected[i]) << i;

    SoundVoice submix;
    VoicePool::RouteIntoSubmix(&v, &submix);
    EXPECT_EQ(v.submix, &submix);
    v.BlendLevel(0.5f, 0.2f);
    EXPECT_EQ(v.levelTarget, 0.5f);
    EXPECT_EQ(v.blendRate, 0.2f);
}

// Sound data laid out in low memory as it is loaded: table 0 holds a direct and an indirect
// entry, both leading to one float record.
TEST(AudioSoundData, ResolvesDirectAndIndirectFieldsAndRefusesMissingOnes)
{
    auto* base = static_cast<uint8_t*>(platform::AllocateLow(4096));
    ASSERT_NE(base, nullptr);
    auto* record = reinterpret_cast<float*>(base + 256);
    for (int i = 0; i < 16; ++i)
        record[i] = float(i) * 0.5f;
    auto* field = reinterpret_cast<Ptr32<const float>*>(base + 128);
    *field = record;
    auto* pointerToField = reinterpret_cast<Ptr32<const uint8_t>*>(base + 136);
    *pointerToField = reinterpret_cast<const uint8_t*>(field);
    auto* entries = reinterpret_cast<AudioFieldEntry*>(base + 64);
    entries[0] = {reinterpret_cast<const uint8_t*>(field), 0};
    entries[1] = {reinterpret_cast<const uint8_t*>(pointerToField), AudioFieldReference::kIndirect};
    entries[2] = {nullptr, 0};
    auto* table = reinterpret_cast<AudioFieldTable*>(base + 32);
    *table = {entries, 3};
    auto* data = reinterpret_cast<AudioSoundData*>(base);
    *data = {table, 1};

    EXPECT_EQ(data->ReadFloat({0, 0}, 15), 7.5f);
    EXPECT_EQ(data->ReadFloat({0, 1}, 15), 7.5f);
    EXPECT_EQ(data->Resolve({0, 2}), nullptr);
    EXPECT_EQ(data->Resolve({0, 3}), nullptr);
    EXPECT_EQ(data->Resolve({1, 0}), nullptr);
    EXPECT_EQ(data->ReadFloat({1, 0}, 15), 0.0f);
    platform::Release(base, 4096);
}
} // namespace
