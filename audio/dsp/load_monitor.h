#pragma once
// The audio core's measure of its own processor cost: a cycle timer for the mixer job, the mixer
// thread and every voice's chain, a three-sample load average, and the two helpers of the load
// governor (the total cost of the playing voices and the voice to stop over budget).
#include <cstdint>

#include "audio/core/mixer.h"

namespace ko::audio::core
{
// Time-stamp cycles, low 32 bits: a wrap between Start and Stop still adds the small positive
// difference, and several pairs add into one count.
struct CycleTimer
{
    uint32_t accumulated = 0;
    uint32_t startStamp = 0;

    void Start();
    void Stop();
    void Reset() { accumulated = 0; }
    uint32_t Get() const { return accumulated; }
};

// The average of the newest sample and the two before it.
struct LoadAverage3
{
    float average = 0.0f;
    float samples[2] = {0.0f, 0.0f};
    uint32_t toggle = 0;

    void Init(float value);
    // Returns the toggle before it flips (the slot the sample replaced).
    uint32_t Add(float sample);
    float Get() const { return average; }
};

struct LoadMonitor
{
    System* system = nullptr;
    CycleTimer timer;
    LoadAverage3 load;
    uint64_t timeStampAtMeasure = 0;
    uint32_t millisecondsAtMeasure = 0;

    void Reset();
    // The load average plus every voice's cost, in table order, in single precision.
    float TotalVoiceCost() const;
    // The lowest priority, the lowest rank among equal priorities, skipping stopped voices;
    // none unless that priority is below 100.
    Voice* ChooseVoiceToStop() const;
};
} // namespace ko::audio::core
