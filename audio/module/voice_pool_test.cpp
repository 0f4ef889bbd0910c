/*
 * Exercises VoicePool with voices that count the calls made on them, so a test can tell what the
 * pool did from what the voice did. The fixture holds four voices but gives the pool three, which
 * leaves one outside to catch an index that runs too far. The numbers expected here follow from a
 * counter that starts at 1 and is raised before use. Tests that need a voice set build an
 * AudioMixGraph on a RecordingCore.
 */
#include "audio/module/voice_pool.h"

#include <gtest/gtest.h>

#include "audio/module/mix_core_test_support.h"
#include "audio/module/voice_sets.h"

namespace
{
// A voice that notes the pool's calls on it and what its update was given.
class PoolRecordingVoice : public SoundVoice
{
public:
    void Play(const DovResource::THandle& s, const MixChannelAccessor& c) override
    {
        ++plays;
        SoundVoice::Play(s, c);
    }
    // Does not call the base, so priming leaves the voice's state alone and the test sets the
    // state itself.
    void Prime(const DovResource::THandle&, const MixChannelAccessor&) override { ++primes; }
    int32_t Stop() override
    {
        ++stops;
        return SoundVoice::Stop();
    }
    // Notes its arguments and no more. With the base left out, states set by a test do not move on
    // during a pool update.
    void Update(VoiceSlotRecord& record, const VoiceMuteList&, bool pause, float dt) override
    {
        updated = &record;
        lastPause = pause;
        lastStep = dt;
    }
    uint32_t plays = 0, primes = 0, stops = 0;
    VoiceSlotRecord* updated = nullptr;
    bool lastPause = false;
    float lastStep = 0.0f;
};

struct VoicePoolTest : ::testing::Test
{
    static constexpr uint32_t kVoices = 4;
    PoolRecordingVoice voices[kVoices];
    // The pool keeps this array's address, so it lives in the fixture beside the voices.
    SoundVoice* pointers[kVoices];
    VoicePool pool;
    DovResource::THandle sound;
    MixChannelAccessor channel = MixChannelAccessor::At(16);

    void SetUp() override
    {
        for (uint32_t i = 0; i < kVoices; ++i)
            pointers[i] = &voices[i];
        pool.InitForBank(20);
        pool.SetVoices(pointers, 3, false);
    }
};

// Uses a pool of its own to start from the cleared mode, which the fixture's pool has already
// left.
TEST_F(VoicePoolTest, ModesAndCounter)
{
    VoicePool p;
    EXPECT_EQ(p.mode, 0u);
    p.InitForBank(7);
    EXPECT_EQ(p.mode, 1u);
    EXPECT_EQ(p.voiceSetId, 7u);
    EXPECT_EQ(p.counter, 1u);
    EXPECT_EQ(p.voiceCount, 0u);
    p.SetVoices(pointers, 2, true);
    EXPECT_EQ(p.mode, 2u);
    EXPECT_EQ(p.distancePriority, 1);
    p.Release();
    EXPECT_EQ(p.mode, 3u);
    EXPECT_EQ(p.voiceCount, 0u);
    EXPECT_EQ(p.voices, nullptr);
    EXPECT_EQ(p.distancePriority, 0);
    p.Clear();
    EXPECT_EQ(p.mode, 0u);
}

TEST_F(VoicePoolTest, HandlesStartAtTwoAndAFourthSoundTakesTheOldest)
{
    const uint32_t a = pool.Play(sound, channel);
    const uint32_t b = pool.Play(sound, channel);
    const uint32_t c = pool.Play(sound, channel);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(c, 4u);
    EXPECT_EQ(voices[0].GetHandle(), 2u) << "a pool's play does not advance its own handle";
    EXPECT_EQ(voices[0].state, SoundVoice::kStarting);
    EXPECT_EQ(voices[0].plays, 1u);
    EXPECT_EQ(voices[0].channel.offset, 16u);
    EXPECT_EQ(pool.FindVoice(a), &voices[0]);
    EXPECT_EQ(pool.FindVoice(b), &voices[1]);
    // Cut to 24 bits, 0x1000003 would be 3, and voice 1 holds 3, so a match would show that the
    // argument had been cut.
    EXPECT_EQ(pool.FindVoice(0x1000003), nullptr) << "the handle itself is never masked";
    EXPECT_EQ(pool.FindVoice(0), nullptr);
    EXPECT_EQ(pool.FindVoice(5), nullptr);
    // The fourth sound takes voice 0 (the smallest number), stopping and releasing it first.
    const uint32_t d = pool.Play(sound, channel);
    EXPECT_EQ(d, 5u);
    // One stop comes from the first Play, when the voice was free, and one from the fourth, when
    // it was taken over.
    EXPECT_EQ(voices[0].stops, 2u) << "a taken voice is stopped, free or not";
    EXPECT_EQ(voices[0].GetHandle(), 5u);
    EXPECT_EQ(pool.FindVoice(a), nullptr);
    EXPECT_EQ(pool.FindVoice(d), &voices[0]);
    // Next the oldest is voice 1 (3), even though voice 2 played later.
    pool.Play(sound, channel);
    EXPECT_EQ(voices[1].GetHandle(), 6u);
    EXPECT_EQ(voices[2].GetHandle(), 4u);
    EXPECT_EQ(voices[3].plays, 0u) << "the fourth voice lies outside the pool";
}

// Reserving takes free voices in pool order. With the three gone, both reserving and playing fail.
TEST_F(VoicePoolTest, ReservedVoicesAreNeverTakenOrFound)
{
    SoundVoice* r = pool.ReserveVoice();
    ASSERT_EQ(r, &voices[0]);
    EXPECT_EQ(r->GetHandle(), 0x80000000u);
    EXPECT_EQ(pool.ReserveVoice(), &voices[1]);
    EXPECT_EQ(pool.ReserveVoice(), &voices[2]);
    EXPECT_EQ(pool.ReserveVoice(), nullptr);
    EXPECT_EQ(pool.Play(sound, channel), 0u);
    EXPECT_EQ(pool.FindVoice(0x800000), nullptr);
    // Handle 0 reaches nothing, and the setters report it.
    EXPECT_EQ(pool.SetVoiceLevel(0, 0.5f), 0u);
    // Neither the three reservations nor the failed Play used up a number.
    EXPECT_EQ(pool.counter, 1u);
}

// Number 2 is the first one the pool gives, so it names voice 0 throughout.
TEST_F(VoicePoolTest, SettersReachTheVoiceAndReturnOne)
{
    pool.Play(sound, channel);
    EXPECT_EQ(pool.SetVoiceLevel(2, 0.25f), 1u);
    EXPECT_EQ(voices[0].level, 0.25f);
    EXPECT_EQ(pool.BlendVoiceLevel(2, 1.25f, 0.5f), 1u);
    EXPECT_EQ(voices[0].level, 0.75f);
    EXPECT_EQ(pool.SetVoiceScalar(2, 1.5f), 1u);
    EXPECT_EQ(voices[0].pitch, 1.5f);
    // An orientation other than the identity, so that the position call further down can be seen
    // to reset it.
    KoMathVPU::Matrix44 m = {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}, {3, 4, 5, 1}}};
    EXPECT_EQ(pool.SetVoiceTransform(2, m), 1u);
    EXPECT_EQ(voices[0].transform.rows[2].z, -1.0f);
    EXPECT_EQ(pool.SetVoicePosition(2, {7, 8, 9, 1}), 1u);
    EXPECT_EQ(voices[0].transform.rows[3].y, 8.0f);
    EXPECT_EQ(voices[0].transform.rows[2].z, 1.0f) << "a position resets the orientation";
    EXPECT_EQ(voices[0].transform.rows[0].x, 1.0f);
    EXPECT_EQ(pool.SetVoiceVector(2, {1, 2, 3, 0}), 1u);
    EXPECT_EQ(voices[0].velocity.z, 3.0f);
    EXPECT_TRUE(pool.IsVoicePlaying(2));
    EXPECT_FALSE(pool.IsVoicePlaying(3));
    pool.Stop(2);
    EXPECT_EQ(voices[0].state, SoundVoice::kStopping);
}

TEST_F(VoicePoolTest, FadesDependOnTheState)
{
    pool.Play(sound, channel);
    // Both ends of the accepted span, 3 and 9, one value inside it, and 1, 10 and 11 outside.
    const int32_t states[] = {1, 3, 6, 9, 10, 11};
    for (int32_t s : states)
    {
        voices[0].state = s;
        // Cleared per round, otherwise a fade from the round before would pass for one that was
        // applied.
        voices[0].fadeMode = 0;
        voices[0].fadeTimeLeft = 0.0f;
        pool.StartVoiceFadeOut(2, 0.5f);
        const bool applies = s >= 3 && s <= 9;
        EXPECT_EQ(voices[0].fadeMode, applies ? 2 : 0) << s;
        EXPECT_EQ(voices[0].fadeTimeLeft, applies ? 0.5f : 0.0f) << s;
        EXPECT_EQ(voices[0].fadeDuration, applies ? 0.5f : voices[0].fadeDuration) << s;
        voices[0].fadeMode = 0;
        pool.StartVoiceFadeIn(2, 0.25f);
        EXPECT_EQ(voices[0].fadeMode, 1) << s;
        EXPECT_EQ(voices[0].fadeTimeLeft, 0.25f);
        EXPECT_EQ(voices[0].fadeDuration, 0.25f);
    }
}

TEST_F(VoicePoolTest, AlternatePrimesAndLoopsStop)
{
    EXPECT_EQ(pool.PlayAlternate(sound, channel), 2u);
    EXPECT_EQ(voices[0].primes, 1u);
    EXPECT_EQ(voices[0].plays, 0u);
    voices[0].state = SoundVoice::kPlaying;
    voices[0].fadeMode = SoundVoice::kFadeOutStop;
    // Voice 1 has no fade mode and voice 2 is in the wrong state, so StopFinishedLoops should stop
    // voice 0 alone.
    voices[1].state = SoundVoice::kPlaying;
    voices[2].state = SoundVoice::kPauseRequested;
    voices[2].fadeMode = SoundVoice::kFadeOutStop;
    EXPECT_FALSE(pool.AreAllVoicesIdle());
    pool.StopFinishedLoops();
    EXPECT_EQ(voices[0].state, SoundVoice::kStopping);
    EXPECT_EQ(voices[1].state, SoundVoice::kPlaying);
    EXPECT_EQ(voices[2].state, SoundVoice::kPauseRequested);
    pool.StopAll();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(voices[i].state, SoundVoice::kStopping);
    // Done and idle are mixed because both must count as idle.
    for (uint32_t i = 0; i < 3; ++i)
        voices[i].state = i == 0 ? SoundVoice::kDone : SoundVoice::kIdle;
    EXPECT_TRUE(pool.AreAllVoicesIdle());
    // Called first on an idle voice, then on a playing one that holds a handle; the checks below
    // cover the second call.
    SoundVoice::StopAndRelease(&voices[1]);
    voices[1].state = SoundVoice::kPlaying;
    voices[1].handle = 9;
    SoundVoice::StopAndRelease(&voices[1]);
    EXPECT_EQ(voices[1].state, SoundVoice::kStopping);
    EXPECT_EQ(voices[1].GetHandle(), 0u);
}

TEST_F(VoicePoolTest, UpdateAndBankFollowTheVoiceSet)
{
    RecordingCore core;
    AudioMixGraph graph;
    graph.core = &core;
    graph.gameStep = 0.016f;
    VoiceMuteList mute;
    EXPECT_FALSE(pool.IsBankLoaded(graph));
    // Set 20 is not registered yet, so the pool finds nothing to step.
    pool.Update(graph, mute, true);
    EXPECT_EQ(voices[0].updated, nullptr) << "no set: no update";
    // Two core voices for a pool of three, under the id that SetUp gave to InitForBank.
    graph.RegisterVoiceSet(0, 2, 20, "RaceCarEntity", *FindVoiceType(0));
    EXPECT_TRUE(pool.IsBankLoaded(graph));
    pool.UpdateVoices(graph, mute, {1, 2, 3, 1}, 0, true);
    EXPECT_EQ(pool.listenerPosition.y, 2.0f);
    const VoiceSetRecord* record = graph.FindVoiceSet(20);
    EXPECT_EQ(voices[0].updated, &record->slots[0]);
    EXPECT_EQ(voices[1].updated, &record->slots[1]);
    EXPECT_EQ(voices[2].updated, nullptr) << "the set has two core voices";
    EXPECT_TRUE(voices[0].lastPause);
    EXPECT_EQ(voices[0].lastStep, 0.016f);
    // Update passes a zero listener, which replaces the position set above.
    pool.Update(graph, mute, false);
    EXPECT_EQ(pool.listenerPosition.y, 0.0f);
}

// No voice set is registered in this test; the gains move all the same because ranking comes
// before the set lookup.
TEST_F(VoicePoolTest, DistancePriorityMovesGainsFivePercentAFrame)
{
    RecordingCore core;
    AudioMixGraph graph;
    graph.core = &core;
    PoolRecordingVoice near[5];
    SoundVoice* list[5];
    const float distances[5] = {40.0f, 10.0f, 30.0f, 20.0f, 5.0f};
    for (uint32_t i = 0; i < 5; ++i)
    {
        list[i] = &near[i];
        near[i].state = SoundVoice::kPlaying;
        near[i].SetPosition({distances[i], 0.0f, 0.0f, 1.0f});
    }
    // Left sounding, it would rank first at distance 5 and push the voice at 30 out of the three
    // audible places.
    near[4].state = SoundVoice::kStopping; // the nearest is no longer sounding
    VoicePool p;
    p.InitForBank(1);
    p.SetVoices(list, 5, true);
    p.UpdateVoices(graph, VoiceMuteList{}, {0, 0, 0, 1}, 3, false);
    // Active by distance: 10, 20, 30 audible; 40 and the stopping voice not.
    const float audible = 1.0f, faded = 1.0f + (0.5f - 1.0f) * 0.05f;
    // Here faded is 0.975, one step of 0.05 from 1.0 toward 0.5.
    const float expected[5] = {faded, audible, audible, audible, faded};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(near[i].poolGain, expected[i]) << i;
    p.UpdateVoices(graph, VoiceMuteList{}, {0, 0, 0, 1}, 3, false);
    // The second step gives 0.975 - 0.475 * 0.05 = 0.95125.
    EXPECT_FLOAT_EQ(near[0].poolGain, faded + (0.5f - faded) * 0.05f) << "approaches 0.5, not at once";
    EXPECT_GT(near[0].poolGain, 0.5f);
}
} // namespace
