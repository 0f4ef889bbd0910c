/*
 * Checks the delay and the frequency shifter against references computed in the tests, feeding
 * signals that run on across blocks so that state carried between them matters. DelayRig supplies
 * what the delay needs beyond a plain fake mix: an allocator that counts, scratch memory, and
 * release of every plug-in it made. Parameters are set directly or through a command that
 * RunCommands must execute first, and the timer tick is called by hand where the line has to grow.
 */
#include "audio/plugins/delay_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/plugins/plugin_test_support.h"
#include "core/jobs/job_test_support.h"

namespace ko::audio::core
{
namespace
{
struct DelayRig
{
    // The timer client lists allocate as well, so they get the same recording allocator and count
    // in the final balance. The full scratch area is offered, since the delay passes its input
    // through when there is too little.
    DelayRig() : scratch(kMixScratchBytes)
    {
        mix.system.allocator = &allocator;
        mix.system.timerClients[0].allocator = mix.system.timerClients[1].allocator = &allocator;
        mix.mixer.scratchStart = mix.mixer.scratchCurrent = scratch.data();
        mix.mixer.scratchEnd = scratch.data() + scratch.size();
    }
    // Order matters: releasing a plug-in takes its client off the timer lists, so the lists are
    // freed afterwards. Only then can the allocator's balance be zero.
    ~DelayRig()
    {
        for (PlugIn* p : made)
            p->OnRelease();
        mix.system.timerClients[0].FreeAll();
        mix.system.timerClients[1].FreeAll();
        EXPECT_EQ(allocator.Outstanding(), 0);
    }
    template <typename T> T* Make(const PlugInDescriptor& d, uint8_t channels, const ValueCell* cells = nullptr)
    {
        T* p = mix.Create<T>(d, channels, channels, cells);
        // A failed construction gives null and is not recorded, so the destructor never releases
        // it. New plug-ins go to the front, which releases them in reverse order of creation.
        if (p != nullptr)
            made.insert(made.begin(), p);
        return p;
    }
    uint32_t RunOn(PlugIn* p) { return p->descriptor->processTable->process(p, &mix.mixer, 0); }
    uint32_t Clients()
    {
        uint32_t n = 0;
        // The lambda captures nothing and gets its counter through the void pointer.
        mix.system.ForEachTimerClient([](TimerClient*, void* count) { ++*static_cast<uint32_t*>(count); }, &n);
        return n;
    }

    // Declared before the mix, and therefore destroyed after it, because the mix's system holds a
    // pointer to this allocator.
    jobs_test::RecordingAllocator allocator;
    FakeMix mix;
    std::vector<uint8_t> scratch;
    std::vector<PlugIn*> made;
};

TEST(DelayPlugInTest, DescriptorsFollowTheTable)
{
    const PlugInDescriptor& d = DelayPlugIn::Descriptor();
    EXPECT_STREQ(d.name, "Delay");
    // The four characters of 'Del0' packed with the first in the top byte; the shifter's id below
    // is 'FSS0' in the same way.
    EXPECT_EQ(d.id, 0x44656C30u);
    EXPECT_EQ(d.constructorCount, 1);
    EXPECT_EQ(d.attributeCount, 2);
    EXPECT_STREQ(d.values[0].info->symbolicName, "CONSTRUCTORPARAM_MAXDELAY");
    EXPECT_EQ(d.values[0].maximum, 20.0);
    EXPECT_STREQ(d.values[1].info->symbolicName, "ATTRIBUTE_SETDELAYTIME");
    EXPECT_STREQ(d.values[2].info->symbolicName, "ATTRIBUTE_SETFEEDBACK");
    EXPECT_EQ(d.values[2].minimum, -0.99);
    EXPECT_EQ(d.values[2].maximum, 0.99);
    const PlugInDescriptor& s = FrequencyShiftSsb::Descriptor();
    EXPECT_STREQ(s.name, "FrequencyShiftSsb");
    EXPECT_EQ(s.id, 0x46535330u);
    EXPECT_EQ(s.channelConfigurations[0], 1);
    EXPECT_EQ(s.channelConfigurations[1], 1);
    EXPECT_STREQ(s.values[0].info->symbolicName, "CONSTRUCTORPARAM_FREQUENCYSHIFTSSBFILTER");
    EXPECT_STREQ(s.values[0].info->enumeration->values[1].symbolicName, "FREQUENCYSHIFTSSBFILTER_FIR64");
    EXPECT_EQ(s.values[1].minimum, -96000.0);
    EXPECT_EQ(s.values[1].maximum, 96000.0);
}

TEST(DelayPlugInTest, ZeroDelayPassesThroughAndAQuarterSecondDelaysExactly)
{
    DelayRig rig;
    const ValueCell maxDelay = ValueCell::FromFloat(0.25f);
    auto* d = rig.Make<DelayPlugIn>(DelayPlugIn::Descriptor(), 2, &maxDelay);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(rig.Clients(), 1u);
    // 0.25 s at 48000 Hz.
    EXPECT_EQ(d->line.capacity, 12000);
    rig.mix.FillInput(1);
    const std::vector<float> x = rig.mix.CopyInput();
    SampleBuffer* in = rig.mix.mixer.input;
    rig.RunOn(d);
    // While off, the plug-in must not exchange the buffers: both the pointer and the samples stay
    // as they were.
    EXPECT_EQ(rig.mix.mixer.input, in);
    EXPECT_EQ(rig.mix.CopyInput(), x);
    EXPECT_EQ(d->latency, 0.0f);
    EXPECT_EQ(d->tail, 0.0f);
    EXPECT_EQ(d->state, DelayPlugIn::kOff);

    ASSERT_TRUE(DelayPlugIn::Set(d, 0.25f, 0.5f));
    // The command has only been queued by Set; the parameters change when it runs.
    rig.mix.RunCommands();
    std::vector<float> history[2];
    // Fifty blocks are 12800 samples, so the delayed signal shows in the last 800. The first
    // repeat from feedback would come at 24000, which is why the expected values contain none.
    for (uint32_t f = 0; f < 50; ++f)
    {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            {
                // Each block uses 512 signal values, 256 per channel, so the two channels carry
                // different samples and a mix-up between them is caught.
                rig.mix.In(c)[i] = TestSignal(f * 512 + c * 256 + i, 2);
                history[c].push_back(rig.mix.In(c)[i]);
            }
        rig.RunOn(d);
        EXPECT_EQ(d->state, DelayPlugIn::kRunning);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            {
                const size_t n = f * kMixBlockFrames + i;
                // Until the delay has passed, the output is silence: the first delayed sample
                // appears in block 46 at index 224, since 46 * 256 + 224 = 12000.
                ASSERT_EQ(rig.mix.In(c)[i], n >= 12000 ? history[c][n - 12000] : 0.0f) << f << " " << c << " " << i;
            }
    }
    EXPECT_EQ(d->latency, 12000.0f);
    // 12000 x (1 + 5 / log10 2): the echoes' 100 dB decay.
    EXPECT_NEAR(d->tail, 211315.6f, 1.0f);
    // Without feedback nothing repeats, and the tail shrinks to the delay itself.
    d->SetParameter(DelayPlugIn::kFeedback, 0.0f);
    rig.RunOn(d);
    EXPECT_EQ(d->tail, 12000.0f);
    d->SetParameter(DelayPlugIn::kDelayTime, 0.0f);
    in = rig.mix.mixer.input;
    rig.RunOn(d);
    // A delay of zero takes effect in the same block, which is then passed through without an
    // exchange.
    EXPECT_EQ(d->state, DelayPlugIn::kOff);
    EXPECT_EQ(rig.mix.mixer.input, in);
    EXPECT_EQ(d->latency, 0.0f);
    EXPECT_EQ(d->tail, 0.0f);
}

TEST(DelayPlugInTest, ALongerDelayWaitsForTheGrownLineToFill)
{
    DelayRig rig;
    // 240 samples at 48000 Hz, less than one block.
    const ValueCell maxDelay = ValueCell::FromFloat(0.005f);
    auto* d = rig.Make<DelayPlugIn>(DelayPlugIn::Descriptor(), 1, &maxDelay);
    d->SetParameter(DelayPlugIn::kDelayTime, 0.005f);
    std::vector<float> x;
    // Keeps every input sample in x, so that later checks can look up any delay by its distance
    // from the end.
    auto frame = [&](uint32_t f) {
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            rig.mix.In(0)[i] = TestSignal(f * 256 + i, 4);
            x.push_back(rig.mix.In(0)[i]);
        }
        rig.RunOn(d);
    };
    uint32_t f = 0;
    for (; f < 4; ++f)
        frame(f);
    EXPECT_EQ(d->latency, 240.0f);
    // Asks for 4800 samples from a line made for 240, so the plug-in cannot switch yet.
    d->SetParameter(DelayPlugIn::kDelayTime, 0.1f);
    frame(f++);
    EXPECT_EQ(d->state, DelayPlugIn::kWaiting);
    EXPECT_EQ(d->latency, 0.0f);
    // Still the old delay while waiting.
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        ASSERT_EQ(rig.mix.In(0)[i], x[x.size() - kMixBlockFrames + i - 240]);
    DelayPlugIn::Tick(d, 0.0f); // the system's timer grows the line outside the mix
    EXPECT_EQ(d->largestDelay, 0.1f);
    EXPECT_EQ(d->line.capacity, 4800);
    uint32_t waited = 0;
    // The bound of 40 blocks ends the loop if the state never changes; the check after it then
    // fails instead of the test hanging.
    while (d->state == DelayPlugIn::kWaiting && waited < 40)
    {
        frame(f++);
        ++waited;
    }
    EXPECT_EQ(d->state, DelayPlugIn::kRunning);
    // 4800 samples are 18.75 blocks, so a switch after only a few would mean reading history that
    // was never recorded.
    EXPECT_GT(waited, 10u);
    EXPECT_EQ(d->latency, 4800.0f);
    // The switch happened in the last waiting block, and the fade of 128 samples fits inside it,
    // so this block is entirely at the new delay.
    frame(f++);
    // Past the cross-fade the new delay reads history recorded before and after the growth.
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        ASSERT_EQ(rig.mix.In(0)[i], x[x.size() - kMixBlockFrames + i - 4800]) << i;

    // A new output rate turns the delay off until the next frame re-arms it.
    rig.mix.system.sampleRate = 44100.0f;
    DelayPlugIn::Tick(d, 0.0f);
    // Only the state and the rate change here: 0.1 s is 4410 samples at 44100 Hz, and the line
    // already holds 4800.
    EXPECT_EQ(d->state, DelayPlugIn::kOff);
    EXPECT_EQ(d->rate, 44100.0f);
}

TEST(DelayPlugInTest, ReleaseUnregistersTheTimerClientAndConstructionFailuresFail)
{
    {
        DelayRig rig;
        auto* d = rig.Make<DelayPlugIn>(DelayPlugIn::Descriptor(), 2);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(rig.Clients(), 1u);
        EXPECT_EQ(d->timerClient, &d->client);
        EXPECT_STREQ(d->client.name, "Delay");
        // Released by hand, then dropped from the list so that the rig does not release it a
        // second time. The instance itself can still be read, which the checks below depend on.
        d->OnRelease();
        rig.made.clear();
        EXPECT_EQ(rig.Clients(), 0u);
        EXPECT_EQ(d->line.buffer, nullptr);
    }
    DelayRig rig;
    // The allocation of the line fails, and Construct returns before it reaches the timer
    // registration, so no client may be left behind.
    rig.allocator.FailAt(0);
    EXPECT_EQ(rig.Make<DelayPlugIn>(DelayPlugIn::Descriptor(), 2), nullptr);
    EXPECT_EQ(rig.Clients(), 0u);
}

TEST(FrequencyShiftTest, ConstructionSetsTheFilterAndItsLatency)
{
    DelayRig rig;
    auto* withFilter = rig.Make<FrequencyShiftSsb>(FrequencyShiftSsb::Descriptor(), 1);
    EXPECT_EQ(withFilter->filterMode, 1.0f);
    EXPECT_NE(withFilter->firOffset, 0u);
    EXPECT_EQ(withFilter->latency, 32.0f);
    EXPECT_EQ(withFilter->tail, 754.0f);
    // The starting value that no permitted shift can equal, which forces a design on the first
    // block.
    EXPECT_EQ(withFilter->designShift, -100000.0f);
    const ValueCell none = ValueCell::FromFloat(0.0f);
    auto* plain = rig.Make<FrequencyShiftSsb>(FrequencyShiftSsb::Descriptor(), 1, &none);
    EXPECT_EQ(plain->firOffset, 0u);
    EXPECT_EQ(plain->latency, 0.0f);
    EXPECT_EQ(plain->tail, 690.0f);
    EXPECT_EQ(kSsbAllpassI1.a1, -1.92287505f);
    EXPECT_EQ(kSsbAllpassI1.a2, 0.92365128f);
    EXPECT_EQ(kSsbAllpassI2.a1, -0.40179494f);
    EXPECT_EQ(kSsbAllpassI2.a2, -0.21314885f);
    EXPECT_EQ(kSsbAllpassQ1.a1, -1.96776736f);
    EXPECT_EQ(kSsbAllpassQ1.a2, 0.96786267f);
    EXPECT_EQ(kSsbAllpassQ2.a1, -1.26275718f);
    EXPECT_EQ(kSsbAllpassQ2.a2, 0.34741214f);
    // The mirrored coefficients are what makes a section allpass, so this guards the table against
    // a mistyped digit on either side.
    for (const BiquadCoefficients* c : {&kSsbAllpassI1, &kSsbAllpassI2, &kSsbAllpassQ1, &kSsbAllpassQ2})
    {
        EXPECT_EQ(c->b0, c->a2);
        EXPECT_EQ(c->b1, c->a1);
        EXPECT_EQ(c->b2, 1.0f);
    }
}

TEST(FrequencyShiftTest, TheOscillatorPhaseCarriesAcrossFrames)
{
    DelayRig rig;
    // Without the FIR the output depends only on the allpass chains and the oscillator, which the
    // reference below can repeat.
    const ValueCell none = ValueCell::FromFloat(0.0f);
    auto* s = rig.Make<FrequencyShiftSsb>(FrequencyShiftSsb::Descriptor(), 1, &none);
    s->SetParameter(0, 1234.0f);
    BiquadState ref[4] = {};
    // The phase is a float that runs over the frame and is brought back below 2 pi after it.
    float phase = 0.0f;
    // Rounded to float like the plug-in's own step; a double would drift away from it over the
    // blocks. At 1234 Hz a block covers about 6.58 turns, so the phase wraps in every one.
    const float step = float(2.0 * M_PI * 1234.0 / 48000.0);
    for (uint32_t f = 0; f < 6; ++f)
    {
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            rig.mix.In(0)[i] = TestSignal(f * 256 + i, 5);
        // The reference is filtered before the plug-in runs, because afterwards In refers to the
        // shifted output.
        float i1[kMixBlockFrames], q1[kMixBlockFrames];
        BiquadProcess(ref[0], i1, rig.mix.In(0), kSsbAllpassI1, kMixBlockFrames);
        BiquadProcess(ref[1], i1, i1, kSsbAllpassI2, kMixBlockFrames);
        BiquadProcess(ref[2], q1, rig.mix.In(0), kSsbAllpassQ1, kMixBlockFrames);
        BiquadProcess(ref[3], q1, q1, kSsbAllpassQ2, kMixBlockFrames);
        rig.RunOn(s);
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            const double y = std::cos(double(phase)) * i1[i] - std::sin(double(phase)) * q1[i];
            ASSERT_NEAR(rig.mix.In(0)[i], y, 1e-5) << f << " " << i;
            phase += step;
        }
        phase = float(double(phase) - 2.0 * M_PI * std::trunc(double(phase) / (2.0 * M_PI)));
        EXPECT_FLOAT_EQ(s->phase, phase);
        EXPECT_GE(s->phase, 0.0f);
        EXPECT_LT(s->phase, float(2.0 * M_PI));
    }
}

// A 5000 Hz tone shifted by +1000 Hz comes out at 6000 Hz, with the mirror image at 4000 Hz
// suppressed.
TEST(FrequencyShiftTest, ASineMovesUpByTheShift)
{
    // The tone lies well inside the band the filter passes, so the result must hold with and
    // without it.
    for (float mode : {0.0f, 1.0f})
    {
        DelayRig rig;
        const ValueCell cell = ValueCell::FromFloat(mode);
        auto* s = rig.Make<FrequencyShiftSsb>(FrequencyShiftSsb::Descriptor(), 1, &cell);
        s->SetParameter(0, 1000.0f);
        std::vector<float> y;
        for (uint32_t f = 0; f < 40; ++f)
        {
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                rig.mix.In(0)[i] = float(std::sin(2.0 * M_PI * 5000.0 * double(f * 256 + i) / 48000.0));
            rig.RunOn(s);
            y.insert(y.end(), rig.mix.In(0), rig.mix.In(0) + kMixBlockFrames);
        }
        // Correlates with both a cosine and a sine, so the phase of the tone does not matter. The
        // first 4800 samples are left out to let the filters settle.
        auto power = [&](double hz) {
            double re = 0.0, im = 0.0;
            for (size_t n = 4800; n < y.size(); ++n)
            {
                re += y[n] * std::cos(2.0 * M_PI * hz * double(n) / 48000.0);
                im += y[n] * std::sin(2.0 * M_PI * hz * double(n) / 48000.0);
            }
            return re * re + im * im;
        };
        // A factor of 100 in power is 20 dB. The second check makes sure the unshifted tone is
        // gone too.
        EXPECT_GT(power(6000.0), 100.0 * power(4000.0)) << mode;
        EXPECT_GT(power(6000.0), 100.0 * power(5000.0)) << mode;
        if (mode == 1.0f)
        {
            float h[33];
            // The band centre is a quarter of the rate minus the shift, 12000 - 1000 = 11000 Hz,
            // given in radians per sample.
            FirDesignBandPass(float(2.0 * M_PI * (12000.0 - 1000.0) / 48000.0), 3.14159265f, 64, 65, h);
            for (uint32_t k = 0; k < 33; ++k)
                EXPECT_EQ(s->coefficients[k], h[k]) << k;
            EXPECT_EQ(s->designShift, 1000.0f);
        }
    }
}
} // namespace
} // namespace ko::audio::core
