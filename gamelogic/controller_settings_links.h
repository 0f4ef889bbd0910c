#pragma once
// The controls screen's view of the peripherals module: local player 0's controller
// configuration and its devices, the connected devices it does not hold, the stored
// configuration of a device and the input the player presses while a binding waits.
#include "ui/viewmodels/controller_settings_view_model.h"

class InputDevice;
class PeripheralsModule;

class GameLogicControllerSettingsHost final : public DovViewModels::ControllerSettingsHost
{
public:
    // One device entry of player 0's configuration a step.
    uint32_t ConfigurationCount() override;
    bool ConfigurationDevice(uint32_t index, DovViewModels::ControllerDevice* device) override;
    const ControllerConfiguration* CurrentMappings() override;
    bool IsConfigurableAction(uint32_t action) override;
    bool StoredConfiguration(const DovViewModels::ControllerDevice& device, ControllerConfiguration* out) override;
    uint32_t ConnectedDeviceCount() override;
    bool ConnectedDevice(uint32_t n, DovViewModels::ControllerDevice* device) override;
    bool AnyInputHeld() override;
    bool HasDevice(const DeviceGuid& product, const DeviceGuid& instance) override;
    bool DetectInput(const DeviceGuid& product, const DeviceGuid& instance, DovViewModels::BindInput* input) override;
    bool IsBindable(const DeviceGuid& product, const DeviceGuid& instance, uint32_t element) override;
    const char* ActionName(uint32_t action) override;
    uint32_t ElementTextId(uint32_t element, uint32_t deviceType) override;
    // The controls screen's list data is the UI's: no entry is reachable from here.
    uint32_t ControlsDisplayString(const char*) override { return 0; }
    // Game logic runs no background message sequence.
    bool BackgroundSequenceRunning() override { return false; }

    // The module the queries go to; null: the published one.
    PeripheralsModule* module = nullptr;

private:
    PeripheralsModule* Peripherals() const;
    // The present device of that instance, or of that product when the instance is null.
    InputDevice* FindDevice(const DeviceGuid& product, const DeviceGuid& instance) const;
};
