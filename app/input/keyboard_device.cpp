/*
 * Turns window messages and polled key states into the keyboard's state for one frame.
 * OnWindowMessage gathers typed characters and editing keys in a queue as messages arrive. Poll
 * then samples the keys from the backend and moves the queue into the published list, which
 * readers see until the next Poll. Messages therefore have to be pumped before Poll for their text
 * to appear in the same frame.
 */
#include "app/input/keyboard_device.h"

#include <cmath>

#include "app/platform/platform_window.h"

using namespace input;

// The system keyboard's identity, used as both product and instance.
const DeviceGuid KeyboardDevice::kSystemKeyboardGuid = {
    0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace
{
constexpr uint32_t kShift = 16, kControl = 17, kAlt = 18;
constexpr uint32_t kLeftShift = 160, kRightShift = 161;
constexpr uint32_t kLeftControl = 162, kRightControl = 163;
constexpr uint32_t kLeftAlt = 164, kRightAlt = 165;

// Zero means "not an editing key". It is also the value of TextInputCharacter, but the two cannot
// be confused because characters are queued from WM_CHAR and never pass through here.
uint32_t EditingKind(uintptr_t virtualKey)
{
    switch (virtualKey)
    {
    case 0x08:
        return TextInputBackspace;
    case 0x2E:
        return TextInputDelete;
    case 0x24:
        return TextInputHome;
    case 0x23:
        return TextInputEnd;
    case 0x21:
        return TextInputPageUp;
    case 0x22:
        return TextInputPageDown;
    case 0x25:
        return TextInputLeft;
    case 0x27:
        return TextInputRight;
    case 0x28:
        return TextInputDown;
    case 0x26:
        return TextInputUp;
    case 0x0D:
        return TextInputEnter;
    case 0x1B:
        return TextInputEscape;
    default:
        return 0;
    }
}

bool ReadsDown(const InputElement& e)
{
    return std::fabs(e.current - e.rest) > 0.001f;
}
} // namespace

// The base class receives the address of m_storage before that member is initialised, so nothing a
// base constructor wrote there would last.
KeyboardDevice::KeyboardDevice(InputBackend& backend)
    : InputDevice(InputDeviceKeyboard, kSystemKeyboardGuid, kSystemKeyboardGuid, m_storage, kElementCount),
      m_backend(backend)
{
}

InputElementType KeyboardDevice::ElementType(uint32_t element)
{
    return element < kElementCount ? InputElementKey : InputElementNone;
}

void KeyboardDevice::GetElementRange(uint32_t element, float& minimum, float& maximum) const
{
    minimum = 0.0f;
    maximum = element < kElementCount ? 1.0f : 0.0f;
}

bool KeyboardDevice::IsElementBindable(uint32_t element) const
{
    // The two system keys, the menu key and the codes from 232 on are not the player's.
    return element < 232 && (element < 91 || element > 93);
}

void KeyboardDevice::Queue(uint32_t kind, uint16_t character, intptr_t lParam)
{
    // When the queue is full the newest events are dropped, so the first 31 since the last Poll
    // survive in order.
    if (m_queuedCount >= kMaxTextEvents)
        return;
    TextInputEvent& e = m_queue[m_queuedCount++];
    e.kind = kind;
    e.character = character;
    e.repeatCount = uint32_t(uintptr_t(lParam) & 0x7FFF);
    // Bit 30 is set when the key was already down before the message, which tells auto-repeat from
    // a first press: lParam 0x40000001 gives a repeat count of 1 and keyWasDown 1.
    e.keyWasDown = uint8_t((uintptr_t(lParam) >> 30) & 1);
}

void KeyboardDevice::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CHAR)
    {
        // One UTF-16 unit is kept per message, so a character outside the basic plane arrives as
        // two events.
        Queue(TextInputCharacter, uint16_t(wParam & 0xFFFF), lParam);
    }
    else if (message == platform::WM_KEYDOWN)
    {
        const uint32_t kind = EditingKind(wParam);
        if (kind != 0)
            Queue(kind, 0, lParam);
    }
}

void KeyboardDevice::RestGenericModifier(uint32_t generic, uint32_t left, uint32_t right)
{
    InputElement& g = m_storage[generic];
    if (ReadsDown(g) && !ReadsDown(m_storage[left]) && !ReadsDown(m_storage[right]))
    {
        // AltGr reports Control with Alt though neither Control key is down. Only the value just
        // read goes back to rest: resting the usual way would move "down" into the previous value
        // and read as a release every frame.
        g.current = g.rest;
    }
}

void KeyboardDevice::Poll()
{
    if (!PlatformWindow::IsApplicationActive())
    {
        // Text queued before the switch away is dropped too, so it cannot appear when the player
        // comes back.
        m_queuedCount = 0;
        m_publishedCount = 0;
        RestAllElements();
        return;
    }
    // The virtual-key code is itself the element index.
    for (uint32_t vk = kFirstPolledKey; vk < kElementCount; ++vk)
        m_storage[vk].Set(m_backend.IsKeyDown(vk) ? 1.0f : 0.0f);
    // These calls compare values read in this Poll, so they must follow the loop above.
    RestGenericModifier(kControl, kLeftControl, kRightControl);
    RestGenericModifier(kAlt, kLeftAlt, kRightAlt);
    RestGenericModifier(kShift, kLeftShift, kRightShift);

    // Publishing replaces the previous frame's events; a frame without messages publishes an empty
    // list.
    for (uint32_t i = 0; i < m_queuedCount; ++i)
        m_published[i] = m_queue[i];
    m_publishedCount = m_queuedCount;
    m_queuedCount = 0;
}
