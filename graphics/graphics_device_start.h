#pragma once
#include <cstdint>

#include "app/platform/config_file.h"
#include "platform/window_system.h"

class ConfigFile;

// Start and stop of the graphics device for one lifetime of the game, over the software device.

// The presentation settings the device is created with.
struct PresentationSettings
{
    int32_t backBufferWidth = 640;
    int32_t backBufferHeight = 480;
    uint32_t refreshRate = 60;
    uint32_t presentationInterval = 0;
    uint8_t fullScreen = 0;
    uint8_t multithreaded = 0;
    platform::WindowHandle window = nullptr;
};

constexpr uint32_t kGraphicsDevicePreset = 5; // 640 x 480 at 60 Hz
constexpr const char* kGraphicsDeviceStartError =
    "Cannot start the graphics device. Check your setting are valid in the Config Tool";

// Set by the device start when the device can take a full-screen gamma ramp; the settings only
// hand the device a ramp while it is set.
extern uint8_t FullScreenGammaCapable;

// Creates the device from the settings, shows the game window and presents two black frames.
// False only after the failure message box ("ERROR", plain OK).
bool StartGraphicsDevice(ConfigFile& settings);
// Releases the device and the graphics layer's global state; harmless when nothing started.
void StopGraphicsDevice();

// What the software device reports and what it was given, for tests and diagnostics.
struct GraphicsDeviceStandIn
{
    // Capabilities and injected failures; kept across starts.
    bool fullScreenGammaCapability = true;
    uint32_t failCreations = 0;

    // State of the current start.
    bool started = false;
    uint32_t devicePreset = 0;
    PresentationSettings presentation;
    uint32_t blackFramesPresented = 0;
    uint32_t gammaRampSets = 0;
    GammaRampTables gammaRamp = {};
};
GraphicsDeviceStandIn& GetGraphicsDeviceStandIn();
