#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/input/input_backend.h"

// A backend whose devices tests plug, unplug and move by hand. Everything it holds is guarded by
// one lock, since the enumeration thread and the polling main thread both read it; tests change
// it through Lock().
namespace input
{
struct FakeEffect
{
    EffectDescription description = {};
    EffectParameters parameters = {};
    uint32_t parameterChanges = 0;
    uint32_t starts = 0;
    bool playing = false;
    bool statusFails = false;
    bool released = false;
};

struct FakeController
{
    DeviceInstanceRecord record = {};
    std::vector<DeviceObject> objects;
    DeviceCapabilities capabilities = {};
    JoystickState state = {};
    // Answers of the next polls, front first; then defaultPoll.
    std::vector<PollResult> pollResults;
    PollResult defaultPoll = PollResult::Ok;
    bool stateFails = false;
    bool effectsFail = false;
    bool dataFormatFails = false;
    bool openFails = false;
    bool attached = true;

    // What the game did to it.
    uint32_t opens = 0;
    uint32_t openNow = 0;
    uint32_t acquires = 0;
    uint32_t polls = 0;
    uint32_t gain = 0;
    uint32_t cooperativeFlags = 0;
    std::vector<int32_t> rangeMaxima;
    std::vector<std::shared_ptr<FakeEffect>> effects;

    std::shared_ptr<FakeEffect> Effect(EffectKind kind) const;
};

struct FakePad
{
    bool connected = false;
    bool capabilitiesFail = false;
    uint8_t subType = 1;
    XInputGamepad gamepad = {};
    XInputVibration vibration = {};
    uint32_t vibrationSends = 0;
};

class FakeInputBackend final : public InputBackend
{
public:
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(m_mutex); }

    // A controller with the given identities and type; force feedback with that many actuators
    // when actuators > 0. Axes, sliders and buttons are its objects.
    std::shared_ptr<FakeController> AddController(const DeviceGuid& instance, const DeviceGuid& product,
                                                  uint32_t deviceType, const char16_t* name,
                                                  uint32_t actuators = 0);
    void Unplug(const std::shared_ptr<FakeController>& controller);
    FakePad& Pad(uint32_t user) { return m_pads[user % kPadUserCount]; }
    void SetKey(uint32_t virtualKey, bool down) { m_keys[virtualKey & 0xFF] = down; }
    void AddPnpDeviceId(const char16_t* id) { m_pnpIds.emplace_back(id); }

    bool surveyFails = false;
    uint32_t enumerations = 0;
    uint32_t surveys = 0;
    platform::WindowHandle notificationWindow = nullptr;

    bool EnumerateGameControllers(ControllerVisitor& visitor) override;
    InputBackendDevice* CreateDevice(const DeviceGuid& instance) override;
    void RegisterDeviceNotifications(platform::WindowHandle window) override;
    bool PadGetState(uint32_t user, XInputState& state) override;
    bool PadGetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities& capabilities) override;
    bool PadSetVibration(uint32_t user, const XInputVibration& vibration) override;
    bool IsKeyDown(uint32_t virtualKey) override;
    bool SurveyPnpDevices(PnpDeviceVisitor& visitor) override;

private:
    std::recursive_mutex m_mutex;
    std::vector<std::shared_ptr<FakeController>> m_controllers;
    FakePad m_pads[kPadUserCount];
    bool m_keys[256] = {};
    std::vector<std::u16string> m_pnpIds;
};
} // namespace input
