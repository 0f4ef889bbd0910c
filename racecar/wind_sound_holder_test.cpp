/*
 * Drives the wind holder with sample voices owned by a fixture and checks the numbers that come
 * out after one or more updates. Covered are the speed factor on narrow and empty ranges, the ring
 * delay of voices C and D, the level split within a pair, starting and stopping with the sound
 * setting, and the filter rates in open and closed spaces. Expected levels are rebuilt from the
 * holder's own filters and ring, so those checks test the mixing and not the filter targets.
 */
#include "racecar/wind_sound_holder.h"

#include "audio/audio_module.h"
#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wind_holder_test
{
// Leaves voices A and B unset, so a test that wants the first pair attaches them itself. Sounds 40
// to 43 tell the four voices apart, and the speed range of 10 to 50 makes 30 the halfway point.
struct WindFixture
{
    WindData data;
    WindEnvironment environment;
    AudioModule audio;
    SampleVoice voices[4];
    WindSoundHolder holder;
    const uint32_t words[2] = {3, 4};

    WindFixture()
    {
        data.lowSpeed = 10.0f;
        data.highSpeed = 50.0f;
        for (uint32_t i = 0; i < 4; ++i)
            data.sounds[i][0] = 40 + i;
        data.gain = 2.0f;
        data.shaping[0] = 0.2f;
        data.shaping[1] = 0.6f;
        data.shaping[2] = 0.5f;
        // The holder's voices are reserved ones.
        for (SampleVoice& v : voices)
            v.handle = SoundVoiceHandle::kReserved;
        holder.voiceC = &voices[2];
        holder.voiceD = &voices[3];
    }
    void Update(float speed) { holder.Update(speed, environment, data, audio, words); }
};

TEST(WindSoundHolder, SpeedFactorTreatsAnEmptyRangeAsOneUnit)
{
    WindData d;
    d.lowSpeed = 10.0f;
    d.highSpeed = 50.0f;
    EXPECT_FLOAT_EQ(WindSoundHolder::SpeedFactor(30.0f, d), 0.5f);
    EXPECT_EQ(WindSoundHolder::SpeedFactor(5.0f, d), 0.0f);
    EXPECT_EQ(WindSoundHolder::SpeedFactor(80.0f, d), 1.0f);
    // Equal, reversed and half-unit ranges all widen to 10..11, so 10.5 gives 0.5 / 1 = 0.5 each
    // time.
    for (float high : {10.0f, 5.0f, 10.5f})
    {
        d.highSpeed = high;
        EXPECT_FLOAT_EQ(WindSoundHolder::SpeedFactor(10.5f, d), 0.5f) << high;
    }
}

TEST(WindSoundHolder, EqualSpeedsGiveLevelsNotNaN)
{
    WindFixture f;
    f.data.highSpeed = f.data.lowSpeed;
    // The speed equals both limits here, which would be 0 / 0 without the one-unit minimum range.
    f.Update(f.data.lowSpeed);
    f.Update(f.data.lowSpeed + 0.5f);
    EXPECT_FALSE(std::isnan(f.voices[2].level));
    EXPECT_FALSE(std::isnan(f.voices[2].pitch));
}

TEST(WindSoundHolder, OnlyCAndDWithoutVoiceAAndTheRingDelaysThem)
{
    WindFixture f;
    f.Update(50.0f);
    EXPECT_EQ(f.holder.started, 1);
    EXPECT_EQ(f.voices[2].sound.entry.Raw(), 42u);
    EXPECT_EQ(f.voices[3].sound.entry.Raw(), 43u);
    // The first listener word becomes the channel's offset.
    EXPECT_EQ(f.voices[2].channel.offset, 3u);
    EXPECT_EQ(f.voices[0].state, SoundVoice::kIdle) << "nothing played";
    EXPECT_EQ(f.holder.filters[0].offset, 0.5f);
    EXPECT_EQ(f.holder.filters[1].offset, 0.5f);
    EXPECT_EQ(f.holder.filters[2].offset, 1.0f);
    // The ring was empty: C and D read the value written five updates ago, 0 so far.
    EXPECT_EQ(f.voices[2].level, 0.0f);
    // Four more updates bring the read position back to slot 0, which the first update wrote.
    for (int i = 0; i < 4; ++i)
        f.Update(50.0f);
    EXPECT_GT(f.voices[2].level, 0.0f) << "the first entry comes round after five updates";
    const float b = f.holder.filters[1].offset + f.holder.filters[1].value;
    // At speed 50 the speed factor is 1, so the total gain is the data's 2. The b and 1 - b shares
    // add up to the whole delayed value.
    EXPECT_NEAR(f.voices[2].level + f.voices[3].level, f.holder.ring[f.holder.ringIndex] * 2.0f, 1e-5f);
    EXPECT_NEAR(f.voices[2].level, b * f.holder.ring[f.holder.ringIndex] * 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(f.voices[2].pitch, 1.0f + f.holder.filters[2].value);

    WindFixture g;
    g.holder.voiceA = &g.voices[0];
    g.holder.voiceB = &g.voices[1];
    g.Update(30.0f);
    EXPECT_EQ(g.voices[0].sound.entry.Raw(), 40u);
    EXPECT_EQ(g.voices[1].sound.entry.Raw(), 41u);
    const float first = g.holder.filters[0].offset + g.holder.filters[0].value;
    const float b2 = g.holder.filters[1].offset + g.holder.filters[1].value;
    // Speed 30 gives a factor of (30 - 10) / 40 = 0.5 beside the gain of 2. A and B use the
    // undelayed value, so one update is enough to hear them.
    EXPECT_NEAR(g.voices[0].level, b2 * first * 2.0f * 0.5f, 1e-6f);
    EXPECT_NEAR(g.voices[1].level, (1.0f - b2) * first * 2.0f * 0.5f, 1e-6f);
}

TEST(WindSoundHolder, SoundOffStopsAndSoundOnRestarts)
{
    WindFixture f;
    f.Update(40.0f);
    ASSERT_EQ(f.holder.started, 1);
    f.audio.soundEnabled = 0;
    f.Update(40.0f);
    EXPECT_EQ(f.holder.started, 0);
    EXPECT_EQ(f.voices[2].state, SoundVoice::kStopping);
    // With started already 0 this update returns without a second Stop.
    f.Update(40.0f);
    EXPECT_EQ(f.voices[2].state, SoundVoice::kStopping) << "still stopping";
    f.audio.soundEnabled = 1;
    f.Update(40.0f);
    EXPECT_EQ(f.holder.started, 1);
    // The first update and the one after sound comes back make two plays.
    EXPECT_EQ(SoundVoiceHandle::Number(f.voices[2].handle), 2u) << "a reserved voice counts its plays";
}

TEST(WindSoundHolder, AClosedSpaceSlowsTheFilters)
{
    WindFixture open;
    WindFixture closed;
    closed.environment.hitFraction[1] = 0.5f; // m - 0.6 < 0: e = 0
    open.Update(50.0f);
    closed.Update(50.0f);
    // Filter 1 toward (1 - 0.2) x 0.5 = 0.4: open e = 1 gives rate 1, closed rate 0.05.
    EXPECT_FLOAT_EQ(open.holder.filters[0].value, 0.4f);
    // The rate at e = 0 is the slow one, so one update covers a twentieth of the way.
    EXPECT_FLOAT_EQ(closed.holder.filters[0].value, 0.4f * 0.05f);
}
} // namespace wind_holder_test

namespace wind_holder_test
{
TEST(WindSoundHolder, ANarrowSpeedRangeIsKeptAsItIsForTheFilters)
{
    // 10 to 10.5: at 10.25 the speed ratio t is 0.5, so filter 3 moves 0.05 of the way to
    // 0.5 x 0.5 (the speed factor's one-unit minimum applies to the gain only).
    WindFixture f;
    f.data.highSpeed = 10.5f;
    f.Update(10.25f);
    EXPECT_FLOAT_EQ(f.holder.filters[2].value, 0.05f * 0.5f * 0.5f);
}
} // namespace wind_holder_test
