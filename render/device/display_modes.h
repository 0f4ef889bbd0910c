#pragma once
// The display-mode operations of the device set-up: the refresh rate listed for a resolution,
// the order the adapter's modes are sorted in, the enumeration callback that finds the display
// driver of a monitor, and the process-wide device system object.
#include <cstdint>

#include "platform/software_graphics.h"
#include "platform/video_memory.h"

// The refresh rate of the first display-mode list entry of that width and height; 0 when the list
// has none.
uint32_t FindDisplayModeRefreshRate(uint32_t width, uint32_t height);

// True when a sorts before b: by width, then height, then refresh rate.
bool CompareDisplayModes(const platform::GraphicsDisplayMode& a, const platform::GraphicsDisplayMode& b);

// The context of the driver enumeration. The monitor handle is pointer-sized.
struct DirectDrawDeviceSearch
{
    platform::DisplayDriverGuid guid;
    uintptr_t monitor;
    char driverName[512];
    uint8_t found;
};

// For the context's monitor only: found = 1, the driver name (cut to 511 characters and the
// terminator), and the GUID when one is given. Always 1, so the enumeration goes on.
int32_t MatchDirectDrawDeviceToMonitor(const platform::DisplayDriverGuid* guid, const char* description,
                                       const char* driverName, void* context, uintptr_t monitor);

// The device system object the set-up created; null before it.
platform::GraphicsSystem* Direct3DObject();
