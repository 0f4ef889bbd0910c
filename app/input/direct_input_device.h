#pragma once
#include <memory>

#include "app/input/input_backend.h"
#include "app/input/input_device.h"

// A game controller reached through the controller interface: wheels, joysticks and pads that
// are not pads of the four fixed slots.
//   0-5     axes X, Y, Z, rotation X, Y, Z (-1 to 1)
//   6, 7    sliders (0 to 1)
//   8-23    hat h direction d at 8 + 4h + d, d: up, down, left, right
//   24-151  buttons 0-127
class DirectInputDevice : public InputDevice
{
public:
    static constexpr uint32_t kElementCount = 152;
    static constexpr uint32_t kFirstSlider = 6;
    static constexpr uint32_t kFirstHat = 8;
    static constexpr uint32_t kFirstButton = 24;
    static constexpr int32_t kRangeMaximum = 65535;
    static constexpr int32_t kSettlePolls = 200;
    static constexpr float kPadDeadZone = 0.1f;
    static constexpr float kSliderDeadZone = 0.1f;

    // Takes ownership of the opened device (already given its data format and cooperative level).
    DirectInputDevice(const input::DeviceInstanceRecord& record, input::InputBackendDevice* device);
    ~DirectInputDevice() override;

    // Sets every object's range, counts the actuators and makes the force-feedback effects.
    void Initialise();

    static InputElementType ElementType(uint32_t element);
    InputElementType GetElementType(uint32_t element) const override { return ElementType(element); }
    void GetElementRange(uint32_t element, float& minimum, float& maximum) const override;
    void Poll() override;
    void SetOutput(const ForceFeedbackRecord& output) override;
    bool IsWheel() const override;

    const input::DeviceInstanceRecord& GetInstanceRecord() const { return m_record; }
    float GetAxisDeadZone() const { return m_axisDeadZone; }
    uint32_t GetActuatorCount() const { return m_actuatorCount; }

private:
    void ReadState(const input::JoystickState& state);
    void RestartEffects();

    InputElement m_storage[kElementCount] = {};
    std::unique_ptr<input::InputBackendDevice> m_device;
    // Released before the device they belong to (members go in reverse order).
    std::unique_ptr<input::InputBackendEffect> m_squareWave;
    std::unique_ptr<input::InputBackendEffect> m_constantForce;
    std::unique_ptr<input::InputBackendEffect> m_spring;
    uint32_t m_actuatorCount = 0;
    int32_t m_settleCounter = -1; // -1 until the first good poll
    float m_axisDeadZone = kPadDeadZone;
    input::DeviceInstanceRecord m_record;
};
