/*
 * Checks the reverb's parameter mapping, its hand-over between mix and timer, and its sound, using
 * a fake mix and a recording allocator. ModelRig builds an instance and calls the process function
 * and Tick by hand, so each test decides when the timer runs. A frame with new settings maps them,
 * a tick fits the lines, and a further frame computes the tail. Outputs are read from the mix's
 * inputs, because Process exchanges the buffers at its end. Expected numbers assume 48000 Hz
 * unless a test sets another rate.
 */
#include "audio/plugins/reverb_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/plugins/plugin_test_support.h"
#include "core/jobs/job_test_support.h"

namespace ko::audio::core
{
namespace
{
// Without a maximum size no constructor cell is passed, so the comb lines stay unallocated until
// the first fitting tick. With one they are sized during construction.
struct ModelRig
{
    explicit ModelRig(uint8_t outputs, float maxSize = 0.0f) : scratch(kMixScratchBytes)
    {
        mix.system.allocator = &allocator;
        mix.system.timerClients[0].allocator = mix.system.timerClients[1].allocator = &allocator;
        mix.mixer.scratchStart = mix.mixer.scratchCurrent = scratch.data();
        mix.mixer.scratchEnd = scratch.data() + scratch.size();
        const ValueCell cell = ValueCell::FromFloat(maxSize);
        model = mix.Create<ReverbModel1>(ReverbModel1::Descriptor(), 1, outputs, maxSize > 0.0f ? &cell : nullptr);
    }
    // The instance goes first, while the allocator and the timer lists still exist. Only after
    // both lists are freed can the count of outstanding blocks show a leak.
    ~ModelRig()
    {
        if (model != nullptr)
            model->OnRelease();
        mix.system.timerClients[0].FreeAll();
        mix.system.timerClients[1].FreeAll();
        EXPECT_EQ(allocator.Outstanding(), 0);
    }
    // Goes through the descriptor's table, so the registered function is the one under test.
    void Frame() { model->descriptor->processTable->process(model, &mix.mixer, 0); }
    // Parameters mapped in the mix, lines fitted on the timer, then the tail.
    void Settle()
    {
        Frame();
        ReverbModel1::Tick(model, 0.0f);
        Frame();
    }

    jobs_test::RecordingAllocator allocator;
    FakeMix mix;
    std::vector<uint8_t> scratch;
    ReverbModel1* model = nullptr;
};

TEST(ReverbModelTest, DescriptorAndTables)
{
    const PlugInDescriptor& d = ReverbModel1::Descriptor();
    EXPECT_STREQ(d.name, "ReverbModel1");
    // The four characters of RM10 as bytes, first character highest.
    EXPECT_EQ(d.id, 0x524D3130u);
    EXPECT_EQ(d.kind, 4);
    EXPECT_EQ(d.constructorCount, 1);
    EXPECT_EQ(d.attributeCount, 3);
    EXPECT_STREQ(d.values[0].info->symbolicName, "CONSTRUCTORPARAM_MAXSPACESIZE");
    EXPECT_STREQ(d.values[1].info->symbolicName, "ATTRIBUTE_SETREVERBTIME");
    EXPECT_STREQ(d.values[2].info->symbolicName, "ATTRIBUTE_SETSPACESIZE");
    EXPECT_STREQ(d.values[3].info->symbolicName, "ATTRIBUTE_SETBRIGHTNESS");
    EXPECT_EQ(d.values[2].minimum, 2.0);
    EXPECT_EQ(d.values[2].maximum, 80.0);
    const uint16_t* primes = ReverbPrimes();
    EXPECT_EQ(primes[0], 2);
    EXPECT_EQ(primes[100], 547);
    // The last entry ties the table's length to the sieve's limit: a wrong count would leave a
    // zero or another prime here.
    EXPECT_EQ(primes[kReverbPrimeCount - 1], 13999);
    EXPECT_EQ(kReverbPrimeCount, 1652u);
    ModelRig rig(2);
    EXPECT_EQ(rig.model->Parameter(0), 0.0f);
    EXPECT_EQ(rig.model->Parameter(1), 15.0f);
    EXPECT_EQ(rig.model->Parameter(2), 1.0f);
    EXPECT_EQ(rig.model->allpassCount, 2);
    EXPECT_STREQ(rig.model->client.name, "ReverbModel1");
}

// Follows one change through the states. The rig starts off, so the first frame is silent and maps
// at once.
TEST(ReverbModelTest, FifteenMetresAt48000MapToPrimeDelays)
{
    ModelRig rig(2);
    rig.model->SetParameter(ReverbModel1::kReverbTime, 2.0f);
    rig.Frame();
    EXPECT_EQ(rig.model->updateState, ReverbModel1::kLinesToResize);
    EXPECT_FLOAT_EQ(rig.model->distances[0], 12.0f);
    EXPECT_FLOAT_EQ(rig.model->distances[5], 18.0f);
    // The first prime above 48000 d / 344.8 for each distance, each after the one before.
    const int32_t delays[6] = {1693, 1847, 2011, 2179, 2339, 2521};
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(rig.model->combDelays[k], delays[k]) << k;
    // 12 m lies 0.04 of a step below the 12.5 m point of 0.92 T2 + 0.08 T1.
    EXPECT_NEAR(rig.model->damping[0], 0.283008f, 1e-6f);
    // 0.183 is 0.366 / 2 seconds.
    EXPECT_NEAR(rig.model->feedback[0], (1.0f - 0.283008f) * (1.0f - 0.183f), 1e-6f);
    // 48000 x 0.006667 = 320.016 rounds to 320, and 48000 x 0.0054 = 259.2 to 259.
    EXPECT_EQ(rig.model->allpassDelays[0], 320);
    EXPECT_EQ(rig.model->allpassDelays[1], 259);
    EXPECT_EQ(rig.model->allpassGains[0], 0.63f);
    EXPECT_EQ(rig.model->allpassGains[1], 0.7777778f);
    EXPECT_EQ(rig.model->allpassScale, 1.0f);
    ReverbModel1::Tick(rig.model, 0.0f);
    EXPECT_EQ(rig.model->updateState, ReverbModel1::kTailToCompute);
    EXPECT_EQ(rig.model->combLines[5].delay, rig.model->combDelays[5]);
    // The 3 is the room Tick asks for beyond a comb's delay.
    EXPECT_GE(rig.model->combLines[5].capacity, rig.model->combDelays[5] + 3);
    EXPECT_EQ(rig.model->allpassLines[0].delay, 320);
    rig.Frame();
    EXPECT_EQ(rig.model->updateState, ReverbModel1::kSteady);
    // Comb part D - 10 D / log10 g and allpass part Da - 10 Da / log10 ga.
    EXPECT_NEAR(rig.model->tail, 140700.4f, 30.0f);
}

// Covers the ends of the mapping: a size above the limit, a very short reverb time and a rate
// above 48000 Hz.
TEST(ReverbModelTest, SpaceSizesAndDelaysByTheSpacing)
{
    ModelRig rig(1);
    rig.model->SetParameter(ReverbModel1::kReverbTime, 1.0f);
    rig.model->SetParameter(ReverbModel1::kSpaceSize, 90.0f);
    rig.Frame();
    // The clamped size is written back to the parameter, so the caller can read it there. The
    // distances follow from it: 83.3 / 1.25 = 66.64 and 1.5 times that.
    EXPECT_FLOAT_EQ(rig.model->Parameter(ReverbModel1::kSpaceSize), 83.3f);
    EXPECT_NEAR(rig.model->distances[0], 66.64f, 1e-4f);
    EXPECT_NEAR(rig.model->distances[5], 99.96f, 1e-4f);
    for (uint32_t k = 1; k < 6; ++k)
        EXPECT_GT(rig.model->combDelays[k], rig.model->combDelays[k - 1]);
    EXPECT_EQ(rig.model->allpassCount, 1);
    // 48000 x 0.006 samples; a single output uses one allpass and the scale 2 / 1.
    EXPECT_EQ(rig.model->allpassDelays[0], 288);
    EXPECT_EQ(rig.model->allpassGains[0], 0.7f);
    EXPECT_EQ(rig.model->allpassScale, 2.0f);

    // A reverb time of 0.2 acts as 0.366: the combs do not recirculate.
    rig.model->SetParameter(ReverbModel1::kReverbTime, 0.2f);
    rig.Frame();
    for (float g : rig.model->feedback)
        EXPECT_EQ(g, 0.0f);
    // The tail is capped at 2 x time x rate.
    ReverbModel1::Tick(rig.model, 0.0f);
    rig.Frame();
    // The cap decides here, at 19200 samples. Even without feedback the longest comb adds over
    // 13900 and the allpass about 18900.
    EXPECT_LE(rig.model->tail, 2.0f * 0.2f * 48000.0f);

    // Above 48000 Hz the primes of 48000 Hz are scaled.
    ModelRig fast(8);
    // Set after construction, so the frame sees a rate that differs from the cached 0 and maps for
    // 96000 Hz.
    fast.mix.parameters.outputSampleRate = 96000.0f;
    fast.model->SetParameter(ReverbModel1::kReverbTime, 1.0f);
    fast.Frame();
    EXPECT_EQ(fast.model->combDelays[0], 2 * 1693);
    EXPECT_EQ(fast.model->allpassCount, 3);
    EXPECT_FLOAT_EQ(fast.model->allpassScale, 2.0f / 7.0f);
}

TEST(ReverbModelTest, LinesGrowOnlyOnTheTimerAndAFailureRetries)
{
    // Built for 2 m, where the first comb needs a delay of 223, but run at the default 15 m, where
    // it needs 1693. The timer therefore has to grow the lines.
    ModelRig rig(2, 2.0f);
    rig.model->SetParameter(ReverbModel1::kReverbTime, 1.0f);
    const size_t before = rig.allocator.Requests().size();
    rig.Frame();
    rig.Frame();
    EXPECT_EQ(rig.allocator.Requests().size(), before) << "no allocation in the mix";
    // Makes the next request fail, which is the growth of the first comb.
    rig.allocator.FailAt(int64_t(before));
    ReverbModel1::Tick(rig.model, 0.0f);
    // The state is kept, and that alone makes the next tick try again.
    EXPECT_EQ(rig.model->updateState, ReverbModel1::kLinesToResize);
    EXPECT_EQ(rig.model->linesReady, 0);
    rig.allocator.FailAt(-1);
    rig.Frame(); // runs with what it has
    ReverbModel1::Tick(rig.model, 0.0f);
    EXPECT_EQ(rig.model->updateState, ReverbModel1::kTailToCompute);
    EXPECT_EQ(rig.model->linesReady, 1);
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_GE(rig.model->combLines[k].capacity, rig.model->combDelays[k] + 3) << k;
}

// Compares outputs byte for byte, which works because outputs sharing an allpass are copies of the
// same block.
TEST(ReverbModelTest, TheLfeStaysSilentAndTheOutputsFanOut)
{
    for (uint8_t outputs : {uint8_t(4), uint8_t(6), uint8_t(8)})
    {
        ModelRig rig(outputs, 2.0f);
        rig.model->SetParameter(ReverbModel1::kReverbTime, 1.5f);
        rig.model->SetParameter(ReverbModel1::kSpaceSize, 2.0f);
        rig.Settle();
        for (uint32_t f = 0; f < 6; ++f)
        {
            rig.mix.FillInput(f + 1);
            rig.Frame();
        }
        auto same = [&](uint32_t a, uint32_t b) {
            return std::memcmp(rig.mix.In(a), rig.mix.In(b), kMixBlockFrames * sizeof(float)) == 0;
        };
        // Rules out a mix that is silent throughout, in which every equality below would hold.
        float energy = 0.0f;
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            energy += rig.mix.In(0)[i] * rig.mix.In(0)[i];
        EXPECT_GT(energy, 1e-3f) << int(outputs);
        if (outputs == 4)
        {
            EXPECT_TRUE(same(0, 2) && same(1, 3) && !same(0, 1));
        }
        // The LFE is the last channel. With four outputs the value is not used.
        const uint32_t lfe = outputs == 6 ? 5 : 7;
        if (outputs >= 6)
        {
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                ASSERT_EQ(rig.mix.In(lfe)[i], 0.0f) << int(outputs);
            // Channels 0 and 3 share the first allpass, 2 and 4 the third, and channel 1 has the
            // second to itself.
            EXPECT_TRUE(same(0, 3) && same(2, 4) && !same(0, 1) && !same(1, 2));
        }
        if (outputs == 8)
        {
            EXPECT_TRUE(same(0, 5) && same(2, 6));
        }
    }
}

// The whole network against a direct computation: six combs with damped feedback (one of them
// shorter than a frame), summed, through the allpass.
TEST(ReverbModelTest, OneOutputMatchesADirectComputation)
{
    ModelRig rig(1, 2.0f);
    rig.model->SetParameter(ReverbModel1::kReverbTime, 1.0f);
    rig.model->SetParameter(ReverbModel1::kSpaceSize, 2.0f);
    // Halves the damping, so the scaling by brightness is part of the comparison too.
    rig.model->SetParameter(ReverbModel1::kBrightness, 2.0f);
    // The first frame writes silence and swaps it in as the next input, so the lines hold only
    // zeros and the reference can start without history.
    rig.Settle();
    ReverbModel1& m = *rig.model;
    // A delay of 223 makes the comb read samples written within the same frame of 256, the case
    // where feeding back a whole block at a time would go wrong.
    EXPECT_LT(m.combDelays[0], 256);
    std::vector<double> w[6], a;
    double s[6] = {};
    std::vector<double> x;
    // Three frames of signal and nine of silence, so most of the comparison rests on the feedback
    // alone.
    for (uint32_t f = 0; f < 12; ++f)
    {
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            rig.mix.In(0)[i] = f < 3 ? TestSignal(f * 256 + i, 21) : 0.0f;
            x.push_back(rig.mix.In(0)[i]);
        }
        rig.Frame();
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            // The sample's index since the start, as this frame's input is already at the end of
            // x.
            const size_t n = x.size() - kMixBlockFrames + i;
            double sum = 0.0;
            for (uint32_t k = 0; k < 6; ++k)
            {
                const size_t d = size_t(m.combDelays[k]);
                const double newer = n + 1 >= d ? w[k][n + 1 - d] : 0.0;
                const double older = n >= d ? w[k][n - d] : 0.0;
                // Each comb stores its input plus its last stored value times the damping plus the
                // delayed one times the feedback. The output subtracts the damped older sample,
                // which amounts to a comb with a lowpass in its loop.
                const double v = x[n] + m.damping[k] * s[k] + m.feedback[k] * newer;
                w[k].push_back(v);
                s[k] = v;
                sum += (newer - m.damping[k] * older) / 6.0;
            }
            const size_t da = size_t(m.allpassDelays[0]);
            const double tap = n >= da ? a[n - da] : 0.0;
            // The allpass stores the sum less the gain times its tap, and puts out the gain times
            // that plus the tap, times the scale 2 of a single output.
            const double v = sum - m.allpassGains[0] * tap;
            a.push_back(v);
            const double y = (m.allpassGains[0] * v + tap) * m.allpassScale;
            ASSERT_NEAR(rig.mix.In(0)[i], y, 1e-4) << f << " " << i;
        }
    }
}

// Process silences the output in the very frame that sees the zero, while the lines keep their
// content until the timer runs.
TEST(ReverbModelTest, AReverbTimeOfZeroSilences)
{
    ModelRig rig(2, 2.0f);
    rig.model->SetParameter(ReverbModel1::kReverbTime, 1.0f);
    rig.Settle();
    rig.mix.FillInput(3);
    rig.Frame();
    rig.model->SetParameter(ReverbModel1::kReverbTime, 0.0f);
    rig.mix.FillInput(4);
    rig.Frame();
    EXPECT_EQ(rig.model->updateState, ReverbModel1::kOff);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            ASSERT_EQ(rig.mix.In(c)[i], 0.0f);
    // The timer clears what the lines held; back on, the first frame is silent while mapping.
    ReverbModel1::Tick(rig.model, 0.0f);
    // Goes over the whole ring, not just the part within the delay, since a later, longer delay
    // could reach old samples.
    for (const DelayLine& line : rig.model->combLines)
        for (int32_t i = 0; i < line.ringLength; ++i)
            ASSERT_EQ(line.buffer[i], 0.0f);
    // Back on with new settings, the first frame is silent while they are mapped.
    rig.model->SetParameter(ReverbModel1::kReverbTime, 1.0f);
    // The new size differs from the cached one, which is what sends the frame through the silent
    // mapping on leaving kOff.
    rig.model->SetParameter(ReverbModel1::kSpaceSize, 3.0f);
    rig.mix.FillInput(5);
    rig.Frame();
    EXPECT_EQ(rig.model->updateState, ReverbModel1::kLinesToResize);
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        ASSERT_EQ(rig.mix.In(0)[i], 0.0f);
}
} // namespace
} // namespace ko::audio::core
