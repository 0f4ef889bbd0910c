#pragma once
#include "app/input/input_backend.h"

// The input backend of the desktop window: the keyboard as the window bridge's pumped key events
// leave it. Game pads, wheels and the device survey answer as the null backend does.
namespace desktop
{
class SdlInputBackend final : public input::InputBackend
{
public:
    bool EnumerateGameControllers(input::ControllerVisitor& visitor) override;
    input::InputBackendDevice* CreateDevice(const DeviceGuid& instance) override;
    // The bridge posts every device arrival and removal to the game window already.
    void RegisterDeviceNotifications(platform::WindowHandle window) override;
    bool PadGetState(uint32_t user, input::XInputState& state) override;
    bool PadGetCapabilities(uint32_t user, uint32_t flags, input::XInputCapabilities& capabilities) override;
    bool PadSetVibration(uint32_t user, const input::XInputVibration& vibration) override;
    // From the bridge's key table, so injected events count as real ones.
    bool IsKeyDown(uint32_t virtualKey) override;
    bool SurveyPnpDevices(input::PnpDeviceVisitor& visitor) override;
};

input::InputBackend& GetSdlInputBackend();
} // namespace desktop
