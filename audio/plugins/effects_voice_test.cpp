// The effects inside real voices of a real system: their timer clients run in the system's
// update, their commands in its command pass, and their tails reach the voice.
#include <gtest/gtest.h>

#include "audio/core/audio_core_test_support.h"
#include "audio/plugins/delay_effects.h"
#include "audio/plugins/reverb_model.h"

namespace ko::audio::core
{
namespace
{
uint32_t ActiveClients(System* system)
{
    uint32_t n = 0;
    system->ForEachTimerClient([](TimerClient*, void* count) { ++*static_cast<uint32_t*>(count); }, &n);
    return n;
}

TEST(EffectsVoiceTest, ADelayGrowsOnTheSystemsUpdateAndReportsItsTail)
{
    SystemRig rig;
    rig.system->SetSampleRate(48000.0f);
    Voice* v = rig.Make(0, {&TestSource::Descriptor(), &DelayPlugIn::Descriptor()});
    ASSERT_NE(v, nullptr);
    rig.system->Update();
    EXPECT_EQ(ActiveClients(rig.system), 1u);
    auto* source = static_cast<TestSource*>(v->instances[0]);
    auto* delay = static_cast<DelayPlugIn*>(v->instances[1]);
    source->framesLeft = 1000;
    EXPECT_EQ(delay->line.capacity, 256); // nothing asked for at construction: extra span + 255
    ASSERT_TRUE(DelayPlugIn::Set(delay, 0.5f, 0.5f));
    rig.system->Update(); // the client runs before the command pass
    EXPECT_EQ(delay->Parameter(DelayPlugIn::kDelayTime), 0.5f);
    EXPECT_EQ(delay->line.capacity, 256);
    TestMixJob job(rig.system);
    EXPECT_EQ(job.Run(), 1u);
    EXPECT_EQ(delay->state, DelayPlugIn::kOff) << "no line for the delay yet: the signal passes";
    rig.system->Update();
    EXPECT_EQ(delay->line.capacity, 24000);
    EXPECT_EQ(job.Run(), 1u);
    EXPECT_EQ(delay->state, DelayPlugIn::kRunning);
    EXPECT_EQ(delay->latency, 24000.0f);
    EXPECT_NEAR(v->totalTail, 24000.0f * (1.0f + 5.0f / 0.30103f), 2.0f);
    EXPECT_NEAR(v->GetLatency(), 24000.0f, 0.5f);
    ASSERT_TRUE(v->Release());
    rig.system->Update();
    EXPECT_EQ(ActiveClients(rig.system), 0u);
}

TEST(EffectsVoiceTest, AModelReverbSettlesThroughTheSystemsUpdates)
{
    SystemRig rig;
    rig.system->SetSampleRate(48000.0f);
    Voice* v = rig.Make(0, {&TestSource::Descriptor(), &ReverbModel1::Descriptor()}, 1);
    ASSERT_NE(v, nullptr);
    auto* model = static_cast<ReverbModel1*>(v->instances[1]);
    static_cast<TestSource*>(v->instances[0])->framesLeft = 1000;
    ASSERT_TRUE(SetAttribute(model, ReverbModel1::kReverbTime, 1.0f));
    rig.system->Update();
    TestMixJob job(rig.system);
    job.Run(); // maps the parameters
    EXPECT_EQ(model->updateState, ReverbModel1::kLinesToResize);
    rig.system->Update(); // the timer client fits the lines
    EXPECT_EQ(model->updateState, ReverbModel1::kTailToCompute);
    job.Run();
    EXPECT_EQ(model->updateState, ReverbModel1::kSteady);
    EXPECT_GT(v->totalTail, 0.0f);
    EXPECT_LE(v->totalTail, 2.0f * 48000.0f);
    ASSERT_TRUE(v->Release());
    rig.system->Update();
    EXPECT_EQ(ActiveClients(rig.system), 0u);
}
} // namespace
} // namespace ko::audio::core
