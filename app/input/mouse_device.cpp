/*
 * Describes the mouse's eight elements by index alone: the type of each and the range it spans,
 * with an index past the last giving no type and an empty range.
 */
#include "app/input/mouse_device.h"

MouseDevice::MouseDevice(const DeviceGuid& product, const DeviceGuid& instance)
    : InputDevice(InputDeviceMouse, product, instance, m_storage, kElementCount)
{
}

InputElementType MouseDevice::ElementType(uint32_t element)
{
    if (element < 3)
        return InputElementButton;
    if (element < 6)
        return InputElementRelativeAxis;
    if (element < kElementCount)
        return InputElementAxis;
    return InputElementNone;
}

void MouseDevice::GetElementRange(uint32_t element, float& minimum, float& maximum) const
{
    // Movement, wheel and position can go below zero; the buttons start at 0.
    minimum = element >= 3 && element < kElementCount ? -1.0f : 0.0f;
    maximum = element < kElementCount ? 1.0f : 0.0f;
}
