#include "desktop/sdl_input_backend.h"

#include "desktop/window_bridge.h"

namespace desktop
{
bool SdlInputBackend::EnumerateGameControllers(input::ControllerVisitor& visitor)
{
    return input::GetNullInputBackend().EnumerateGameControllers(visitor);
}

input::InputBackendDevice* SdlInputBackend::CreateDevice(const DeviceGuid& instance)
{
    return input::GetNullInputBackend().CreateDevice(instance);
}

void SdlInputBackend::RegisterDeviceNotifications(platform::WindowHandle) {}

bool SdlInputBackend::PadGetState(uint32_t user, input::XInputState& state)
{
    return input::GetNullInputBackend().PadGetState(user, state);
}

bool SdlInputBackend::PadGetCapabilities(uint32_t user, uint32_t flags,
                                         input::XInputCapabilities& capabilities)
{
    return input::GetNullInputBackend().PadGetCapabilities(user, flags, capabilities);
}

bool SdlInputBackend::PadSetVibration(uint32_t user, const input::XInputVibration& vibration)
{
    return input::GetNullInputBackend().PadSetVibration(user, vibration);
}

bool SdlInputBackend::IsKeyDown(uint32_t virtualKey)
{
    return IsBridgeKeyDown(virtualKey);
}

bool SdlInputBackend::SurveyPnpDevices(input::PnpDeviceVisitor& visitor)
{
    return input::GetNullInputBackend().SurveyPnpDevices(visitor);
}

input::InputBackend& GetSdlInputBackend()
{
    static SdlInputBackend backend;
    return backend;
}
} // namespace desktop
