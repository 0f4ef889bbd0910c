/*
 * Lists up to four controllers with their bindings for the controls screen and turns the next
 * input on a chosen controller into a binding. BuildLists fills a working and a reference
 * configuration per controller from the peripherals, and the row getters look up table rows in the
 * working copy. A binding begins in StartBinding, is driven by UpdateBinding each frame and ends
 * in EndBinding. Edits stay in the working copy until SaveConfiguration posts a copy of it to the
 * peripherals inbox. Initialise has to come first, since the other steps reach the game through
 * the two pointers it stores.
 */
#include "ui/viewmodels/controller_settings_view_model.h"

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_command_buffer.h"
#include "core/time/game_clock.h"
#include "player/peripherals/peripherals_module.h"

namespace DovViewModels
{
// The slots after kNoAction are filled with 0, which is itself an action number (the first row
// uses it), so a reader of the list has to stop at kNoAction and must not look for a zero.
#define DOV_ONE(a) {0, {a, kNoAction}}
#define DOV_TWO(a, b) {0, {a, b, kNoAction}}
// A row may drive several actions. Accept binds all of them to the same input, while the screen
// names and shows just the first: row 16 holds 7 and 53, and its text comes from 7. A row has six
// slots including the end mark, so five actions is the limit, as in row 24.
const ControlOption kControlOptions[InputConfigurationViewModel::kOptions] = {
    DOV_ONE(0),          DOV_ONE(1),        DOV_ONE(2),        DOV_ONE(3),        DOV_ONE(4),
    DOV_ONE(31),         DOV_ONE(14),       DOV_ONE(15),       DOV_ONE(16),       DOV_ONE(17),
    DOV_ONE(13),         DOV_ONE(18),       DOV_ONE(19),       DOV_ONE(65),       DOV_ONE(11),
    DOV_ONE(6),          DOV_TWO(7, 53),    DOV_TWO(8, 54),    DOV_TWO(9, 51),    DOV_TWO(10, 52),
    DOV_ONE(61),         DOV_ONE(62),       DOV_ONE(55),       DOV_ONE(56),       {0, {39, 67, 46, 32, 12, kNoAction}},
    {0, {40, 66, 20, kNoAction}}, DOV_TWO(33, 59), DOV_TWO(34, 60), DOV_TWO(35, 57), DOV_TWO(36, 58),
    DOV_TWO(37, 64),     DOV_TWO(38, 63),   DOV_ONE(42),       DOV_ONE(41),       DOV_ONE(47),
    DOV_TWO(44, 43),     DOV_ONE(45),       {0, {48, 50, 49, kNoAction}},
};
#undef DOV_ONE
#undef DOV_TWO

// Compares whole names through Equals over the listed names, which lets addName in BuildLists skip
// a name it already has.
bool ControllersViewModel::Contains(const char16_t* name) const
{
    for (uint32_t i = 0; i < nameCount; ++i)
    {
        if (names[i].Equals(name))
            return true;
    }
    return false;
}

void ControllersViewModel::Clear()
{
    type = 0;
    action = "";
    for (auto& n : names)
        n.Terminate(0);
    nameCount = 0;
    numItems = 0;
}

// Turns a place on the screen into a row of kControlOptions by adding the screen's option offset.
// With offset 10, index 5 gives row 15, while index 30 would give 40 and has no row. On false, row
// is left unwritten.
bool InputConfigurationViewModel::Row(uint32_t index, uint32_t* row) const
{
    if (index >= kOptions)
        return false;
    const int32_t offset = owner != nullptr ? owner->OptionOffset() : 0;
    // Added in 64 bits so that a negative offset gives a negative sum the range test can catch,
    // instead of wrapping to a large unsigned number.
    const int64_t r = int64_t(offset) + int64_t(index);
    // An offset that takes the row past the table has no row.
    if (r < 0 || r >= int64_t(kOptions))
        return false;
    *row = uint32_t(r);
    return true;
}

// Goes from the row's first action to its name, and from the name to a text id. A valid row
// without a host or a name still returns true, with text id 0; false is kept for places that have
// no row.
bool InputConfigurationViewModel::GetName(uint32_t index, uint32_t* textId) const
{
    uint32_t row = 0;
    if (!Row(index, &row))
        return false;
    *textId = 0;
    ControllerSettingsHost* host = owner != nullptr ? owner->peripherals : nullptr;
    if (host == nullptr)
        return true;
    const char* name = host->ActionName(kControlOptions[row].actions[0]);
    if (name != nullptr)
        *textId = host->ControlsDisplayString(name);
    return true;
}

// Shows the input bound to the row's first action in the working copy, so unsaved edits appear at
// once. Text id 800161 is the answer for each valid row where no binding can be shown.
bool InputConfigurationViewModel::GetValue(uint32_t index, uint32_t* textId) const
{
    uint32_t row = 0;
    if (!Row(index, &row))
        return false;
    *textId = 800161;
    const uint32_t action = kControlOptions[row].actions[0];
    ControllerSettingsHost* host = owner != nullptr ? owner->peripherals : nullptr;
    if (action == kNoAction || action == 0xffff || host == nullptr)
        return true;
    const ControllerBinding* binding = working.FindBinding(action, 0u);
    if (binding == nullptr)
        return true;
    // The element's text depends on the kind of device. The binding's own device entry decides it,
    // and the listed controller's type stands in when the configuration has no such entry.
    const ControllerDeviceEntry* entry = working.FindDeviceById(binding->deviceId);
    *textId = host->ElementTextId(binding->element, entry != nullptr ? entry->kind : device.type);
    return true;
}

bool InputConfigurationViewModel::GetDescription(uint32_t index, uint32_t* textId) const
{
    uint32_t row = 0;
    if (!Row(index, &row))
        return false;
    *textId = kControlOptions[row].description;
    return true;
}

// Both pointers are kept without taking ownership, so the two hosts must outlive their use here.
// Reset leaves them alone, which is why it can run again later without a new Initialise.
void ControllerSettingsViewModel::Initialise(OptionsHost* options, ControllerSettingsHost* host)
{
    owner = options;
    peripherals = host;
    Reset();
}

// Leaves the saved configurations as they are, because a save command already posted may still
// point at one of them.
void ControllerSettingsViewModel::Reset()
{
    controllers.Clear();
    resetOptions = ResetControlsViewModel{};
    for (auto& c : configurations)
    {
        // Each configuration needs this pointer to reach the option offset and the peripherals
        // host; without it its getters fall back to offset 0 and no host.
        c.owner = this;
        c.working.Initialise(u"");
        c.reference.Initialise(u"");
        c.device = ControllerDevice{};
    }
    configurationCount = 0;
    pendingChanges = false;
    bindInProgress = false;
    waitingForRelease = false;
    bindingController = 0;
    bindingOption = 0;
    bindingFinishedReason = kNone;
    bindingStartUs = 0;
}

// Read afresh at each call, so the rows follow the offset as it changes. No options host or a
// failed evaluation counts as offset 0.
int32_t ControllerSettingsViewModel::OptionOffset() const
{
    int32_t offset = 0;
    if (owner == nullptr || !owner->EvaluateInt(kOptionOffsetPath, &offset))
        return 0;
    return offset;
}

// Gives null for places not filled by BuildLists. Callers cast unsigned numbers to int32_t first,
// so a huge one arrives negative and is turned away here too.
InputConfigurationViewModel* ControllerSettingsViewModel::InputConfiguration(int32_t index)
{
    return index >= 0 && index < configurationCount ? &configurations[index] : nullptr;
}

// Runs two passes, the player's configurations and then the connected devices. Both prepare the
// slot at configurationCount, and keep alone moves that count on, so a skipped entry leaves its
// slot to be overwritten by the next. Old edits in the working copies are lost.
void ControllerSettingsViewModel::BuildLists()
{
    controllers.Clear();
    configurationCount = 0;
    if (peripherals == nullptr)
        return;
    // Lists a name once however many configurations share it, and keeps numItems equal to
    // nameCount.
    auto addName = [this](const char16_t* name)
    {
        if (!controllers.Contains(name) && controllers.nameCount < ControllersViewModel::kNames)
            controllers.names[controllers.nameCount++].Assign(name);
        controllers.numItems = int32_t(controllers.nameCount);
    };
    // The configuration at the next place becomes the controller's, and its name is listed.
    auto keep = [this, &addName](InputConfigurationViewModel& c, const ControllerDevice& device)
    {
        c.type = 3;
        c.action = "StartControllerBinding";
        c.owner = this;
        c.device = device;
        ++configurationCount;
        addName(device.name);
    };

    const uint32_t known = peripherals->ConfigurationCount();
    const ControllerConfiguration* current = peripherals->CurrentMappings();
    for (uint32_t i = 0; i < known && controllers.nameCount < ControllersViewModel::kNames &&
                         configurationCount < int32_t(kConfigurations);
         ++i)
    {
        ControllerDevice device;
        if (!peripherals->ConfigurationDevice(i, &device) || device.name == nullptr)
            continue;
        InputConfigurationViewModel& c = configurations[configurationCount];
        c.working.Initialise(device.name);
        const uint32_t count = current != nullptr ? current->GetBindingCount() : 0;
        for (uint32_t b = 0; b < count && b < ControllerConfiguration::kMaxBindings; ++b)
        {
            const ControllerBinding& mapping = current->GetBinding(b);
            const ControllerDeviceEntry* entry = current->FindDeviceById(mapping.deviceId);
            // A binding is taken over when its action may be configured and its device matches in
            // both product and instance, so two controllers of the same product keep their
            // bindings apart.
            if (entry == nullptr || !peripherals->IsConfigurableAction(mapping.action) ||
                !GuidEquals(entry->product, device.product) || !GuidEquals(entry->instance, device.instance))
                continue;
            // AddBinding takes no reciprocal range, so it is copied onto the new entry afterwards.
            // A null result means nothing was added, and the loop goes on.
            if (ControllerBinding* added = c.working.AddBinding(mapping.action, device.product, device.instance,
                                                                device.type, mapping.element, mapping.minimum,
                                                                mapping.maximum))
                added->reciprocalRange = mapping.reciprocalRange;
        }
        if (!peripherals->StoredConfiguration(device, &c.reference))
        {
            // With neither a stored configuration nor a current binding there is nothing to show,
            // so the slot is given to the next candidate.
            if (c.working.GetBindingCount() == 0)
                continue;
            // Without a stored configuration the reference holds the device and no bindings, so a
            // reset clears the controller's options.
            c.reference.Initialise(device.name);
            c.reference.AddDevice({0, device.type, device.product, device.instance});
        }
        // Walks from the last binding to the first, so that a removal does not make the loop pass
        // over one still to be checked. Three bindings are visited as 2, 1, 0.
        for (uint32_t b = c.reference.GetBindingCount(); b-- > 0;)
        {
            if (!peripherals->IsConfigurableAction(c.reference.GetBinding(b).action))
                c.reference.RemoveBinding(b);
        }
        keep(c, device);
    }

    const uint32_t connected = peripherals->ConnectedDeviceCount();
    for (uint32_t n = 0; n < connected && controllers.nameCount < ControllersViewModel::kNames &&
                         configurationCount < int32_t(kConfigurations);
         ++n)
    {
        ControllerDevice device;
        if (!peripherals->ConnectedDevice(n, &device) || device.name == nullptr)
            continue;
        InputConfigurationViewModel& c = configurations[configurationCount];
        c.working.Initialise(device.name);
        c.working.AddDevice({0, device.type, device.product, device.instance});
        c.reference.Initialise(device.name);
        c.reference.AddDevice({0, device.type, device.product, device.instance});
        keep(c, device);
    }
}

// Without a clock the time stays 0, so the release timeout in UpdateBinding cannot run out.
uint64_t ControllerSettingsViewModel::Now() const
{
    return owner != nullptr && owner->gameClock != nullptr ? owner->gameClock->timeUs : 0;
}

// Tells the peripherals to start or stop holding unbound input detection. Nothing is posted when
// there is no inbox or the buffer gives no room.
void ControllerSettingsViewModel::PostCapture(bool on)
{
    ModuleCommandBuffer* inbox = owner != nullptr ? owner->peripheralsInbox : nullptr;
    if (inbox == nullptr)
        return;
    // The mark lives to the end of the function, so it covers both the allocation and the filling
    // of the command.
    InboxPostingMark mark(&inbox->flags);
    if (auto* posted = static_cast<PeripheralsFlagCommand*>(inbox->AllocateCommand(sizeof(PeripheralsFlagCommand))))
    {
        *posted = PeripheralsFlagCommand{};
        posted->header = ModuleCommandHeader(kPeripheralsHoldUnboundInputDetection);
        posted->flag = on ? 1 : 0;
    }
}

// The option is a row of kControlOptions itself; the screen's offset is not added here, unlike in
// the getters.
bool ControllerSettingsViewModel::StartBinding(uint32_t controller, uint32_t option)
{
    if (controller >= uint32_t(configurationCount) || option >= InputConfigurationViewModel::kOptions)
        return false;
    PostCapture(true);
    bindInProgress = true;
    // The press that chose the option may still be down. Without this wait it could be taken as
    // the new binding.
    waitingForRelease = true;
    bindingController = controller;
    bindingOption = option;
    bindingStartUs = Now();
    return true;
}

// UpdateBinding ends each outcome here, which turns off the capture that StartBinding turned on
// and leaves the reason for the screen to read.
void ControllerSettingsViewModel::EndBinding(Reason reason)
{
    PostCapture(false);
    bindInProgress = false;
    pendingChanges = true;
    bindingFinishedReason = reason;
}

// Writes the input to each action of the chosen row in the working copy. False means the element
// cannot be bound; the binding then stays open and the next frame tries again. Needs a non-null
// peripherals pointer, which UpdateBinding checks first.
bool ControllerSettingsViewModel::Accept(InputConfigurationViewModel& c, const BindInput& input)
{
    const ControllerDevice& device = c.device;
    if (!peripherals->IsBindable(device.product, device.instance, input.element))
        return false;
    const uint16_t* actions = kControlOptions[bindingOption].actions;
    for (uint32_t i = 0; i < 6 && actions[i] != kNoAction; ++i)
    {
        if (ControllerBinding* mapping = c.working.FindBinding(uint32_t(actions[i]), 0u))
        {
            mapping->element = uint16_t(input.element);
            mapping->minimum = input.minimum;
            mapping->maximum = input.maximum;
            // Derived from the two limits, so it has to be worked out again whenever they change.
            mapping->reciprocalRange = BindingReciprocalRange(input.minimum, input.maximum);
        }
        else
        {
            c.working.AddBinding(actions[i], device.product, device.instance, device.type, input.element,
                                 input.minimum, input.maximum);
        }
    }
    return true;
}

void ControllerSettingsViewModel::UpdateBinding()
{
    if (!bindInProgress || peripherals == nullptr)
        return;
    // The binding pauses here without ending, and bindingStartUs is not moved.
    if (peripherals->BackgroundSequenceRunning())
        return;
    if (waitingForRelease)
    {
        // Release is tested before the timeout, so letting go late still counts. The limit is 15
        // seconds: started at 2000000, a held input times out once the clock passes 17000000.
        // After the release no time limit applies.
        if (!peripherals->AnyInputHeld())
            waitingForRelease = false;
        else if (Now() - bindingStartUs > kReleaseTimeoutUs)
            EndBinding(kTimedOut);
        // Also leaves on the frame of the release, so detection starts on the next update.
        return;
    }
    InputConfigurationViewModel* c = InputConfiguration(int32_t(bindingController));
    // The controller can be unplugged while the screen waits, so its presence is checked before
    // each detection.
    if (c == nullptr || !peripherals->HasDevice(c->device.product, c->device.instance))
    {
        EndBinding(kControllerLost);
        return;
    }
    BindInput input;
    if (peripherals->DetectInput(c->device.product, c->device.instance, &input) && Accept(*c, input))
        EndBinding(kBound);
}

bool ControllerSettingsViewModel::SaveConfiguration(uint32_t controller)
{
    InputConfigurationViewModel* c = InputConfiguration(int32_t(controller));
    if (c == nullptr)
        return false;
    ModuleCommandBuffer* inbox = owner != nullptr ? owner->peripheralsInbox : nullptr;
    if (inbox != nullptr)
    {
        InboxPostingMark mark(&inbox->flags);
        if (auto* posted = static_cast<PeripheralsApplyConfigurationCommand*>(
                inbox->AllocateCommand(sizeof(PeripheralsApplyConfigurationCommand))))
        {
            *posted = PeripheralsApplyConfigurationCommand{};
            posted->header = ModuleCommandHeader(kPeripheralsApplyControllerConfiguration);
            // The command carries a pointer and not the data, so the copy goes into a member that
            // outlives this call. The index is in range because InputConfiguration found a
            // controller for it.
            ControllerConfiguration& copy = saved[controller];
            copy = c->working;
            posted->configuration = &copy;
            posted->playerIndex = 0;
        }
    }
    pendingChanges = false;
    return true;
}

// Drops the edits by building the lists again from the peripherals. Slots may then belong to other
// controllers, so pointers from InputConfiguration should be fetched anew.
void ControllerSettingsViewModel::CancelChanges()
{
    BuildLists();
    pendingChanges = false;
}

// Changes the working copy alone; the peripherals see the reset after SaveConfiguration.
bool ControllerSettingsViewModel::ResetConfiguration(uint32_t controller)
{
    InputConfigurationViewModel* c = InputConfiguration(int32_t(controller));
    if (c == nullptr)
        return false;
    c->working = c->reference;
    pendingChanges = true;
    return true;
}
} // namespace DovViewModels
