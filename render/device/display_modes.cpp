/*
 * Answers lookups in the adapter's mode list, orders modes for sorting, and picks out the display
 * driver that belongs to one monitor during an enumeration.
 */
#include "render/device/display_modes.h"

#include <cstdio>

#include "render/device/capabilities.h"
#include "render/device/device.h"

uint32_t FindDisplayModeRefreshRate(uint32_t width, uint32_t height)
{
    const GpuCapabilities& caps = gGpuCapabilities;
    if (caps.displayModes == nullptr)
        return 0;
    // Width and height must both match, and the search stops at the first hit, so the list order
    // decides which rate is returned when a size is listed several times.
    for (uint32_t i = 0; i < caps.displayModeCount; ++i)
        if (caps.displayModes[i].width == width && caps.displayModes[i].height == height)
            return caps.displayModes[i].refresh;
    return 0;
}

bool CompareDisplayModes(const platform::GraphicsDisplayMode& a, const platform::GraphicsDisplayMode& b)
{
    if (a.width != b.width)
        return a.width < b.width;
    if (a.height != b.height)
        return a.height < b.height;
    // Equal modes give false, as std::sort requires of its comparison.
    return a.refresh < b.refresh;
}

int32_t MatchDirectDrawDeviceToMonitor(const platform::DisplayDriverGuid* guid, const char*,
                                       const char* driverName, void* context, uintptr_t monitor)
{
    auto* search = static_cast<DirectDrawDeviceSearch*>(context);
    if (search != nullptr && monitor == search->monitor)
    {
        search->found = 1;
        // A missing name is stored as empty text, because passing null for %s is undefined.
        std::snprintf(search->driverName, sizeof search->driverName, "%s",
                      driverName != nullptr ? driverName : "");
        if (guid != nullptr)
            search->guid = *guid;
    }
    return 1;
}

platform::GraphicsSystem* Direct3DObject()
{
    return GetDeviceGlobals().system;
}
