#pragma once
// ReverbModel1: a model reverberator for the reverb buses. A mono input feeds six parallel combs
// with damped feedback, whose sum passes through one to three slightly different allpasses that
// decorrelate the outputs. The space size sets the comb delays (distances over the speed of
// sound, snapped to primes), the distances and the rate set the damping (air absorption), the
// reverb time sets the feedback. Lines grow on the system's timer, never in the mix.
#include <cstdint>

#include "audio/core/plugin.h"
#include "audio/dsp/delay_nodes.h"

namespace ko::audio::core
{
inline constexpr uint32_t kReverbCombs = 6;
inline constexpr uint32_t kReverbMaxAllpasses = 3;
inline constexpr uint32_t kReverbPrimeCount = 1652;
// The primes from 2 to 13999, ascending.
const uint16_t* ReverbPrimes();

struct ReverbModel1 : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kReverbTime = 0,
        kSpaceSize = 1,
        kBrightness = 2,
        kParameterCount = 3,
    };
    enum UpdateState : uint8_t
    {
        kOff = 0,
        kChanged = 1,
        kLinesToResize = 2,
        kTailToCompute = 3,
        kSteady = 4,
    };
    // Bytes of the mix scratch the lines gather their taps in.
    static constexpr uint32_t kScratchBytes = 3072;

    ValueCell values[kParameterCount];
    DelayNode allpassNodes[kReverbMaxAllpasses];
    DelayLine allpassLines[kReverbMaxAllpasses];
    TimerClient client;
    DelayNode combNodes[kReverbCombs];
    DelayLine combLines[kReverbCombs];
    int32_t combDelays[kReverbCombs];
    float distances[kReverbCombs];
    float damping[kReverbCombs];
    float feedback[kReverbCombs];
    float cachedTime;
    float cachedSize;
    float cachedBrightness;
    float cachedRate;
    float allpassGains[kReverbMaxAllpasses];
    int32_t allpassDelays[kReverbMaxAllpasses];
    float allpassScale;
    float timerTime; // the reverb time the timer saw last
    uint8_t linesReady;
    uint8_t allpassCount;
    uint8_t clientRegistered;
    uint8_t updateState;
    const uint16_t* primes;
    float rate;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    static void Tick(void* context, float step);

    // The parameter mapping's steps.
    void MapSpace();        // distances from the space size (written back clamped)
    void MapCombDelays();   // primes above the distances' delays
    void MapDamping();      // air absorption at the distances and the rate
    void MapFeedback();     // gains from the reverb time
    void MapAllpasses();    // gains, delays and output scale by output count
    void Update();
};
} // namespace ko::audio::core
