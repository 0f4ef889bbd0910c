// The local player's bindings: built-in defaults, the presets file and the user's own controls
// file, the active configuration built from every present device, and the assignment of the
// device the player pressed.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/input/input_element_names.h"
#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "core/text/utf8.h"
#include "platform/profile_ini.h"
#include "platform/debug_output.h"
#include "player/peripherals/controller_file_format.h"
#include "player/peripherals/peripherals_module.h"
#include "player/peripherals/default_keys.h"

namespace
{
// Given by AssignDevice to the configuration it builds, before the devices' own configurations are
// merged in.
constexpr char16_t kActiveConfigurationName[] = u"Active Configuration";

// One row of a default table. AddDefaults resolves the name for the device type and supplies the
// missing minimum as 0, so a row runs from 0 to maximum.
struct DefaultBinding
{
    uint8_t action;
    const char* element;
    // The sign picks the half of an axis: actions 0 and 1 both use X_AXIS (LS), one towards -1 and
    // the other towards 1.
    float maximum;
};

// Several actions may share an element: START serves 20, 21, 26, 46 and 47. An element name must
// therefore never be used to look up a single action.
const DefaultBinding kControllerDefaults[] = {
    {0, "X_AXIS (LS)", -1.0f},  {1, "X_AXIS (LS)", 1.0f},   {2, "TRIGGER (R)", 1.0f},   {3, "TRIGGER (L)", 1.0f},
    {4, "BUTTON_X", 1.0f},      {5, "SHOULDER (L)", 1.0f},  {6, "SHOULDER (R)", 1.0f},  {7, "X_AXIS (RS)", -1.0f},
    {8, "X_AXIS (RS)", 1.0f},   {9, "Y_AXIS (RS)", 1.0f},   {10, "Y_AXIS (RS)", -1.0f}, {11, "RIGHT_STICK", 1.0f},
    {12, "BUTTON_A", 1.0f},     {13, "BUTTON_B", 1.0f},     {14, "DPAD_LEFT", 1.0f},    {15, "DPAD_RIGHT", 1.0f},
    {16, "DPAD_UP", 1.0f},      {17, "DPAD_DOWN", 1.0f},    {18, "BUTTON_Y", 1.0f},     {19, "LEFT_STICK", 1.0f},
    {20, "START", 1.0f},        {21, "START", 1.0f},        {22, "SHOULDER (L)", 1.0f}, {23, "TRIGGER (L)", 1.0f},
    {24, "SHOULDER (R)", 1.0f}, {25, "TRIGGER (R)", 1.0f},  {26, "START", 1.0f},        {27, "BACK", 1.0f},
    {28, "TRIGGER (L)", 1.0f},  {29, "TRIGGER (R)", 1.0f},  {30, "BUTTON_B", 1.0f},     {31, "BUTTON_A", 1.0f},
    {32, "BUTTON_A", 1.0f},     {33, "DPAD_LEFT", 1.0f},    {34, "DPAD_RIGHT", 1.0f},   {35, "DPAD_UP", 1.0f},
    {36, "DPAD_DOWN", 1.0f},    {37, "Y_AXIS (RS)", 1.0f},  {38, "Y_AXIS (RS)", -1.0f}, {39, "BUTTON_A", 1.0f},
    {40, "BUTTON_B", 1.0f},     {41, "BUTTON_Y", 1.0f},     {42, "BUTTON_X", 1.0f},     {43, "SHOULDER (L)", 1.0f},
    {44, "SHOULDER (R)", 1.0f}, {45, "BACK", 1.0f},         {46, "START", 1.0f},        {47, "START", 1.0f},
    {48, "TRIGGER (R)", 1.0f},  {49, "TRIGGER (R)", 1.0f},  {50, "TRIGGER (R)", 1.0f},  {51, "Y_AXIS (RS)", 1.0f},
    {52, "Y_AXIS (RS)", -1.0f}, {53, "X_AXIS (RS)", -1.0f}, {54, "X_AXIS (RS)", 1.0f},  {55, "SHOULDER (L)", 1.0f},
    {56, "SHOULDER (R)", 1.0f}, {57, "Y_AXIS (LS)", 1.0f},  {58, "Y_AXIS (LS)", -1.0f}, {59, "X_AXIS (LS)", -1.0f},
    {60, "X_AXIS (LS)", 1.0f},  {61, "TRIGGER (L)", 1.0f},  {62, "TRIGGER (R)", 1.0f},  {63, "DPAD_DOWN", 1.0f},
    {64, "DPAD_UP", 1.0f},      {65, "SHOULDER (L)", 1.0f}, {66, "BUTTON_B", 1.0f},     {67, "BUTTON_A", 1.0f},
};

// Rows jump from action 21 to 31, so actions 22 to 30 have no key here and DefaultKeyboardElement
// gives null for them.
const DefaultBinding kKeyboardDefaults[] = {
    {0, "KEY_LEFT", 1.0f},     {1, "KEY_RIGHT", 1.0f},    {2, "KEY_A", 1.0f},        {3, "KEY_Z", 1.0f},
    {4, "KEY_SPACE", 1.0f},    {5, "KEY_LSHIFT", 1.0f},   {6, "KEY_C", 1.0f},        {7, "KEY_DELETE", 1.0f},
    {8, "KEY_NEXT", 1.0f},     {9, "KEY_HOME", 1.0f},     {10, "KEY_END", 1.0f},     {11, "KEY_P", 1.0f},
    {12, "KEY_RETURN", 1.0f},  {13, "KEY_UP", 1.0f},      {14, "KEY_NUMPAD4", 1.0f}, {15, "KEY_NUMPAD6", 1.0f},
    {16, "KEY_NUMPAD8", 1.0f}, {17, "KEY_NUMPAD2", 1.0f}, {18, "KEY_DOWN", 1.0f},    {19, "KEY_I", 1.0f},
    {20, "KEY_ESCAPE", 1.0f},  {21, "KEY_RETURN", 1.0f},  {31, "KEY_LSHIFT", 1.0f},  {32, "KEY_RETURN", 1.0f},
    {33, "KEY_LEFT", 1.0f},    {34, "KEY_RIGHT", 1.0f},   {35, "KEY_UP", 1.0f},      {36, "KEY_DOWN", 1.0f},
    {37, "KEY_NUMPAD8", 1.0f}, {38, "KEY_NUMPAD2", 1.0f}, {39, "KEY_RETURN", 1.0f},  {40, "KEY_ESCAPE", 1.0f},
    {41, "KEY_RCONTROL", 1.0f}, {42, "KEY_BACK", 1.0f},   {43, "KEY_RSHIFT", 1.0f},  {44, "KEY_RSHIFT", 1.0f},
    {45, "KEY_TAB", 1.0f},     {46, "KEY_RETURN", 1.0f},  {47, "KEY_F1", 1.0f},      {48, "KEY_A", 1.0f},
    {49, "KEY_RCONTROL", 1.0f}, {50, "KEY_A", 1.0f},      {51, "KEY_HOME", 1.0f},    {52, "KEY_END", 1.0f},
    {53, "KEY_DELETE", 1.0f},  {54, "KEY_NEXT", 1.0f},    {55, "KEY_INSERT", 1.0f},  {56, "KEY_PRIOR", 1.0f},
    {57, "KEY_UP", 1.0f},      {58, "KEY_DOWN", 1.0f},    {59, "KEY_LEFT", 1.0f},    {60, "KEY_RIGHT", 1.0f},
    {61, "KEY_A", 1.0f},       {62, "KEY_Z", 1.0f},       {63, "KEY_NUMPAD8", 1.0f}, {64, "KEY_NUMPAD2", 1.0f},
    {65, "KEY_M", 1.0f},       {66, "KEY_ESCAPE", 1.0f},  {67, "KEY_RETURN", 1.0f},
};

// Adds one binding per row whose element name is known for the type. The result is true even if no
// name was known; BuildActiveConfiguration checks the binding count for itself.
bool AddDefaults(ControllerConfiguration& out, const DefaultBinding* table, uint32_t count, uint32_t type,
                 const DeviceGuid& product)
{
    // A null instance leaves the default open to whichever unit of the product is there;
    // BindDeviceInstances later fills in entries whose instance is null.
    const DeviceGuid none{};
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t element = FindElementByName(type, table[i].element);
        // A negative index means an unknown name. Cast to unsigned below, it would become a huge
        // element number, so the row is dropped.
        if (element < 0)
            continue;
        out.AddBinding(table[i].action, product, none, type, uint32_t(element), 0.0f, table[i].maximum);
    }
    return true;
}

// Type-0 entries read 0 at rest: each binding's minimum becomes its element's rest value.
void Recalibrate(ControllerConfiguration& c, uint32_t deviceId, const InputDevice& device)
{
    for (uint32_t i = 0; i < c.GetBindingCount(); ++i)
    {
        const ControllerBinding& b = c.GetBinding(i);
        // Only the bindings of the one device are touched; other devices in the same configuration
        // have rest values of their own.
        if (b.deviceId != deviceId)
            continue;
        const InputElement* e = device.GetElement(b.element);
        if (e == nullptr)
            continue;
        // GetBinding hands out a const reference, so the cast is what allows the write. It is
        // valid because c itself is not const.
        ControllerBinding* w = const_cast<ControllerBinding*>(&b);
        w->minimum = e->rest;
        // This factor depends on both ends of the range and must follow each change of the
        // minimum. A binding from 1.00 to 0.00, for example, carries -1.
        w->reciprocalRange = BindingReciprocalRange(w->minimum, w->maximum);
    }
}
} // namespace

// Scans the keyboard table and returns the first row's name for the action, or null when there is
// none, as for action 22. The text is a literal, so the caller must not free it.
const char* DefaultKeyboardElement(uint32_t action)
{
    for (const DefaultBinding& binding : kKeyboardDefaults)
        if (binding.action == action)
            return binding.element;
    return nullptr;
}

// Chooses the table by device type, names the configuration after the device and lets AddDefaults
// fill it.
bool PeripheralsModule::BuildDefaults(ControllerConfiguration& out, uint32_t type, const DeviceGuid& product)
{
    const DefaultBinding* table = nullptr;
    uint32_t count = 0;
    if (type == InputDeviceXInput)
    {
        table = kControllerDefaults;
        count = uint32_t(sizeof(kControllerDefaults) / sizeof(kControllerDefaults[0]));
    }
    else if (type == InputDeviceKeyboard)
    {
        table = kKeyboardDefaults;
        count = uint32_t(sizeof(kKeyboardDefaults) / sizeof(kKeyboardDefaults[0]));
    }
    else
    {
        // Other types, DirectInput among them, have no table. This leaves before Initialise, so
        // out is still as the caller passed it.
        return false;
    }
    char16_t name[ConfigurationFile::kNameUnits];
    // Cut to 63 units, because Save finds an existing entry by comparing names as reread from the
    // file. A longer name would not match its own stored form and would be added again.
    ConfigurationFile::CutName(GetDeviceDisplayName(product), name);
    out.Initialise(name);
    return AddDefaults(out, table, count, type, product);
}

// Adds to whatever out already holds instead of clearing it, which RefreshAfterDeviceChange relies
// on. For each connected device it lays the user's configuration over the preset or defaults and
// merges the outcome once per product. True means out has at least one binding, old or new.
bool PeripheralsModule::BuildActiveConfiguration(ControllerConfiguration& out)
{
    if (!deviceManagerStarted)
        return out.GetBindingCount() > 0;
    for (uint32_t n = 0;; ++n)
    {
        const InputDevice* device = deviceManager->GetConnectedDevice(n);
        if (device == nullptr)
            break;
        const uint32_t type = device->GetKind();
        const DeviceGuid product = device->GetProductId();
        ControllerConfiguration working;
        // The preset is tried first and the defaults only if it fails. With neither, as for a
        // DirectInput device without a preset, the user's file may still supply the bindings.
        if (!LoadPresetConfiguration(working, type, product) && !BuildDefaults(working, type, product))
            working.Initialise(u"");
        ControllerConfiguration user;
        // The user's bindings go in after the preset or defaults, with Merge's second argument
        // true; the merge into the shared result below passes false.
        if (LoadUserConfiguration(user, type, product))
            working.Merge(user, true);
        // Without bindings there is nothing to add, and without a device entry GetDevice(0) below
        // would have nothing to return.
        if (working.GetBindingCount() == 0 || working.GetDeviceCount() == 0)
            continue;
        const ControllerDeviceEntry& first = working.GetDevice(0);
        bool held = false;
        // The first entry decides whether out already covers this device. A second unit of the
        // same product is therefore not merged again. A null product identifies nothing, so those
        // entries are compared by kind instead: one null entry of a kind blocks the next.
        if (!GuidIsNull(first.product))
            held = out.FindDeviceByProduct(first.product) != nullptr;
        else
            for (uint32_t e = 0; e < out.GetDeviceCount(); ++e)
                held = held || (out.GetDevice(e).kind == first.kind && GuidIsNull(out.GetDevice(e).product));
        if (!held)
            out.Merge(working, false);
    }
    return out.GetBindingCount() > 0;
}

// Builds the configuration from all connected devices, copies it into the player's slot and then
// ties its entries to real units, favouring the one that was pressed.
bool PeripheralsModule::AssignDevice(uint32_t player, const DeviceGuid& instance)
{
    ControllerConfiguration active;
    active.Initialise(kActiveConfigurationName);
    // The copy is attempted only when at least one binding was built, so a failed build leaves the
    // player's current configuration alone.
    if (!BuildActiveConfiguration(active) || !m_input.GetConfigurations().CopyInto(player, active))
        return false;
    const InputDevice* pressed = deviceManager != nullptr ? deviceManager->FindDeviceByInstance(instance) : nullptr;
    // Done after the copy, since it must change the slot's configuration and not the local one. A
    // null pressed device only means that no unit is preferred.
    BindDeviceInstances(player, *m_input.GetConfigurations().Get(player), pressed);
    return true;
}

// Handles each entry in one of three ways: keep an instance it already has, take the pressed
// device if the product matches, or take the first connected unit of that product not yet in use.
// An entry for which no unit is found keeps its null instance.
void PeripheralsModule::BindDeviceInstances(uint32_t player, ControllerConfiguration& c, const InputDevice* d)
{
    (void)player;
    if (!deviceManagerStarted)
        return;
    for (uint32_t i = 0; i < c.GetDeviceCount(); ++i)
    {
        // Taken by value, so the id, kind and product used below do not depend on the entry that
        // SetDeviceInstance changes.
        const ControllerDeviceEntry e = c.GetDevice(i);
        if (!GuidIsNull(e.instance))
        {
            const InputDevice* present = deviceManager->FindDeviceByInstance(e.instance);
            // The instance is kept, but a DirectInput device's rest values are read afresh. An
            // absent unit has none to read, so its bindings keep their loaded minimums.
            if (e.kind == InputDeviceDirectInput && present != nullptr)
                Recalibrate(c, e.id, *present);
            continue;
        }
        // Comes before the search, so with two identical wheels connected the one the player
        // pressed gets the entry, whatever their order in the list.
        if (d != nullptr && GuidEquals(d->GetProductId(), e.product))
        {
            c.SetDeviceInstance(e.product, d->GetInstanceId());
            if (e.kind == InputDeviceDirectInput)
                Recalibrate(c, e.id, *d);
            continue;
        }
        for (uint32_t n = 0;; ++n)
        {
            const InputDevice* candidate = deviceManager->GetConnectedDevice(n);
            if (candidate == nullptr)
                break;
            // A unit whose instance some entry already holds is passed over, so the search does
            // not hand one unit to a second entry.
            if (!GuidEquals(candidate->GetProductId(), e.product) ||
                c.FindDeviceByInstance(candidate->GetInstanceId()) != nullptr)
                continue;
            c.SetDeviceInstance(e.product, candidate->GetInstanceId());
            if (e.kind == InputDeviceDirectInput)
                Recalibrate(c, e.id, *candidate);
            break;
        }
    }
}

// Brings player 0's configuration in line with the connected devices: it drops what belongs to
// absent products, adds configurations for new ones and ties new entries to units. The order of
// these steps matters.
void PeripheralsModule::RefreshAfterDeviceChange()
{
    if (controllerState.playerIndex == ControllerState::kUnassigned || !deviceManagerStarted)
        return;
    ControllerConfiguration& c = *m_input.GetConfigurations().Get(0);
    // Counts down on an unsigned index: with two devices it visits 1, then 0, and with none the
    // body never runs.
    for (uint32_t i = c.GetDeviceCount(); i-- > 0;)
    {
        const ControllerDeviceEntry& e = c.GetDevice(i);
        // Presence is judged by product and not by instance, so an entry stays while a unit of its
        // product is connected.
        if (deviceManager->FindDeviceByProduct(e.product) == nullptr)
            c.RemoveBindingsOfDevice(e.id);
    }
    // Must come before the build. BuildActiveConfiguration counts a product as covered while it
    // has an entry, so an emptied entry left behind would keep a reconnected device from getting
    // its bindings back.
    c.RemoveUnusedDevices();
    BuildActiveConfiguration(c);
    // No button was pressed here, so each open entry takes the first unused unit of its product.
    BindDeviceInstances(0, c, nullptr);
}

// Puts a configuration into effect for the player if its first device is connected, then stores it
// in the controls file. A configuration without bindings clears that device.
void PeripheralsModule::ApplyConfiguration(uint32_t player, const ControllerConfiguration& configuration)
{
    ControllerConfiguration* target = m_input.GetConfigurations().Get(player);
    const ControllerDeviceEntry* first = configuration.GetDeviceCount() > 0 ? &configuration.GetDevice(0) : nullptr;
    if (target != nullptr && first != nullptr && deviceManagerStarted &&
        deviceManager->FindDeviceByInstance(first->instance) != nullptr)
    {
        const ControllerDeviceEntry* own = target->FindDeviceByInstance(first->instance);
        if (configuration.GetBindingCount() > 0)
        {
            // For DirectInput the device's old bindings are removed first, so that none of them
            // outlives the merge. Afterwards own may point to a removed entry and must not be
            // used.
            if (first->kind == InputDeviceDirectInput && own != nullptr)
            {
                target->RemoveBindingsOfDevice(own->id);
                target->RemoveUnusedDevices();
            }
            target->Merge(configuration, true);
        }
        else
        {
            if (own != nullptr)
                target->RemoveBindingsOfDevice(own->id);
            target->RemoveUnusedDevices();
        }
    }
    // Reached on each path, so a configuration for an absent device is stored for later even
    // though the active one did not change.
    SaveConfiguration(configuration);
}

// Reads from controlsPath when it is set, otherwise from the save folder. False means the file has
// no match, and BuildActiveConfiguration then carries on with the preset or defaults alone.
bool PeripheralsModule::LoadUserConfiguration(ControllerConfiguration& out, uint32_t type, const DeviceGuid& product)
{
    (void)type;
    // Declared outside the block because file points into its buffer until LoadBest returns.
    FixedStringN<1024> path;
    const char* file = controlsPath;
    if (file == nullptr)
    {
        if (!UserPaths::GetSaveFilePath("controls", path))
            return false;
        file = path.GetText();
    }
    return ConfigurationFile::LoadBest(file, product, out);
}

// Looks for the product in the presets file, first bringing that file up to date if it can. If
// that finds nothing, a driving device may borrow the generic driving configuration.
bool PeripheralsModule::LoadPresetConfiguration(ControllerConfiguration& out, uint32_t type, const DeviceGuid& product)
{
    FixedStringN<1024> path;
    const char* file = presetsPath;
    if (file == nullptr)
    {
        // Without the file the built-in defaults are used; the player is told once.
        static bool s_told = false;
        // The write comes first in the condition and so is tried on each call; the flag only
        // limits the message. A failure does not end the search, as an earlier file may still be
        // readable.
        if (!UserPaths::WritePresetsFile() && !s_told)
        {
            s_told = true;
            platform::DebugOutput("[controls] the controller presets file could not be written; the built-in "
                                  "defaults are used\n");
        }
        if (!UserPaths::GetSaveFilePath("presets", path))
            return false;
        file = path.GetText();
    }
    else if (embeddedPresets != nullptr)
    {
        // Opening for writing empties the file, so with embedded presets any edit made at this
        // path is replaced on the next call. If it cannot be opened, LoadBest reads whatever is
        // there.
        if (FILE* f = std::fopen(file, "wb"))
        {
            std::fwrite(embeddedPresets, 1, embeddedPresetsSize, f);
            std::fclose(f);
        }
    }
    if (ConfigurationFile::LoadBest(file, product, out))
        return true;
    // A wheel without a preset of its own drives on the generic driving device's configuration,
    // taken over for its own product.
    if (type != InputDeviceDirectInput || GuidEquals(product, kGenericDrivingProduct) || !deviceManagerStarted)
        return false;
    const InputDevice* device = deviceManager->FindDeviceByProduct(product);
    ControllerConfiguration generic;
    // The cheap checks come first, so the file is read again only for a connected driving device.
    // Exactly one device is required because the loop below gives each binding to a single
    // product; bindings from two devices would be mixed.
    if (device == nullptr || !IsDrivingDevice(*device) ||
        !ConfigurationFile::LoadBest(file, kGenericDrivingProduct, generic) || generic.GetDeviceCount() != 1)
        return false;
    out.Initialise(generic.GetName().GetText());
    const DeviceGuid none{};
    for (uint32_t i = 0; i < generic.GetBindingCount(); ++i)
    {
        const ControllerBinding& b = generic.GetBinding(i);
        // Element and range carry over unchanged; only the product differs. The null instance lets
        // BindDeviceInstances pick the unit.
        out.AddBinding(b.action, product, none, InputDeviceDirectInput, b.element, b.minimum, b.maximum);
    }
    return out.GetBindingCount() > 0;
}

// Gives the configuration as it is without the user's changes; the controls file is not read.
// Presence matters only for the defaults, so a preset can be loaded for an unplugged device.
bool PeripheralsModule::LoadConfigurationForDevice(ControllerConfiguration& out, uint32_t type,
                                                   const DeviceGuid& product)
{
    if (LoadPresetConfiguration(out, type, product))
        return true;
    return IsDevicePresent(product) && BuildDefaults(out, type, product);
}

bool PeripheralsModule::SaveConfiguration(const ControllerConfiguration& configuration)
{
    FixedStringN<1024> path;
    const char* file = controlsPath;
    if (file == nullptr)
    {
        // The save folder may not be there yet (no profile saved so far): a remap made before
        // the first save would otherwise be lost.
        FixedStringN<1024> folder;
        // CreateFolderPath reports success as 0. The folder has to exist before the write; a path
        // given through controlsPath skips this step and is used as it stands.
        if (!UserPaths::GetSaveFolder(folder) || UserPaths::CreateFolderPath(folder.GetText(), nullptr) != 0 ||
            !UserPaths::GetSaveFilePath("controls", path))
            return false;
        file = path.GetText();
    }
    return ConfigurationFile::Save(file, configuration);
}
