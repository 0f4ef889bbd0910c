/*
 * Runs one mixer block through the panner: equal input and output counts get one gain per speaker,
 * and other pairs go to the B-format decode. Both paths read the mixer's input buffer and write
 * its output buffer, and the two are then exchanged so that the result becomes the next stage's
 * input. Gains, lateral scale and angles come from the instance's own parameter cells, which
 * Construct fills with defaults. Later changes arrive as a queued command that the mixer side
 * applies, so a posted value is not seen until that command runs.
 */
#include "audio/plugins/panner.h"

#include <cmath>
#include <cstddef>

#include "audio/dsp/gain_kernels.h"
#include "audio/plugins/parameter_command.h"

namespace ko::audio::core
{
namespace
{
// The decode's single-precision constants.
constexpr float kDecodeScale = 0.707f;
// The stereo decode's X weight. With a left gain of 0.5 the left speaker gets 0.5 * W - 0.35355 *
// X.
constexpr float kStereoLateral = 0.7071f;
// Rounded to single precision this lies slightly above pi / 2, so its cosine is a tiny negative
// number and not exactly zero.
constexpr float kSideAngle = 1.5707963705062866f; // pi / 2 in single precision

// The rows follow ParameterIndex, so their order must change together with the enum. The last two
// are angles in radians, by default about 45 and 135 degrees.
ValueDesc g_pannerValues[] = {
    MakeValueDesc(0x10100, 1.0, -8.0, 8.0),   MakeValueDesc(0x10100, 1.0, -8.0, 8.0),
    MakeValueDesc(0x10100, 1.0, -8.0, 8.0),   MakeValueDesc(0x10100, 1.0, -8.0, 8.0),
    MakeValueDesc(0x10100, 1.0, -8.0, 8.0),   MakeValueDesc(0x10100, 1.0, -8.0, 8.0),
    MakeValueDesc(0x10100, 1.0, -8.0, 8.0),   MakeValueDesc(0x10100, 1.0, 0.0, 8.0),
    MakeValueDesc(0x100, 1.0, 0.0, 2.0),      MakeValueDesc(0x100, 0.785, 0.0, 4.0),
    MakeValueDesc(0x100, 2.356, 0.0, 4.0),
};
const int8_t kPannerChannels[] = {6, 6, 8, 8, kChannelsEnd, kChannelsEnd};
const ProcessTable kPannerProcess = {nullptr, nullptr, Panner::Process};
PlugInDescriptor g_panner = {"Panner", Panner::GetInstanceSize, Panner::Construct, &kPannerProcess,
                             kPannerChannels, g_pannerValues, nullptr, nullptr, nullptr, PlugInId("PNNR"),
                             kKindEffect, 0, Panner::kParameterCount, 0, 0, 0, 0};

float SinF(float x)
{
    return float(std::sin(double(x)));
}
float CosF(float x)
{
    return float(std::cos(double(x)));
}

// out = gain * (W + xCoefficient * X + yCoefficient * Y), formed as the three kernel calls.
void DecodeChannel(float* out, const SampleBuffer& in, float gain, float xCoefficient, float yCoefficient)
{
    // Scale overwrites the output and MixScaled adds to it, so the W term has to come first. The
    // output must not share memory with the input, whose X and Y are still to be read.
    Scale(out, in.Channel(0), gain, kMixBlockFrames);
    MixScaled(out, in.Channel(1), gain * xCoefficient, kMixBlockFrames);
    MixScaled(out, in.Channel(2), gain * yCoefficient, kMixBlockFrames);
}
// The negative X terms are formed as gain * coefficient * -1.
void DecodeChannelLeft(float* out, const SampleBuffer& in, float gain, float xCoefficient, float yCoefficient)
{
    Scale(out, in.Channel(0), gain, kMixBlockFrames);
    MixScaled(out, in.Channel(1), gain * xCoefficient * -1.0f, kMixBlockFrames);
    MixScaled(out, in.Channel(2), gain * yCoefficient, kMixBlockFrames);
}

// One gain per speaker; false for a count the panner does not know (the block passes).
bool ApplySpeakerGains(const Panner& p, const SampleBuffer& in, const SampleBuffer& out, uint32_t count)
{
    // Input and output channel are the same here; only the parameter slot differs from the channel
    // number.
    auto gain = [&](uint32_t channel, uint32_t parameter) {
        Scale(out.Channel(channel), in.Channel(channel), p.Parameter(parameter), kMixBlockFrames);
    };
    switch (count)
    {
    case 2:
        gain(0, Panner::kGainFrontLeft);
        gain(1, Panner::kGainFrontRight);
        return true;
    // Channels run left, centre, right while the gain slots run left, right, centre, hence the
    // crossed 1 and 2.
    case 6:
    case 8:
        gain(0, Panner::kGainFrontLeft);
        gain(2, Panner::kGainFrontRight);
        gain(1, Panner::kGainCentre);
        gain(3, Panner::kGainSurroundLeft);
        gain(4, Panner::kGainSurroundRight);
        if (count == 6)
        {
            gain(5, Panner::kGainLfe);
            return true;
        }
        // With eight speakers the rear pair takes channels 5 and 6 and moves the LFE from 5 to 7.
        gain(5, Panner::kGainRearLeft);
        gain(6, Panner::kGainRearRight);
        gain(7, Panner::kGainLfe);
        return true;
    default: return false;
    }
}

// B-format (W, X, Y, LFE) onto the output speakers.
void Decode(const Panner& p, const SampleBuffer& in, const SampleBuffer& out, uint32_t count)
{
    auto P = [&](uint32_t i) { return p.Parameter(i); };
    if (count == 2)
    {
        DecodeChannelLeft(out.Channel(0), in, P(Panner::kGainFrontLeft), kStereoLateral, 0.0f);
        DecodeChannel(out.Channel(1), in, P(Panner::kGainFrontRight), kStereoLateral, 0.0f);
        return;
    }
    // A count without a speaker layout gets W alone, at the centre gain, on each output.
    if (count != 6 && count != 8)
    {
        for (uint32_t c = 0; c < count; ++c)
            Scale(out.Channel(c), in.Channel(0), P(Panner::kGainCentre), kMixBlockFrames);
        return;
    }
    const float k = kDecodeScale;
    const float lateral = P(Panner::kLateralScale);
    // The sine weighs X (sideways) and the cosine weighs Y (front to back). At the defaults a and
    // b are both about 0.5, while c is about 0.5 and d about -0.5, so the rear speakers take Y
    // negated.
    const float a = k * lateral * SinF(P(Panner::kFrontAngle));
    const float b = k * CosF(P(Panner::kFrontAngle));
    const float c = k * lateral * SinF(P(Panner::kRearAngle));
    const float d = k * CosF(P(Panner::kRearAngle));
    DecodeChannelLeft(out.Channel(0), in, P(Panner::kGainFrontLeft), a, b);
    DecodeChannel(out.Channel(2), in, P(Panner::kGainFrontRight), a, b);
    // The centre sits at angle 0, so X drops out and Y is weighted by 0.707.
    DecodeChannel(out.Channel(1), in, P(Panner::kGainCentre), k * SinF(0.0f) * lateral, k * CosF(0.0f));
    uint32_t lfe = 5;
    if (count == 6)
    {
        DecodeChannelLeft(out.Channel(3), in, P(Panner::kGainSurroundLeft), c, d);
        DecodeChannel(out.Channel(4), in, P(Panner::kGainSurroundRight), c, d);
    }
    else
    {
        // Eight speakers put the surround pair at the sides, and the rear angle then steers
        // channels 5 and 6 instead.
        const float e = k * lateral * SinF(kSideAngle);
        const float f = k * CosF(kSideAngle);
        DecodeChannelLeft(out.Channel(3), in, P(Panner::kGainSurroundLeft), e, f);
        DecodeChannel(out.Channel(4), in, P(Panner::kGainSurroundRight), e, f);
        DecodeChannelLeft(out.Channel(5), in, P(Panner::kGainRearLeft), c, d);
        DecodeChannel(out.Channel(6), in, P(Panner::kGainRearRight), c, d);
        lfe = 7;
    }
    Scale(out.Channel(lfe), in.Channel(3), P(Panner::kGainLfe), kMixBlockFrames);
}
} // namespace

PlugInDescriptor& Panner::Descriptor()
{
    return g_panner;
}

uint32_t Panner::GetInstanceSize(const PlugInSpec*)
{
    return sizeof(Panner);
}

bool Panner::Construct(PlugIn* instance, const ValueCell*)
{
    auto* p = static_cast<Panner*>(instance);
    p->operations = &kPlugInBaseOperations;
    p->attributes = p->values;
    // Reads the defaults through the descriptor, which therefore has to be set before Construct is
    // called.
    CopyParameterDefaults(*p->descriptor, p->values);
    return true;
}

uint32_t Panner::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    const auto& p = *static_cast<Panner*>(instance);
    const uint32_t inCount = p.inputChannels;
    const uint32_t outCount = p.outputChannels;
    if (inCount == outCount)
    {
        // Exchanged only when something was written. For an unknown count the input stays in place
        // and passes on unchanged.
        if (ApplySpeakerGains(p, *mixer->input, *mixer->output, outCount))
            mixer->ExchangeBuffers();
        return 1;
    }
    Decode(p, *mixer->input, *mixer->output, outCount);
    mixer->ExchangeBuffers();
    return 1;
}

bool Panner::PostSetParameters(PlugIn* instance, System* system, const float (&values)[kParameterCount])
{
    return PostParameterCommand(system, instance, SetParametersCommand, values);
}

uint32_t Panner::SetParametersCommand(void* record)
{
    return ApplyParameterCommand<kParameterCount>(record);
}
} // namespace ko::audio::core
