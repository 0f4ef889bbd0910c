#pragma once
// The audio module's global record for the test world, with the environment records and the
// zone record it names, in the bundle the module loads at start-up.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// The zone whose paint-map import entry picks the open-road environment; the first entry of the
// zone list, so also the environment of every other zone.
constexpr uint32_t kOpenRoadZoneNumber = 265301;
// The environments: the reverb (high-pass frequency and gain, low-pass frequency and gain, wet
// level) and the reflections (gain, open side and the three parameters).
constexpr float kOpenRoadEnvironment[10] = {0.0f, 1.0f, 24000.0f, 1.0f, 0.2f, 0.6f, 0.3f, 0.5f, 0.5f, 0.02f};
constexpr float kTunnelEnvironment[10] = {200.0f, 0.8f, 8000.0f, 0.7f, 0.8f, 0.9f, 0.0f, 0.8f, 0.6f, 0.05f};

Bundle BuildAudioGlobalBundle();
// The mixer data the audio module loads before it runs: a root record with no snapshot set,
// channel list or settings (every bus and voice finds its channel absent, so nothing is mixed
// differently from the defaults), and the global and music bundles with one empty record each.
std::vector<Bundle> BuildMixerBundles();
// The bundle under `folder`; false, with the reason, when it cannot be written.
bool WriteAudioData(const std::string& folder, std::string* error);
} // namespace WorldData
