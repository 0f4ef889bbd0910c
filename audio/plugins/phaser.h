#pragma once
// A notch filter swept by a sine LFO and mixed with the dry signal; the positional sample voices
// post its five parameters every frame.
#include "audio/core/plugin.h"
#include "audio/dsp/iir_filters.h"

namespace ko::audio::core
{
struct Phaser : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kDepth = 0, // octaves either side of the centre
        kRate = 1,  // LFO, Hz
        kMix = 2,   // wet gain; the dry gain is 1 - mix
        kFourth = 3, // held, not read
        kCentre = 4, // Hz
        kParameterCount = 5,
    };
    // Only the first state runs; all three are reset.
    BiquadState filters[3];
    ValueCell values[kParameterCount];
    uint32_t counter; // LFO blocks

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t firstBlock);

    // A Q-1 notch at w radians per sample.
    static BiquadCoefficients DesignNotch(float w);

    static bool PostSetParameters(PlugIn* instance, System* system, float depth, float rate, float mix, float fourth,
                                  float centre);
    static uint32_t SetParametersCommand(void* record);
};
} // namespace ko::audio::core
