/*
 * Runs the filter plug-ins on a fake mixer and compares them with the descriptor table, with
 * reference designs and with direct computation. Each test creates an instance from a descriptor,
 * sets attributes, fills the input and calls the process function through the process table.
 * Whether a filter was bypassed is read from the input pointer of the mixer: it stays the same in
 * a bypass and changes when the buffers are exchanged. The numbers in the tests assume the 48000
 * Hz rate of the fake mixer.
 */
#include "audio/plugins/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// Goes through the descriptor rather than calling a Process method by name, so a wrong process
// table would also be noticed. The result is that of the plug-in, 1 in the cases checked here.
uint32_t RunFilter(FakeMix& mix, PlugIn* p)
{
    return p->descriptor->processTable->process(p, &mix.mixer, 0);
}

TEST(FilterPlugInsTest, DescriptorsFollowTheTable)
{
    struct Row
    {
        PlugInDescriptor& d;
        const char* name;
        // The four characters of the id, first one in the highest byte: 0x4C493230 is "LI20".
        uint32_t id;
        uint8_t attributes;
        // The default of attribute 0, read back from a new instance further down.
        double frequency;
        float latency, tail;
    };
    const Row rows[] = {
        {Iir2Filter::LowPass(), "LowPassIir2", 0x4C493230, 1, 96000, 0, 450},
        {Iir2Filter::HighPass(), "HighPassIir2", 0x48493230, 1, 0, 0, 450},
        {Iir2Filter::BandPass(), "BandPassIir2", 0x42493230, 2, 0, 0, 1000},
        {Iir2Filter::LowShelf(), "LowShelfIir2", 0x4C533230, 2, 0, 0, 700},
        {Iir2Filter::HighShelf(), "HighShelfIir2", 0x48533230, 2, 96000, 0, 700},
        {Iir2Filter::Peaking(), "PeakingIir2", 0x50493230, 3, 96000, 0, 1500},
        {ButterworthPlugIn::LowPass(), "LowPassButterworth", 0x4C504230, 2, 96000, 0, 450},
        {ButterworthPlugIn::HighPass(), "HighPassButterworth", 0x48504230, 2, 0, 0, 450},
        {Fir64Filter::LowPass(), "LowPassFir64", 0x4C463630, 1, 96000, 32, 64},
        {Fir64Filter::HighPass(), "HighPassFir64", 0x48463630, 1, 0, 32, 64},
        {Fir64Filter::BandPass(), "BandPassFir64", 0x42463630, 2, 0, 32, 64},
    };
    // One mixer serves all the rows; each row creates its own instance with two inputs and two
    // outputs.
    FakeMix mix;
    for (const Row& r : rows)
    {
        EXPECT_STREQ(r.d.name, r.name);
        EXPECT_EQ(r.d.id, r.id) << r.name;
        EXPECT_EQ(r.d.kind, kKindEffect);
        EXPECT_EQ(r.d.attributeCount, r.attributes) << r.name;
        EXPECT_EQ(r.d.constructorCount, 0);
        EXPECT_STREQ(r.d.values[0].info->symbolicName, "ATTRIBUTE_SETFREQUENCY");
        EXPECT_EQ(r.d.values[0].maximum, 96000.0);
        // Creation runs Construct, so the checks after it cover the lookup of the kind and its
        // timing row as well as the default values.
        PlugIn* p = mix.Create<PlugIn>(r.d, 2, 2);
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(p->Parameter(0), float(r.frequency)) << r.name;
        EXPECT_EQ(p->latency, r.latency) << r.name;
        EXPECT_EQ(p->tail, r.tail) << r.name;
    }
    EXPECT_STREQ(Iir2Filter::BandPass().values[1].info->symbolicName, "ATTRIBUTE_SETBANDWIDTH");
    EXPECT_EQ(Iir2Filter::BandPass().values[1].maximum, 192000.0);
    EXPECT_STREQ(Iir2Filter::Peaking().values[1].info->symbolicName, "ATTRIBUTE_SETGAIN");
    EXPECT_EQ(Iir2Filter::Peaking().values[1].minimum, 0.05);
    EXPECT_STREQ(Iir2Filter::Peaking().values[2].info->symbolicName, "ATTRIBUTE_SETQ");
    EXPECT_EQ(Iir2Filter::Peaking().values[2].maximum, 20.0);
    EXPECT_STREQ(ButterworthPlugIn::LowPass().values[1].info->symbolicName, "ATTRIBUTE_SETORDER");
    EXPECT_EQ(kFilterMinW, 0.0031415929f);
    EXPECT_EQ(kFilterMaxW, 3.138451f);
    // The FIR members carry their block state for the output channels.
    const PlugInSpec two = {nullptr, &Fir64Filter::LowPass(), 2};
    const PlugInSpec six = {nullptr, &Fir64Filter::LowPass(), 6};
    // Four more channels of 64 floats at 4 bytes each make 1024 bytes. The rounding to 8 in the
    // size does not disturb the difference, as 1024 is a multiple of 8.
    EXPECT_EQ(Fir64Filter::GetInstanceSize(&six) - Fir64Filter::GetInstanceSize(&two), 4u * 64u * 4u);
}

// Follows one instance from bypass to filtering and back to bypass.
TEST(FilterPlugInsTest, LowPassIir2BypassesAboveNyquistAndClearsItsHistoryOnTheWayBack)
{
    FakeMix mix;
    auto* f = mix.Create<Iir2Filter>(Iir2Filter::LowPass(), 2, 2);
    mix.FillInput(1);
    const std::vector<float> before = mix.CopyInput();
    // Kept to be compared after the run: an unchanged pointer means that no exchange took place.
    SampleBuffer* in = mix.mixer.input;
    // No attribute has been set, so this runs the default of 96000 Hz, which is above Nyquist and
    // must leave pointer and samples alone.
    EXPECT_EQ(RunFilter(mix, f), 1u);
    EXPECT_EQ(mix.mixer.input, in);
    EXPECT_EQ(mix.CopyInput(), before);

    f->SetParameter(0, 1000.0f);
    BiquadCoefficients c;
    BiquadDesignLowPass(c, float(2.0 * M_PI * 1000.0 / 48000.0));
    // Lives outside the loop over the frames, so the second block only matches if the plug-in also
    // carries its history across the block boundary.
    BiquadState reference[2] = {};
    for (uint32_t frame = 0; frame < 2; ++frame)
    {
        mix.FillInput(frame + 2);
        // Copied before the run, since afterwards the input buffer of the mixer holds the filtered
        // block.
        std::vector<float> x = mix.CopyInput();
        ASSERT_EQ(RunFilter(mix, f), 1u);
        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            std::vector<float> y(kMixBlockFrames);
            // The copy holds the channels one after the other, so channel ch starts at ch *
            // kMixBlockFrames.
            BiquadProcess(reference[ch], y.data(), x.data() + ch * kMixBlockFrames, c, kMixBlockFrames);
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                ASSERT_NEAR(mix.In(ch)[i], y[i], 1e-6f) << frame << " " << ch << " " << i;
        }
    }
    // Shows that there is something to clear; without it the zero checks at the end could pass on
    // a history that was never used.
    EXPECT_NE(f->history[1].y1, 0.0f);
    f->SetParameter(0, 96000.0f);
    in = mix.mixer.input;
    RunFilter(mix, f);
    EXPECT_EQ(mix.mixer.input, in);
    // Covers all eight entries, although only two channels were run.
    for (const BiquadState& h : f->history)
        EXPECT_TRUE(h.x1 == 0.0f && h.x2 == 0.0f && h.y1 == 0.0f && h.y2 == 0.0f);
}

// Places settings on both sides of each limit, so that a strict comparison turned into an
// inclusive one, or the reverse, would be noticed.
TEST(FilterPlugInsTest, BypassEdgesOfTheIirMembers)
{
    struct Case
    {
        PlugInDescriptor& d;
        // Values for attributes 0 to 2; those the descriptor does not have are left unused.
        float a0, a1, a2;
        bool bypassed;
    };
    // At 48000 Hz, kFilterMinW is about 24 Hz and kFilterMaxW about 23976 Hz, which places the
    // shelf rows at 20 and 23990 Hz beyond the limits. The Butterworth margin is 240 Hz, so 23760
    // and 240 themselves still filter. A band around 12000 Hz covers everything once it is wider
    // than 24000 Hz. The peaking row at 96000 Hz stays active because only a gain of 1 bypasses
    // that member.
    const Case cases[] = {
        {Iir2Filter::HighPass(), 24.0f, 0, 0, true},
        {Iir2Filter::HighPass(), 25.0f, 0, 0, false},
        {Iir2Filter::BandPass(), 0.0f, 192000.0f, 0, true},
        {Iir2Filter::BandPass(), 12000.0f, 24000.0f, 0, false},
        {Iir2Filter::BandPass(), 12000.0f, 24010.0f, 0, true},
        {Iir2Filter::BandPass(), 18000.0f, 35990.0f, 0, false}, // above pi/2: b > 2 w
        {Iir2Filter::BandPass(), 18000.0f, 36010.0f, 0, true},
        {Iir2Filter::LowShelf(), 1000.0f, 1.0f, 0, true},
        {Iir2Filter::LowShelf(), 1000.0f, 2.0f, 0, false},
        {Iir2Filter::LowShelf(), 20.0f, 2.0f, 0, true},
        {Iir2Filter::HighShelf(), 23990.0f, 2.0f, 0, true},
        {Iir2Filter::HighShelf(), 20000.0f, 0.5f, 0, false},
        {Iir2Filter::Peaking(), 1000.0f, 1.0f, 50.0f, true},
        {Iir2Filter::Peaking(), 96000.0f, 1.5f, 3.0f, false},
        {ButterworthPlugIn::LowPass(), 23800.0f, 4.0f, 0, true},
        {ButterworthPlugIn::LowPass(), 23760.0f, 4.0f, 0, false},
        {ButterworthPlugIn::HighPass(), 239.0f, 4.0f, 0, true},
        {ButterworthPlugIn::HighPass(), 240.0f, 4.0f, 0, false},
        {Fir64Filter::HighPass(), 0.0f, 0, 0, true},
        {Fir64Filter::HighPass(), 10.0f, 0, 0, false},
        {Fir64Filter::LowPass(), 24001.0f, 0, 0, true},
        {Fir64Filter::LowPass(), 24000.0f, 0, 0, false},
        {Fir64Filter::BandPass(), 12000.0f, 24010.0f, 0, true},
        {Fir64Filter::BandPass(), 12000.0f, 23990.0f, 0, false},
    };
    for (const Case& c : cases)
    {
        // A new mixer for each case keeps the buffers and instances of one case from affecting the
        // next.
        FakeMix mix;
        auto* p = mix.Create<PlugIn>(c.d, 1, 1);
        p->SetParameter(0, c.a0);
        if (c.d.attributeCount > 1)
            p->SetParameter(1, c.a1);
        if (c.d.attributeCount > 2)
            p->SetParameter(2, c.a2);
        mix.FillInput(3);
        SampleBuffer* in = mix.mixer.input;
        RunFilter(mix, p);
        // Equal pointers mean bypass, so this one comparison checks both the true and the false
        // rows.
        EXPECT_EQ(mix.mixer.input == in, c.bypassed) << c.d.name << " " << c.a0 << " " << c.a1;
    }
}

TEST(FilterPlugInsTest, DesignsUseTheClampedInputsAndOnlyChangeOnAChange)
{
    FakeMix mix;
    // About 0.1309, the w of 1000 Hz, used for both the band pass and the peaking references.
    const float w1000 = float(2.0 * M_PI * 1000.0 / 48000.0);
    auto* band = mix.Create<Iir2Filter>(Iir2Filter::BandPass(), 1, 1);
    band->SetParameter(0, 1000.0f);
    band->SetParameter(1, 10.0f);
    RunFilter(mix, band);
    // Q = min(w / b, 20) = 20, not 100.
    const double alpha = std::sin(double(w1000)) / 40.0;
    EXPECT_NEAR(band->coefficients.b0, alpha / (1.0 + alpha), 1e-6);
    EXPECT_NEAR(band->coefficients.a2, (1.0 - alpha) / (1.0 + alpha), 1e-6);
    // A band pass has no middle feedforward term, so exactly zero is expected, not merely
    // something near it.
    EXPECT_EQ(band->coefficients.b1, 0.0f);

    auto* peak = mix.Create<Iir2Filter>(Iir2Filter::Peaking(), 1, 1);
    peak->SetParameter(0, 1000.0f);
    peak->SetParameter(1, 4.0f);
    peak->SetParameter(2, 50.0f);
    RunFilter(mix, peak);
    // The gain of 4 gives a = 2, and the Q of 50 is limited to 20, so alpha is sin w / (2 * 20),
    // which is where the 40 comes from.
    const double a = 2.0, pa = std::sin(double(w1000)) / 40.0, a0 = 1.0 + pa / a;
    EXPECT_NEAR(peak->coefficients.b0, (1.0 + pa * a) / a0, 1e-6);
    EXPECT_NEAR(peak->coefficients.b2, (1.0 - pa * a) / a0, 1e-6);
    EXPECT_NEAR(peak->coefficients.a1, -2.0 * std::cos(double(w1000)) / a0, 1e-6);
    EXPECT_NEAR(peak->coefficients.a2, (1.0 - pa / a) / a0, 1e-6);
    // The same inputs again: no redesign.
    peak->coefficients.b0 = 123.0f;
    // The value planted in b0 would be overwritten by any redesign, so it survives only if the
    // unchanged inputs are recognised.
    RunFilter(mix, peak);
    EXPECT_EQ(peak->coefficients.b0, 123.0f);
    // The counterpart: a small change of one input must replace the planted value.
    peak->SetParameter(1, 4.5f);
    RunFilter(mix, peak);
    EXPECT_NE(peak->coefficients.b0, 123.0f);

    auto* shelf = mix.Create<Iir2Filter>(Iir2Filter::LowShelf(), 1, 1);
    shelf->SetParameter(0, 40000.0f); // above Nyquist: limited to wmax
    shelf->SetParameter(1, 2.0f);
    RunFilter(mix, shelf);
    BiquadCoefficients expected;
    // 40000 Hz gives w = 5.24, which is limited to kFilterMaxW, so the reference is designed there
    // directly.
    BiquadDesignLowShelf(expected, kFilterMaxW, 2.0f);
    EXPECT_EQ(shelf->coefficients.b0, expected.b0);
    EXPECT_EQ(shelf->coefficients.a1, expected.a1);

    auto* lowPass = mix.Create<ButterworthPlugIn>(ButterworthPlugIn::LowPass(), 2, 2);
    lowPass->SetParameter(0, 100.0f);
    // A fractional order, to show the rounding: the design has to hold 3.
    lowPass->SetParameter(1, 2.6f);
    mix.FillInput(5);
    RunFilter(mix, lowPass);
    EXPECT_EQ(lowPass->design.second, 3.0f);
    // Stands in for the state behind a real instance, so it is zeroed and aligned to 8 bytes as
    // that is.
    alignas(8) uint8_t memory[256] = {};
    auto& reference = *reinterpret_cast<DirectFormState*>(memory);
    DirectFormInit(nullptr, 2, reference);
    // 100 Hz is below the margin (rate / 2) / 100 = 240 Hz and designs at it.
    EXPECT_EQ(lowPass->design.first, 240.0f);
    ButterworthDesign(reference, 240.0f, 3, 48000.0f, kButterworthLowPass);
    // Five coefficients on each side are enough for the highest order, 4.
    for (uint32_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(lowPass->State().a[k], reference.a[k]) << k;
        EXPECT_EQ(lowPass->State().b[k], reference.b[k]) << k;
    }
    // The margin m = 240 Hz at 48000 Hz: a high pass below it is limited to it when active.
    auto* highPass = mix.Create<ButterworthPlugIn>(ButterworthPlugIn::HighPass(), 1, 1);
    highPass->SetParameter(0, 30000.0f);
    RunFilter(mix, highPass);
    // 30000 Hz is limited to 24000 - 240. The order was never set, so the next check sees its
    // default of 4.
    EXPECT_EQ(highPass->design.first, 23760.0f);
    EXPECT_EQ(highPass->design.second, 4.0f);
}

// Checks the silent end of the low pass first, then compares a band pass with a plain convolution.
TEST(FilterPlugInsTest, FirMembersFilterWithTheWindowedSincAndLowPassAtZeroIsSilent)
{
    FakeMix mix;
    auto* silent = mix.Create<Fir64Filter>(Fir64Filter::LowPass(), 2, 2);
    // A cutoff of 0 is not a bypass for this member. It has to run and produce exact zeros, not
    // pass the input on.
    silent->SetParameter(0, 0.0f);
    mix.FillInput(6);
    ASSERT_EQ(RunFilter(mix, silent), 1u);
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            ASSERT_EQ(mix.In(ch)[i], 0.0f);

    auto* band = mix.Create<Fir64Filter>(Fir64Filter::BandPass(), 1, 1);
    band->SetParameter(0, 6000.0f);
    band->SetParameter(1, 4000.0f);
    float h[33];
    FirDesignBandPass(float(2.0 * M_PI * 6000.0 / 48000.0), float(2.0 * M_PI * 4000.0 / 48000.0), 64, 65, h);
    // Collects the unfiltered input of both frames, because the sum for the second block reaches
    // up to 64 samples back into the first.
    std::vector<float> x;
    for (uint32_t frame = 0; frame < 2; ++frame)
    {
        mix.FillInput(7 + frame);
        // Has to come before the run, after which In(0) returns the filtered samples.
        x.insert(x.end(), mix.In(0), mix.In(0) + kMixBlockFrames);
        RunFilter(mix, band);
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            // Position in the whole signal, not in the block: the first sample of frame 1 has n =
            // kMixBlockFrames.
            const size_t n = frame * kMixBlockFrames + i;
            double sum = 0.0;
            // Stopping at m = n treats everything before the first sample as zero, which matches a
            // cleared history. Taps above 32 are read from their mirror image, for example tap 40
            // from h[24].
            for (size_t m = 0; m <= 64 && m <= n; ++m)
                sum += double(m <= 32 ? h[m] : h[64 - m]) * x[n - m];
            ASSERT_NEAR(mix.In(0)[i], sum, 1e-5) << frame << " " << i;
        }
    }
    // Compared exactly, since both sides come from the same design function with the same inputs.
    for (uint32_t k = 0; k < 33; ++k)
        EXPECT_EQ(band->coefficients[k], h[k]) << k;
}

// Checks that the Set functions queue their values together and that nothing changes before the
// queue is run.
TEST(FilterPlugInsTest, SetFunctionsWriteTheirAttributesInOneCommand)
{
    FakeMix mix;
    auto* peak = mix.Create<Iir2Filter>(Iir2Filter::Peaking(), 1, 1);
    auto* band = mix.Create<Iir2Filter>(Iir2Filter::BandPass(), 1, 1);
    auto* shelf = mix.Create<Iir2Filter>(Iir2Filter::HighShelf(), 1, 1);
    // Only the difference from this offset matters, so whatever was written earlier does not
    // affect the check.
    const uint32_t start = mix.system.commandBuffer.WriteOffset();
    ASSERT_TRUE(Iir2Filter::SetPeaking(peak, 800.0f, 3.0f, 2.5f));
    // The three values travel in a single command of 32 bytes.
    EXPECT_EQ(mix.system.commandBuffer.WriteOffset() - start, 32u);
    ASSERT_TRUE(Iir2Filter::SetBandPass(band, 700.0f, 90.0f));
    ASSERT_TRUE(Iir2Filter::SetShelf(shelf, 9000.0f, 0.25f));
    // Still the default: posting alone must not alter the attribute.
    EXPECT_EQ(peak->Parameter(0), 96000.0f);
    mix.RunCommands();
    EXPECT_EQ(peak->Parameter(0), 800.0f);
    EXPECT_EQ(peak->Parameter(1), 3.0f);
    EXPECT_EQ(peak->Parameter(2), 2.5f);
    EXPECT_EQ(band->Parameter(0), 700.0f);
    EXPECT_EQ(band->Parameter(1), 90.0f);
    EXPECT_EQ(shelf->Parameter(0), 9000.0f);
    EXPECT_EQ(shelf->Parameter(1), 0.25f);
}
} // namespace
} // namespace ko::audio::core
