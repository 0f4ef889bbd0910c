#pragma once
// Building voices from plug-in specs, the commands and mixer-side steps that move them between
// the system's lists and the voice-node array, and the mix pass of one 256-frame frame.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct LoadMonitor;
// The output stage's CPU meter is the load monitor's record.
using CpuMeter = LoadMonitor;

// Game side, under the API lock. Null when the block cannot be had, a construction fails or the
// command buffer has no room for the activation; everything built is released first.
Voice* CreateVoice(System* system, uint8_t order, uint32_t plugInCount, const PlugInSpec* specs);

// The release-all-voices command (shutdown); false when the buffer is full.
bool PostReleaseAllVoices(System* system);
void DestroyAllVoices(System* system);
// Update's voice maintenance: finished tails stop; pause and resume requests take effect.
void CheckFinishingVoices(System* system);
void ApplyPauseRequests(System* system);

// One mix frame for the voices [first, first + count) of the job's range; returns the last
// voice's status (0 for an empty range).
uint32_t MixVoices(MixContext& context, MixJobParameters& parameters);
// The mix job's entry: builds the context in the job's scratch slot, then mixes.
uint32_t MixJob(System* system, MixJobParameters* parameters);

// The CPU meter (the load monitor the output stage keeps).
void StartMeter(LoadMonitor& meter, System* system);
// Once per mix frame: the three-frame average, the clock-rate measure every 1000 ms, and below a
// 100 % budget the voices stopped (code 2) while the load exceeds it.
void UpdateMeter(LoadMonitor& meter);

void SetLatency(PlugIn* instance, float samples);
// Moves the voice's total tail by the change of this instance's tail.
void SetTail(PlugIn* instance, float samples);
} // namespace ko::audio::core
