#pragma once
// Delay (every channel delayed by a settable time, with optional feedback; a change of time or
// feedback cross-fades over 128 samples, and a line grown past its history waits until the new
// samples are recorded) and FrequencyShiftSsb (single-sideband shift of a mono signal by a fixed
// number of hertz, optionally band-limited first so nothing is shifted past 0 Hz or Nyquist).
#include <cstdint>

#include "audio/core/filter_state.h"
#include "audio/core/plugin.h"
#include "audio/dsp/delay_nodes.h"
#include "audio/dsp/iir_filters.h"

namespace ko::audio::core
{
struct DelayPlugIn : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kDelayTime = 0,
        kFeedback = 1,
    };
    enum State : int32_t
    {
        kOff = 0,
        kRunning = 1,
        kWaiting = 2, // for the grown line to record the new delay's history
    };
    // Bytes of the mix scratch the line gathers its taps in.
    static constexpr uint32_t kScratchBytes = 2816;

    ValueCell values[2];
    DelayNode tapProcessor;
    DelayLine line;
    TimerClient client;
    int32_t state;
    float rate;         // the line was sized for
    float largestDelay; // seconds
    uint8_t clientRegistered;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // Delay time and feedback in one command; false when the buffer is full.
    static bool Set(DelayPlugIn* delay, float time, float feedback);
    // The timer client: grows the line outside the mix.
    static void Tick(void* context, float step);
};

struct FrequencyShiftSsb : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kFrequency = 0,
    };
    ValueCell values[1];
    BiquadState sections[4]; // chain I sections 1 and 2, chain Q sections 1 and 2
    float phase;             // radians, in [0, 2 pi) between frames
    float filterMode;        // 1: band-limited first
    float designShift;       // the shift of the current FIR design
    uint32_t firOffset;      // of the FIR block state in the instance, 0 without the filter
    float coefficients[33];

    FirBlockState& Fir() { return *reinterpret_cast<FirBlockState*>(reinterpret_cast<uint8_t*>(this) + firOffset); }
    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};

// The Hilbert pair's second-order allpass sections: a1, a2, b0, b1, b2.
extern const BiquadCoefficients kSsbAllpassI1;
extern const BiquadCoefficients kSsbAllpassI2;
extern const BiquadCoefficients kSsbAllpassQ1;
extern const BiquadCoefficients kSsbAllpassQ2;
} // namespace ko::audio::core
