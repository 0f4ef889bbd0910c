#pragma once
#include <cstdint>

#include "core/text/guid.h"

struct ForceFeedbackRecord;

// One number a device refreshes every frame. A poll moves current into previous and stores a new
// current value; rest is where the element sits untouched.
struct InputElement
{
    float current;
    float previous;
    float rest;

    void Set(float value)
    {
        previous = current;
        current = value;
    }
    void Rest()
    {
        previous = current;
        current = rest;
    }
};
static_assert(sizeof(InputElement) == 12);

enum InputElementType : uint32_t
{
    InputElementButton = 1,
    InputElementKey = 2,
    InputElementAxis = 4,
    InputElementRelativeAxis = 8,
    InputElementTrigger = 16,
    InputElementDirection = 32,
    InputElementNone = 255,
};

enum InputDeviceKind : uint32_t
{
    InputDeviceDirectInput = 0,
    InputDeviceXInput = 1,
    InputDeviceKeyboard = 2,
    InputDeviceMouse = 3,
};

// sign(v) x clamp(|v| - d, 0, m - d) / (m - d): a dead zone d around 0 for values up to m.
float ApplyDeadZone(float value, float maximum, float deadZone);

// The face every input device shows: a fixed array of elements, numbered per kind (saved
// configurations bind by these numbers), and an output channel for force feedback.
class InputDevice
{
public:
    virtual ~InputDevice() = default;
    virtual InputElementType GetElementType(uint32_t element) const = 0;
    virtual void GetElementRange(uint32_t element, float& minimum, float& maximum) const = 0;
    // Answers 255 on every device; nothing in the game reads it.
    virtual uint32_t GetIdentifier() const { return 255; }
    virtual void Poll() = 0;
    virtual void SetOutput(const ForceFeedbackRecord& output) { (void)output; }
    virtual bool IsElementBindable(uint32_t element) const { return element < m_elementCount; }
    virtual bool IsWheel() const { return false; }

    const DeviceGuid& GetProductId() const { return m_product; }
    const DeviceGuid& GetInstanceId() const { return m_instance; }
    InputDeviceKind GetKind() const { return m_kind; }
    uint32_t GetElementCount() const { return m_elementCount; }
    // Null for an index at or beyond the element count.
    const InputElement* GetElement(uint32_t element) const
    {
        return element < m_elementCount ? &m_elements[element] : nullptr;
    }
    InputElement* GetElement(uint32_t element)
    {
        return element < m_elementCount ? &m_elements[element] : nullptr;
    }
    void RestAllElements();

protected:
    InputDevice(InputDeviceKind kind, const DeviceGuid& product, const DeviceGuid& instance,
                InputElement* elements, uint32_t elementCount);

    DeviceGuid m_product;
    DeviceGuid m_instance;
    InputElement* m_elements;
    uint32_t m_elementCount;
    InputDeviceKind m_kind;
};
