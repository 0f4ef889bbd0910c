/*
 * Turns pairs of time-stamp reads into cycle counts, smooths load over three samples, and reads
 * the system's voice table to sum costs or pick a voice to stop. The monitor holds a pointer to
 * that system, which must be set before either voice query; Reset leaves it alone.
 */
#include "audio/dsp/load_monitor.h"

#include <cfloat>

#include "core/time/clocks.h"

namespace ko::audio::core
{
namespace
{
uint32_t LowTimeStamp()
{
    return uint32_t(ReadTimeStamp());
}
// 1/3 as the float the average multiplies by.
constexpr float kThird = 1.0f / 3.0f;
// A voice at or above this priority is never stopped by the governor.
constexpr float kUnstoppablePriority = 100.0f;
} // namespace

void CycleTimer::Start()
{
    startStamp = LowTimeStamp();
}

void CycleTimer::Stop()
{
    accumulated += LowTimeStamp() - startStamp;
}

void LoadAverage3::Init(float value)
{
    average = value;
    samples[0] = value;
    samples[1] = value;
}

uint32_t LoadAverage3::Add(float sample)
{
    // Averaged before the store below: both earlier samples are still in their slots, and storing
    // first would lose the oldest and count the new one twice.
    average = sample * kThird + samples[0] * kThird + samples[1] * kThird;
    const uint32_t before = toggle;
    samples[before] = sample;
    toggle = before ^ 1u;
    return before;
}

void LoadMonitor::Reset()
{
    millisecondsAtMeasure = uint32_t(GetMilliseconds64());
    timeStampAtMeasure = ReadTimeStamp();
    timer.Reset();
    load.Init(0.0f);
}

float LoadMonitor::TotalVoiceCost() const
{
    float total = load.Get();
    for (uint32_t i = 0; i < system->voiceNodeCount; ++i)
        total += system->voiceNodes[i].voice->averageCost;
    return total;
}

Voice* LoadMonitor::ChooseVoiceToStop() const
{
    float bestPriority = FLT_MAX;
    uint32_t bestRank = 0xFFFFFFFFu;
    Voice* chosen = nullptr;
    for (uint32_t i = 0; i < system->voiceNodeCount; ++i)
    {
        Voice* v = system->voiceNodes[i].voice;
        if (v->state == kVoiceStateStopped)
            continue;
        // A voice built since the last command pass ranks first among equal priorities.
        const uint32_t rank = v->creationStamp == system->updateCounter - 1u ? 0u : v->creationStamp;
        if (v->priority < bestPriority)
            bestPriority = v->priority;
        else if (!(v->priority == bestPriority && rank < bestRank))
            continue;
        chosen = v;
        bestRank = rank;
    }
    // The limit can wait until after the loop because the winner has the lowest priority: if it is
    // not under 100, no other candidate is.
    return bestPriority < kUnstoppablePriority ? chosen : nullptr;
}
} // namespace ko::audio::core
