#pragma once
// The rate changer of a source voice: takes the player's signal at its own sample rate, applies
// the voice's pitch and delivers it at the mix's output rate by two-point linear interpolation.
// Its Pull tells the players above how many source frames the wanted output needs.
#include <cstdint>

#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct Resample : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kPitch = 0,
        kParameterCount = 1,
    };
    static constexpr uint32_t kMaxStep = 0x40000; // ratio 4.0 in 16.16
    static constexpr float kMaxRatio = 4.0f;
    static constexpr uint32_t kHistoryLength = 6; // per channel
    static constexpr uint32_t kMaxChannels = 8;

    ValueCell values[kParameterCount];
    float effectiveRatio;
    float cachedRate; // -1 = none
    float sourceRate;
    uint32_t step;  // 16.16
    uint32_t phase; // 16-bit fraction
    uint16_t historyOffset;
    uint16_t framesRequested;
    uint8_t historyHeld;
    uint8_t tapsNeeded;
    float history[kMaxChannels * kHistoryLength];

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* spec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // Output frames that s source samples (held and incoming) give with t taps.
    static uint32_t MaximumOutput(uint32_t sourceSamples, uint32_t taps, uint32_t phase, uint32_t step);
};
} // namespace ko::audio::core
