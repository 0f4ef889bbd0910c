#pragma once
// Two plug-ins of the bus set-up that leave the samples alone: VuMeter publishes a running RMS
// over a window, the last peak and the largest peak since its reset, per speaker; Pause pauses
// and resumes its whole voice through the voice's pause handshake when its attribute changes.
#include <cstdint>

#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct VuMeter : PlugIn
{
    static constexpr uint32_t kAttributeCount = 24;
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr int32_t kOff = 0x7FFFFFFF;
    enum ConstructorIndex : uint32_t
    {
        kEfficiencyParameter = 0,
        kWindowParameter = 1,
    };
    enum EventIndex : uint32_t
    {
        kEventReset = 0,
    };

    ValueCell values[kAttributeCount];
    float accumulators[kMaxChannels]; // the fresh window's sum
    float running[kMaxChannels];      // the running mean square
    float lastPeaks[kMaxChannels];
    float largestPeaks[kMaxChannels];
    float rateSeen;
    float windowMs;
    int32_t windowFrames; // w, mix frames; at most the ring length
    int32_t efficiency;   // E, or kOff
    uint16_t meanSquareRing;
    uint16_t peakRing;
    uint16_t ringPosition;
    uint16_t ringLength; // L
    uint8_t channels;
    int32_t skipCounter;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // L for a window in milliseconds: the mix frames of the window at 48000 Hz, at least 1.
    static uint32_t RingLength(float windowMs);
    // w for a window and an output rate, at least 1 (and capped at the ring length by Process).
    static int32_t WindowFrames(float rate, float windowMs);
    // The attribute of RMS (kind 0), peak (1) or largest peak (2) for channel c of n; -1 when the
    // channel is not published.
    static int32_t AttributeFor(uint32_t channels, uint32_t c, uint32_t kind);
    static bool PostReset(VuMeter* meter);

    float* MeanSquares() { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + meanSquareRing); }
    float* Peaks() { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + peakRing); }
    void Reset();
};

struct Pause : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kPauseControl = 0,
        kParameterCount = 1,
    };
    ValueCell values[kParameterCount];
    TimerClient client;
    uint32_t lastPauseState;
    uint8_t clientRegistered;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // The game side's setter: a command that stores the value and starts the handshake.
    static bool PostSetPauseControl(Pause* pause, float value);
    static void Tick(void* context, float timerStep);
};
} // namespace ko::audio::core
