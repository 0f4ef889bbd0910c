#pragma once
// The mixer buses' panner: one gain per speaker when its input and output counts are equal, or
// a first-order ambisonic decode of a four-channel input onto stereo, 5.1 or 7.1 speakers.
#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct Panner : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kGainFrontLeft = 0,
        kGainFrontRight = 1,
        kGainCentre = 2,
        kGainSurroundLeft = 3,
        kGainSurroundRight = 4,
        kGainRearLeft = 5,
        kGainRearRight = 6,
        kGainLfe = 7,
        kLateralScale = 8,
        kFrontAngle = 9,
        kRearAngle = 10,
        kParameterCount = 11,
    };
    ValueCell values[kParameterCount];

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // Posts all eleven parameters; false when the command buffer is full.
    static bool PostSetParameters(PlugIn* instance, System* system, const float (&values)[kParameterCount]);
    static uint32_t SetParametersCommand(void* record);
};
} // namespace ko::audio::core
