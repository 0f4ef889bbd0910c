/*
 * Scales and sums one to four input channels into the four outputs W, X, Y and Z. Two descriptors
 * share one instance layout and constructor; they differ in value ranges, channel pairs, process
 * table and whether the mixer's channel count is updated. Both process entries run through Encode,
 * which reads the mixer's input buffer, writes its output buffer and exchanges the two, so the
 * result becomes the new input. Parameter changes travel as a posted command that writes the cells
 * Encode reads. An instance needs its descriptor pointer before construction, since the defaults
 * are copied through it.
 */
#include "audio/plugins/ambisonics_encoder.h"

#include "audio/dsp/gain_kernels.h"
#include "audio/plugins/parameter_command.h"

namespace ko::audio::core
{
namespace
{
// The order must match ParameterIndex, which is how Encode looks the values up. With these
// defaults a mono input reaches W and X at gain 1 (h * c = 1 * 1), while Y (1 * 0) and Z (0) stay
// silent.
ValueDesc g_encoderValues[] = {
    MakeValueDesc(0x10100, 1.0, -100.0, 100.0), MakeValueDesc(0x10100, 1.0, -100.0, 100.0),
    MakeValueDesc(0x10100, 0.0, -100.0, 100.0), MakeValueDesc(0x10100, 1.0, -1.0, 1.0),
    MakeValueDesc(0x10100, 1.0, -1.0, 1.0),     MakeValueDesc(0x10100, 0.0, -100.0, 100.0),
    MakeValueDesc(0x10100, 0.0, -1000.0, 1000.0),
};
// Same defaults as the effect's table. Only two ranges differ: the horizontal gain reaches 10
// either way instead of 1, and the Z gain 100 instead of 1000.
ValueDesc g_rechannelEncoderValues[] = {
    MakeValueDesc(0x10100, 1.0, -100.0, 100.0), MakeValueDesc(0x10100, 1.0, -100.0, 100.0),
    MakeValueDesc(0x10100, 0.0, -100.0, 100.0), MakeValueDesc(0x10100, 1.0, -10.0, 10.0),
    MakeValueDesc(0x10100, 1.0, -1.0, 1.0),     MakeValueDesc(0x10100, 0.0, -100.0, 100.0),
    MakeValueDesc(0x10100, 0.0, -100.0, 100.0),
};
const int8_t kEncoderChannels[] = {1, 4, 2, 4, 3, 4, 4, 4, kChannelsEnd, kChannelsEnd};
// The pairs 6 to 6 and 8 to 8 lie outside what Encode mixes, so those layouts keep their samples
// unchanged.
const int8_t kRechannelEncoderChannels[] = {1, 4, 2, 4, 3, 4, 4, 4, 6, 6, 8, 8, kChannelsEnd, kChannelsEnd};
const ProcessTable kEncoderProcess = {nullptr, nullptr, AmbisonicsEncoder::Process};
const ProcessTable kRechannelEncoderProcess = {nullptr, AmbisonicsEncoder::PrepareRechannel,
                                               AmbisonicsEncoder::ProcessRechannel};
PlugInDescriptor g_encoder = {"AmbisonicsEncoder", AmbisonicsEncoder::GetInstanceSize, AmbisonicsEncoder::Construct,
                              &kEncoderProcess, kEncoderChannels, g_encoderValues, nullptr, nullptr, nullptr,
                              PlugInId("AMBE"), kKindEffect, 0, AmbisonicsEncoder::kParameterCount, 0, 0, 0, 0};
PlugInDescriptor g_rechannelEncoder = {"RechannelAmbisonicsEncoder", AmbisonicsEncoder::GetInstanceSize,
                                       AmbisonicsEncoder::Construct, &kRechannelEncoderProcess,
                                       kRechannelEncoderChannels, g_rechannelEncoderValues, nullptr, nullptr,
                                       nullptr, PlugInId("AENR"), kKindChannelMapper, 0,
                                       AmbisonicsEncoder::kParameterCount, 0, 1, 0, 0};

// out = gain * in
void EncodeTerm(float* out, const float* in, float gain)
{
    Scale(out, in, gain, kMixBlockFrames);
}
// out += gain * in
void EncodeMore(float* out, const float* in, float gain)
{
    MixScaled(out, in, gain, kMixBlockFrames);
}
} // namespace

PlugInDescriptor& AmbisonicsEncoder::Descriptor()
{
    return g_encoder;
}

PlugInDescriptor& AmbisonicsEncoder::RechannelDescriptor()
{
    return g_rechannelEncoder;
}

uint32_t AmbisonicsEncoder::GetInstanceSize(const PlugInSpec*)
{
    return sizeof(AmbisonicsEncoder);
}

bool AmbisonicsEncoder::Construct(PlugIn* instance, const ValueCell*)
{
    auto* p = static_cast<AmbisonicsEncoder*>(instance);
    return ConstructAt(instance, uint32_t(reinterpret_cast<uint8_t*>(p->values) - reinterpret_cast<uint8_t*>(p)));
}

// The caller must reserve room for the parameter cells from offset on, because attributes keeps
// pointing there after the call.
bool AmbisonicsEncoder::ConstructAt(PlugIn* instance, uint32_t offset)
{
    instance->operations = &kPlugInBaseOperations;
    instance->attributes = reinterpret_cast<ValueCell*>(reinterpret_cast<uint8_t*>(instance) + offset);
    CopyParameterDefaults(*instance->descriptor, instance->attributes);
    return true;
}

uint32_t AmbisonicsEncoder::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    Encode(instance, mixer, false);
    return 1;
}

uint32_t AmbisonicsEncoder::ProcessRechannel(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    Encode(instance, mixer, true);
    return 1;
}

int32_t AmbisonicsEncoder::PrepareRechannel(PlugIn*, mixer::Mixer*, uint8_t, int32_t frames)
{
    return frames;
}

void AmbisonicsEncoder::Encode(PlugIn* instance, mixer::Mixer* mixer, bool rechannel)
{
    // A pass with framesProduced at zero adopts the mixer's channel count. Other passes keep the
    // stored count, so a changed channelCount alone does not switch the branch taken below.
    if (mixer->framesProduced == 0)
        instance->inputChannels = mixer->channelCount;
    const uint32_t inputs = instance->inputChannels;
    // Any other layout skips both the mixing and the exchange, which leaves the input buffer as
    // the result.
    if (instance->outputChannels == 4 && inputs >= 1 && inputs <= 4)
    {
        auto P = [&](uint32_t i) { return instance->Parameter(i); };
        const float h = P(kHorizontal);
        const float c = P(kCosine);
        const float s = P(kSine);
        const SampleBuffer& in = *mixer->input;
        float* w = mixer->output->Channel(0);
        float* x = mixer->output->Channel(1);
        float* y = mixer->output->Channel(2);
        float* z = mixer->output->Channel(3);
        if (inputs == 1)
        {
            // The first term of each output must be an EncodeTerm, which overwrites; starting with
            // EncodeMore would add to samples already lying in the output buffer.
            EncodeTerm(w, in.Channel(0), P(kWGain));
            EncodeTerm(x, in.Channel(0), h * c);
            EncodeTerm(y, in.Channel(0), h * s);
            EncodeTerm(z, in.Channel(0), P(kZGain));
        }
        else if (inputs == 2)
        {
            const float k = P(kCross);
            const float m = P(kStereoY);
            EncodeTerm(w, in.Channel(0), P(kWGain));
            EncodeMore(w, in.Channel(1), P(kWGain));
            // The cross term is subtracted for the first channel and added for the second. With h
            // = 0.9, c = 0.8, s = 0.6 and k = 0.3, h * c is 0.72 and k * s is 0.18, so the gains
            // are 0.54 and 0.90.
            EncodeTerm(x, in.Channel(0), h * c - k * s);
            EncodeMore(x, in.Channel(1), k * s + h * c);
            EncodeTerm(y, in.Channel(0), m * h);
            EncodeMore(y, in.Channel(1), m * h);
            EncodeTerm(z, in.Channel(0), P(kZGain));
            EncodeMore(z, in.Channel(1), P(kZGain));
        }
        else
        {
            EncodeTerm(w, in.Channel(0), P(kWGain));
            EncodeTerm(x, in.Channel(1), h * c);
            EncodeMore(x, in.Channel(2), h * s);
            EncodeTerm(y, in.Channel(2), h * c);
            EncodeMore(y, in.Channel(1), h * s);
            // Three inputs bring no fourth channel to read, so Z is then fed from input 0.
            EncodeTerm(z, in.Channel(inputs == 4 ? 3 : 0), P(kZGain));
        }
        mixer->ExchangeBuffers();
    }
    // Set even when nothing was mixed, so a 6 to 6 instance reports six channels.
    if (rechannel)
        mixer->channelCount = instance->outputChannels;
}

// The cells change when the command is run, not here, so a block processed in between still uses
// the old values. Poster and handler must agree on kParameterCount.
bool AmbisonicsEncoder::PostSetParameters(System* system, PlugIn* instance, const float (&values)[kParameterCount])
{
    return PostParameterCommand(system, instance, SetParametersCommand, values);
}

uint32_t AmbisonicsEncoder::SetParametersCommand(void* record)
{
    return ApplyParameterCommand<kParameterCount>(record);
}
} // namespace ko::audio::core
