#pragma once
// First-order B-format encoders (W, X, Y, Z from one to four inputs): an in-place effect and a
// channel-changing one. Both are complete types, but neither is registered with the core.
#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct AmbisonicsEncoder : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kWGain = 0,
        kCosine = 1,     // first horizontal coefficient, c
        kSine = 2,       // second horizontal coefficient, s
        kHorizontal = 3, // horizontal gain, h
        kCross = 4,      // stereo cross term, k
        kStereoY = 5,    // stereo Y gain, m
        kZGain = 6,
        kParameterCount = 7,
    };
    ValueCell values[kParameterCount];

    static PlugInDescriptor& Descriptor();
    static PlugInDescriptor& RechannelDescriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    // The same with the value area at offset bytes from the instance.
    static bool ConstructAt(PlugIn* instance, uint32_t offset);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    static uint32_t ProcessRechannel(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // The rechannelling encoder asks for what it is asked.
    static int32_t PrepareRechannel(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static void Encode(PlugIn* instance, mixer::Mixer* mixer, bool rechannel);

    // Serves both types.
    static bool PostSetParameters(System* system, PlugIn* instance, const float (&values)[kParameterCount]);
    static uint32_t SetParametersCommand(void* record);
};
} // namespace ko::audio::core
