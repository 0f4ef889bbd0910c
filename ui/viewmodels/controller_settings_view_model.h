#pragma once
// The controls screen: up to four controllers, each with a working copy of its bindings and the
// reference it can be reset to, and the binding of one control option to the next input pressed.
#include <cstdint>

#include "app/input/controller_configuration.h"
#include "core/text/fixed_wide_string.h"
#include "ui/viewmodels/options_host.h"

namespace DovViewModels
{
// An input the peripherals saw on a device while a binding waits.
struct BindInput
{
    uint32_t element = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
};

// A controller the screen can list: its identities, device type and name.
struct ControllerDevice
{
    DeviceGuid product = {};
    DeviceGuid instance = {};
    uint32_t type = 0;
    const char16_t* name = nullptr;
};

// What the controls screen asks of the peripherals module (for local player 0).
class ControllerSettingsHost
{
public:
    // The player's controller configurations, in order, and the device each belongs to (false
    // when the configuration names no device the peripherals know).
    virtual uint32_t ConfigurationCount() = 0;
    virtual bool ConfigurationDevice(uint32_t index, ControllerDevice* device) = 0;
    // The player's current mappings (null when none).
    virtual const ControllerConfiguration* CurrentMappings() = 0;
    virtual bool IsConfigurableAction(uint32_t action) = 0;
    // The configuration stored for the device; false when none is.
    virtual bool StoredConfiguration(const ControllerDevice& device, ControllerConfiguration* out) = 0;
    // The connected input devices.
    virtual uint32_t ConnectedDeviceCount() = 0;
    virtual bool ConnectedDevice(uint32_t n, ControllerDevice* device) = 0;
    // Any input still held on any device.
    virtual bool AnyInputHeld() = 0;
    virtual bool HasDevice(const DeviceGuid& product, const DeviceGuid& instance) = 0;
    // At most one input event seen on the device this frame.
    virtual bool DetectInput(const DeviceGuid& product, const DeviceGuid& instance, BindInput* input) = 0;
    virtual bool IsBindable(const DeviceGuid& product, const DeviceGuid& instance, uint32_t element) = 0;
    // The action's name, and the text id of a device element.
    virtual const char* ActionName(uint32_t action) = 0;
    virtual uint32_t ElementTextId(uint32_t element, uint32_t deviceType) = 0;
    // The "DisplayString" of the controls screen's UI list entry whose "Value" is the name; 0 none.
    virtual uint32_t ControlsDisplayString(const char* actionName) = 0;
    // A background message sequence of the game logic runs while the simulation clock runs.
    virtual bool BackgroundSequenceRunning() = 0;

protected:
    ~ControllerSettingsHost() = default;
};

class ControllersViewModel
{
public:
    static constexpr uint32_t kNames = 4;
    static constexpr uint32_t kNameChars = 100;

    // Null past the names listed.
    const char16_t* GetName(uint32_t index) const
    {
        return index < nameCount ? names[index].GetText() : nullptr;
    }
    bool Contains(const char16_t* name) const;
    void Clear();

    int32_t type = 0;
    const char* action = "";
    FixedWideStringN<kNameChars> names[kNames];
    uint32_t nameCount = 0;
    int32_t numItems = 0;
};

class ResetControlsViewModel
{
public:
    int32_t type = 1;
    const char* action = "ResetControllerConfiguration";
    uint32_t optionNames[1] = {299188};
    uint32_t optionCount = 1;
    int32_t numItems = 1;
};

class ControllerSettingsViewModel;

class InputConfigurationViewModel
{
public:
    static constexpr uint32_t kOptions = 38;

    // The row's text ids, the option offset of the screen added; false (no value) past the rows.
    bool GetName(uint32_t index, uint32_t* textId) const;
    bool GetValue(uint32_t index, uint32_t* textId) const;
    bool GetDescription(uint32_t index, uint32_t* textId) const;
    int32_t NumItems() const { return int32_t(kOptions); }

    int32_t type = 3;
    const char* action = "StartControllerBinding";
    ControllerSettingsViewModel* owner = nullptr;
    ControllerConfiguration working;
    ControllerConfiguration reference;
    ControllerDevice device;

private:
    bool Row(uint32_t index, uint32_t* row) const;
};

// The control options: per row a description text id and its actions, the list ended by 68.
struct ControlOption
{
    uint32_t description;
    uint16_t actions[6];
};
constexpr uint32_t kNoAction = 68;
extern const ControlOption kControlOptions[InputConfigurationViewModel::kOptions];

class ControllerSettingsViewModel
{
public:
    static constexpr uint32_t kConfigurations = 4;
    static constexpr uint64_t kReleaseTimeoutUs = 15000000;
    static constexpr const char* kOptionOffsetPath = "Vantix.Controls.SetOptList.OptionOffset";

    enum Reason : int32_t
    {
        kBound = 0,
        kControllerLost = 1,
        kTimedOut = 2,
        kNone = 3,
    };

    void Initialise(OptionsHost* options, ControllerSettingsHost* peripherals);
    // Back to the state of initialisation.
    void Reset();
    // The controller list and configurations, from the player's configurations and then the
    // connected devices, at most four.
    void BuildLists();
    InputConfigurationViewModel* InputConfiguration(int32_t index);

    // The UI actions; false when the numbers name no controller or option.
    bool StartBinding(uint32_t controller, uint32_t option);
    bool SaveConfiguration(uint32_t controller);
    void CancelChanges();
    bool ResetConfiguration(uint32_t controller);
    // Every frame while a binding runs.
    void UpdateBinding();

    int32_t OptionOffset() const;

    ControllersViewModel controllers;
    ResetControlsViewModel resetOptions;
    InputConfigurationViewModel configurations[kConfigurations];
    // What each save command names: the peripherals read it in their next update, after the
    // screen may have been left and its working copies cleared.
    ControllerConfiguration saved[kConfigurations];
    int32_t configurationCount = 0;
    OptionsHost* owner = nullptr;
    ControllerSettingsHost* peripherals = nullptr;
    uint32_t bindingController = 0;
    uint32_t bindingOption = 0;
    int32_t bindingFinishedReason = kNone;
    bool pendingChanges = false;
    bool bindInProgress = false;
    bool waitingForRelease = false;
    uint64_t bindingStartUs = 0;

private:
    void PostCapture(bool on);
    void EndBinding(Reason reason);
    bool Accept(InputConfigurationViewModel& configuration, const BindInput& input);
    uint64_t Now() const;
};
} // namespace DovViewModels
