#pragma once
#include "app/input/input_device.h"

// The mouse's element model: 0-2 left, middle, right button; 3, 4 movement X, Y; 5 wheel;
// 6, 7 position X, Y. The manager never makes one; only its element types are asked for.
class MouseDevice : public InputDevice
{
public:
    static constexpr uint32_t kElementCount = 8;

    MouseDevice(const DeviceGuid& product, const DeviceGuid& instance);

    static InputElementType ElementType(uint32_t element);
    InputElementType GetElementType(uint32_t element) const override { return ElementType(element); }
    void GetElementRange(uint32_t element, float& minimum, float& maximum) const override;
    // Nothing feeds a mouse yet, so its elements stay at rest.
    void Poll() override { RestAllElements(); }

private:
    InputElement m_storage[kElementCount] = {};
};
