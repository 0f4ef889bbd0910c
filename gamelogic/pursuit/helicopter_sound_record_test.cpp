#include "gamelogic/pursuit/helicopter_sound_record.h"

#include <gtest/gtest.h>

#include "audio/module/voice_set_test_support.h"

#include <string>

#include "audio/module/mixer_data.h"
#include "gamelogic/pursuit/helicopter_sound_bank_test_support.h"
#include "resource/loader/loader_test_support.h"

#include <cmath>
#include <cstring>

namespace helicopter_sound_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

class HelicopterSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pool.InitForBank(28);
        GiveTestVoices(pool, voices, voicePointers);
        for (uint32_t i = 0; i < 10; ++i)
            records[i] = {{0xA000u + i, 0xB000u + i}, 40.0f + float(i)};
        // Every mixer channel tells itself apart by its offset.
        for (uint32_t e = 0; e < AudioMixerChannelTable::kEntries; ++e)
            channels.entries[e] = MixChannelAccessor::At(1000 + e);
    }
    HelicopterSoundBank Bank(uint32_t chops, uint32_t rotors, bool howl = true, bool wash = true)
    {
        return {&records[0], chops, &records[4], rotors, howl ? &records[8] : nullptr, wash ? &records[9] : nullptr};
    }
    static Matrix44 At(float x, float y, float z)
    {
        Matrix44 m{};
        m.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
        m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        m.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
        m.rows[3] = {x, y, z, 1.0f};
        return m;
    }
    SoundVoice* Voice(const HelicopterSoundRecord& r, uint32_t slot) const { return pool.FindVoice(r.voices[slot]); }

    SampleVoice voices[8];
    SoundVoice* voicePointers[8] = {};
    VoicePool pool;
    HelicopterVoiceRecord records[10];
    AudioMixerChannelTable channels;
};

TEST_F(HelicopterSoundTest, TheBankFieldsAndSlotBuses)
{
    EXPECT_EQ(HelicopterSoundBank::kChopListHash, 0x15954ba0u);
    EXPECT_EQ(HelicopterSoundBank::kRotorListHash, 0xc3a18127u);
    EXPECT_EQ(HelicopterSoundBank::kHowlHash, 0x77765130u);
    EXPECT_EQ(HelicopterSoundBank::kRangeHash, 0x3f9d51a6u);
    EXPECT_STREQ(HelicopterSoundBank::kWashName, "Wash");
    EXPECT_STREQ(HelicopterSoundBank::kWaveName, "Wave");
    EXPECT_EQ(HelicopterSoundRecord::kFadeInSeconds, 2.5f);

    // The mixer's global channels, in the order the audio module keeps them from entry 272 on.
    const struct
    {
        const char* name; // null: the null bus
        uint32_t entry;
    } kSlots[10] = {{"Helicopter_Mid_Chops", 296}, {"Helicopter_Low_Chops", 295}, {"Helicopter_Sub", 299},
                    {"Helicopter_Tweet", 300},     {"Helicopter_Rotor_Close", 297}, {"Helicopter_Rotor_Far", 298},
                    {nullptr, 0},                  {nullptr, 0},                   {"Helicopter_Howl_Tonal", 294},
                    {"Helicopter_Wash", 301}};
    HelicopterSoundRecord r;
    r.voices[3] = 77;
    r.started = 1;
    r.Init(&channels);
    for (uint32_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.voices[i], 0u);
        if (kSlots[i].name == nullptr)
        {
            EXPECT_EQ(HelicopterSoundRecord::kBusNames[i], nullptr);
            EXPECT_TRUE(r.buses[i].IsNull());
            continue;
        }
        EXPECT_STREQ(HelicopterSoundRecord::kBusNames[i], kSlots[i].name);
        EXPECT_EQ(r.buses[i].offset, 1000 + kSlots[i].entry);
        EXPECT_FALSE(r.buses[i].IsNull());
    }
    EXPECT_FALSE(r.IsStarted());

    // Without the mixer every bus is null; so is a name it does not have.
    r.Init(nullptr);
    for (const MixChannelAccessor& b : r.buses)
        EXPECT_TRUE(b.IsNull());
    EXPECT_TRUE(HelicopterSoundRecord::FindBus(&channels, "Helicopter_Nowhere").IsNull());
}

TEST_F(HelicopterSoundTest, TheFirstUpdateOnlyStartsTheVoicesWithTheirFadeIn)
{
    HelicopterSoundRecord r;
    r.Init(&channels);
    const HelicopterSoundBank bank = Bank(2, 3);
    r.Update(pool, bank, At(5.0f, 50.0f, 5.0f), Vector4{1.0f, 2.0f, 3.0f, 0.0f}, Vector4{});
    // Chop entries 0 and 1, rotor entries 0 to 2 (slots 4 to 6), the howl and the wash.
    const struct
    {
        uint32_t slot, record, busEntry; // bus 0: the null bus
    } kStarted[] = {{0, 0, 296}, {1, 1, 295}, {4, 4, 297}, {5, 5, 298}, {6, 6, 0}, {8, 8, 294}, {9, 9, 301}};
    for (const auto& s : kStarted)
    {
        SCOPED_TRACE(s.slot);
        const SoundVoice* v = Voice(r, s.slot);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(uint32_t(TestVoiceSoundId(*v)), 0xA000u + s.record);
        EXPECT_EQ(uint32_t(TestVoiceSoundId(*v) >> 32), 0xB000u + s.record);
        EXPECT_EQ(v->fadeDuration, 2.5f);
        EXPECT_EQ(v->channel.IsNull(), s.busEntry == 0);
        if (s.busEntry != 0)
        {
            EXPECT_EQ(v->channel.offset, 1000 + s.busEntry);
        }
        // Nothing but the start: the voice's own level, no place or velocity yet.
        EXPECT_EQ(v->level, 1.0f);
        EXPECT_EQ(v->transform.rows[3].y, 0.0f);
        EXPECT_EQ(v->velocity.x, 0.0f);
    }
    for (uint32_t slot : {2u, 3u, 7u})
        EXPECT_EQ(r.voices[slot], 0u);
    EXPECT_EQ((pool.counter - 1u), 7u);
    EXPECT_TRUE(r.IsStarted());

    // The second call moves and levels them and starts nothing.
    r.Update(pool, bank, At(5.0f, 50.0f, 5.0f), Vector4{1.0f, 2.0f, 3.0f, 0.0f}, Vector4{});
    EXPECT_EQ((pool.counter - 1u), 7u);
    for (const auto& s : kStarted)
    {
        SCOPED_TRACE(s.slot);
        const SoundVoice* v = Voice(r, s.slot);
        EXPECT_EQ(v->transform.rows[3].x, 5.0f);
        EXPECT_EQ(v->transform.rows[3].y, 50.0f);
        EXPECT_EQ(v->transform.rows[2].x, 1.0f);
        EXPECT_EQ(v->velocity.z, 3.0f);
        EXPECT_GT(v->level, 0.0f);
    }
}

TEST_F(HelicopterSoundTest, ABankWithoutListsStartsOnlyItsHowlAndWash)
{
    // As a bank read from data without its lists leaves it: no list pointers at all.
    HelicopterSoundRecord r;
    r.Init(&channels);
    const HelicopterSoundBank bank{nullptr, 3, nullptr, 2, &records[8], &records[9]};
    r.Update(pool, bank, At(5.0f, 50.0f, 5.0f), Vector4{}, Vector4{});
    for (uint32_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(r.voices[slot], 0u) << slot;
    ASSERT_NE(Voice(r, 8), nullptr);
    EXPECT_EQ(uint32_t(TestVoiceSoundId(*Voice(r, 8))), 0xA008u);
    ASSERT_NE(Voice(r, 9), nullptr);
    EXPECT_EQ((pool.counter - 1u), 2u);
}

TEST_F(HelicopterSoundTest, TheLevelFollowsTheHorizontalDistanceAgainstTheRange)
{
    const struct
    {
        float listenerX, listenerY, listenerZ, range, level;
    } kCases[] = {
        {10.0f, 0.0f, 0.0f, 40.0f, 0.5f},    // 10 m at range 40
        {0.0f, 500.0f, 10.0f, 40.0f, 0.5f},  // height does not count
        {6.0f, 0.0f, 8.0f, 40.0f, 0.5f},     // x and z together
        {0.0f, 0.0f, 0.0f, 40.0f, 0.0f},     // at the helicopter
        {40.0f, 0.0f, 0.0f, 40.0f, 2.0f},    // at the range
        {90.0f, 0.0f, 0.0f, 40.0f, 2.0f},    // beyond it
        {0.0f, 0.0f, 0.0f, 0.99f, 2.0f},     // range below 1, whatever the distance
        {0.5f, 0.0f, 0.0f, 1.0f, 1.0f},      // range 1 counts
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.listenerX + c.listenerZ * 100.0f + c.range);
        EXPECT_FLOAT_EQ(HelicopterSoundRecord::LevelControl(Vector4{0.0f, 300.0f, 0.0f, 1.0f},
                                                            Vector4{c.listenerX, c.listenerY, c.listenerZ, 1.0f},
                                                            c.range),
                        c.level);
    }

    // Through the update, each voice with its own record's range: the listener 10 m away.
    HelicopterSoundRecord r;
    r.Init(&channels);
    records[0].range = 40.0f;
    records[4].range = 20.0f;
    records[8].range = 0.5f;
    const HelicopterSoundBank bank = Bank(1, 1);
    r.Update(pool, bank, At(100.0f, 0.0f, 100.0f), Vector4{}, Vector4{110.0f, 30.0f, 100.0f, 1.0f});
    r.Update(pool, bank, At(100.0f, 0.0f, 100.0f), Vector4{}, Vector4{110.0f, 30.0f, 100.0f, 1.0f});
    EXPECT_FLOAT_EQ(Voice(r, 0)->level, 0.5f);
    EXPECT_FLOAT_EQ(Voice(r, 4)->level, 1.0f);
    EXPECT_FLOAT_EQ(Voice(r, 8)->level, 2.0f);
}

TEST_F(HelicopterSoundTest, VoicesThePoolTookBackAreSkippedAndNotStartedAgain)
{
    // Four chops, four rotors, the howl and the wash: ten voices on a pool of eight, so the howl
    // and the wash take the two oldest (slots 0 and 1).
    HelicopterSoundRecord r;
    r.Init(&channels);
    const HelicopterSoundBank bank = Bank(4, 4);
    r.Update(pool, bank, At(0.0f, 0.0f, 0.0f), Vector4{}, Vector4{});
    EXPECT_EQ((pool.counter - 1u), 10u);
    EXPECT_EQ(Voice(r, 0), nullptr);
    EXPECT_EQ(Voice(r, 1), nullptr);
    ASSERT_NE(Voice(r, 8), nullptr);
    ASSERT_NE(Voice(r, 9), nullptr);
    EXPECT_EQ(uint32_t(TestVoiceSoundId(*Voice(r, 8))), 0xA008u);
    // Slots 6 and 7 play on the null bus.
    EXPECT_TRUE(Voice(r, 6)->channel.IsNull());
    EXPECT_TRUE(Voice(r, 7)->channel.IsNull());
    EXPECT_EQ(uint32_t(TestVoiceSoundId(*Voice(r, 7))), 0xA007u);

    r.Update(pool, bank, At(0.0f, 0.0f, 3.0f), Vector4{}, Vector4{});
    EXPECT_EQ((pool.counter - 1u), 10u);
    // The voice that now plays the howl follows the howl's slot only.
    EXPECT_EQ(Voice(r, 8)->transform.rows[3].z, 3.0f);
    EXPECT_EQ(Voice(r, 2)->transform.rows[3].z, 3.0f);
}

TEST_F(HelicopterSoundTest, EachRecordStartsOnceAndNoListPlaysMoreThanFour)
{
    // An empty chop list leaves voice 0 at 0: the others still start only once.
    HelicopterSoundRecord r;
    r.Init(&channels);
    HelicopterSoundBank bank = Bank(0, 1);
    for (int i = 0; i < 3; ++i)
        r.Update(pool, bank, At(0.0f, 0.0f, 0.0f), Vector4{}, Vector4{});
    EXPECT_EQ((pool.counter - 1u), 3u);
    EXPECT_EQ(r.voices[0], 0u);

    // Six chop entries play four; the fifth and sixth records are never heard.
    HelicopterVoiceRecord many[6];
    for (uint32_t i = 0; i < 6; ++i)
        many[i] = {{0xC000u + i, 0}, 40.0f};
    SampleVoice more[16];
    SoundVoice* morePointers[16] = {};
    VoicePool big;
    big.InitForBank(28);
    GiveTestVoices(big, more, morePointers);
    HelicopterSoundRecord s;
    s.Init(&channels);
    bank = {many, 6, nullptr, 9, nullptr, nullptr};
    s.Update(big, bank, At(0.0f, 0.0f, 0.0f), Vector4{}, Vector4{});
    EXPECT_EQ((big.counter - 1u), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(uint32_t(TestVoiceSoundId(*big.FindVoice(s.voices[i]))), 0xC000u + i);
    // Slot 4 (the first rotor slot) was not overrun by the fifth chop entry.
    EXPECT_EQ(s.voices[4], 0u);
}

TEST_F(HelicopterSoundTest, StopAllThenResetStartsAfresh)
{
    EXPECT_EQ(std::vector<uint32_t>(std::begin(HelicopterSoundRecord::kStopOrder),
                                    std::end(HelicopterSoundRecord::kStopOrder)),
              (std::vector<uint32_t>{0, 4, 1, 5, 2, 6, 3, 7, 8, 9}));
    HelicopterSoundRecord r;
    r.Init(&channels);
    const HelicopterSoundBank bank = Bank(2, 2);
    r.Update(pool, bank, At(0.0f, 0.0f, 0.0f), Vector4{}, Vector4{});
    // One voice already ended: its handle is ignored.
    Voice(r, 1)->Stop();
    r.StopAll(pool);
    // Every voice is stopping; each ends when the mixer lets its core voice go.
    for (uint32_t slot : {0u, 1u, 4u, 5u, 8u, 9u})
    {
        ASSERT_NE(Voice(r, slot), nullptr) << slot;
        EXPECT_EQ(Voice(r, slot)->state, SoundVoice::kStopping) << slot;
    }
    for (SampleVoice& v : voices)
        FinishTestVoice(v);
    for (uint32_t slot : {0u, 1u, 4u, 5u, 8u, 9u})
        EXPECT_EQ(Voice(r, slot), nullptr) << slot;
    r.Reset();
    for (uint32_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(r.voices[i], 0u);
        EXPECT_TRUE(r.buses[i].IsNull());
    }
    EXPECT_FALSE(r.IsStarted());
    r.Update(pool, bank, At(0.0f, 0.0f, 0.0f), Vector4{}, Vector4{});
    EXPECT_EQ((pool.counter - 1u), 12u);
    EXPECT_NE(Voice(r, 0), nullptr);
}
} // namespace helicopter_sound_test

namespace helicopter_sound_bank_read_test
{
using helicopter_bank_test::Voice;

// The bank as a bundle brings it, read out of low memory.
class HelicopterBankReadTest : public ::testing::Test
{
protected:
    bool Read(const std::string& image, HelicopterSoundBankRecords& out, uint32_t bytes = 2048)
    {
        std::memcpy(bank.Base(), image.data(), image.size());
        auto* entries = reinterpret_cast<ResourceEntry*>(definitions.Base() + 512);
        helicopter_bank_test::Definitions(definitions.Base(), entries, bank.Base(), bytes);
        helicopter_bank_test::Resolve(bank.Base(), image.size(), &entries[1]);
        DovResource::THandle handle;
        handle.entry = &entries[2];
        handle.offset = 0;
        return ReadHelicopterSoundBank(handle, out);
    }
    loader_test::LowBlock bank{4096};
    loader_test::LowBlock definitions{4096};
};

TEST_F(HelicopterBankReadTest, TheListsHowlAndWashAreCopiedOut)
{
    const Voice howl{{0x4101, 0x4102}, 250.0f}, wash{{0x5101, 0x5102}, 75.5f};
    const std::string image = helicopter_bank_test::BankImage(
        {{{0x1101, 0x1102}, 400.0f}, {{0x1201, 0x1202}, 350.0f}, {{0x1301, 0x1302}, 300.0f}},
        {{{0x2101, 0x2102}, 120.0f}, {{0x2201, 0x2202}, 900.0f}}, &howl, &wash);
    HelicopterSoundBankRecords r;
    ASSERT_TRUE(Read(image, r));
    const HelicopterSoundBank& b = r.bank;
    ASSERT_EQ(b.chopCount, 3u);
    ASSERT_EQ(b.rotorCount, 2u);
    EXPECT_EQ(b.chops[0].wave[0], 0x1101u);
    EXPECT_EQ(b.chops[0].wave[1], 0x1102u);
    EXPECT_EQ(b.chops[0].range, 400.0f);
    EXPECT_EQ(b.chops[2].wave[1], 0x1302u);
    EXPECT_EQ(b.chops[2].range, 300.0f);
    EXPECT_EQ(b.rotors[1].wave[0], 0x2201u);
    EXPECT_EQ(b.rotors[1].range, 900.0f);
    ASSERT_NE(b.howl, nullptr);
    EXPECT_EQ(b.howl->wave[0], 0x4101u);
    EXPECT_EQ(b.howl->range, 250.0f);
    ASSERT_NE(b.wash, nullptr);
    EXPECT_EQ(b.wash->wave[1], 0x5102u);
    EXPECT_EQ(b.wash->range, 75.5f);

    // Only the first four of a list are kept; a missing howl or wash reads as none.
    std::vector<Voice> six;
    for (uint32_t i = 0; i < 6; ++i)
        six.push_back({{0x3000 + i, 0x3100 + i}, float(10 * i)});
    ASSERT_TRUE(Read(helicopter_bank_test::BankImage(six, {}, nullptr, &wash), r));
    EXPECT_EQ(r.bank.chopCount, 4u);
    EXPECT_EQ(r.bank.chops[3].wave[0], 0x3003u);
    EXPECT_EQ(r.bank.rotorCount, 0u);
    EXPECT_EQ(r.bank.rotors, nullptr);
    EXPECT_EQ(r.bank.howl, nullptr);
    EXPECT_NE(r.bank.wash, nullptr);
}

TEST_F(HelicopterBankReadTest, RecordsOutsideTheBankOrNotOfVoicesAreLeftOut)
{
    const Voice howl{{0x4101, 0x4102}, 250.0f};
    std::string image = helicopter_bank_test::BankImage({{{0x1101, 0x1102}, 400.0f}, {{0x1201, 0x1202}, 350.0f}},
                                                        {{{0x2101, 0x2102}, 120.0f}}, &howl, nullptr);
    HelicopterSoundBankRecords r;
    // The second chop's data pointer sent past the bank's 2,048 bytes: the list stops before it.
    const uint32_t far = helicopter_bank_test::kOffsetMark | 2040;
    std::memcpy(image.data() + 128 + 12 + 8, &far, 4);
    // The rotor record names no definition.
    const uint32_t bankDefinition = 0;
    std::memcpy(image.data() + 128 + 24, &bankDefinition, 4);
    ASSERT_TRUE(Read(image, r));
    EXPECT_EQ(r.bank.chopCount, 1u);
    EXPECT_EQ(r.bank.rotorCount, 0u);
    ASSERT_NE(r.bank.howl, nullptr);

    // A list header that claims more records than the bank holds.
    image = helicopter_bank_test::BankImage({{{0x1101, 0x1102}, 400.0f}}, {}, nullptr, nullptr);
    const uint32_t many = 0x10000000u;
    std::memcpy(image.data() + helicopter_bank_test::kDataAt + helicopter_bank_test::kChopsAt + 4, &many, 4);
    ASSERT_TRUE(Read(image, r));
    EXPECT_EQ(r.bank.chopCount, 1u) << "the one that is there";

    // A range that is no distance: the record is left out.
    const Voice bad{{0x4101, 0x4102}, -1.0f}, nan{{0x4101, 0x4102}, std::nanf("")};
    ASSERT_TRUE(Read(helicopter_bank_test::BankImage({{{0x1101, 0x1102}, 0.0f}}, {}, &bad, &nan), r));
    EXPECT_EQ(r.bank.chopCount, 1u) << "a range of 0 is one";
    EXPECT_EQ(r.bank.howl, nullptr);
    EXPECT_EQ(r.bank.wash, nullptr);

    // The second chop's definition handle one byte into its definition: not read.
    image = helicopter_bank_test::BankImage({{{0x1101, 0x1102}, 400.0f}, {{0x1201, 0x1202}, 350.0f}}, {}, nullptr,
                                            nullptr);
    const uint32_t oneIn = 1;
    std::memcpy(image.data() + 128 + 12 + 4, &oneIn, 4);
    ASSERT_TRUE(Read(image, r));
    EXPECT_EQ(r.bank.chopCount, 1u);

    // The bank's data one byte off: its list headers are not read.
    image = helicopter_bank_test::BankImage({{{0x1101, 0x1102}, 400.0f}}, {}, nullptr, nullptr);
    const uint32_t shifted = helicopter_bank_test::kOffsetMark | (helicopter_bank_test::kDataAt + 1);
    std::memcpy(image.data() + 8, &shifted, 4);
    ASSERT_TRUE(Read(image, r));
    EXPECT_EQ(r.bank.chopCount, 0u);

    // A bank cut to its first word has no instance.
    EXPECT_FALSE(Read(image, r, 8));
    EXPECT_EQ(r.bank.chopCount, 0u);
}
} // namespace helicopter_sound_bank_read_test
