/*
 * Answers the input backend's calls from plain in-memory records, so a test decides each outcome
 * and can read back what the caller did. CreateDevice hands out a Device that shares its
 * controller's record, and CreateEffect on that hands out an Effect sharing an effect record.
 * Deleting a handle leaves the record readable for as long as a test or the controller holds it.
 * Both handles also keep a reference to the backend's mutex, so the backend must outlive them. The
 * mutex is recursive, so a test thread that already holds it can still call in.
 */
#include "app/input/fake_input_backend.h"

#include <algorithm>

namespace input
{
namespace
{
class Effect final : public InputBackendEffect
{
public:
    Effect(std::recursive_mutex& mutex, std::shared_ptr<FakeEffect> state)
        : m_mutex(mutex), m_state(std::move(state))
    {
    }
    ~Effect() override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        // Only marks the record: the controller's effects list still holds it, so a test can check
        // the release and the last parameters afterwards.
        m_state->released = true;
    }
    bool SetParameters(const EffectParameters& parameters) override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        m_state->parameters = parameters;
        // Parameters given at creation are not counted, only later changes.
        ++m_state->parameterChanges;
        return true;
    }
    bool Start() override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        ++m_state->starts;
        // No method here clears this flag again, so an effect plays on until the test itself sets
        // it to false.
        m_state->playing = true;
        return true;
    }
    bool GetStatus(bool& playing) override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        // The flag is written even when the call then reports failure.
        playing = m_state->playing;
        return !m_state->statusFails;
    }

private:
    std::recursive_mutex& m_mutex;
    std::shared_ptr<FakeEffect> m_state;
};

// One open handle on a controller. Each CreateDevice call makes a new one, and all handles on the
// same controller share its poll script, counters and state.
class Device final : public InputBackendDevice
{
public:
    Device(std::recursive_mutex& mutex, std::shared_ptr<FakeController> state)
        : m_mutex(mutex), m_state(std::move(state))
    {
    }
    ~Device() override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        // Balances the increment in CreateDevice: after one open and one delete, opens is 1 and
        // openNow is 0.
        --m_state->openNow;
    }
    bool SetJoystickDataFormat() override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        return !m_state->dataFormatFails;
    }
    bool SetCooperativeLevel(platform::WindowHandle, uint32_t flags) override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        m_state->cooperativeFlags = flags;
        return true;
    }
    uint32_t GetObjects(DeviceObject* out, uint32_t capacity) override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        const uint32_t count = uint32_t(m_state->objects.size());
        // Copies no more than fits but returns the full count: with 12 objects and a capacity of
        // 8, 8 are written and 12 is returned, so the caller must bound its own walk.
        std::copy_n(m_state->objects.begin(), std::min(count, capacity), out);
        return count;
    }
    bool SetObjectRange(uint32_t, int32_t minimum, int32_t maximum) override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        (void)minimum;
        // One entry per call, in call order. The object's id is not kept, so a test sees how many
        // ranges were set and to what, not on which objects.
        m_state->rangeMaxima.push_back(maximum);
        return true;
    }
    bool GetCapabilities(DeviceCapabilities& capabilities) override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        capabilities = m_state->capabilities;
        return true;
    }
    InputBackendEffect* CreateEffect(const EffectDescription& description) override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        if (m_state->effectsFail)
            return nullptr;
        auto effect = std::make_shared<FakeEffect>();
        effect->description = description;
        // Starts from the description's parameters, so the record shows the current ones even
        // before the first SetParameters.
        effect->parameters = description.parameters;
        m_state->effects.push_back(effect);
        return new Effect(m_mutex, effect);
    }
    bool SetForceFeedbackGain(uint32_t gain) override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        m_state->gain = gain;
        return true;
    }
    PollResult Poll() override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        ++m_state->polls;
        // Checked before the script, so polls of an unplugged controller are counted but use up
        // none of the scripted answers.
        if (!m_state->attached)
            return PollResult::NotAcquired;
        if (!m_state->pollResults.empty())
        {
            // With a script of one NotAcquired and the default Ok, the first poll returns
            // NotAcquired and the second Ok.
            const PollResult r = m_state->pollResults.front();
            m_state->pollResults.erase(m_state->pollResults.begin());
            return r;
        }
        return m_state->defaultPoll;
    }
    bool Acquire() override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        ++m_state->acquires;
        // Acquiring does not alter what Poll answers next; a test scripts the recovery itself.
        return m_state->attached;
    }
    bool GetState(JoystickState& state) override
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        if (m_state->stateFails)
            return false;
        state = m_state->state;
        return true;
    }

private:
    std::recursive_mutex& m_mutex;
    std::shared_ptr<FakeController> m_state;
};
} // namespace

// Returns the earliest created effect of the kind, even a released one, or null. It takes no lock,
// so hold Lock() around it when another thread may be using the controller.
std::shared_ptr<FakeEffect> FakeController::Effect(EffectKind kind) const
{
    for (const auto& effect : effects)
    {
        if (effect->description.kind == kind)
            return effect;
    }
    return nullptr;
}

std::shared_ptr<FakeController> FakeInputBackend::AddController(const DeviceGuid& instance,
                                                                const DeviceGuid& product,
                                                                uint32_t deviceType, const char16_t* name,
                                                                uint32_t actuators)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    auto controller = std::make_shared<FakeController>();
    controller->record.instance = instance;
    controller->record.product = product;
    controller->record.deviceType = deviceType;
    // Stops one short of the capacity, so the zero-initialised record keeps its terminator; a null
    // name leaves the name empty.
    for (uint32_t i = 0; name != nullptr && name[i] != 0 && i + 1 < kDeviceNameCapacity; ++i)
        controller->record.instanceName[i] = name[i];
    // Objects get ids 0 to 11 and the first ones carry the actuator flag: with 2 actuators, ids 0
    // and 1. A count above 12 flags just these twelve.
    for (uint32_t i = 0; i < 12; ++i)
        controller->objects.push_back({i, i < actuators ? kObjectForceFeedbackActuator : 0u});
    controller->capabilities.flags = actuators > 0 ? kCapsForceFeedback : 0;
    // A controller at rest: axes centred, hats centred.
    controller->state.x = controller->state.y = controller->state.z = 32767;
    controller->state.rotationX = controller->state.rotationY = controller->state.rotationZ = 32767;
    for (uint32_t& hat : controller->state.hats)
        hat = 0xFFFFFFFFu;
    m_controllers.push_back(controller);
    return controller;
}

void FakeInputBackend::Unplug(const std::shared_ptr<FakeController>& controller)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    // Handles already open see this flag and fail to poll or acquire, while the erase hides the
    // controller from enumeration and CreateDevice.
    controller->attached = false;
    m_controllers.erase(std::remove(m_controllers.begin(), m_controllers.end(), controller),
                        m_controllers.end());
}

bool FakeInputBackend::EnumerateGameControllers(ControllerVisitor& visitor)
{
    // Records are copied by value, so a controller unplugged during the walk is still visited, and
    // opening it then returns null.
    std::vector<DeviceInstanceRecord> records;
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        ++enumerations;
        for (const auto& controller : m_controllers)
            records.push_back(controller->record);
    }
    // The visitor opens devices, which takes the lock again; walk a copy as the system would.
    for (const auto& record : records)
        visitor.Visit(record);
    return true;
}

InputBackendDevice* FakeInputBackend::CreateDevice(const DeviceGuid& instance)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    for (const auto& controller : m_controllers)
    {
        if (GuidEquals(controller->record.instance, instance))
        {
            // A refused open leaves both counters alone.
            if (controller->openFails)
                return nullptr;
            ++controller->opens;
            ++controller->openNow;
            return new Device(m_mutex, controller);
        }
    }
    return nullptr;
}

void FakeInputBackend::RegisterDeviceNotifications(platform::WindowHandle window)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    notificationWindow = window;
}

bool FakeInputBackend::PadGetState(uint32_t user, XInputState& state)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    // The range test comes first because it guards the array index. On failure the caller's state
    // is left untouched.
    if (user >= kPadUserCount || !m_pads[user].connected)
        return false;
    // The number stays 0 even when the pad changes, so callers cannot detect new input by it.
    state.packetNumber = 0;
    state.gamepad = m_pads[user].gamepad;
    return true;
}

bool FakeInputBackend::PadGetCapabilities(uint32_t user, uint32_t, XInputCapabilities& capabilities)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    // capabilitiesFail lets a pad that still answers PadGetState refuse this query.
    if (user >= kPadUserCount || !m_pads[user].connected || m_pads[user].capabilitiesFail)
        return false;
    capabilities = {};
    capabilities.type = 1;
    capabilities.subType = m_pads[user].subType;
    return true;
}

bool FakeInputBackend::PadSetVibration(uint32_t user, const XInputVibration& vibration)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    if (user >= kPadUserCount || !m_pads[user].connected)
        return false;
    // Reached for connected pads only, so a failed send is neither stored nor counted.
    m_pads[user].vibration = vibration;
    ++m_pads[user].vibrationSends;
    return true;
}

bool FakeInputBackend::IsKeyDown(uint32_t virtualKey)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    // Codes from 256 up read as not pressed instead of indexing past the table.
    return virtualKey < 256 && m_keys[virtualKey];
}

bool FakeInputBackend::SurveyPnpDevices(PnpDeviceVisitor& visitor)
{
    std::vector<std::u16string> ids;
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        // Counted before the failure check, so failed surveys show in the total too.
        ++surveys;
        if (surveyFails)
            return false;
        ids = m_pnpIds;
    }
    for (const auto& id : ids)
    {
        // A true result from the visitor ends the walk early, and the survey still reports
        // success. The lock is already released here, so the visitor may call the backend.
        if (visitor.Visit(id.c_str()))
            break;
    }
    return true;
}
} // namespace input
