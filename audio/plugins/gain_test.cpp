/*
 * Drives the five plug-ins one block at a time through a fake mixer and compares single samples
 * with gains worked out by hand. Values are set directly or posted as commands, which take effect
 * when RunCommands is called; a Process call then leaves its result in the input buffer, where the
 * checks read it. The fader tests share a rig at 1000 Hz, where a sample lasts 1 ms and a block of
 * 256 samples 0.256 s, so times convert to sample positions at sight. The last test covers the
 * descriptor texts.
 */
#include "audio/plugins/gain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// Recomputes the sample that FillInput(5) places in channel c at position i, so the 5 must match
// the one in RunFrame. Channels follow one another in blocks: channel 2, sample 32 is element 544.
float Signal(uint32_t c, uint32_t i)
{
    return TestSignal(c * kMixBlockFrames + i, 5);
}

// Fills the input with Signal and runs one frame; the result is in the input buffer afterwards.
uint32_t RunFrame(FakeMix& mix, PlugIn* p, uint8_t reset)
{
    // Refilled for each run, since the previous result was left in the input buffer and would
    // otherwise be scaled twice.
    mix.FillInput(5);
    // Goes through the descriptor's table, so the entry registered there is tested along with the
    // method.
    return p->descriptor->processTable->process(p, &mix.mixer, reset);
}

// Guards the identifiers and ranges that callers see. An id packs four characters with the first
// in the top byte, so 'G' gives the leading 0x47.
TEST(GainPlugInsTest, DescriptorsHoldTheirIdsAndRecords)
{
    struct Case
    {
        const PlugInDescriptor* d;
        const char* name;
        uint32_t id;
        uint32_t attributes;
    } cases[] = {
        {&Gain::Descriptor(), "Gain", 0x47616930u, 1},              // 'Gai0'
        {&GainFader::Descriptor(), "GainFader", 0x47614630u, 1},    // 'GaF0'
        {&MultiChannelGain::Descriptor(), "MultiChannelGain", 0x4D434730u, 8}, // 'MCG0'
        {&HwGain::Descriptor(), "HwGain", 0x48476130u, 1},          // 'HGa0'
        {&HwFxReturn::Descriptor(), "HwFxReturn", 0x48467830u, 0},  // 'HFx0'
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.d->name, c.name);
        EXPECT_EQ(c.d->id, c.id) << c.name;
        EXPECT_EQ(c.d->attributeCount, c.attributes) << c.name;
    }
    const ValueDesc& gain = Gain::Descriptor().Attributes()[0];
    EXPECT_EQ(gain.unit, 1);
    EXPECT_EQ(gain.minimum, -100000.0);
    EXPECT_EQ(gain.maximum, 100000.0);
    // Entry 0 is the fader's attribute; entries 1 to 4 are the parameters of its event, in
    // argument order.
    const ValueDesc* fade = GainFader::Descriptor().values;
    EXPECT_EQ(fade[0].flags & kValueOutput, kValueOutput);
    EXPECT_EQ(fade[0].minimum, 0.0);
    EXPECT_EQ(fade[1].type, kValueDouble);
    EXPECT_EQ(fade[1].unit, 5);
    EXPECT_EQ(fade[1].maximum, 2251799813685248.0);
    EXPECT_EQ(fade[2].maximum, 100.0);
    EXPECT_EQ(fade[3].maximum, 100000.0);
    EXPECT_EQ(fade[4].maximum, 2.0);
    EXPECT_EQ(HwGain::Descriptor().Attributes()[0].maximum, 2.0);
    EXPECT_EQ(HwFxReturn::Descriptor().values[0].maximum, 7.0);
    // The closing pair of -1 is part of the comparison, so a list that lost its end marker fails
    // too.
    const int8_t multi[] = {2, 2, 4, 4, -1, -1};
    EXPECT_EQ(std::memcmp(MultiChannelGain::Descriptor().channelConfigurations, multi, sizeof(multi)), 0);
    const int8_t hwGain[] = {1, 1, 2, 2, -1, -1};
    EXPECT_EQ(std::memcmp(HwGain::Descriptor().channelConfigurations, hwGain, sizeof(hwGain)), 0);
    const int8_t fxReturn[] = {0, 1, -1, -1};
    EXPECT_EQ(std::memcmp(HwFxReturn::Descriptor().channelConfigurations, fxReturn, sizeof(fxReturn)), 0);
    EXPECT_EQ(HwFxReturn::Descriptor().kind, kKindPlayer);
}

// Checks the ramp at its edges: sample 63 is the last one inside it, sample 64 the first at the
// target.
TEST(GainPlugInsTest, GainRampsOverSixtyFourSamplesAndStartsAtTargetOnReset)
{
    FakeMix mix;
    auto* g = mix.Create<Gain>(Gain::Descriptor(), 3, 3);
    g->SetParameter(Gain::kGain, 0.25f);
    ASSERT_EQ(RunFrame(mix, g, 1), 1u);
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(mix.In(c)[3], 0.25f * Signal(c, 3)) << "no ramp on the reset frame";

    // From 1 to 0 between frames: linear to 0 over 64 samples, then silent.
    g->SetParameter(Gain::kGain, 1.0f);
    // Brings the remembered gain from 0.25 up to 1.0, so that the next block ramps down from a
    // known value. The step is then -1/64, which gives 0.375 at sample 40 and 1/64 at sample 63.
    RunFrame(mix, g, 0);
    g->SetParameter(Gain::kGain, 0.0f);
    RunFrame(mix, g, 0);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t k : {0u, 1u, 40u, 63u, 64u, 200u})
        {
            const float want = k < 64 ? (1.0f - float(k) / 64.0f) * Signal(c, k) : 0.0f;
            EXPECT_NEAR(mix.In(c)[k], want, 1e-6f) << c << " " << k;
        }
    // A third block with no change must be silent from sample 0. If the gain reached were not
    // stored, the ramp from 1 would be heard again.
    RunFrame(mix, g, 0);
    EXPECT_EQ(mix.In(1)[0], 0.0f);
}

TEST(GainPlugInsTest, MultiChannelGainUsesTheSpeakerPositions)
{
    const uint32_t table[][8] = {{0, 2}, {0, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 6, 7, 5}};
    const uint32_t counts[] = {2, 4, 6, 8};
    for (uint32_t t = 0; t < 4; ++t)
        for (uint32_t c = 0; c < counts[t]; ++c)
            EXPECT_EQ(MultiChannelGain::PositionOf(counts[t], c), table[t][c]) << counts[t] << " " << c;
    // Three channels have no table, so the fallback to attribute 0 applies.
    EXPECT_EQ(MultiChannelGain::PositionOf(3, 2), 0u);

    FakeMix mix;
    auto* g = mix.Create<MultiChannelGain>(MultiChannelGain::Descriptor(), 4, 4);
    // The 9.0 entries belong to positions that a four-channel signal lacks; if the mapping picked
    // one of them, the output would be far off.
    const float gains[8] = {0.1f, 9.0f, 0.2f, 0.3f, 0.4f, 9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(MultiChannelGain::PostSetAll(g, gains));
    EXPECT_EQ(g->Parameter(MultiChannelGain::kFrontRight), 1.0f) << "not before the command runs";
    mix.RunCommands();
    for (uint32_t a = 0; a < 8; ++a)
        EXPECT_EQ(g->Parameter(a), gains[a]);
    RunFrame(mix, g, 1);
    const float want[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(mix.In(c)[100], want[c] * Signal(c, 100)) << "the centre gain has no effect";

    // Changes one gain of four. Rear left is buffer channel 2 here: halfway through the ramp it
    // stands at 0.3 + 0.4 * 0.5 = 0.5, and it reaches 0.7 at sample 64. Channel 3 has a step of
    // zero and keeps 0.4 throughout.
    g->SetParameter(MultiChannelGain::kRearLeft, 0.7f);
    RunFrame(mix, g, 0);
    EXPECT_NEAR(mix.In(2)[32], (0.3f + 0.4f * 32.0f / 64.0f) * Signal(2, 32), 1e-6f);
    EXPECT_FLOAT_EQ(mix.In(2)[64], 0.7f * Signal(2, 64));
    EXPECT_FLOAT_EQ(mix.In(3)[10], 0.4f * Signal(3, 10));
}

TEST(GainPlugInsTest, HardwarePlugInsAcceptValuesAndLeaveBuffers)
{
    FakeMix mix;
    auto* g = mix.Create<HwGain>(HwGain::Descriptor(), 2, 2);
    EXPECT_EQ(g->Parameter(0), 1.0f);
    mix.FillInput(5);
    const std::vector<float> before = mix.CopyInput();
    // Comparing this pointer later shows that the buffers were not exchanged; comparing the
    // samples alone could miss an exchange between equal buffers.
    SampleBuffer* input = mix.mixer.input;
    EXPECT_EQ(HwGain::Process(g, &mix.mixer, 1), 1u);
    const ValueCell bus = ValueCell::FromFloat(4.6f);
    auto* r = mix.Create<HwFxReturn>(HwFxReturn::Descriptor(), 0, 1, &bus);
    EXPECT_EQ(r->effectBus, 5);
    EXPECT_EQ(HwFxReturn::Process(r, &mix.mixer, 1), 1u);
    EXPECT_EQ(mix.mixer.input, input);
    EXPECT_EQ(mix.CopyInput(), before);
    // Created without constructor cells, which must select bus 0.
    EXPECT_EQ(mix.Create<HwFxReturn>(HwFxReturn::Descriptor(), 0, 1)->effectBus, 0);
}

// A stereo fader on a mixer at 1000 Hz, with helpers to request a fade and to read back the curve
// it applies.
struct FaderRig
{
    FaderRig() : f(mix.Create<GainFader>(GainFader::Descriptor(), 2, 2)) {}
    // Runs the command at once but no block, so a fade with a start time or a duration is still
    // pending on return.
    void Fade(double start, float seconds, float end, float type)
    {
        ASSERT_TRUE(GainFader::PostStartFade(f, start, seconds, end, type));
        mix.RunCommands();
    }
    // Runs a frame of constant 1.0 at time t; the curve is then in the input buffer.
    const float* Frame(double t)
    {
        mix.mixer.time = t;
        // With an input of constant 1.0 the product equals the gain, so the returned samples are
        // the curve itself.
        for (uint32_t c = 0; c < 2; ++c)
            std::fill(mix.In(c), mix.In(c) + kMixBlockFrames, 1.0f);
        EXPECT_EQ(GainFader::Process(f, &mix.mixer, 0), 1u);
        // A spot check that both channels receive the same curve; callers then look at channel 0
        // alone.
        EXPECT_EQ(mix.In(1)[17], mix.In(0)[17]);
        return mix.In(0);
    }
    // Must stay declared before f: members are initialised in declaration order, and f is created
    // from mix.
    FakeMix mix{1000.0f};
    GainFader* f;
};

TEST(GainPlugInsTest, FaderAtOnceAndIdleUnity)
{
    FaderRig rig;
    EXPECT_EQ(rig.f->currentGain, 1.0f);
    EXPECT_EQ(rig.f->state, GainFader::kIdle);
    rig.mix.FillInput(5);
    GainFader::Process(rig.f, &rig.mix.mixer, 1);
    EXPECT_EQ(rig.mix.In(0)[9], Signal(0, 9)) << "unity while idle leaves the frame";

    // With start time and duration both zero, the command handler sets the gain itself, so the
    // next checks hold before any block has run.
    rig.Fade(0.0, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ(rig.f->currentGain, 0.5f);
    EXPECT_EQ(rig.f->requestPending, 0);
    const float* y = rig.Frame(0.0);
    EXPECT_EQ(y[0], 0.5f);
    EXPECT_EQ(y[255], 0.5f);
    EXPECT_EQ(rig.f->Parameter(GainFader::kCurrentGain), 0.5f);
}

TEST(GainPlugInsTest, TheStartFadeEventPassesItsFourArguments)
{
    FaderRig rig;
    // At block time 10.0 the start lies 250.5 samples ahead, which truncates to 250. The spare
    // half sample keeps that result clear of floating-point error.
    ValueCell arguments[4] = {ValueCell::FromDouble(10.2505), ValueCell::FromFloat(0.4f), ValueCell::FromFloat(0.3f),
                              ValueCell::FromFloat(2.0f)};
    rig.f->operations->event(rig.f, GainFader::kEventStartFade, arguments);
    rig.mix.RunCommands();
    const float* y = rig.Frame(10.0);
    EXPECT_EQ(rig.f->state, GainFader::kFading);
    EXPECT_EQ(rig.f->length, 400);
    // Sample 249 is the last before the start, so it still has the old gain of 1.0.
    EXPECT_EQ(y[249], 1.0f) << "the fade starts a quarter second in";
    const double w = 3.14159265358979 / 800.0;
    // The falling form of the sine curve for the first fade sample: of 400 samples, 399 remain,
    // and the angle is 399/400 of a quarter turn.
    EXPECT_NEAR(y[250], 0.3 - std::sin(w * 399.0) * (0.3 - 1.0), 1e-4) << "the sine curve, type 2";
    rig.f->operations->event(rig.f, GainFader::kEventStartFade + 1, arguments);
    rig.f->operations->event(rig.f, GainFader::kEventStartFade, nullptr);
    EXPECT_EQ(rig.f->requestPending, 0) << "other events and a missing argument list post nothing";
}

TEST(GainPlugInsTest, FaderRunsTheCurvesAtTheirStartTime)
{
    // 1000 Hz: a 0.3 s fade is 300 samples.
    struct Case
    {
        float type;
        // p is the sample's position in the fade, n the length in samples, s the start gain and e
        // the end gain. The formulas use p + 1, so the first sample has already moved one step and
        // sample n - 1 lands on e.
        double (*curve)(double p, double n, double s, double e);
    } cases[] = {
        {0.0f, [](double p, double n, double s, double e) { return s + (p + 1) * (e - s) / n; }},
        {1.0f, [](double p, double n, double s, double e)
         { return e >= s ? s + std::sqrt(p + 1) * (e - s) / std::sqrt(n) : e - std::sqrt(n - p - 1) * (e - s) / std::sqrt(n); }},
        {2.0f, [](double p, double n, double s, double e)
         {
             // Over n samples the angle grows by a quarter turn, so a rising fade ends on the
             // sine's peak. A falling fade runs the same shape backwards, as the power curve above
             // does with its square root.
             const double w = 3.14159265358979 / (2 * n);
             return e >= s ? s + std::sin(w * (p + 1)) * (e - s) : e - std::sin(w * (n - p - 1)) * (e - s);
         }},
    };
    // The end gains 0.2 and 3.0 lie on either side of the initial 1.0, so both the falling and the
    // rising branch of the curves are used.
    for (const Case& c : cases)
        for (float end : {0.2f, 3.0f})
        {
            FaderRig rig;
            // 100.5 samples ahead of the first block, truncated to 100: the first block holds 1.0
            // up to sample 99 and then covers fade positions 0 to 155.
            rig.Fade(10.1005, 0.3f, end, c.type);
            // Starts 100 samples into the frame at t = 10.0.
            const float* y = rig.Frame(10.0);
            EXPECT_EQ(rig.f->state, GainFader::kFading);
            EXPECT_EQ(rig.f->length, 300);
            EXPECT_EQ(y[99], 1.0f);
            for (uint32_t k : {100u, 101u, 180u, 255u})
                EXPECT_NEAR(y[k], c.curve(k - 100.0, 300, 1.0, end), 1e-4) << c.type << " " << end << " " << k;
            // The published gain is clamped to the range of the fade, so these limits hold exactly
            // even if the curve itself has a rounding error.
            const float held = rig.f->Parameter(GainFader::kCurrentGain);
            EXPECT_GE(held, std::min(1.0f, end));
            EXPECT_LE(held, std::max(1.0f, end));
            y = rig.Frame(10.256);
            // The second block begins at fade position 156, so sample 143 is position 299, the
            // last of the 300. From sample 144 on, the end gain is held.
            EXPECT_NEAR(y[143], c.curve(299, 300, 1.0, end), 1e-4);
            EXPECT_FLOAT_EQ(y[144], end);
            EXPECT_EQ(rig.f->state, GainFader::kIdle);
            EXPECT_EQ(rig.f->currentGain, end);
            // A further block with the fader idle must keep applying the end gain instead of
            // falling back to 1.0.
            y = rig.Frame(10.512);
            EXPECT_EQ(y[0], end);
        }
}

TEST(GainPlugInsTest, FadesInThePastRunOrAreCancelled)
{
    {
        FaderRig rig;
        // The start is 500 samples back, but the fade is 1000 long and so not over. It starts from
        // position 0 instead of joining at 500.
        rig.Fade(9.5, 1.0f, 0.0f, 0.0f);
        const float* y = rig.Frame(10.0);
        EXPECT_EQ(rig.f->state, GainFader::kFading);
        EXPECT_NEAR(y[0], 1.0f - 1.0f / 1000.0f, 1e-6f) << "runs its full length from the frame's start";
    }
    {
        FaderRig rig;
        // Now the 250 samples of the fade have all passed before the block begins, so it is
        // dropped and the gain stays at 1.0.
        rig.Fade(9.5, 0.25f, 0.0f, 0.0f);
        const float* y = rig.Frame(10.0);
        EXPECT_EQ(rig.f->state, GainFader::kIdle);
        EXPECT_EQ(y[0], 1.0f);
        EXPECT_EQ(rig.f->currentGain, 1.0f);
    }
    {
        // Far in the future: waits, frame untouched.
        FaderRig rig;
        // 10000 samples ahead, well beyond this block, so the state remains waiting and the gain
        // of 1.0 still applies.
        rig.Fade(20.0, 0.1f, 0.0f, 0.0f);
        EXPECT_EQ(rig.Frame(10.0)[255], 1.0f);
        EXPECT_EQ(rig.f->state, GainFader::kWaiting);
    }
    {
        // A fade shorter than one sample still runs one sample of curve.
        FaderRig rig;
        // 0.1 of a sample truncates to 0 and is raised to a length of 1. The start time 0 means
        // now, even though the block's clock reads 3.0.
        rig.Fade(0.0, 0.0001f, 0.5f, 0.0f);
        const float* y = rig.Frame(3.0);
        EXPECT_EQ(rig.f->length, 1);
        EXPECT_EQ(y[0], 0.5f);
        EXPECT_EQ(rig.f->state, GainFader::kIdle);
    }
}

TEST(GainPlugInsTest, ANewFadeStartsFromTheGainReached)
{
    FaderRig rig;
    rig.Fade(0.0, 0.512f, 0.0f, 0.0f);
    // Covers 256 of the 512 samples, so the gain is halfway from 1 to 0 and the fade is still
    // running when the next one is requested.
    rig.Frame(0.0);
    const float reached = rig.f->currentGain;
    EXPECT_NEAR(reached, 0.5f, 0.01f);
    rig.Fade(0.0, 0.256f, 2.0f, 0.0f);
    const float* y = rig.Frame(0.256);
    // One step of the new 256-sample fade, counted from the gain reached; a restart from 1.0 or
    // from the old end gain 0 would miss this value.
    EXPECT_NEAR(y[0], reached + (2.0f - reached) / 256.0f, 1e-5f);
    EXPECT_FLOAT_EQ(y[255], 2.0f);
    // The bounds follow the new fade as well, with the lower one at the gain where it took over.
    EXPECT_EQ(rig.f->lowerBound, reached);
    EXPECT_EQ(rig.f->upperBound, 2.0f);
}
} // namespace
} // namespace ko::audio::core

namespace ko::audio::core
{
namespace
{
// Ties the texts to their positions: event parameter i must resolve to the record after the one
// attribute, in the order FaderEvent reads.
TEST(GainTextsTest, FaderEventAndEnumTexts)
{
    const PlugInDescriptor& d = GainFader::Descriptor();
    EXPECT_STREQ(d.events[0].info->symbolicName, "EVENT_STARTFADE");
    EXPECT_STREQ(d.events[0].info->parameterBlockName, "StartFadeParam");
    EXPECT_STREQ(EventDisplayName(d, 0), "Start Gain Fade");
    EXPECT_STREQ(d.values[0].info->symbolicName, "ATTRIBUTE_GETCURRENTGAIN");
    const char* const params[] = {"STARTFADEPARAM_STARTTIME", "STARTFADEPARAM_FADETIME", "STARTFADEPARAM_ENDGAIN",
                                  "STARTFADEPARAM_FADETYPE"};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(GetEventParamRecord(d, 0, i)->info->symbolicName, params[i]);
    // The suggested maximum comes from the info record and is smaller than the 100.0 stored as the
    // value's own maximum.
    EXPECT_EQ(SuggestedMaximum(*GetEventParamRecord(d, 0, 1)), 20.0);
    const EnumDesc* type = GetEventParamRecord(d, 0, 3)->info->enumeration;
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->name, "FadeType");
    EXPECT_STREQ(type->values[2].symbolicName, "FADETYPE_SINAMPLITUDE");
    // Attribute 6 is named far rear left in its symbolic name but shown as side left.
    EXPECT_STREQ(MultiChannelGain::Descriptor().values[6].info->displayName, "Gain - Side Left");
    EXPECT_STREQ(HwFxReturn::Descriptor().values[0].info->symbolicName, "CONSTRUCTORPARAM_FXBUS");
    EXPECT_EQ(SuggestedMaximum(Gain::Descriptor().values[0]), 1.0);
}
} // namespace
} // namespace ko::audio::core
