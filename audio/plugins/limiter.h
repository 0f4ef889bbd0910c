#pragma once
// The master voice's peak limiter: follows the loudest sample of all channels, turns an envelope
// above the threshold into a gain reduction, and applies one gain to every channel one sample
// late, so the gain for a peak is in place when the peak is written.
#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct Limiter : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kThreshold = 0,
        kSlope = 1,
        kAttackMs = 2,
        kReleaseMs = 3,
        kMode = 4,
        kOutputA = 5,
        kLastGain = 6,
        kOutputB = 7,
        kParameterCount = 8,
    };
    // The delayed-sample array's size: channels past it pass unchanged.
    static constexpr uint32_t kMaxChannels = 8;

    ValueCell values[kParameterCount];
    float delayed[kMaxChannels];
    float attackCoefficient;
    float releaseCoefficient;
    float attackTime; // seconds the coefficient was computed for
    float releaseTime;
    float envelope;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // The mode travels as an integer and is posted as a float.
    static bool PostSetParameters(PlugIn* instance, System* system, float threshold, float slope, float attackMs,
                                  float releaseMs, int32_t mode);
    static uint32_t SetParametersCommand(void* record);
};
} // namespace ko::audio::core
