/*
 * Builds effect data byte by byte in memory, plays it through ForceFeedbackPlayer and checks the
 * slots and the mixed record. EffectBuilder lays out the records and returns the resource word and
 * offset that Play takes; MakePlayer installs the reader that follows them. Tests then step time
 * with Update and look at the tracks directly or through Evaluate. The player's tracks point into
 * the builder's memory, so the builder must live as long as its effects play.
 */
#include "app/input/force_feedback_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "app/input/force_feedback_record.h"
#include "resource/loader/loader_test_support.h"

namespace
{
// Effects as loaded data in low memory: the effect's five curve pointers and loop flag, each
// curve's key-list handle and duration, each key list's key pointers and count.
class EffectBuilder
{
public:
    // Zeroed first, so a field the builder does not write reads as 0 or a null pointer.
    EffectBuilder() { std::memset(m_low.Base(), 0, m_low.Size()); }

    using Keys = std::initializer_list<std::pair<float, float>>;
    // Tracks 0 to 3 and the step track (its values are bytes); an empty list gives no keys.
    std::pair<uint32_t, uint32_t> Effect(float duration, Keys t0, Keys t1, Keys t2, Keys t3, Keys step, bool loop)
    {
        // The effect lies 16 bytes into its block, so the handle's offset counts.
        uint8_t* block = Take(80);
        uint8_t* data = block + 16;
        // The same order as the player's own offset table: value tracks 0 to 3, then the step
        // track. That table is private to its source file, so a change of layout must be made in
        // both places.
        const uint32_t offsets[5] = {48, 36, 32, 44, 40};
        const Keys* lists[5] = {&t0, &t1, &t2, &t3, &step};
        for (uint32_t t = 0; t < 5; ++t)
        {
            curves[t] = Curve(duration, *lists[t], t == 4);
            Write(data + offsets[t], Address(curves[t]));
        }
        data[52] = loop ? 1 : 0;
        ResourceEntry* entry = Entry(block);
        // Entry assumes a block of 64 bytes; the effect's block has 80.
        entry->size[MAIN] = 80;
        // The offset of 16 leads the reader past the front of the block to the effect's data.
        return {Address(entry), 16};
    }

    // The curves of the last effect, tracks 0 to 4, for tests that break them.
    uint8_t* curves[5] = {};
    // The key list data of a curve.
    static uint8_t* KeyList(uint8_t* curve)
    {
        // Follows the curve's handle by hand: the word at 32 is the entry's address, and the entry
        // holds the list's. The handle's offset can be skipped because Curve writes it as 0.
        uint32_t entryWord;
        std::memcpy(&entryWord, curve + 32, 4);
        const auto* entry = reinterpret_cast<const ResourceEntry*>(uintptr_t(entryWord));
        return reinterpret_cast<uint8_t*>(uintptr_t(entry->data[MAIN]));
    }
    template <class T> static void Set(uint8_t* at, T value) { Write(at, value); }

private:
    uint8_t* Take(uint32_t bytes)
    {
        uint8_t* p = m_low.Base() + m_used;
        // Rounds each piece up to 16 bytes: 80 stays 80, while 8 takes 16. Nothing is given back,
        // so one test's effects must fit the block together.
        m_used += (bytes + 15) & ~15u;
        return p;
    }
    // Keeps the low 32 bits, which is lossless only for addresses inside the low block; a pointer
    // to ordinary heap or stack memory could lose its upper half.
    static uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
    template <class T> static void Write(uint8_t* at, T value) { std::memcpy(at, &value, sizeof value); }
    ResourceEntry* Entry(uint8_t* data)
    {
        // Placed in the block so that the entry's own address also fits a 32-bit word.
        auto* entry = new (Take(sizeof(ResourceEntry))) ResourceEntry{};
        entry->data[MAIN] = Address(data);
        entry->size[MAIN] = 64;
        return entry;
    }
    uint8_t* Curve(float duration, Keys keys, bool stepKeys)
    {
        uint8_t* list = Take(48);
        // The spare element gives an empty list room of its own; Take(0) would return the address
        // that the next Take hands out again. The count written below leaves it out.
        uint8_t* pointers = Take(4 * uint32_t(keys.size() + 1));
        uint32_t i = 0;
        for (const auto& k : keys)
        {
            uint8_t* key = Take(48);
            Write(key + 32, k.first);
            // The player reads one byte for a step key. A float 1.0 stored there would read as 0
            // on a little-endian machine, since its first byte is 0.
            if (stepKeys)
                key[36] = uint8_t(k.second);
            else
                Write(key + 36, k.second);
            Write(pointers + 4 * i++, Address(key));
        }
        Write(list + 32, Address(pointers));
        Write(list + 36, int32_t(keys.size()));
        uint8_t* curve = Take(48);
        Write(curve + 32, Address(Entry(list)));
        Write(curve + 36, uint32_t(0));
        Write(curve + 40, duration);
        return curve;
    }

    loader_test::LowBlock m_low{64 * 1024};
    uint32_t m_used = 0;
};

ForceFeedbackPlayer MakePlayer(uint32_t mode = 0)
{
    ForceFeedbackPlayer p;
    p.Init(mode);
    // Init leaves the reader alone, and it must be in place before Play, which is when the curves
    // are looked up.
    p.effectData = ForceFeedbackPlayer::ReadResourceEffect;
    return p;
}

ForceFeedbackRecord Neutral()
{
    ForceFeedbackRecord r = {};
    r.carFeedback0 = 1.0f;
    return r;
}

TEST(ForceFeedbackPlayerTest, AValueCurveRisesToItsKeyAndFallsToZeroAtTheEnd)
{
    EffectBuilder b;
    // Over 2 seconds, each step of 0.5 moves the time by 0.25. The curve runs from 0 at time 0
    // through the key to 0 at time 1, so at 0.75 it gives 1 + 0.25 / 0.5 * (0 - 1) = 0.5.
    const auto effect = b.Effect(2.0f, {{0.5f, 1.0f}}, {}, {}, {}, {}, false);
    ForceFeedbackPlayer p = MakePlayer();
    ASSERT_EQ(p.Play(effect.first, effect.second), 0);
    const float expected[4] = {0.5f, 1.0f, 0.5f, 0.0f}; // times 0.25, 0.5, 0.75, 1.0
    for (float v : expected)
    {
        p.Update(0.5f);
        EXPECT_NEAR(p.slots[0].values[0].value, v, 1e-6f) << p.slots[0].values[0].time;
        EXPECT_TRUE(p.IsSlotPlaying(0));
    }
    // Time 1.0 still counts as playing; this step reaches 1.25 and ends all five tracks, the empty
    // ones included, as they share the duration.
    p.Update(0.5f);
    EXPECT_FALSE(p.IsSlotPlaying(0)) << "every track has ended and the effect does not loop";
}

TEST(ForceFeedbackPlayerTest, ALoopingEffectRestartsInTheFrameItsLastTrackEnds)
{
    EffectBuilder b;
    const auto effect = b.Effect(1.0f, {{0.0f, 0.4f}}, {}, {}, {}, {{0.0f, 1.0f}}, true);
    ForceFeedbackPlayer p = MakePlayer();
    p.Play(effect.first, effect.second);
    p.Update(0.75f);
    EXPECT_NEAR(p.slots[0].values[0].time, 0.75f, 1e-6f);
    // The time would reach 1.25, but the 0.25 beyond the end is dropped: the restart goes to 0,
    // and the keys at time 0 are not read until the next Update.
    p.Update(0.5f);
    EXPECT_TRUE(p.IsSlotPlaying(0));
    EXPECT_EQ(p.slots[0].values[0].time, 0.0f) << "restarted";
    EXPECT_EQ(p.slots[0].step.stepValue, 0) << "the step value starts again from 0";
    EXPECT_EQ(p.slots[0].values[0].value, 0.0f);
    EXPECT_FALSE(p.slots[0].step.done);
    p.Update(0.0f);
    EXPECT_EQ(p.slots[0].values[0].time, 0.0f) << "a stopped clock advances nothing";
}

TEST(ForceFeedbackPlayerTest, TheStepTrackHoldsTheByteOfTheLastKeyPassed)
{
    EffectBuilder b;
    const auto effect = b.Effect(1.0f, {}, {}, {}, {}, {{0.2f, 3.0f}, {0.6f, 0.0f}}, false);
    ForceFeedbackPlayer p = MakePlayer();
    p.Play(effect.first, effect.second);
    // The times are 0.1, 0.2, 0.5 and 0.7. The second lands exactly on the first key, which
    // already counts as passed because the walk stops only at later keys.
    const struct
    {
        float dt;
        uint8_t value;
    } steps[] = {{0.1f, 0}, {0.1f, 3}, {0.3f, 3}, {0.2f, 0}};
    for (const auto& s : steps)
    {
        p.Update(s.dt);
        EXPECT_EQ(p.slots[0].step.stepValue, s.value) << p.slots[0].step.time;
    }
}

TEST(ForceFeedbackPlayerTest, SlotsMixByTheStrongestOrByTheSum)
{
    EffectBuilder b;
    // Equal keys at both ends keep the curve flat; without the one at time 1, it would have fallen
    // to 0.15 by time 0.5.
    const auto weak = b.Effect(1.0f, {{0.0f, 0.3f}, {1.0f, 0.3f}}, {}, {}, {}, {}, false);
    const auto strong = b.Effect(1.0f, {{0.0f, 0.6f}, {1.0f, 0.6f}}, {{0.0f, 0.2f}, {1.0f, 0.2f}}, {}, {}, {}, false);
    for (uint32_t mode : {0u, 1u})
    {
        // Playing only reads the effect data, so a new player per mode can use the same two
        // effects.
        ForceFeedbackPlayer p = MakePlayer(mode);
        p.Play(weak.first, weak.second);
        p.Play(strong.first, strong.second);
        p.Update(0.5f);
        ForceFeedbackRecord r = Neutral();
        p.Evaluate(r);
        EXPECT_NEAR(r.strengthA, mode == 0 ? 0.6f : 0.9f, 1e-6f) << mode;
        EXPECT_NEAR(r.strengthB, 0.2f, 1e-6f) << mode;
        EXPECT_EQ(r.carFeedback0, 1.0f) << "the feedback values are left alone";
    }
}

TEST(ForceFeedbackPlayerTest, GainsScaleTheMixAndAZeroGainSilencesActivity)
{
    EffectBuilder b;
    const auto effect = b.Effect(1.0f, {{0.0f, 0.8f}, {1.0f, 0.8f}}, {}, {}, {{0.0f, 0.5f}, {1.0f, 0.5f}},
                                 {{0.0f, 1.0f}}, false);
    ForceFeedbackPlayer p = MakePlayer();
    p.Play(effect.first, effect.second);
    p.Update(0.25f);
    p.masterGain = 0.5f;
    ForceFeedbackRecord r = Neutral();
    p.Evaluate(r);
    // 0.8 and 0.5 are halved by the master gain. The step byte 1 makes the slot active, whatever
    // its strengths.
    EXPECT_NEAR(r.strengthA, 0.4f, 1e-6f);
    EXPECT_NEAR(r.strengthD, 0.25f, 1e-6f);
    EXPECT_TRUE(r.active);

    p.SetSlotGain(0, 0.0f);
    // A fresh record is needed each time: Evaluate keeps the larger of the old and the mixed
    // value, so the 0.4 from before would remain. The gain itself acts without another Update.
    r = Neutral();
    p.Evaluate(r);
    EXPECT_FALSE(r.active) << "slot gain 0 turns the activity off";
    EXPECT_EQ(r.strengthA, 0.0f);

    p.SetSlotGain(0, 1.0f);
    p.masterGain = 0.0f;
    r = Neutral();
    r.strengthB = -0.5f;
    r.strengthC = 0.7f;
    p.Evaluate(r);
    EXPECT_EQ(r.strengthB, 0.0f) << "master gain 0: negative channels lifted, nothing mixed";
    EXPECT_EQ(r.strengthC, 0.7f);
    EXPECT_FALSE(r.active);
}

// Broken effect data plays as empty curves: a negative key count, a missing key array or key,
// and a curve of no length (which ends at once instead of stepping by an infinite amount).
TEST(ForceFeedbackPlayerTest, BrokenCurvesPlayAsEmptyOnesAndAZeroDurationEndsAtOnce)
{
    EffectBuilder b;
    // Intact, each value curve would stand at 0.5 at time 0.25, so the zeros below come from the
    // damage.
    const auto effect = b.Effect(1.0f, {{0.5f, 1.0f}}, {{0.5f, 1.0f}}, {{0.5f, 1.0f}}, {{0.5f, 1.0f}},
                                 {{0.0f, 1.0f}}, false);
    EffectBuilder::Set(EffectBuilder::KeyList(b.curves[0]) + 36, int32_t(-3));
    EffectBuilder::Set(EffectBuilder::KeyList(b.curves[1]) + 32, uint32_t(0));
    uint32_t keyArray;
    std::memcpy(&keyArray, EffectBuilder::KeyList(b.curves[2]) + 32, 4);
    // Clears the first pointer in the array but leaves the count at 1, so the walk meets a null
    // key.
    EffectBuilder::Set(reinterpret_cast<uint8_t*>(uintptr_t(keyArray)), uint32_t(0));
    EffectBuilder::Set(b.curves[3] + 40, 0.0f);
    EffectBuilder::Set(b.curves[4] + 40, -1.0f);
    ForceFeedbackPlayer p = MakePlayer();
    ASSERT_EQ(p.Play(effect.first, effect.second), 0);
    p.Update(0.25f);
    const ForceFeedbackPlayer::Slot& s = p.slots[0];
    EXPECT_EQ(s.values[0].value, 0.0f) << "a negative count holds no keys";
    EXPECT_EQ(s.values[1].value, 0.0f) << "no key array";
    EXPECT_EQ(s.values[2].value, 0.0f) << "no key";
    EXPECT_NEAR(s.values[0].time, 0.25f, 1e-6f) << "the broken lists still play their length";
    EXPECT_TRUE(s.values[3].done) << "duration 0";
    EXPECT_EQ(s.values[3].time, 0.0f);
    EXPECT_TRUE(s.step.done) << "a negative duration";
    // The key at time 0 holds 1, but a track that ends at once never reads its keys.
    EXPECT_EQ(s.step.stepValue, 0);
    EXPECT_TRUE(p.IsSlotPlaying(0));
    // Tracks 0 to 2 go from 0.25 to 1.0 and alone keep the slot playing.
    for (int i = 0; i < 3; ++i)
        p.Update(0.25f);
    EXPECT_TRUE(p.IsSlotPlaying(0)) << "time 1 is still inside the curve";
    p.Update(0.25f);
    EXPECT_FALSE(p.IsSlotPlaying(0)) << "the slot ends with its last playing track";
}

TEST(ForceFeedbackPlayerTest, WithoutAReaderAnEffectPlaysUntilStoppedAndAddsNothing)
{
    ForceFeedbackPlayer p;
    p.Init(0);
    // With no reader installed the word is only stored, so it need not be an address.
    ASSERT_EQ(p.Play(1010, 0), 0);
    p.Update(10.0f);
    EXPECT_TRUE(p.IsSlotPlaying(0));
    ForceFeedbackRecord r = Neutral();
    p.Evaluate(r);
    EXPECT_EQ(r.strengthA, 0.0f);
    EXPECT_TRUE(p.ResetAll());
    EXPECT_FALSE(p.IsSlotPlaying(0));
    // The slot is already stopped here, so these two calls are checked for their result alone.
    EXPECT_TRUE(p.RestartAll());
    EXPECT_TRUE(p.ClearAll());
}
} // namespace
