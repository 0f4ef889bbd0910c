/*
 * Reads one pad slot into twenty normalised elements and sends vibration back to the same slot.
 * Poll shapes raw sticks and triggers through Stick and Trigger and decodes the buttons through
 * two bit tables, whose order has to match the element layout that ElementType reports. SetOutput
 * goes straight to the backend and does not depend on Poll or on the window being active.
 */
#include "app/input/xinput_device.h"

#include <algorithm>
#include <cmath>

#include "app/platform/platform_window.h"
#include "app/input/force_feedback_record.h"

using namespace input;

namespace
{
// Button bits in element order from 4 on, after the two sticks' four axes.
constexpr uint16_t kButtonBits[] = {kPadLeftThumb, kPadRightThumb, kPadDpadUp,
                                    kPadDpadDown,  kPadDpadLeft,   kPadDpadRight};
// Element order from 12 on; the triggers at 10 and 11 sit between the two tables.
constexpr uint16_t kLaterButtonBits[] = {
    kPadLeftShoulder, kPadRightShoulder, kPadBack, kPadStart, kPadA, kPadB, kPadX, kPadY};

float Stick(int16_t raw)
{
    // Dividing by 32768 takes -32768 to exactly -1, while 32767 ends just short of 1.
    const float v = float(raw) / 32768.0f;
    return ApplyDeadZone(v, 1.0f, XInputDevice::kStickDeadZone);
}

float Trigger(uint8_t raw)
{
    const float d = XInputDevice::kTriggerDeadZone;
    // The travel beyond the dead zone is stretched back over 0 to 1, so the value rises from 0
    // instead of jumping to 0.1. Raw 25 gives 0, 140 gives about 0.5 and 255 gives 1.
    return std::clamp((float(raw) / 255.0f - d) / (1.0f - d), 0.0f, 1.0f);
}

// A motor takes 0 to 65535; values outside 0..1 (or no number) would wrap or be undefined.
uint16_t Motor(float value)
{
    // The test is written as a negation so that NaN, which fails every comparison, also ends up as
    // 0.
    if (!(value > 0.0f))
        return 0;
    // The fraction is cut off: 0.5 gives 32767.
    return uint16_t(std::min(value, 1.0f) * 65535.0f);
}
} // namespace

XInputDevice::XInputDevice(InputBackend& backend, const DeviceGuid& product, const DeviceGuid& instance,
                           uint32_t userIndex, uint32_t subType)
    : InputDevice(InputDeviceXInput, product, instance, m_storage, kElementCount), m_backend(backend),
      m_userIndex(userIndex), m_subType(subType)
{
}

InputElementType XInputDevice::ElementType(uint32_t element)
{
    if (element < 4)
        return InputElementAxis;
    if (element < 6)
        return InputElementButton;
    if (element < 10)
        return InputElementDirection;
    if (element < 12)
        return InputElementTrigger;
    if (element < kElementCount)
        return InputElementButton;
    return InputElementNone;
}

void XInputDevice::GetElementRange(uint32_t element, float& minimum, float& maximum) const
{
    minimum = element < 4 ? -1.0f : 0.0f;
    maximum = element < kElementCount ? 1.0f : 0.0f;
}

void XInputDevice::Poll()
{
    if (!PlatformWindow::IsApplicationActive())
    {
        // Leaving the window rests a held stick or button, and the pad is not read at all.
        RestAllElements();
        return;
    }
    XInputState state = {};
    if (!m_backend.PadGetState(m_userIndex, state))
        return; // keeps its last values until the manager takes it away
    const XInputGamepad& pad = state.gamepad;
    m_storage[0].Set(Stick(pad.thumbLX));
    m_storage[1].Set(Stick(pad.thumbLY));
    m_storage[2].Set(Stick(pad.thumbRX));
    m_storage[3].Set(Stick(pad.thumbRY));
    for (uint32_t i = 0; i < 6; ++i)
        m_storage[4 + i].Set((pad.buttons & kButtonBits[i]) ? 1.0f : 0.0f);
    m_storage[10].Set(Trigger(pad.leftTrigger));
    m_storage[11].Set(Trigger(pad.rightTrigger));
    for (uint32_t i = 0; i < 8; ++i)
        m_storage[12 + i].Set((pad.buttons & kLaterButtonBits[i]) ? 1.0f : 0.0f);
}

void XInputDevice::SetOutput(const ForceFeedbackRecord& output)
{
    // The left motor follows a 1.5 power curve, so weak values are weakened further: 0.25 becomes
    // 0.125 and sends 8191. The right motor stays linear, where 0.25 sends 16383. The guard keeps
    // negative values and NaN out of pow.
    const float left = output.strengthB > 0.0f ? std::pow(std::min(output.strengthB, 1.0f), 1.5f) : 0.0f;
    const XInputVibration vibration = {Motor(left), Motor(output.strengthC)};
    m_backend.PadSetVibration(m_userIndex, vibration);
}
