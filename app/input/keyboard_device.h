#pragma once
#include "app/input/input_backend.h"
#include "app/input/input_device.h"

// A typed character (kind 0) or an editing key (kinds 1 to 12) of this frame.
struct TextInputEvent
{
    uint32_t kind;
    uint16_t character;
    uint32_t repeatCount;
    uint8_t keyWasDown;
};
static_assert(sizeof(TextInputEvent) == 16);

enum TextInputKind : uint32_t
{
    TextInputCharacter = 0,
    TextInputBackspace = 1,
    TextInputDelete = 2,
    TextInputHome = 3,
    TextInputEnd = 4,
    TextInputPageUp = 5,
    TextInputPageDown = 6,
    TextInputLeft = 7,
    TextInputRight = 8,
    TextInputDown = 9,
    TextInputUp = 10,
    TextInputEnter = 11,
    TextInputEscape = 12,
};

// The keyboard: one key element per virtual-key code (0 to 1), plus the text typed this frame.
class KeyboardDevice : public InputDevice
{
public:
    static constexpr uint32_t kElementCount = 256;
    static constexpr uint32_t kMaxTextEvents = 31;
    static constexpr uint32_t kFirstPolledKey = 8; // 0 to 7 are the mouse buttons
    static const DeviceGuid kSystemKeyboardGuid;

    explicit KeyboardDevice(input::InputBackend& backend);

    static InputElementType ElementType(uint32_t element);
    InputElementType GetElementType(uint32_t element) const override { return ElementType(element); }
    void GetElementRange(uint32_t element, float& minimum, float& maximum) const override;
    void Poll() override;
    bool IsElementBindable(uint32_t element) const override;

    // From the window hook; never marks the message handled.
    void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    uint32_t GetTextEventCount() const { return m_publishedCount; }
    // Null for an index beyond this frame's events.
    const TextInputEvent* GetTextEvent(uint32_t index) const
    {
        return index < m_publishedCount ? &m_published[index] : nullptr;
    }
    uint32_t GetQueuedEventCount() const { return m_queuedCount; }

private:
    void Queue(uint32_t kind, uint16_t character, intptr_t lParam);
    void RestGenericModifier(uint32_t generic, uint32_t left, uint32_t right);

    InputElement m_storage[kElementCount] = {};
    input::InputBackend& m_backend;
    TextInputEvent m_queue[kMaxTextEvents] = {};
    TextInputEvent m_published[kMaxTextEvents] = {};
    uint32_t m_queuedCount = 0;
    uint32_t m_publishedCount = 0;
};
