/*
 * Answers the controls screen's questions by forwarding them to the peripherals module, with every
 * player-specific query aimed at local player 0. Most queries first fetch the module through
 * Peripherals() and turn its absence into zero, false or null; action names and configurability
 * come from ActionTable and need no module. Queries about one physical device go through
 * FindDevice or the module's controller input, where a null instance GUID widens the search to the
 * product. The host keeps no copy of devices or mappings, so answers follow the module's state at
 * the time of the call.
 */
#include "gamelogic/controller_settings_links.h"

#include "app/input/controller_input.h"
#include "app/modules/module_directory.h"
#include "player/peripherals/action_table.h"
#include "player/peripherals/peripherals_module.h"

namespace
{
constexpr uint32_t kLocalPlayer = 0;

// The name the peripherals give a device of that product; null when it has none.
const char16_t* DeviceName(PeripheralsModule& p, const DeviceGuid& product)
{
    return p.GetDeviceDisplayName(product);
}
} // namespace

PeripheralsModule* GameLogicControllerSettingsHost::Peripherals() const
{
    // Looked up anew on each call when no module is set, so a module published or withdrawn later
    // is noticed.
    return module != nullptr ? module : FindModule<PeripheralsModule>(HandleSlot::Peripherals);
}

// With an instance given, the product is not compared at all: an unknown instance gives null even
// if another device of the same product is present.
InputDevice* GameLogicControllerSettingsHost::FindDevice(const DeviceGuid& product, const DeviceGuid& instance) const
{
    PeripheralsModule* p = Peripherals();
    // Both the started flag and the manager pointer must hold before the manager is dereferenced
    // below.
    if (p == nullptr || !p->deviceManagerStarted || p->GetDeviceManager() == nullptr)
        return nullptr;
    InputDeviceManager& devices = *p->GetDeviceManager();
    if (!GuidIsNull(instance))
        return devices.FindDeviceByInstance(instance);
    return devices.FindDeviceByProduct(product);
}

uint32_t GameLogicControllerSettingsHost::ConfigurationCount()
{
    PeripheralsModule* p = Peripherals();
    const ControllerConfiguration* c = p != nullptr ? p->GetConfiguration(kLocalPlayer) : nullptr;
    return c != nullptr ? c->GetDeviceCount() : 0;
}

bool GameLogicControllerSettingsHost::ConfigurationDevice(uint32_t index, DovViewModels::ControllerDevice* device)
{
    PeripheralsModule* p = Peripherals();
    const ControllerConfiguration* c = p != nullptr ? p->GetConfiguration(kLocalPlayer) : nullptr;
    // A non-null configuration also proves that p is non-null, which the name lookup below relies
    // on. Valid indexes are 0 to count - 1, and a refused index leaves the output untouched.
    if (c == nullptr || index >= c->GetDeviceCount() || device == nullptr)
        return false;
    const ControllerDeviceEntry& entry = c->GetDevice(index);
    device->product = entry.product;
    device->instance = entry.instance;
    device->type = entry.kind;
    device->name = DeviceName(*p, entry.product);
    // An entry whose product has no display name is reported as false, although its fields have
    // been filled in by then.
    return device->name != nullptr;
}

const ControllerConfiguration* GameLogicControllerSettingsHost::CurrentMappings()
{
    PeripheralsModule* p = Peripherals();
    return p != nullptr ? p->GetConfiguration(kLocalPlayer) : nullptr;
}

bool GameLogicControllerSettingsHost::IsConfigurableAction(uint32_t action)
{
    return ActionTable::IsConfigurable(action);
}

bool GameLogicControllerSettingsHost::StoredConfiguration(const DovViewModels::ControllerDevice& device,
                                                          ControllerConfiguration* out)
{
    PeripheralsModule* p = Peripherals();
    // The tests run left to right, so the load is only tried with both a module and a destination.
    // The device's kind and product select the configuration; its instance plays no part.
    return p != nullptr && out != nullptr && p->LoadConfigurationForDevice(*out, device.type, device.product);
}

uint32_t GameLogicControllerSettingsHost::ConnectedDeviceCount()
{
    PeripheralsModule* p = Peripherals();
    return p != nullptr ? p->CountUnconfiguredDevices(kLocalPlayer) : 0;
}

bool GameLogicControllerSettingsHost::ConnectedDevice(uint32_t n, DovViewModels::ControllerDevice* device)
{
    PeripheralsModule* p = Peripherals();
    // The identity and kind are written straight into the caller's struct; only the name is added
    // afterwards.
    if (p == nullptr || device == nullptr ||
        !p->GetUnconfiguredDevice(kLocalPlayer, n, &device->product, &device->instance, &device->type))
        return false;
    device->name = DeviceName(*p, device->product);
    return device->name != nullptr;
}

bool GameLogicControllerSettingsHost::AnyInputHeld()
{
    PeripheralsModule* p = Peripherals();
    DetectedInput hit{};
    // The null first argument names no particular device. One result slot is enough, since only
    // whether something was found matters and the hit itself is dropped.
    return p != nullptr && p->DetectInput(nullptr, &hit, 1);
}

bool GameLogicControllerSettingsHost::HasDevice(const DeviceGuid& product, const DeviceGuid& instance)
{
    return FindDevice(product, instance) != nullptr;
}

bool GameLogicControllerSettingsHost::DetectInput(const DeviceGuid& product, const DeviceGuid& instance,
                                                  DovViewModels::BindInput* input)
{
    PeripheralsModule* p = Peripherals();
    if (p == nullptr || !p->deviceManagerStarted || input == nullptr)
        return false;
    DetectedInput hit{};
    // The detector takes "any instance" as a null pointer, so a null GUID is translated here
    // instead of being passed by address.
    const DeviceGuid* wantedInstance = GuidIsNull(instance) ? nullptr : &instance;
    // No hit, or a hit without a device, returns before the output is written, so a waiting
    // binding keeps its previous values.
    if (p->GetControllerInput().DetectInput(kAnyDeviceKind, &product, wantedInstance, 0, kAnyElement,
                                            PeripheralsModule::kDetectThreshold, &hit, 1) == 0 ||
        hit.device == nullptr)
        return false;
    // The binding reads 0 where the element rests and 1 at the end it was moved to.
    input->element = hit.element;
    // The minimum is the resting value, not the smaller number: an axis moved from 0 to -1 gives
    // minimum 0 and maximum -1, which keeps the direction of the movement.
    input->minimum = hit.rest;
    input->maximum = hit.extreme;
    return true;
}

bool GameLogicControllerSettingsHost::IsBindable(const DeviceGuid& product, const DeviceGuid& instance,
                                                 uint32_t element)
{
    const InputDevice* device = FindDevice(product, instance);
    return device != nullptr && device->IsElementBindable(element);
}

const char* GameLogicControllerSettingsHost::ActionName(uint32_t action)
{
    return ActionTable::GetName(action);
}

uint32_t GameLogicControllerSettingsHost::ElementTextId(uint32_t element, uint32_t deviceType)
{
    PeripheralsModule* p = Peripherals();
    const int32_t id = p != nullptr ? p->GetElementPrompt(element, deviceType) : -1;
    // Both -1 and 0 become 0, the answer for "no text"; a positive id such as 4711 passes through
    // unchanged.
    return id > 0 ? uint32_t(id) : 0;
}
