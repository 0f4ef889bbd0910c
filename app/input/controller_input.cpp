/*
 * Turns device readings into per-action states, reports which elements moved, and passes force
 * feedback to a single device. A frame calls Update first and then EvaluateConfiguration, which
 * resets the caller's array and folds one binding after another into it through EvaluateBinding
 * and kNextState. No action state survives between calls: presses and releases come from each
 * element's current and previous readings. Device walks and lookups hold the manager's lock, and
 * they give -1, 0 or false when the manager is not started.
 */
#include "app/input/controller_input.h"

#include <algorithm>

#include "app/input/force_feedback_record.h"

namespace
{
// Next state by event (rows: idle, held, pressed, released) and current state (columns).
constexpr uint32_t kNextState[4][4] = {
    {0, 1, 2, 3},
    {1, 1, 1, 1},
    {2, 1, 2, 1},
    {3, 1, 1, 3},
};

// A release counts as active, so the device id is still answered on the frame the player lets go.
bool IsActive(uint32_t state)
{
    return state == ActionHeld || state == ActionPressed || state == ActionReleased;
}
} // namespace

bool ControllerInput::Start(IAllocator* allocator, platform::WindowHandle window,
                            input::InputBackend* backend)
{
    return m_manager.Start(InputDeviceManager::kDefaultSlotCount, allocator, window, backend);
}

void ControllerInput::Stop()
{
    m_manager.Shutdown();
}

void ControllerInput::Update()
{
    m_manager.Update();
}

void ControllerInput::EvaluateBinding(const ControllerBinding& binding, const InputDevice& device,
                                      ActionState& state)
{
    // A loaded binding may name an element this device does not have.
    const InputElement* element = device.GetElement(binding.element);
    // The state is a column index into kNextState, so a value above ActionReleased must not get
    // past here.
    if (element == nullptr || state.state > ActionReleased)
        return;
    // A reversed range works because its reciprocal is negative: minimum 0 and maximum -1 turn a
    // reading of -0.5 into 0.5, while 0.6 becomes -0.6 and is clamped to 0.
    const float cur = std::max((element->current - binding.minimum) * binding.reciprocalRange, 0.0f);
    const float prev = std::max((element->previous - binding.minimum) * binding.reciprocalRange, 0.0f);
    uint32_t event = 0;
    // Comparing with exactly zero is enough, since the clamp above turns everything on the far
    // side of the minimum into 0.
    if (cur != 0.0f)
        event = prev == 0.0f ? 2 : 1;
    else if (prev > 0.0f)
        event = 3;
    // Value and device id are merged separately: the largest value wins, but the id is that of the
    // last binding with an event, releases included.
    state.value = std::max(state.value, cur);
    if (event != 0)
        state.deviceId = binding.deviceId;
    // Bindings of one action combine here: a release that meets a press from another binding gives
    // kNextState[3][2], which is held.
    state.state = kNextState[event][state.state];
}

int32_t ControllerInput::EvaluateConfiguration(uint32_t place, ActionState* states, uint32_t count)
{
    if (states == nullptr)
        return -1;
    // Cleared before the configuration is looked up, so an early -1 still leaves the caller with
    // idle actions.
    for (uint32_t i = 0; i < count; ++i)
        states[i] = ActionState{0.0f, ActionUp, -1};
    const ControllerConfiguration* configuration = m_configurations.Get(place);
    if (configuration == nullptr || !m_manager.IsStarted())
        return -1;

    // Held for the whole walk: the enumeration thread removes devices under this lock.
    AutoMutex hold(m_manager.GetLock());
    int32_t answer = -1;
    for (uint32_t b = 0; b < configuration->GetBindingCount(); ++b)
    {
        const ControllerBinding& binding = configuration->GetBinding(b);
        if (binding.action >= count)
            continue;
        const ControllerDeviceEntry* entry = configuration->FindDeviceById(binding.deviceId);
        if (entry == nullptr)
            continue;
        ActionState& state = states[binding.action];
        // An entry with no instance stands for every connected device of its product; with neither
        // id it matches nothing.
        if (GuidIsNull(entry->instance))
        {
            if (GuidIsNull(entry->product))
                continue;
            for (uint32_t n = 0;; ++n)
            {
                InputDevice* device = m_manager.GetConnectedDevice(n);
                if (device == nullptr)
                    break;
                if (!GuidEquals(device->GetProductId(), entry->product))
                    continue;
                EvaluateBinding(binding, *device, state);
                if (IsActive(state.state))
                    answer = state.deviceId;
            }
        }
        else
        {
            InputDevice* device = m_manager.FindDeviceByInstance(entry->instance);
            if (device == nullptr)
                continue;
            EvaluateBinding(binding, *device, state);
            if (IsActive(state.state))
                answer = state.deviceId;
        }
    }
    return answer;
}

uint32_t ControllerInput::DetectInput(uint32_t deviceKind, const DeviceGuid* product,
                                      const DeviceGuid* instance, uint32_t typeMask, int32_t element,
                                      float ratio, DetectedInput* results, uint32_t maximumResults)
{
    if (!m_manager.IsStarted())
        return 0;
    const bool filtered = deviceKind != kAnyDeviceKind || !GuidIsNull(product) || !GuidIsNull(instance);
    // A single element is honoured only together with a kind, product or instance filter;
    // otherwise all elements are scanned. The type mask is not applied to a single element.
    const bool single = element >= 0 && filtered;
    uint32_t found = 0;

    AutoMutex hold(m_manager.GetLock());
    for (uint32_t n = 0;; ++n)
    {
        InputDevice* device = m_manager.GetConnectedDevice(n);
        if (device == nullptr)
            break;
        if (deviceKind != kAnyDeviceKind && device->GetKind() != deviceKind)
            continue;
        if (!GuidIsNull(product) && !GuidEquals(device->GetProductId(), *product))
            continue;
        if (!GuidIsNull(instance) && !GuidEquals(device->GetInstanceId(), *instance))
            continue;

        const uint32_t first = single ? uint32_t(element) : 0;
        const uint32_t end = single ? uint32_t(element) + 1 : device->GetElementCount();
        for (uint32_t e = first; e < end; ++e)
        {
            const InputElement* value = device->GetElement(e);
            if (value == nullptr)
                break; // an element the device does not have
            if (!single && typeMask != 0 && (device->GetElementType(e) & typeMask) == 0)
                continue;
            float lo = 0.0f;
            float hi = 0.0f;
            device->GetElementRange(e, lo, hi);
            const float r = value->rest;
            const float moved = value->current - r;
            float extreme;
            // A side counts only if it is longer than 0.1 from rest, so a trigger resting at its
            // maximum cannot trip on that side. With rest 0, range -1 to 1 and ratio 0.1, a
            // reading of 0.22 passes and reports 1 as the extreme.
            if (hi - r > 0.1f && moved > (hi - r) * ratio)
                extreme = hi;
            else if (lo - r < -0.1f && moved < (lo - r) * ratio)
                extreme = lo;
            else
                continue;
            if (results != nullptr && found < maximumResults)
                results[found] = DetectedInput{value->current, value->previous, r, extreme, device, e};
            // Counted even when the array is full or null, so the result can exceed
            // maximumResults.
            ++found;
        }
    }
    return found;
}

bool ControllerInput::SetDeviceOutput(const DeviceGuid& instance, const ForceFeedbackRecord& output)
{
    if (!m_manager.IsStarted())
        return false;
    // The lock covers both the lookup and the send, so the device cannot be removed between them.
    AutoMutex hold(m_manager.GetLock());
    InputDevice* device = m_manager.FindDeviceByInstance(instance);
    if (device == nullptr)
        return false;
    device->SetOutput(output);
    return true;
}
