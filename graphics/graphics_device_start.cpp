#include "graphics/graphics_device_start.h"

#include "app/platform/platform_window.h"
#include "platform/message_box.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/state_blocks.h"

namespace
{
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
} // namespace

bool StartGraphicsDevice(ConfigFile& settings)
{
    StopGraphicsDevice();
    PresentSettings p{};
    InitPresentSettings(&p, kGraphicsDevicePreset);
    p.width = p.windowWidth = uint32_t(settings.width);
    p.height = p.windowHeight = uint32_t(settings.height);
    p.interval = 1;
    p.window = PlatformWindow::GetWindowHandle();
    p.fullScreen = settings.fullScreen ? 1 : 0;
    p.multithreaded = 1;

    bool started = InitDeviceLayer();
    if (started && p.fullScreen)
    {
        // Full screen takes the rate the adapter offers for the size.
        gGpuCapabilities.adapter = p.adapter;
        BuildDisplayModeList();
        uint32_t width = p.width, height = p.height, refresh = p.refresh;
        SelectDisplayMode(&width, &height, &refresh);
        if (width == p.width && height == p.height)
            p.refresh = refresh;
        else
            p.refresh = 0;
    }
    started = started && CreateDevice(&p);
    if (!started)
    {
        ReleaseDevice();
        platform::ShowMessageBox(nullptr, kGraphicsDeviceStartError, "ERROR", platform::MB_OK);
        return false;
    }

    platform::GraphicsDevice* device = GetGraphicsDevice();
    platform::GraphicsCaps caps{};
    device->GetDeviceCaps(&caps);
    FullScreenGammaCapable = (caps.caps2 & platform::kCaps2FullScreenGamma) ? 1 : 0;
    GammaRampDevice& gamma = GetGammaRampDevice();
    gamma.fullScreenGammaCapable = FullScreenGammaCapable != 0;
    gamma.setGammaRamp = &SetDeviceGammaRamp;
    gamma.device = device;
    QueryTextureMemory(true);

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

    settings.Save();
    return true;
}

void StopGraphicsDevice()
{
    ClearGammaHook();
    ReleaseDevice();
}
