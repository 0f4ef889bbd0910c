#pragma once
#include <cstdint>

#include "app/input/controller_configuration.h"
#include "app/input/input_device_manager.h"

struct ForceFeedbackRecord;

enum ActionStateKind : uint32_t
{
    ActionUp = 0,
    ActionHeld = 1,
    ActionPressed = 2,  // this frame
    ActionReleased = 3, // this frame
};

// What one game action reads this frame.
struct ActionState
{
    float value;
    uint32_t state;   // ActionStateKind
    int32_t deviceId; // -1 none
};
static_assert(sizeof(ActionState) == 12);

// An element that moved while the player rebinds a control.
struct DetectedInput
{
    float current;
    float previous;
    float rest;
    float extreme; // the end of the range it moved towards
    InputDevice* device;
    uint32_t element;
};

// Element "any" for DetectInput.
constexpr int32_t kAnyElement = -1;
// Device kind "any" for DetectInput.
constexpr uint32_t kAnyDeviceKind = 255;

// The configuration set and the device manager together: turns configurations into action
// states and finds what the player moves when rebinding.
class ControllerInput
{
public:
    // Starts the manager with 4 slots.
    bool Start(IAllocator* allocator, platform::WindowHandle window, input::InputBackend* backend = nullptr);
    void Stop();
    void Update();

    // Evaluates every binding of the configuration in that place into states[0..count). Returns
    // the device id the last active action was read from, -1 when none.
    int32_t EvaluateConfiguration(uint32_t place, ActionState* states, uint32_t count);
    // One binding on one device into one action's state.
    static void EvaluateBinding(const ControllerBinding& binding, const InputDevice& device,
                                ActionState& state);
    // Writes up to maximum moved elements; returns how many moved in all.
    uint32_t DetectInput(uint32_t deviceKind, const DeviceGuid* product, const DeviceGuid* instance,
                         uint32_t typeMask, int32_t element, float ratio, DetectedInput* results,
                         uint32_t maximumResults);
    // Hands the record to the device of that instance; false (nothing sent) when none is
    // connected.
    bool SetDeviceOutput(const DeviceGuid& instance, const ForceFeedbackRecord& output);

    ControllerConfigurationSet& GetConfigurations() { return m_configurations; }
    const ControllerConfigurationSet& GetConfigurations() const { return m_configurations; }
    InputDeviceManager& GetManager() { return m_manager; }

private:
    ControllerConfigurationSet m_configurations;
    InputDeviceManager m_manager;
};
