/*
 * Runs the dynamics plug-ins and the clip on a simulated mixer and compares descriptors, derived
 * settings and samples with worked values. Each test builds a DynamicsPlugInRig, makes plug-ins
 * from their descriptors, sets cells and calls the process entry with RunOn. An active plug-in
 * exchanges the buffers, so its result is read through mix.In, the same call that fills the input.
 * Changes that travel as commands take effect only after mix.RunCommands.
 */
#include "audio/plugins/dynamics_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/plugins/plugin_test_support.h"
#include "core/jobs/job_test_support.h"

namespace ko::audio::core
{
namespace
{
// Releases the plug-ins it makes, newest first. The allocator is declared before mix and therefore
// outlives it, which matters because mix.system points to it.
struct DynamicsPlugInRig
{
    DynamicsPlugInRig() { mix.system.allocator = &allocator; }
    ~DynamicsPlugInRig()
    {
        // Plug-ins go first, as those in low memory live in the blocks freed below, and their
        // release gives connector buffers back to the allocator. Only then can the outstanding
        // count be 0.
        for (PlugIn* p : made)
            p->OnRelease();
        for (auto& [memory, size] : low)
            platform::Release(memory, size);
        EXPECT_EQ(allocator.Outstanding(), 0);
    }
    // In low memory, as the voices' blocks are: the connector's address travels in a cell.
    template <typename T> T* MakeLow(const PlugInDescriptor& d, uint8_t channels)
    {
        const PlugInSpec plugInSpec = {nullptr, &d, channels};
        const size_t size = d.getSize(&plugInSpec);
        void* memory = platform::AllocateLow(size);
        low.emplace_back(memory, size);
        T* p = static_cast<T*>(InitInstance(memory, nullptr, &mix.system, plugInSpec, channels));
        // Inserting at the front makes the newest go first: a send is released while the plug-in
        // that owns its connector still exists.
        made.insert(made.begin(), p);
        return p;
    }
    std::vector<std::pair<void*, size_t>> low;
    template <typename T> T* Make(const PlugInDescriptor& d, uint8_t channels)
    {
        T* p = mix.Create<T>(d, channels, channels);
        made.insert(made.begin(), p);
        return p;
    }
    uint32_t RunOn(PlugIn* p) { return p->descriptor->processTable->process(p, &mix.mixer, 0); }

    jobs_test::RecordingAllocator allocator;
    FakeMix mix;
    std::vector<PlugIn*> made;
};

TEST(DynamicsPlugInsTest, DescriptorsFollowTheTable)
{
    struct Row
    {
        PlugInDescriptor& d;
        const char* name;
        uint32_t id;
        uint8_t attributes, events;
        std::vector<double> defaults;
    };
    // The ids are four characters with the first in the highest byte: "Co10" is 0x436F3130.
    const Row rows[] = {
        {DynamicsPlugIn::Compressor(), "Compressor1", 0x436F3130, 5, 1, {20, 1, 0.1, 0.5, 1}},
        {DynamicsPlugIn::Expander(), "Expander", 0x45787030, 5, 1, {20, 1, 0.1, 0.5, 1}},
        {DynamicsPlugIn::Limiter(), "Limiter1", 0x4C693130, 3, 1, {20, 0.1, 1}},
        {DistortionClip::Descriptor(), "DistortionClip", 0x44436C30, 1, 0, {100}},
    };
    DynamicsPlugInRig rig;
    for (const Row& r : rows)
    {
        EXPECT_STREQ(r.d.name, r.name);
        EXPECT_EQ(r.d.id, r.id);
        EXPECT_EQ(r.d.attributeCount, r.attributes);
        EXPECT_EQ(r.d.eventCount, r.events);
        // An instance is made as well, to see that its cells start with the defaults.
        PlugIn* p = rig.Make<PlugIn>(r.d, 2);
        for (size_t i = 0; i < r.defaults.size(); ++i)
            EXPECT_FLOAT_EQ(p->Parameter(uint32_t(i)), float(r.defaults[i])) << r.name << " " << i;
    }
    const ValueDesc* c = DynamicsPlugIn::Compressor().values;
    EXPECT_STREQ(c[0].info->symbolicName, "ATTRIBUTE_SETTHRESHOLD");
    EXPECT_EQ(c[0].minimum, -500.0);
    EXPECT_EQ(c[0].maximum, 20.0);
    EXPECT_STREQ(c[1].info->symbolicName, "ATTRIBUTE_SETRATIO");
    EXPECT_EQ(c[1].maximum, 100.0);
    EXPECT_EQ(c[3].maximum, 30.0);
    EXPECT_STREQ(c[4].info->enumeration->values[1].symbolicName, "CHANNELMODE_GROUPED");
    EXPECT_STREQ(DynamicsPlugIn::Limiter().values[1].info->symbolicName, "ATTRIBUTE_SETRELEASETIME");
    EXPECT_EQ(DynamicsPlugIn::Limiter().values[1].maximum, 10.0);
    EXPECT_STREQ(DynamicsPlugIn::Limiter().events[0].info->symbolicName, "EVENT_GETSUBMIXCONNECTOR");
    EXPECT_STREQ(DistortionClip::Descriptor().values[0].info->symbolicName, "ATTRIBUTE_SETCLIPLEVEL");
    EXPECT_EQ(DistortionClip::Descriptor().values[0].maximum, 1000.0);
}

// A threshold of 20 or a ratio of 1 must have no effect; the 19.9 case shows that the limit itself
// is excluded.
TEST(DynamicsPlugInsTest, InactiveSettingsLeaveTheFrameAlone)
{
    struct Case
    {
        PlugInDescriptor& d;
        float threshold, ratio;
        bool active;
    };
    const Case cases[] = {
        {DynamicsPlugIn::Compressor(), 20.0f, 4.0f, false}, {DynamicsPlugIn::Compressor(), -10.0f, 1.0f, false},
        {DynamicsPlugIn::Compressor(), -10.0f, 4.0f, true}, {DynamicsPlugIn::Expander(), -10.0f, 1.0f, false},
        {DynamicsPlugIn::Expander(), -10.0f, 2.0f, true},   {DynamicsPlugIn::Limiter(), 20.0f, 0.0f, false},
        {DynamicsPlugIn::Limiter(), 19.9f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        DynamicsPlugInRig rig;
        auto* p = rig.Make<DynamicsPlugIn>(c.d, 2);
        p->SetParameter(DynamicsPlugIn::kThreshold, c.threshold);
        // Index 1 is the release time of a limiter, so the ratio must not be written there.
        if (p->member != DynamicsPlugIn::kLimiter)
            p->SetParameter(DynamicsPlugIn::kRatio, c.ratio);
        rig.mix.FillInput(1);
        // The exchange is the sign of a processed block: afterwards the mixer's input points to
        // another buffer.
        SampleBuffer* in = rig.mix.mixer.input;
        EXPECT_EQ(rig.RunOn(p), 1u);
        EXPECT_EQ(rig.mix.mixer.input != in, c.active) << c.d.name << " " << c.threshold << " " << c.ratio;
        EXPECT_EQ(p->active, c.active ? 1 : 0);
    }
}

// The gain computer's fields are read after a block has run, since Configure is called from
// Process. The sample counts rest on the rig's initial output rate of 48000.
TEST(DynamicsPlugInsTest, ConfigurationFromTheAttributesAndTheRate)
{
    DynamicsPlugInRig rig;
    auto* comp = rig.Make<DynamicsPlugIn>(DynamicsPlugIn::Compressor(), 2);
    // This is below the limit on purpose: the cell must end at -500, which is 10^(-500 / 20) =
    // 1e-25 as an amplitude.
    comp->SetParameter(DynamicsPlugIn::kThreshold, -600.0f);
    comp->SetParameter(DynamicsPlugIn::kRatio, 4.0f);
    comp->SetParameter(DynamicsPlugIn::kAttackTime, 0.05f);
    comp->SetParameter(DynamicsPlugIn::kReleaseTime, 40.0f);
    comp->SetParameter(DynamicsPlugIn::kChannelMode, 0.0f);
    rig.RunOn(comp);
    EXPECT_EQ(comp->Parameter(DynamicsPlugIn::kThreshold), -500.0f);
    EXPECT_FLOAT_EQ(comp->dynamics.threshold, 1e-25f);
    EXPECT_FLOAT_EQ(comp->dynamics.exponent, -0.75f);
    EXPECT_EQ(comp->dynamics.attackSamples, 2400);
    EXPECT_EQ(comp->dynamics.releaseSamples, 1440000); // 30 s at most
    EXPECT_EQ(comp->dynamics.linked, 0);
    EXPECT_FLOAT_EQ(comp->dynamics.exponentPerAttackSample, -0.75f / 2400.0f);
    // 50 ms is under 75 ms: tau = 0.2 x 2400 = 480 samples.
    EXPECT_FLOAT_EQ(comp->dynamics.coefficient, std::exp(-2.2f / 480.0f));
    comp->SetParameter(DynamicsPlugIn::kAttackTime, 0.1f);
    rig.RunOn(comp);
    EXPECT_EQ(comp->dynamics.attackSamples, 4800);
    // 0.2 x 4800 would be 960 samples, but 720 are expected, the value that 0.2 gives for an
    // attack of 75 ms.
    EXPECT_FLOAT_EQ(comp->dynamics.coefficient, std::exp(-2.2f / 720.0f)); // 15 ms

    auto* expander = rig.Make<DynamicsPlugIn>(DynamicsPlugIn::Expander(), 1);
    expander->SetParameter(DynamicsPlugIn::kThreshold, -20.0f);
    expander->SetParameter(DynamicsPlugIn::kRatio, 3.0f);
    expander->SetParameter(DynamicsPlugIn::kReleaseTime, 0.0f);
    rig.RunOn(expander);
    EXPECT_FLOAT_EQ(expander->dynamics.exponent, 2.0f);
    EXPECT_FLOAT_EQ(expander->dynamics.threshold, 0.1f);
    EXPECT_EQ(expander->dynamics.releaseSamples, 1);
    EXPECT_EQ(expander->dynamics.linked, 1);

    auto* limiter = rig.Make<DynamicsPlugIn>(DynamicsPlugIn::Limiter(), 2);
    limiter->SetParameter(DynamicsPlugIn::kThreshold, -6.0f);
    limiter->SetParameter(DynamicsPlugIn::kLimiterReleaseTime, 0.0f);
    rig.RunOn(limiter);
    EXPECT_EQ(limiter->dynamics.attackSamples, 2400);
    EXPECT_EQ(limiter->dynamics.releaseSamples, 1);
    EXPECT_FLOAT_EQ(limiter->dynamics.exponent, -0.9f);
    EXPECT_FLOAT_EQ(limiter->dynamics.coefficient, std::exp(-2.2f / 480.0f));

    // A new output rate reconfigures on the next frame.
    rig.mix.parameters.outputSampleRate = 32000.0f;
    // No attribute has changed, so the rate alone must cause the new settings: 0.05 s x 32000 =
    // 1600 samples.
    rig.RunOn(limiter);
    EXPECT_EQ(limiter->dynamics.attackSamples, 1600);
    EXPECT_EQ(limiter->appliedRate, 32000.0f);
}

TEST(DynamicsPlugInsTest, TheCompressorReducesALoudSignalAndResetsWhenTurnedOff)
{
    DynamicsPlugInRig rig;
    auto* comp = rig.Make<DynamicsPlugIn>(DynamicsPlugIn::Compressor(), 1);
    // -6.0206 dB is an amplitude of 0.5. The values reach the cells only when the commands run.
    ASSERT_TRUE(DynamicsPlugIn::SetCompressor(comp, -6.0206f, 2.0f, 0.001f, 0.01f));
    rig.mix.RunCommands();
    EXPECT_EQ(comp->Parameter(DynamicsPlugIn::kRatio), 2.0f);
    EXPECT_FLOAT_EQ(comp->Parameter(DynamicsPlugIn::kAttackTime), 0.001f);
    for (uint32_t f = 0; f < 40; ++f)
    {
        // The input is filled again for each block, because the previous run left its output here.
        // Forty blocks give the gain time to settle.
        std::fill(rig.mix.In(0), rig.mix.In(0) + kMixBlockFrames, 2.0f);
        rig.RunOn(comp);
    }
    // T = 0.5, s = -0.5: (2 / 0.5)^-0.5 = 0.5.
    EXPECT_NEAR(rig.mix.In(0)[255], 1.0f, 1e-3f);
    // At the off value the next block must put the level back to 0 and the gain to 1, not freeze
    // them.
    comp->SetParameter(DynamicsPlugIn::kThreshold, 20.0f);
    rig.RunOn(comp);
    EXPECT_EQ(comp->active, 0);
    EXPECT_EQ(comp->dynamics.smoothedGain[0], 1.0f);
    EXPECT_EQ(comp->dynamics.envelope[0], 0.0f);
}

// A loud sender ducks a quiet signal: the 0.1 input is below the threshold of 0.5 and would not be
// reduced by its own level.
TEST(DynamicsPlugInsTest, ASideChainKeyFromASendDrivesTheDetector)
{
    DynamicsPlugInRig rig;
    auto* comp = rig.MakeLow<DynamicsPlugIn>(DynamicsPlugIn::Compressor(), 1);
    comp->SetParameter(DynamicsPlugIn::kThreshold, -6.0206f);
    comp->SetParameter(DynamicsPlugIn::kRatio, 2.0f);
    comp->SetParameter(DynamicsPlugIn::kAttackTime, 0.001f);
    ValueCell cell = {};
    const uint32_t before = rig.mix.system.commandBuffer.WriteOffset();
    comp->OnEvent(DynamicsPlugIn::kEventGetSubmixConnector, &cell);
    EXPECT_EQ(cell.AsPointer(), &comp->connector);
    EXPECT_EQ(cell.Type(), kValuePointer);
    // One command record of 16 bytes has been queued; the connector's buffer does not exist yet.
    EXPECT_EQ(rig.mix.system.commandBuffer.WriteOffset() - before, 16u);
    EXPECT_EQ(comp->connector.mpSubMixBuffer, nullptr);
    rig.mix.RunCommands();
    ASSERT_NE(comp->connector.mpSubMixBuffer, nullptr);
    // Asked again, the buffer exists: no command.
    comp->OnEvent(DynamicsPlugIn::kEventGetSubmixConnector, &cell);
    // RunCommands left the offset at 0, and a second record would have moved it.
    EXPECT_EQ(rig.mix.system.commandBuffer.WriteOffset(), 0u);

    auto* send = rig.Make<Send>(Send::Descriptor(), 1);
    // Connecting is a command too, so the send is checked only after RunCommands.
    ASSERT_TRUE(Send::PostConnectByConnector(send, &comp->connector));
    rig.mix.RunCommands();
    ASSERT_TRUE(send->IsConnected());
    for (uint32_t f = 0; f < 40; ++f)
    {
        // The sender's voice: a loud key.
        std::fill(rig.mix.In(0), rig.mix.In(0) + kMixBlockFrames, 2.0f);
        // The send must run before the compressor in each round, as the compressor uses the key
        // and clears it to zero.
        rig.RunOn(send);
        // The compressed voice: a quiet signal that the key ducks.
        std::fill(rig.mix.In(0), rig.mix.In(0) + kMixBlockFrames, 0.1f);
        rig.RunOn(comp);
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            ASSERT_EQ(comp->connector.Channel(0)[i], 0.0f) << "the key is used up";
    }
    // The key of 2 gives a gain of (2 / 0.5)^-0.5 = 0.5, and 0.1 x 0.5 = 0.05.
    EXPECT_NEAR(rig.mix.In(0)[255], 0.05f, 1e-3f);
}

TEST(DynamicsPlugInsTest, DistortionClipLimitsToItsLevel)
{
    DynamicsPlugInRig rig;
    auto* clip = rig.Make<DistortionClip>(DistortionClip::Descriptor(), 2);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            rig.mix.In(c)[i] = std::sin(float(i) * 0.05f + float(c));
    const std::vector<float> x = rig.mix.CopyInput();
    SampleBuffer* in = rig.mix.mixer.input;
    rig.RunOn(clip);
    // The default level of 100 is off, so neither the buffer nor its samples may change. The
    // second run therefore starts from the same input.
    EXPECT_EQ(rig.mix.mixer.input, in);
    EXPECT_EQ(rig.mix.CopyInput(), x);
    clip->SetParameter(0, 0.5f);
    rig.RunOn(clip);
    // x holds the channels one after the other. Exact equality works because clamp returns one of
    // its arguments unchanged.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            ASSERT_EQ(rig.mix.In(c)[i], std::clamp(x[c * kMixBlockFrames + i], -0.5f, 0.5f));
}
} // namespace
} // namespace ko::audio::core
