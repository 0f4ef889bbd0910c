#pragma once
// The rate changers of a source voice: they take the player's signal at its own sample rate,
// apply the voice's pitch and deliver it at the mix's output rate, Resample by two-point linear
// interpolation, ResampleHQ by linear or cubic interpolation with an optional low-pass against
// aliasing or imaging. Their Pull tells the players above how many source frames the wanted
// output needs.
#include <cstdint>

#include "audio/core/plugin.h"
#include "audio/dsp/iir_filters.h"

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
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // Output frames that s source samples (held and incoming) give with t taps.
    static uint32_t MaximumOutput(uint32_t sourceSamples, uint32_t taps, uint32_t phase, uint32_t step);
};

struct ResampleHQ : PlugIn
{
    enum ConstructorIndex : uint32_t
    {
        kMethodParameter = 0,
        kFilterParameter = 1,
    };
    enum ParameterIndex : uint32_t
    {
        kPitch = 0,
        kCutoff = 1,
        kParameterCount = 2,
    };
    enum Method : uint32_t
    {
        kLinear = 0,
        kCubic = 1,
    };
    enum Filter : uint32_t
    {
        kFilterNone = 0,
        kFilterIir2 = 1,
    };
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr uint32_t kLongestHistory = 8;
    static constexpr float kLowestW = 0.0031415929f;

    BiquadState filters[kMaxChannels];
    BiquadCoefficients coefficients;
    ValueCell values[kParameterCount];
    float cachedW; // radians per sample
    float effectiveRatio;
    float cachedRate; // -1 = none
    float sourceRate;
    uint32_t step;
    uint32_t phase;
    uint32_t startOffset; // 0 linear, 1 cubic
    float method;
    float filter;
    uint16_t historyOffset;
    uint16_t framesRequested;
    uint8_t historyHeld;
    uint8_t tapsNeeded;
    uint8_t historyLength;
    float history[kMaxChannels * kLongestHistory];

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // The process-wide choices used when an instance is built without constructor parameters.
    static void SetDefaultResampleMethod(uint32_t method);
    static void SetDefaultResampleLPF(uint32_t filter);
};
} // namespace ko::audio::core
