#include "audio/voices/sound_voice.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/module/mix_core_test_support.h"

namespace
{
class PlainVoice : public SoundVoice
{
};

struct SoundVoiceTest : ::testing::Test
{
    PlainVoice voice;
    VoiceSlotRecord record;
    VoiceMuteList mute;
    RecordingCore core;
    void SetUp() override { MixCore::SetInstance(&core); }
    void TearDown() override { MixCore::SetInstance(nullptr); }
    // A playing voice whose record the mixer side owns for it.
    void StartPlaying(uint32_t number = 7)
    {
        voice.SetHandle(number);
        voice.Play({}, MixChannelAccessor::At(8));
        record.ownerHandle = voice.GetHandle();
        voice.Update(record, mute, false, 0.0f);
        ASSERT_EQ(voice.state, SoundVoice::kPlaying);
    }
};

TEST_F(SoundVoiceTest, HandlesAndPlay)
{
    EXPECT_TRUE(voice.SetHandle(0x1234567));
    EXPECT_EQ(voice.GetHandle(), 0x234567u);
    voice.Play({}, MixChannelAccessor::At(24));
    EXPECT_EQ(voice.GetHandle(), 0x234567u) << "a number without the valid bit stays";
    EXPECT_EQ(voice.state, SoundVoice::kStarting);
    EXPECT_EQ(voice.channel.offset, 24u);
    // A reserved voice's word advances by one under the valid bit, wrapping at 2^24.
    voice.handle = 0x80000000u;
    voice.Play({}, MixChannelAccessor{});
    EXPECT_EQ(voice.GetHandle(), 0x80000001u);
    voice.handle = 0x80FFFFFFu;
    voice.Play({}, MixChannelAccessor{});
    EXPECT_EQ(voice.GetHandle(), 0x80000000u);
    EXPECT_TRUE(voice.ReleaseHandle());
    EXPECT_EQ(voice.GetHandle(), 0u);
}

TEST_F(SoundVoiceTest, StopOnlyFromStartingToStopping)
{
    for (int32_t s = 0; s <= 11; ++s)
    {
        voice.state = s;
        EXPECT_EQ(voice.Stop(), s);
        EXPECT_EQ(voice.state, s >= 3 && s <= 10 ? 10 : s) << s;
        EXPECT_EQ(voice.IsActive(), s >= 3 && s <= 10) << s;
    }
}

TEST_F(SoundVoiceTest, ResetParametersAndReset)
{
    voice.level = 0.2f;
    voice.poolGain = 0.3f;
    voice.pitch = 2.0f;
    voice.muteGain = 0.0f;
    voice.fadeGain = 0.5f;
    voice.fadeDuration = 1.0f;
    voice.fadeTimeLeft = 0.5f;
    voice.fadeMode = 2;
    voice.readBack[0] = 4.0f;
    voice.channel = MixChannelAccessor::At(8);
    voice.SetPosition({1, 2, 3, 1});
    voice.velocity = {1, 1, 1, 0};
    voice.channelValues[2] = 0.7f;
    voice.handle = 9;
    voice.state = 6;
    voice.ResetParameters();
    EXPECT_EQ(voice.level, 1.0f);
    EXPECT_EQ(voice.poolGain, 1.0f);
    EXPECT_EQ(voice.pitch, 1.0f);
    EXPECT_EQ(voice.muteGain, 1.0f);
    EXPECT_EQ(voice.fadeGain, 1.0f);
    EXPECT_EQ(voice.fadeDuration, 0.0f);
    EXPECT_EQ(voice.fadeTimeLeft, 0.0f);
    EXPECT_EQ(voice.fadeMode, 0);
    EXPECT_EQ(voice.readBack[0], 0.0f);
    EXPECT_TRUE(voice.channel.IsNull());
    EXPECT_TRUE(voice.sound.IsNull());
    EXPECT_EQ(voice.transform.rows[3].x, 0.0f);
    EXPECT_EQ(voice.transform.rows[3].w, 0.0f);
    EXPECT_EQ(voice.transform.rows[1].y, 1.0f);
    EXPECT_EQ(voice.velocity.x, 0.0f);
    EXPECT_EQ(voice.handle, 9u) << "parameters only";
    EXPECT_EQ(voice.state, 6);
    voice.Reset();
    EXPECT_EQ(voice.state, SoundVoice::kIdle);
    EXPECT_EQ(voice.handle, 0u);
    EXPECT_EQ(voice.channelValues[2], 0.0f);
}

TEST_F(SoundVoiceTest, StartWaitsForTheOwnerAndStopEndsOnceReleased)
{
    voice.SetHandle(7);
    voice.Play({}, {});
    mute.count = 1;
    mute.entries[0][0] = 0x1234; // a set entry mutes
    record.readBack[0] = 0.5f;
    record.readBack[1] = 0.25f;
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kStarting);
    EXPECT_EQ(voice.muteGain, 0.0f);
    EXPECT_EQ(voice.readBack[1], 0.25f);
    record.ownerHandle = 7;
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kPlaying) << "playing in the same call";
    EXPECT_EQ(voice.muteGain, 0.0f);
    mute.count = 0;
    voice.Update(record, mute, false, 0.1f);
    EXPECT_FLOAT_EQ(voice.muteGain, 0.1f) << "10 % of the way to the list's gain";
    mute.count = 2;
    mute.entries[1][0] = 0; // an entry with a zero first word unmutes
    voice.Update(record, mute, false, 0.1f);
    EXPECT_FLOAT_EQ(voice.muteGain, 0.19f);

    // Another voice takes the record: this one stops and, once the record is free, is done.
    record.ownerHandle = 8;
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kStopping);
    record.ownerHandle = 0;
    voice.level = 0.3f;
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kDone);
    EXPECT_EQ(voice.level, 1.0f);
    EXPECT_EQ(voice.GetHandle(), 0u) << "a pool handle goes back";

    // A reserved voice keeps its word.
    voice.handle = 0x80000003u;
    voice.state = SoundVoice::kStopping;
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kDone);
    EXPECT_EQ(voice.GetHandle(), 0x80000003u);
}

TEST_F(SoundVoiceTest, FadesInAndOut)
{
    StartPlaying();
    voice.fadeMode = SoundVoice::kFadeIn;
    voice.fadeDuration = voice.fadeTimeLeft = 0.4f;
    voice.Update(record, mute, false, 0.1f);
    EXPECT_FLOAT_EQ(voice.fadeGain, 0.25f);
    voice.Update(record, mute, false, 0.35f);
    EXPECT_EQ(voice.fadeMode, 0);
    EXPECT_EQ(voice.fadeGain, 1.0f);

    // 0.5 s out in steps of 0.125: still playing at exactly 0.5 s, stopped on the next update.
    voice.fadeMode = SoundVoice::kFadeOutStop;
    voice.fadeDuration = voice.fadeTimeLeft = 0.5f;
    for (int i = 0; i < 3; ++i)
        voice.Update(record, mute, false, 0.125f);
    EXPECT_FLOAT_EQ(voice.fadeGain, 0.25f);
    voice.Update(record, mute, false, 0.125f);
    EXPECT_EQ(voice.state, SoundVoice::kPlaying);
    EXPECT_EQ(voice.fadeGain, 0.0f);
    voice.Update(record, mute, false, 0.125f);
    EXPECT_EQ(voice.state, SoundVoice::kStopping);
    EXPECT_EQ(voice.fadeGain, 0.0f);
}

TEST_F(SoundVoiceTest, StopWhenFinishedWaitsForALaterBatch)
{
    StartPlaying();
    voice.fadeMode = SoundVoice::kStopWhenFinished;
    core.batches = 10;
    record.batchStamp = 10;
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kPlaying) << "not finished";
    record.finished = 1;
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kPlaying) << "no batch after the stamp yet";
    core.batches = 11;
    voice.Update(record, mute, true, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kStopping) << "stopped, and the pause is not taken";
}

TEST_F(SoundVoiceTest, PauseAndResume)
{
    StartPlaying();
    voice.Update(record, mute, true, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kPauseRequested);
    voice.Update(record, mute, true, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kPauseRequested) << "waits for the paused flag";
    record.paused = 1;
    voice.Update(record, mute, true, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kPaused);
    voice.Update(record, mute, true, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kPaused);
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kResumeRequested);
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kResumeRequested) << "waits for the flag to clear";
    record.paused = 0;
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kPlaying);

    // Pause then resume within a frame: 6 → 7 → 9 → 6 without 8.
    voice.Update(record, mute, true, 0.1f);
    ASSERT_EQ(voice.state, SoundVoice::kPauseRequested);
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kResumeRequested);
    voice.Update(record, mute, false, 0.1f);
    EXPECT_EQ(voice.state, SoundVoice::kPlaying);
}

TEST(SignedAngleAroundAxisTest, DegreesAndSign)
{
    const KoMathVPU::Vector4 up = {0, 1, 0, 0};
    const KoMathVPU::Vector4 forward = {0, 0, 1, 0};
    struct Case
    {
        KoMathVPU::Vector4 b;
        float degrees;
    };
    // The sign follows (b' × a')·n: positive for b to the −x side of forward about +y.
    const Case cases[] = {
        {{0, 0, 1, 0}, 0.0f},          {{-1, 0, 0, 0}, 90.0f},       {{1, 0, 0, 0}, -90.0f},
        {{0, 0, -1, 0}, 180.0f},       {{-1, 0, 1, 0}, 45.0f},       {{3, 5, -3, 0}, -135.0f},
        {{-2, 7, 0.0001f, 0}, 89.997f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SignedAngleAroundAxis(forward, c.b, up), c.degrees, 2e-3f) << c.b.x << "," << c.b.z;
    // A tilted axis: a quarter turn of a about n.
    const float s = std::sqrt(0.5f);
    const KoMathVPU::Vector4 n = {s, s, 0, 0};
    const KoMathVPU::Vector4 a = {s, -s, 0, 0};
    EXPECT_NEAR(SignedAngleAroundAxis(a, {0, 0, 1, 0}, n), 90.0f, 2e-3f);
    EXPECT_NEAR(SignedAngleAroundAxis(a, {0, 0, -1, 0}, n), -90.0f, 2e-3f);
    // The estimate's last bits show near 0: a hundredth of a degree or so.
    EXPECT_NEAR(SignedAngleAroundAxis(a, a, n), 0.0f, 0.05f);
}
} // namespace
