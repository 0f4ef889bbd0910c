#include "app/input/input_device.h"

#include <algorithm>
#include <cmath>

float ApplyDeadZone(float value, float maximum, float deadZone)
{
    const float span = maximum - deadZone;
    if (!(span > 0.0f))
        return 0.0f; // a dead zone that covers the whole range leaves nothing to read
    const float magnitude = std::clamp(std::fabs(value) - deadZone, 0.0f, span) / span;
    if (value > 0.0f)
        return magnitude;
    if (value < 0.0f)
        return -magnitude;
    return 0.0f;
}

InputDevice::InputDevice(InputDeviceKind kind, const DeviceGuid& product, const DeviceGuid& instance,
                         InputElement* elements, uint32_t elementCount)
    : m_product(product), m_instance(instance), m_elements(elements), m_elementCount(elementCount),
      m_kind(kind)
{
    // The element storage is the derived class's and is zeroed where it is declared.
}

void InputDevice::RestAllElements()
{
    for (uint32_t i = 0; i < m_elementCount; ++i)
        m_elements[i].Rest();
}
