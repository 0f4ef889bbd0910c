/*
 * Sweeps a notch filter around a centre frequency with a sine LFO and mixes the result with the
 * dry signal. Each Process call derives one LFO value from the block counter, designs one notch
 * from it and uses that for the whole block and all channels. The counter and filter states carry
 * over between calls and are cleared by Construct and on a first block. Parameters change through
 * a queued command.
 */
#include "audio/plugins/phaser.h"

#include <algorithm>
#include <cmath>

#include "audio/dsp/gain_kernels.h"
#include "audio/plugins/parameter_command.h"

namespace ko::audio::core
{
namespace
{
ValueDesc g_phaserValues[] = {
    MakeValueDesc(0x100, 1.0, 0.0, 100.0),   MakeValueDesc(0x70100, 1.0, 0.0, 100.0),
    MakeValueDesc(0x100, 0.7, 0.0, 2.0),     MakeValueDesc(0x100, 1.0, 0.1, 10.0),
    MakeValueDesc(0x70100, 3000.0, 1.0, 80000.0),
};
const int8_t kPhaserChannels[] = {kChannelsAnyInput, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kPhaserProcess = {nullptr, nullptr, Phaser::Process};
PlugInDescriptor g_phaser = {"Phaser", Phaser::GetInstanceSize, Phaser::Construct, &kPhaserProcess,
                             kPhaserChannels, g_phaserValues, nullptr, nullptr, nullptr, PlugInId("PHSR"),
                             kKindEffect, 0, Phaser::kParameterCount, 0, 0, 0, 0};

// The LFO and the notch assume 48000 Hz and 256-frame blocks whatever the mix's rate.
constexpr float kAssumedPeriod = 2.0833333e-5f; // 1 / 48000
constexpr float kTwoPi = 6.2831855f;
constexpr float kLowestNotch = 10.0f;
constexpr float kHighestNotch = 20000.0f;
} // namespace

PlugInDescriptor& Phaser::Descriptor()
{
    return g_phaser;
}

uint32_t Phaser::GetInstanceSize(const PlugInSpec*)
{
    return sizeof(Phaser);
}

bool Phaser::Construct(PlugIn* instance, const ValueCell*)
{
    auto* p = static_cast<Phaser*>(instance);
    p->operations = &kPlugInBaseOperations;
    p->attributes = p->values;
    CopyParameterDefaults(*p->descriptor, p->values);
    for (BiquadState& state : p->filters)
        BiquadReset(state);
    p->counter = 0;
    return true;
}

BiquadCoefficients Phaser::DesignNotch(float w)
{
    const float alpha = float(std::sin(double(w))) / 2.0f;
    const float a0 = 1.0f + alpha;
    const float b0 = 1.0f / a0;
    const float b1 = -2.0f * float(std::cos(double(w))) / a0;
    // Feedback terms come first, then the feedforward ones. A notch has the same middle term in
    // both, so b1 appears twice. At w = pi / 2, alpha is 0.5 and a0 is 1.5, giving 0.333 for the
    // second term, 0.667 for b0 and about 0 for b1.
    return {b1, (1.0f - alpha) / a0, b0, b1, b0};
}

uint32_t Phaser::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t firstBlock)
{
    auto& p = *static_cast<Phaser*>(instance);
    if (firstBlock)
    {
        for (BiquadState& state : p.filters)
            BiquadReset(state);
        p.counter = 0;
    }
    const float t = float(uint32_t(p.counter * kMixBlockFrames)) * kAssumedPeriod;
    const float phase = t * p.Parameter(kRate) * kTwoPi;
    // Advanced after the time is taken, so the first block has phase 0 and the notch starts
    // exactly at the centre.
    ++p.counter;
    const float lfo = float(std::sin(double(phase)));
    // Depth counts octaves: with depth 1 and centre 3000 the notch moves between 1500 and 6000 Hz.
    float f = float(std::exp2(double(p.Parameter(kDepth) * lfo))) * p.Parameter(kCentre);
    // The parameter ranges allow far more than this, and the upper limit keeps the notch below
    // half of the assumed 48000 Hz.
    f = std::min(std::max(f, kLowestNotch), kHighestNotch);
    const BiquadCoefficients notch = DesignNotch(f * kTwoPi * kAssumedPeriod);

    const float mix = p.Parameter(kMix);
    alignas(16) float wet[kMixBlockFrames];
    for (uint32_t c = 0; c < p.outputChannels; ++c)
    {
        float* out = mixer->output->Channel(c);
        const float* in = mixer->input->Channel(c);
        // Overwrites the output with the dry part, so it must precede the wet part, which is
        // added. At mix 0 the filter is not run and its state stands still.
        Scale(out, in, 1.0f - mix, kMixBlockFrames);
        if (mix > 0.0f)
        {
            // One filter state for every channel, in channel order.
            BiquadProcessBlock(p.filters[0], wet, in, notch, kMixBlockFrames);
            MixScaled(out, wet, mix, kMixBlockFrames);
        }
    }
    mixer->ExchangeBuffers();
    return 1;
}

bool Phaser::PostSetParameters(PlugIn* instance, System* system, float depth, float rate, float mix, float fourth,
                               float centre)
{
    // The order must match ParameterIndex, since the command writes the values by position.
    const float values[kParameterCount] = {depth, rate, mix, fourth, centre};
    return PostParameterCommand(system, instance, SetParametersCommand, values);
}

uint32_t Phaser::SetParametersCommand(void* record)
{
    return ApplyParameterCommand<kParameterCount>(record);
}
} // namespace ko::audio::core
