/*
 * Answers input requests as a machine with nothing attached would, through one shared object
 * without state, which InputDeviceManager uses when it is started without a backend.
 */
#include "app/input/input_backend.h"

namespace input
{
namespace
{
class NullInputBackend final : public InputBackend
{
public:
    // True without a single visit means the enumeration worked and found nothing.
    bool EnumerateGameControllers(ControllerVisitor&) override { return true; }
    InputBackendDevice* CreateDevice(const DeviceGuid&) override { return nullptr; }
    void RegisterDeviceNotifications(platform::WindowHandle) override {}
    bool PadGetState(uint32_t, XInputState&) override { return false; }
    bool PadGetCapabilities(uint32_t, uint32_t, XInputCapabilities&) override { return false; }
    bool PadSetVibration(uint32_t, const XInputVibration&) override { return false; }
    bool IsKeyDown(uint32_t) override { return false; }
    bool SurveyPnpDevices(PnpDeviceVisitor&) override { return false; }
};
} // namespace

InputBackend& GetNullInputBackend()
{
    // Built on the first call and owned here, so callers must not delete it.
    static NullInputBackend backend;
    return backend;
}
} // namespace input
