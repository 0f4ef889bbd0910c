#pragma once
#include <cstdint>

#include "app/platform/config_file.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"

class ConfigFile;

// Start and stop of the graphics device for one lifetime of the game: the least version the
// process entry needs, over the renderer's device layer.

constexpr uint32_t kGraphicsDevicePreset = 5; // 640 x 480 at 60 Hz
constexpr const char* kGraphicsDeviceStartError =
    "Cannot start the graphics device. Check your setting are valid in the Config Tool";

// Creates the device from the settings, shows the game window and presents two black frames.
// False only after the failure message box ("ERROR", plain OK).
bool StartGraphicsDevice(ConfigFile& settings);
// Releases the device and the device layer; harmless when nothing started.
void StopGraphicsDevice();
