/*
 * Drives a SirenSound step by step against a pool of four voices and checks which sound it plays,
 * at what level and pitch, and which state it reaches. The siren block is the input: a test sets a
 * pattern, horn timer, blip or impact value there, calls Update with a time step and then looks at
 * the siren's active voice. The tests write a voice's progress into readBack by hand, because the
 * fade-in follows it. The random ring is shared between SirenSound objects and Init reseeds it,
 * which makes the random picks repeatable.
 */
#include "racecar/siren_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "racecar/entity.h"

namespace siren_sound_test
{
class SirenCar : public Entity
{
public:
    void PostUpdate() override {}
};

class SirenSoundTest : public ::testing::Test
{
protected:
    VoicePool pool;
    SampleVoice voiceArray[4];
    SoundVoice* voiceArrayPointers[4] = {};
    SirenCar car;
    SirenBlock block;
    std::vector<uint64_t> patterns = {101, 102, 103};
    std::vector<uint64_t> horn = {201, 202};
    std::vector<uint64_t> alternate = {301};
    SirenSoundRecord record;
    SirenSound siren;
    const SirenTuning tuning = {2.0f, 1.0f};

    // Some tests call this again to start over. It renews the voices, the pool, the car's matrix
    // and the siren, but leaves the sound lists, sirenPattern and hornTimer as the test last set
    // them.
    void SetUp() override
    {
        for (SampleVoice& v : voiceArray)
            v.Reset();
        GiveTestVoices(pool, voiceArray, voiceArrayPointers);
        car.worldMatrix.rows[0] = {1, 0, 0, 0};
        car.worldMatrix.rows[1] = {0, 1, 0, 0};
        car.worldMatrix.rows[2] = {0, 0, 1, 0};
        car.worldMatrix.rows[3] = {0, 0, 0, 1};
        Bind();
        block.sirenRecord = &record;
        block.sirenListener[0] = 7;
        block.sirenListener[1] = 8;
        // Far past the one second over which an impact wobble dies away, so pitches elsewhere are
        // checked without it.
        block.impactAudioTimer = 100.0f;
        siren.Construct();
        siren.Init();
        siren.Start(&car, &pool, &block);
    }
    // Must run again after a test changes a list, so that the record matches the list's current
    // contents.
    void Bind()
    {
        record.patterns = patterns;
        record.horn = horn;
        record.alternate = alternate;
        record.endCue = 401;
    }
    void Update(float dt, bool wrecked = false) { siren.Update(dt, wrecked, dt, tuning); }
    // The siren has two voice handles, and active (0 or 1) picks the current one. A cross-fade
    // flips it, so a test that still needs the old voice must keep its pointer. The result can be
    // null.
    SoundVoice* Active() { return pool.FindVoice(siren.voices[siren.active]); }
    SoundVoice* Other() { return pool.FindVoice(siren.voices[siren.active ^ 1]); }
    // Pattern 1 started and past its fade-in.
    SoundVoice* PlayFirstPattern()
    {
        block.sirenPattern = 1;
        Update(0.05f);
        SoundVoice* v = Active();
        // 0.3 s lies past the 0.2 s fade-in, so the next update takes the siren to kPlaying.
        if (v != nullptr)
            v->readBack[0] = 0.3f;
        Update(0.05f);
        return v;
    }
};

TEST_F(SirenSoundTest, InitReseedsTheSharedRingSoTheSequenceStartsOver)
{
    const ShakeRandom& ring = GetSirenRandomRing();
    const float seeded[8] = {1.19289f,  1.70422f,  1.766567f, 1.733752f,
                             1.223463f, 1.142501f, 1.710498f, 1.93719f};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(ring.delayLine[i], seeded[i]) << i;
    EXPECT_EQ(ring.state, 0xE9581A5626360B98ull);
    EXPECT_EQ(ring.index, 0u);
    EXPECT_EQ(siren.lastPattern, -1);
    EXPECT_EQ(siren.envelopeLevel, 1.0f);

    std::vector<float> first;
    // Twelve draws run past the eight seeded values, so the comparison below also covers numbers
    // the ring made itself.
    for (int i = 0; i < 12; ++i)
        first.push_back(GetSirenRandomRing().NextFloat());
    EXPECT_EQ(first[0], 1.19289f);
    EXPECT_EQ(first[7], 1.93719f);
    SirenSound other;
    // Init on a different object rewinds the same ring.
    other.Init();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(GetSirenRandomRing().NextFloat(), first[size_t(i)]) << i;
}

TEST_F(SirenSoundTest, PatternFourPlaysTheFirstSampleWithABreathingLevel)
{
    block.sirenPattern = 4;
    Update(0.5f);
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(TestVoiceSoundId(*Active()), 101u) << "pattern 4 plays sample 1";
    EXPECT_EQ(Active()->channel.offset, 7u);
    EXPECT_EQ(Active()->channel.valid, 8u);
    const uint32_t handle = siren.voices[siren.active];
    EXPECT_FLOAT_EQ(siren.envelopeLevel, 0.8f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(siren.envelopeLevel, 0.9f);
    // At 0.1 a step, two more steps from 0.9 would give 1.1; the level has to stop at 1.0.
    Update(0.5f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(siren.envelopeLevel, 1.0f);
    // Leaving pattern 4 must not make the level jump: it is 0.9 after two steps and back at 0.8
    // after the third.
    block.sirenPattern = 1;
    Update(0.5f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(siren.envelopeLevel, 0.9f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(siren.envelopeLevel, 0.8f);
    EXPECT_EQ(siren.envelopeState, 0u);
    EXPECT_EQ(siren.voices[siren.active], handle) << "patterns 4 and 1 are one sample: no cross-fade";
}

TEST_F(SirenSoundTest, APatternChangeCrossFadesOntoTheOtherVoice)
{
    SoundVoice* first = PlayFirstPattern();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kPlaying));
    EXPECT_FLOAT_EQ(first->level, 0.8f);

    block.sirenPattern = 2;
    Update(0.05f);
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kFadingOut));
    ASSERT_NE(Active(), nullptr);
    EXPECT_NE(Active(), first);
    EXPECT_EQ(TestVoiceSoundId(*Active()), 102u);
    EXPECT_EQ(Active()->fadeDuration, 0.2f);
    EXPECT_EQ(Active()->fadeMode, SoundVoice::kFadeIn);
    // 0.05 s of the 0.15 s has passed, which leaves two thirds of 0.8.
    EXPECT_FLOAT_EQ(first->level, 0.8f * (0.1f / 0.15f)) << "the old sample falls over 0.15 s";
    EXPECT_TRUE(first->IsActive());

    // The new voice is 0.1 s into its 0.2 s fade, hence half of 0.8 below. The step brings the old
    // sample's fade to 0.05 + 0.11 = 0.16 s, just past its end.
    Active()->readBack[0] = 0.1f;
    Update(0.11f);
    EXPECT_EQ(first->state, SoundVoice::kStopping) << "the old sample ends when its fade is done";
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kFadingIn));
    ASSERT_NE(Active(), nullptr);
    EXPECT_FLOAT_EQ(Active()->level, 0.5f * 0.8f) << "the new sample carries on fading in";

    // Fading in, the level follows the voice's progress, and past the fade it plays on.
    Active()->readBack[0] = 0.15f;
    Update(0.01f);
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kFadingIn));
    // 0.15 s of 0.2 s is 0.75; the 0.25 s set next is beyond the fade.
    EXPECT_FLOAT_EQ(Active()->level, 0.75f * 0.8f);
    Active()->readBack[0] = 0.25f;
    Update(0.01f);
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kPlaying));
    EXPECT_FLOAT_EQ(Active()->level, 0.8f);
}

TEST_F(SirenSoundTest, HornTimerPlaysAHornEntryAndAnEmptyListPlaysNothing)
{
    block.hornTimer = 0.8f;
    Update(0.05f);
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(TestVoiceSoundId(*Active()), 201u) << "0xE9581A56 modulo 2 is entry 0";
    EXPECT_NE(GetSirenRandomRing().state, 0xE9581A5626360B98ull) << "the draw moves the state on";

    // The first half took a voice and moved the ring on, so the empty list needs a fresh pool and
    // siren.
    SetUp();
    horn.clear();
    Bind();
    block.hornTimer = 0.8f;
    Update(0.05f);
    // The counter still at 1 means that no voice was handed out.
    EXPECT_EQ((pool.counter - 1), 0u) << "an empty horn list plays nothing";
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kIdle));
}

TEST_F(SirenSoundTest, PatternEntryIsClampedIntoTheList)
{
    struct Case
    {
        int32_t pattern;
        size_t count;
        uint64_t sound;
    };
    // Patterns count from 1, and entry pattern - 1 is held within the list: 6 of 2 gives 5, held
    // to 1, so 102; -2 gives -3, held to 0, so 101. Sound 0 stands for no voice. Pattern 4 does
    // not belong here, since it plays the first sample.
    const Case cases[] = {{1, 3, 101}, {2, 3, 102},  {3, 3, 103}, {3, 2, 102},
                          {6, 2, 102}, {-2, 3, 101}, {2, 0, 0}};
    for (const Case& c : cases)
    {
        SetUp();
        // SetUp does not refill the list, so growing it from 2 back to 3 appends a 0. The -2 case
        // after that plays entry 0 and never meets it; a new case that needs 103 must come before
        // the shrinking ones.
        patterns.resize(c.count);
        Bind();
        block.sirenPattern = c.pattern;
        Update(0.05f);
        const SoundVoice* v = Active();
        EXPECT_EQ(v != nullptr ? TestVoiceSoundId(*v) : 0u, c.sound) << c.pattern << " of " << c.count;
    }
}

TEST_F(SirenSoundTest, RoofAttenuatesTheLevel)
{
    // The three levels fit 0.8 x (0.6 + 0.4 x up.y): upright 0.8, on its side 0.48, on its roof
    // 0.16.
    const float cases[][2] = {{1.0f, 0.8f}, {0.0f, 0.48f}, {-1.0f, 0.16f}};
    for (const auto& c : cases)
    {
        SetUp();
        // Has to follow SetUp, which puts the up vector back to 1.
        car.worldMatrix.rows[1].y = c[0];
        SoundVoice* v = PlayFirstPattern();
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->level, c[1]) << "up.y " << c[0];
    }
}

TEST_F(SirenSoundTest, WreckedCarPitchFallsThenTheEndCuePlays)
{
    SoundVoice* v = PlayFirstPattern();
    ASSERT_NE(v, nullptr);
    block.engineLoad = 1.0f;
    Update(1.5f, true);
    // Halfway through the 3 s fall, the pitch is the square root of 1 - 1.5 / 3.
    EXPECT_FLOAT_EQ(v->pitch, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(v->level, 2.0f * 0.8f);
    // 2.9 s in total, still short of the 3 s at which the end cue is due; the 0.1 s step after it
    // gets there.
    Update(1.4f, true);
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kPlaying));
    Update(0.1f, true);
    EXPECT_EQ(siren.endCue, 1);
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kFadingOut));
    Update(0.05f, true);
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(TestVoiceSoundId(*Active()), 401u);
    EXPECT_EQ(siren.fromSpecialList, 1);
    EXPECT_EQ(Active()->pitch, 1.0f) << "the end cue keeps its own pitch";
    Active()->readBack[0] = 0.5f;
    // Five steps take the wreck time from 3.05 s to 3.55 s.
    for (int i = 0; i < 5; ++i)
        Update(0.1f, true);
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kFadingOut)) << "past 3.5 s the cue fades too";
}

TEST_F(SirenSoundTest, ImpactWobbleAndVanishedVoice)
{
    SoundVoice* v = PlayFirstPattern();
    ASSERT_NE(v, nullptr);
    block.engineLoad = 2.0f;
    block.impactAudioTimer = 0.5f;
    block.impactAudioValue = 0.4f;
    Update(0.125f);
    EXPECT_FLOAT_EQ(siren.lfoDepth, 0.2f) << "0.4 x (1 - 0.5) / 1";
    // The wobble runs at 2 cycles per second over all the time since the start: 0.05 + 0.05 +
    // 0.125 = 0.225 s. That makes the pitch about 1.862, below the engine load's 2.
    const float phase = 2.0f * 6.28318530718f * 0.225f;
    EXPECT_NEAR(v->pitch, 2.0f * (1.0f - 0.2f + (std::sin(phase) * 0.5f + 0.5f) * 0.2f), 1e-5f);

    FinishTestVoice(*v);
    // The siren notices the lost voice in this update and only goes idle; the restart takes one
    // more, with the pattern still set.
    Update(0.05f);
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kIdle));
    Update(0.05f);
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kFadingIn)) << "the loop starts over";
}

TEST_F(SirenSoundTest, BlipPausesAndStopClearsBothVoices)
{
    block.sirenBlip = 1;
    block.sirenPattern = 1;
    Update(0.05f);
    // The ring's first value, 1.19289, less 1 gives the 0.19289. The pause is about 0.214 squared,
    // or 0.0458 s.
    const float pause = (0.19289f * 0.85f + 0.05f);
    EXPECT_NEAR(siren.blipTimer, pause * pause, 1e-6f);
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(TestVoiceSoundId(*Active()), 101u);

    SoundVoice* v = Active();
    EXPECT_TRUE(siren.Stop());
    EXPECT_EQ(v->state, SoundVoice::kStopping);
    EXPECT_EQ(siren.pool, nullptr);
    EXPECT_EQ(siren.state, uint32_t(SirenSound::kIdle));
    EXPECT_EQ(siren.lastPattern, -1);
}
TEST_F(SirenSoundTest, ABlipPicksThePatternEntryOfTheRingsHighWordBit)
{
    block.sirenBlip = 1;
    block.sirenPattern = 1;
    // Draw the shared ring on until its state's high word is odd: the blip then picks entry 1.
    ShakeRandom& ring = GetSirenRandomRing();
    // The draws must come after SetUp, whose Init would rewind the ring. The limit of 64 keeps the
    // loop finite, and the assertion below reports a ring that never turned odd.
    for (int i = 0; i < 64 && ((ring.state >> 32) & 1u) == 0; ++i)
        ring.NextFloat();
    ASSERT_EQ((ring.state >> 32) & 1u, 1u);
    const uint64_t before = ring.state;
    Update(0.05f);
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(TestVoiceSoundId(*Active()), 102u) << "entry 1";
    EXPECT_NE(ring.state, before) << "the pick moves the ring on";
}
} // namespace siren_sound_test
