/*
 * Checks the level meter and the pause plug-in against values worked out by hand. The meter tests
 * construct a VuMeter on a fake mix, fill the input with a known level, call Process and read the
 * published attributes. The pause tests put the plug-in on a voice and drive it step by step: a
 * posted command takes effect only when the command buffer is executed, and direct calls to Tick
 * take the place of the timer. ApplyPauseRequests carries out the voice's pending pause or resume,
 * so the order of these calls is part of what is checked.
 */
#include "audio/plugins/meter_pause.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/core/audio_core_test_support.h"
#include "audio/core/voice.h"
#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
struct MeterRig
{
    // The rate belongs to the fake mix, while efficiency and window go into the constructor cells
    // in the order of ConstructorIndex.
    MeterRig(uint8_t channels, float efficiency, float window, float rate = 48000.0f) : mix(rate)
    {
        cells[0] = ValueCell::FromFloat(efficiency);
        cells[1] = ValueCell::FromFloat(window);
        m = mix.Create<VuMeter>(VuMeter::Descriptor(), channels, channels, cells);
    }
    // A frame whose channel c holds amplitude level(c) with alternating signs.
    template <typename F> void Frame(F level)
    {
        // With alternating signs the mean square is level squared and the peak is the level
        // itself, so expected values follow directly from level(c). Every channel of the fake mix
        // is filled, not just those the meter was built for.
        for (uint32_t c = 0; c < FakeMix::kChannels; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                mix.In(c)[i] = (i % 2 == 0 ? 1.0f : -1.0f) * level(c);
        const std::vector<float> before = mix.CopyInput();
        EXPECT_EQ(VuMeter::Process(m, &mix.mixer, 0), 1u);
        EXPECT_EQ(mix.CopyInput(), before) << "the meter leaves the signal";
    }
    FakeMix mix;
    ValueCell cells[2];
    VuMeter* m;
};

TEST(VuMeterTest, WindowAndRingLengths)
{
    // 10 ms at 48000 Hz is 480 samples, or 1.875 blocks of 256, which gives 2; 30 ms is 5.625
    // blocks and gives 6. 1 ms is less than a block and is held at the minimum of 1.
    EXPECT_EQ(VuMeter::WindowFrames(48000.0f, 10.0f), 2);
    EXPECT_EQ(VuMeter::RingLength(10.0f), 2u);
    EXPECT_EQ(VuMeter::RingLength(30.0f), 6u);
    EXPECT_EQ(VuMeter::RingLength(1.0f), 1u);
    EXPECT_EQ(VuMeter::WindowFrames(8000.0f, 1.0f), 1);
    // The ring is sized for 48000 Hz, so at that rate the window must equal the ring length
    // exactly and the cap in Process must not shorten it.
    for (float ms = 1.0f; ms <= 1000.0f; ms += 1.0f)
        ASSERT_EQ(uint32_t(VuMeter::WindowFrames(48000.0f, ms)), VuMeter::RingLength(ms)) << ms;

    // The tail is window blocks times efficiency times 256 samples: 2 * 1 * 256 = 512.
    MeterRig rig(2, 1.0f, 10.0f);
    EXPECT_EQ(rig.m->windowFrames, 2);
    EXPECT_EQ(rig.m->ringLength, 2);
    EXPECT_EQ(rig.m->tail, 512.0f);
    EXPECT_EQ(rig.m->efficiency, 1);
    // An efficiency of 4.4 becomes 4. At 96000 Hz, 30 ms would span more than 11 blocks, but the
    // ring holds only 6, so the window stays at 6.
    MeterRig fast(2, 4.4f, 30.0f, 96000.0f);
    EXPECT_EQ(fast.m->efficiency, 4);
    EXPECT_EQ(fast.m->windowFrames, 6) << "capped at the ring sized for 48000 Hz";
    EXPECT_EQ(fast.m->tail, 6.0f * 4.0f * 256.0f);
    // An efficiency of 100 turns the meter off, and a meter that is off has no tail.
    MeterRig off(2, 100.0f, 30.0f);
    EXPECT_EQ(off.m->efficiency, VuMeter::kOff);
    EXPECT_EQ(off.m->tail, 0.0f);
    EXPECT_EQ(VuMeter::GetInstanceSize(nullptr) % 8, 0u);
}

TEST(VuMeterTest, PublishingFollowsTheChannelMap)
{
    // Each row is one channel's RMS, peak and largest peak. The three kinds lie 6 apart, and the
    // right channel uses index 2 because index 1 is not part of the stereo layout.
    const int32_t stereo[][3] = {{0, 6, 12}, {2, 8, 14}};
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(VuMeter::AttributeFor(2, c, k), stereo[c][k]);
    // Channels 5 and 6 of eight go to the far rear attributes at 18 and 19, and the last channel
    // takes index 5.
    const int32_t eight[] = {0, 1, 2, 3, 4, 18, 19, 5};
    for (uint32_t c = 0; c < 8; ++c)
        EXPECT_EQ(VuMeter::AttributeFor(8, c, 0), eight[c]) << c;
    // The far rear attributes come in pairs, so a kind is 2 further on instead of 6: 18 + 2 * 2 =
    // 22.
    EXPECT_EQ(VuMeter::AttributeFor(8, 5, 2), 22);
    EXPECT_EQ(VuMeter::AttributeFor(8, 7, 1), 11);
    EXPECT_EQ(VuMeter::AttributeFor(6, 5, 0), 5);
    EXPECT_EQ(VuMeter::AttributeFor(1, 0, 1), 7);
    EXPECT_EQ(VuMeter::AttributeFor(4, 2, 0), 3);
    EXPECT_EQ(VuMeter::AttributeFor(7, 6, 0), 19);
    // Layouts of three and five channels have no mapping, hence -1.
    EXPECT_EQ(VuMeter::AttributeFor(3, 0, 0), -1);
    EXPECT_EQ(VuMeter::AttributeFor(5, 4, 0), -1);

    MeterRig rig(2, 1.0f, 10.0f);
    // Channel 0 gets 0.5 and channel 1 gets 0.75. Both are exact in binary, so the peaks can be
    // compared with EXPECT_EQ.
    rig.Frame([](uint32_t c) { return 0.5f + 0.25f * float(c); });
    for (uint32_t a = 0; a < VuMeter::kAttributeCount; ++a)
    {
        const float v = rig.m->Parameter(a);
        if (a == 6 || a == 12)
            EXPECT_EQ(v, 0.5f) << a;
        else if (a == 8 || a == 14)
            EXPECT_EQ(v, 0.75f) << a;
        else if (a == 0 || a == 2)
            EXPECT_GT(v, 0.0f) << a;
        else
            EXPECT_EQ(v, 0.0f) << a;
    }
    // A layout without a mapping must leave all attributes at 0 even though the input carries a
    // signal.
    MeterRig three(3, 1.0f, 10.0f);
    three.Frame([](uint32_t) { return 0.5f; });
    for (uint32_t a = 0; a < VuMeter::kAttributeCount; ++a)
        EXPECT_EQ(three.m->Parameter(a), 0.0f);
}

TEST(VuMeterTest, RunningRmsOverTheWindowWithPeaks)
{
    MeterRig rig(2, 1.0f, 10.0f);
    rig.Frame([](uint32_t) { return 0.6f; });
    EXPECT_NEAR(rig.m->Parameter(0), std::sqrt(0.36f / 2.0f), 1e-6f) << "half the window is filled";
    rig.Frame([](uint32_t) { return 0.6f; });
    EXPECT_NEAR(rig.m->Parameter(0), 0.6f, 1e-6f);
    EXPECT_EQ(rig.m->ringPosition, 0) << "the window wrapped at w - 1";
    // One block of 0.6 has left the two-block window, so the mean square is 0.18 + 0.02 = 0.2 and
    // the RMS about 0.447. The last peak follows the new block at once.
    rig.Frame([](uint32_t) { return 0.2f; });
    EXPECT_NEAR(rig.m->Parameter(0), std::sqrt(0.36f / 2.0f + 0.04f / 2.0f), 1e-6f);
    EXPECT_EQ(rig.m->Parameter(6), 0.2f);
    EXPECT_EQ(rig.m->Parameter(12), 0.6f) << "the largest peak holds";
    rig.Frame([](uint32_t) { return 0.2f; });
    EXPECT_NEAR(rig.m->Parameter(2), 0.2f, 1e-6f);

    // The reset is a posted command, so the attributes are cleared only when the commands are run.
    ASSERT_TRUE(VuMeter::PostReset(rig.m));
    rig.mix.RunCommands();
    for (uint32_t a = 0; a < VuMeter::kAttributeCount; ++a)
        EXPECT_EQ(rig.m->Parameter(a), 0.0f);
    // If the reset had left old mean squares in the ring, the RMS here would be above the value of
    // a single 0.1 block in a two-block window.
    rig.Frame([](uint32_t) { return 0.1f; });
    EXPECT_EQ(rig.m->Parameter(12), 0.1f);
    EXPECT_NEAR(rig.m->Parameter(0), std::sqrt(0.01f / 2.0f), 1e-6f) << "the rings were cleared too";
}

TEST(VuMeterTest, EfficiencyExaminesOneFrameInE)
{
    MeterRig rig(2, 4.0f, 30.0f);
    for (uint32_t frame = 0; frame < 9; ++frame)
    {
        rig.Frame([frame](uint32_t) { return 0.01f * float(frame + 1); });
        // Integer division gives the last block examined: for block 5, 5 / 4 * 4 + 1 = 5, so the
        // peak still reads 0.05 from block 4.
        const float examined = 0.01f * float(frame / 4 * 4 + 1);
        EXPECT_FLOAT_EQ(rig.m->Parameter(6), examined) << frame;
    }
    MeterRig off(2, 100.0f, 30.0f);
    off.Frame([](uint32_t) { return 0.5f; });
    EXPECT_EQ(off.m->Parameter(6), 0.0f);
}

TEST(VuMeterTest, ANewOutputRateRestartsTheWindow)
{
    MeterRig rig(2, 1.0f, 30.0f);
    rig.Frame([](uint32_t) { return 0.5f; });
    EXPECT_EQ(rig.m->ringPosition, 1);
    // At half the rate 30 ms is 2.8 blocks, so the window shrinks from 6 to 3. The position is 1
    // again and not 2, because the ring restarts before this block is stored.
    rig.mix.parameters.outputSampleRate = 24000.0f;
    rig.Frame([](uint32_t) { return 0.5f; });
    EXPECT_EQ(rig.m->windowFrames, 3);
    EXPECT_EQ(rig.m->ringPosition, 1);
    EXPECT_EQ(rig.m->MeanSquares()[1], 0.0f);
}

// Builds a voice whose only plug-in is Pause. p stays null if no voice could be made, so each test
// asserts on it before use.
struct PauseRig
{
    PauseRig()
    {
        voice = rig.Make(0, {&Pause::Descriptor()});
        if (voice != nullptr)
            p = static_cast<Pause*>(voice->instances[0]);
        // Runs whatever commands creating the voice has queued, so that the tests start from an
        // empty buffer.
        rig.system->commandBuffer.Execute();
    }
    uint32_t ActiveClients() const
    {
        // The callback has no capture, so the counter travels through the context pointer.
        uint32_t n = 0;
        rig.system->ForEachTimerClient([](TimerClient*, void* count) { ++*static_cast<uint32_t*>(count); }, &n);
        return n;
    }
    SystemRig rig;
    Voice* voice = nullptr;
    Pause* p = nullptr;
};

TEST(PauseTest, ConstructionRegistersTheClient)
{
    EXPECT_EQ(Pause::Descriptor().id, 0x50617530u); // 'Pau0'
    EXPECT_EQ(Pause::Descriptor().kind, 3);
    EXPECT_STREQ(Pause::Descriptor().name, "Pause");
    PauseRig rig;
    ASSERT_NE(rig.p, nullptr);
    EXPECT_EQ(rig.p->client.collection, 0);
    EXPECT_STREQ(rig.p->client.name, "Pause");
    EXPECT_EQ(rig.p->timerClient, &rig.p->client);
    EXPECT_EQ(rig.p->lastPauseState, 2u);
    EXPECT_EQ(rig.p->Parameter(Pause::kPauseControl), 0.0f);
    // Pause asks upstream for just as many frames as were asked of it.
    EXPECT_EQ(Pause::Pull(rig.p, nullptr, 0, 173), 173);
    EXPECT_EQ(rig.ActiveClients(), 1u);
    // Releasing must take the client out of the system's list as well as clear the instance's own
    // pointer to it.
    rig.p->OnRelease();
    EXPECT_EQ(rig.ActiveClients(), 0u);
    EXPECT_EQ(rig.p->timerClient, nullptr);
}

TEST(PauseTest, TheClientStepsThePauseHandshakeAndSuspends)
{
    PauseRig rig;
    ASSERT_NE(rig.p, nullptr);
    Voice& v = *rig.voice;
    ASSERT_EQ(v.pauseState, kPauseStatePlaying);
    // Unpaused and playing: nothing to do, the client suspends.
    Pause::Tick(rig.p, 0.005f);
    EXPECT_EQ(rig.ActiveClients(), 0u);

    // Posting alone changes nothing; executing the command stores the value, starts the fade and
    // wakes the suspended client.
    ASSERT_TRUE(Pause::PostSetPauseControl(rig.p, 1.0f));
    rig.rig.system->commandBuffer.Execute();
    EXPECT_EQ(v.pauseState, kPauseStateFadingOut) << "pausing is asked for at once";
    EXPECT_EQ(rig.p->lastPauseState, uint32_t(kPauseStateFadingOut));
    EXPECT_EQ(rig.ActiveClients(), 1u);
    // This tick completes the fade-out and only requests the pause; the voice state stays pending
    // until ApplyPauseRequests.
    Pause::Tick(rig.p, 0.005f);
    EXPECT_EQ(v.pauseState, kPauseStatePaused);
    EXPECT_EQ(v.state, kVoicePausePending);
    Pause::Tick(rig.p, 0.005f);
    EXPECT_EQ(rig.ActiveClients(), 0u) << "the end state is reached";

    ApplyPauseRequests(rig.rig.system);
    ASSERT_EQ(v.state, kVoicePaused);
    // Resuming is asymmetric to pausing: the command wakes the client, and the state leaves Paused
    // on the next tick.
    ASSERT_TRUE(Pause::PostSetPauseControl(rig.p, 0.0f));
    rig.rig.system->commandBuffer.Execute();
    EXPECT_EQ(v.pauseState, kPauseStatePaused) << "resuming waits for the client";
    Pause::Tick(rig.p, 0.005f);
    EXPECT_EQ(v.pauseState, kPauseStateFadingIn);
    EXPECT_EQ(v.state, kVoiceResumePending);
    ApplyPauseRequests(rig.rig.system);
    EXPECT_EQ(v.state, kVoiceActive);
    // The fade-in ends on one tick, and the client suspends on the one after, when it finds
    // nothing left to do.
    Pause::Tick(rig.p, 0.005f);
    EXPECT_EQ(v.pauseState, kPauseStatePlaying);
    Pause::Tick(rig.p, 0.005f);
    EXPECT_EQ(rig.ActiveClients(), 0u);
}
} // namespace
} // namespace ko::audio::core

namespace ko::audio::core
{
namespace
{
TEST(MeterPauseTextsTest, RecordsCarryTheirNames)
{
    const ValueDesc* a = VuMeter::Descriptor().Attributes();
    const char* const rows[][2] = {{"ATTRIBUTE_GETRMS_FRONTLEFT", "RMS - Front Left"},
                                   {"ATTRIBUTE_GETPEAK_LFE", "Peak - LFE"},
                                   {"ATTRIBUTE_GETLARGESTPEAK_FRONTLEFT", "Largest peak - Front Left"},
                                   {"ATTRIBUTE_GETRMS_FARREARLEFT", "rms - Far Rear Left"},
                                   {"ATTRIBUTE_GETLARGESTPEAK_FARREARRIGHT", "largest peak - Far Rear Right"}};
    // Picks entries at both ends of the layout: the kinds start at 0, 6 and 12 for the first six
    // speakers, and the far rear ones fill 18 to 23.
    const uint32_t index[] = {0, 11, 12, 18, 23};
    for (uint32_t i = 0; i < 5; ++i)
    {
        ASSERT_NE(a[index[i]].info, nullptr);
        EXPECT_STREQ(a[index[i]].info->symbolicName, rows[i][0]);
        EXPECT_STREQ(ValueDisplayName(a[index[i]]), rows[i][1]);
        EXPECT_EQ(a[index[i]].flags & kValueOutput, kValueOutput);
    }
    // Constructor parameters are found through the descriptor's values, in ConstructorIndex order,
    // and attributes through Attributes().
    EXPECT_STREQ(VuMeter::Descriptor().values[1].info->symbolicName, "CONSTRUCTORPARAM_WINDOWSIZE");
    EXPECT_EQ(VuMeter::Descriptor().values[1].unit, 6);
    EXPECT_STREQ(EventDisplayName(VuMeter::Descriptor(), 0), "Reset");
    const ValueDesc& control = Pause::Descriptor().Attributes()[0];
    EXPECT_STREQ(control.info->symbolicName, "ATTRIBUTE_SETPAUSECONTROL");
    EXPECT_STREQ(control.info->enumeration->values[1].symbolicName, "PAUSECONTROL_PAUSED");
}
} // namespace
} // namespace ko::audio::core
