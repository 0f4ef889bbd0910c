#pragma once
#include <cstdint>

#include "app/platform/config_file.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"

class ConfigFile;

// Start and stop of the graphics device for one lifetime of the game, and the per-frame eviction
// of managed resources on old, small-memory systems.

constexpr uint32_t kGraphicsDevicePreset = 5; // 640 x 480 at 60 Hz
constexpr const char* kGraphicsDeviceStartError =
    "Cannot start the graphics device. Check your setting are valid in the Config Tool";

// Creates the device from the settings; when the configured mode fails, retries once with the
// closest mode the adapter lists and writes that mode back to the settings file. Then shows the
// game window, presents two black frames, runs the device checks and saves the settings.
// False only after the failure message box ("ERROR", plain OK).
bool StartGraphicsDevice(ConfigFile& settings);
// Releases the device and the device layer; harmless when nothing started.
void StopGraphicsDevice();
// The preset the last start built its presentation settings from (0 before any start).
uint32_t GetDevicePreset();

// Memory the periodic check allows before it evicts, and how often it looks and evicts.
constexpr uint32_t kEvictionMemoryLimitMB = 230;
constexpr uint64_t kEvictionCheckIntervalUs = 1000000;
constexpr uint64_t kEvictionIntervalUs = 5000000;

// Evicts the device's managed resources when `flag` differs from the previous call's, or (only
// on systems older than major version 6 with at most 256 MB of video memory and HiResTextures
// off) when the texture memory used since creation passed the limit. True when it evicted.
bool EvictManagedResourcesIfNeeded(uint8_t flag);
// Forgets the eviction state, so the next call counts as the first.
void ResetEvictionState();
