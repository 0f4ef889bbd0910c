#pragma once
// The gain family: one gain for every channel, scheduled fades with three curve shapes, one gain
// per speaker position, and the two hardware-voice plug-ins, which take their values and do no
// work here since this platform has no hardware voices. Gain changes ramp over 64 samples.
#include <cstdint>

#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct Gain : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kGain = 0,
        kParameterCount = 1,
    };
    ValueCell values[kParameterCount];
    float previousGain; // applied at the end of the last frame

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};

enum FadeType : uint32_t
{
    kFadeLinearAmplitude = 0,
    kFadeLinearPower = 1,
    kFadeSineAmplitude = 2,
};

struct GainFader : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kCurrentGain = 0,
        kParameterCount = 1,
    };
    enum EventIndex : uint32_t
    {
        kEventStartFade = 0,
    };
    enum FadeState : uint8_t
    {
        kIdle = 0,
        kWaiting = 1,
        kFading = 2,
    };
    struct Request
    {
        double startTime; // absolute system time; 0 = at once
        float fadeTime;   // seconds
        float endGain;
        uint32_t type;
    };

    ValueCell values[kParameterCount];
    Request pending;
    double activeStartTime;
    float activeFadeTime;
    int32_t length;   // samples
    int32_t position; // samples into the fade
    float startGain;
    float endGain;
    float currentGain;
    float lowerBound;
    float upperBound;
    uint8_t requestPending;
    uint8_t state;
    uint8_t activeType;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // The fade command; false when the buffer is full. The type is rounded to an integer.
    static bool PostStartFade(GainFader* fader, double startTime, float fadeTime, float endGain, float type);
};

struct MultiChannelGain : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kFrontLeft = 0,
        kCentre = 1,
        kFrontRight = 2,
        kRearLeft = 3,
        kRearRight = 4,
        kLfe = 5,
        kFarRearLeft = 6,
        kFarRearRight = 7,
        kParameterCount = 8,
    };
    ValueCell values[kParameterCount];
    float previousGains[kParameterCount];

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // The attribute that scales buffer channel c of an n-channel signal.
    static uint32_t PositionOf(uint32_t channels, uint32_t c);
    // One command that sets all eight gains at once, in attribute order.
    static bool PostSetAll(MultiChannelGain* gain, const float (&gains)[kParameterCount]);
    static uint32_t SetAllCommand(void* record);
};

struct HwGain : PlugIn
{
    ValueCell values[1];

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};

struct HwFxReturn : PlugIn
{
    int32_t effectBus;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};
} // namespace ko::audio::core
