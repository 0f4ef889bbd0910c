#include "graphics/graphics_device_start.h"

#include "app/platform/platform_window.h"
#include "platform/message_box.h"
#include "render/device_layer.h"

uint8_t FullScreenGammaCapable = 0;

namespace
{
constexpr uint32_t kPresetRefreshRate = 60;

void SetDeviceGammaRamp(void* device, const GammaRampTables& ramp)
{
    auto* standIn = static_cast<GraphicsDeviceStandIn*>(device);
    standIn->gammaRamp = ramp;
    ++standIn->gammaRampSets;
}

bool CreateDevice(GraphicsDeviceStandIn& standIn)
{
    if (standIn.failCreations > 0)
    {
        --standIn.failCreations;
        return false;
    }
    return CreateDeviceLayer();
}

void ClearGammaHook()
{
    FullScreenGammaCapable = 0;
    GetGammaRampDevice() = GammaRampDevice{};
}
} // namespace

GraphicsDeviceStandIn& GetGraphicsDeviceStandIn()
{
    static GraphicsDeviceStandIn standIn;
    return standIn;
}

bool StartGraphicsDevice(ConfigFile& settings)
{
    GraphicsDeviceStandIn& standIn = GetGraphicsDeviceStandIn();
    StopGraphicsDevice();

    standIn.devicePreset = kGraphicsDevicePreset;
    standIn.blackFramesPresented = 0;
    standIn.gammaRampSets = 0;
    standIn.gammaRamp = GammaRampTables{};
    PresentationSettings& p = standIn.presentation;
    p = PresentationSettings{};
    p.backBufferWidth = settings.width;
    p.backBufferHeight = settings.height;
    p.presentationInterval = 1;
    p.window = PlatformWindow::GetWindowHandle();
    p.fullScreen = settings.fullScreen ? 1 : 0;
    // The software device lists no display modes, so a full-screen start finds no rate for the
    // size; a windowed one keeps the preset's.
    p.refreshRate = settings.fullScreen ? 0 : kPresetRefreshRate;
    p.multithreaded = 1;

    if (!CreateDevice(standIn))
    {
        DestroyDeviceLayer();
        platform::ShowMessageBox(nullptr, kGraphicsDeviceStartError, "ERROR", platform::MB_OK);
        return false;
    }
    standIn.started = true;

    FullScreenGammaCapable = standIn.fullScreenGammaCapability ? 1 : 0;
    GammaRampDevice& gamma = GetGammaRampDevice();
    gamma.fullScreenGammaCapable = FullScreenGammaCapable != 0;
    gamma.setGammaRamp = &SetDeviceGammaRamp;
    gamma.device = &standIn;

    if (p.window != nullptr)
        platform::ShowHeadlessWindow(p.window, platform::SW_SHOWNORMAL);
    // Two black frames, so the first thing on screen is not whatever the display held before.
    standIn.blackFramesPresented = 2;

    settings.Save();
    return true;
}

void StopGraphicsDevice()
{
    GraphicsDeviceStandIn& standIn = GetGraphicsDeviceStandIn();
    ClearGammaHook();
    DestroyDeviceLayer();
    standIn.started = false;
}
