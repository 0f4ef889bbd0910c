#pragma once
#include "app/input/input_backend.h"
#include "app/input/input_device.h"

// A pad in one of the four fixed pad slots.
//   0, 1 left stick X, Y    2, 3 right stick X, Y    4, 5 stick clicks
//   6-9 d-pad up, down, left, right    10, 11 triggers    12, 13 shoulders
//   14, 15 back, start    16-19 A, B, X, Y
class XInputDevice : public InputDevice
{
public:
    static constexpr uint32_t kElementCount = 20;
    static constexpr float kStickDeadZone = 0.2f;
    static constexpr float kTriggerDeadZone = 0.1f;

    XInputDevice(input::InputBackend& backend, const DeviceGuid& product, const DeviceGuid& instance,
                 uint32_t userIndex, uint32_t subType);

    static InputElementType ElementType(uint32_t element);
    InputElementType GetElementType(uint32_t element) const override { return ElementType(element); }
    void GetElementRange(uint32_t element, float& minimum, float& maximum) const override;
    void Poll() override;
    void SetOutput(const ForceFeedbackRecord& output) override;

    uint32_t GetUserIndex() const { return m_userIndex; }
    uint32_t GetSubType() const { return m_subType; }

private:
    InputElement m_storage[kElementCount] = {};
    input::InputBackend& m_backend;
    uint32_t m_userIndex;
    uint32_t m_subType;
};
