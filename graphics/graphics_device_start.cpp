/*
 * Brings the graphics device up from the settings, takes it down again, and decides call by call
 * whether managed resources are evicted. A start first stops whatever ran before, then creates the
 * device, if need be with a fallback mode; the gamma hook, state blocks and first frames follow
 * because they need a live device. The eviction check keeps its own state between calls and takes
 * its time from the System module's game clock, not from the wall clock.
 */
#include "graphics/graphics_device_start.h"

#include "app/memory/renderer_allocator.h"
#include "app/modules/module_directory.h"
#include "app/platform/platform_window.h"
#include "platform/message_box.h"
#include "platform/os_version.h"
#include "player/system_module.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/display_modes.h"
#include "render/device/state_blocks.h"

namespace
{
uint32_t g_devicePreset = 0;

// Times are game-clock microseconds. While started is false, the next check takes its own flag and
// time as the starting point.
struct EvictionState
{
    bool started = false;
    uint8_t previousFlag = 0;
    uint64_t lastCheckUs = 0;
    uint64_t lastEvictionUs = 0;
};
EvictionState g_eviction;

// Matches the hook's untyped signature; the pointer is the one HookUpGammaRamp stored, so the cast
// is to its real type.
void SetDeviceGammaRamp(void* device, const GammaRampTables& ramp)
{
    static_cast<platform::GraphicsDevice*>(device)->SetGammaRamp(0, 0, &ramp);
}

void ClearGammaHook()
{
    FullScreenGammaCapable = 0;
    GetGammaRampDevice() = GammaRampDevice{};
}

void ReleaseDevice()
{
    DestroyDevice();
    ShutdownDevice();
}

uint64_t GameClockUs()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    // With the clock standing at 0 no interval passes, so the periodic check stays off, but a
    // changed flag still evicts.
    if (handle == nullptr || handle->module == nullptr)
        return 0;
    return handle->Module<SystemModule>()->GetGameClock()->timeUs;
}

void HookUpGammaRamp(platform::GraphicsDevice* device)
{
    platform::GraphicsCaps caps{};
    device->GetDeviceCaps(&caps);
    FullScreenGammaCapable = (caps.caps2 & platform::kCaps2FullScreenGamma) ? 1 : 0;
    // The hook is filled in even when the device can't take a ramp; the capability flag beside it
    // is what holds the ramp back.
    GammaRampDevice& gamma = GetGammaRampDevice();
    gamma.fullScreenGammaCapable = FullScreenGammaCapable != 0;
    gamma.setGammaRamp = &SetDeviceGammaRamp;
    gamma.device = device;
}
} // namespace

bool StartGraphicsDevice(ConfigFile& settings)
{
    StopGraphicsDevice();
    // The device layer's own records come from the renderer's heap.
    SetDeviceAllocator(GetRendererAllocator());
    g_devicePreset = kGraphicsDevicePreset;
    PresentSettings p{};
    InitPresentSettings(&p, kGraphicsDevicePreset);
    p.width = p.windowWidth = uint32_t(settings.width);
    p.height = p.windowHeight = uint32_t(settings.height);
    p.interval = 1;
    p.window = PlatformWindow::GetWindowHandle();
    p.fullScreen = settings.fullScreen ? 1 : 0;
    p.queryRingSize = 0;
    p.multithreaded = 1;

    bool started = InitDeviceLayer();
    if (started)
    {
        gGpuCapabilities.adapter = p.adapter;
        BuildDisplayModeList();
    }
    // A windowed start keeps the refresh rate of the preset.
    if (started && p.fullScreen)
    {
        // Full screen takes the rate the adapter lists for the size (none when it lists no such mode).
        p.refresh = FindDisplayModeRefreshRate(p.width, p.height);
    }
    bool created = started && CreateDevice(&p);
    if (started && !created)
    {
        // Copies, because SelectDisplayMode writes its choice through the pointers. With listed
        // modes only, 1000 x 700 becomes 800 x 600 at 60 Hz.
        uint32_t width = p.width, height = p.height, refresh = p.refresh;
        // True means the exact mode was the one that just failed: nothing else to try.
        if (!SelectDisplayMode(&width, &height, &refresh))
        {
            p.width = p.windowWidth = width;
            p.height = p.windowHeight = height;
            p.refresh = refresh;
            // Current and pending sizes change together, so neither still asks for the mode that
            // failed.
            settings.width = settings.pendingWidth = int32_t(width);
            settings.height = settings.pendingHeight = int32_t(height);
            settings.settingsChanged = true;
            // Saved before the second attempt, so the new size stays in the settings even if that
            // attempt fails too.
            settings.Save();
            created = CreateDevice(&p);
        }
    }
    if (!created)
    {
        // Also undoes a device layer that started without getting a device. The gamma hook needs
        // no clearing, as the stop at the top did that.
        ReleaseDevice();
        platform::ShowMessageBox(nullptr, kGraphicsDeviceStartError, "ERROR", platform::MB_OK);
        return false;
    }

    platform::GraphicsDevice* device = GetGraphicsDevice();
    HookUpGammaRamp(device);
    // The standard blend, depth-stencil and rasterizer blocks that the passes select by number:
    // until they exist every selection of one is nothing, and a pass draws under whatever state
    // the one before it left.
    BuildPresetStateBlocks();
    // Takes the starting figure against which the eviction check later measures used memory.
    QueryTextureMemory(true);
    // Keeps a flag or time from an earlier device from triggering an eviction on this one.
    ResetEvictionState();

    if (p.window != nullptr)
        platform::ShowHeadlessWindow(p.window, platform::SW_SHOWNORMAL);
    // Two black frames, so the first thing on screen is not whatever the display held before.
    for (int i = 0; i < 2; ++i)
    {
        BeginScene();
        ClearRenderTarget(ClearColour{0, 0, 0, 1});
        EndScene();
        PresentFrame();
    }

    // The capabilities keep the address of settings and the eviction check reads it later, so the
    // object has to outlive that use.
    SetupGraphicsDevice(&settings, settings.forceAnisotropic ? 1 : 0, uint32_t(settings.adapterNumber));
    settings.Save();
    return true;
}

void StopGraphicsDevice()
{
    // Goes first, so that a gamma change can't reach a device that is being destroyed.
    ClearGammaHook();
    ReleaseDevice();
    ResetGpuCapabilities();
}

uint32_t GetDevicePreset()
{
    return g_devicePreset;
}

void ResetEvictionState()
{
    g_eviction = EvictionState{};
}

bool EvictManagedResourcesIfNeeded(uint8_t flag)
{
    const uint64_t now = GameClockUs();
    EvictionState& e = g_eviction;
    // The first call therefore sees an unchanged flag and never evicts, and both intervals count
    // from it.
    if (!e.started)
    {
        e.started = true;
        e.previousFlag = flag;
        e.lastCheckUs = now;
        e.lastEvictionUs = now;
    }
    bool evict = flag != e.previousFlag;
    e.previousFlag = flag;

    platform::OsVersion os{};
    platform::GetOsVersion(&os);
    const ConfigFile* settings = gGpuCapabilities.config;
    const bool hiRes = settings != nullptr && settings->hiResTextures;
    if (os.major < 6 && gGpuCapabilities.videoMemoryMB <= 256 && !hiRes &&
        now - e.lastCheckUs > kEvictionCheckIntervalUs)
    {
        // Moved on even when nothing is evicted, which limits the memory query to about one a
        // second.
        e.lastCheckUs = now;
        QueryTextureMemory(false);
        // Bytes to whole megabytes, rounded down: just under 231 MB counts as 230, which isn't
        // above the limit.
        const uint32_t usedMB = UsedTextureMemory() >> 20;
        // Measured from the last eviction or the first call: over the limit at 1.1 s nothing
        // happens, at 5.1 s it evicts.
        if (usedMB > kEvictionMemoryLimitMB && now - e.lastEvictionUs > kEvictionIntervalUs)
            evict = true;
    }

    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (evict && device != nullptr)
    {
        device->EvictManagedResources();
        // An eviction caused by the flag restarts the five-second wait as well.
        e.lastEvictionUs = now;
    }
    return evict;
}
