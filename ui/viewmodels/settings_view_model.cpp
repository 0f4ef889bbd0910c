/*
 * Sets up the settings menu's view models and describes them to the binding manager, so that
 * screens can read them by name. A described property is either a member at a byte offset or a
 * getter that writes its value into a buffer and returns false when there is none. Initialise
 * fills the page entries, registers the types and then initialises the pages. After that,
 * HandleCommand passes a command to the page with the matching routing id, Update advances the
 * pages, and the start and end calls build, save or reset what a screen needs. The extras menu has
 * an object and a root of its own but shares its page type with this registration.
 */
#include "ui/viewmodels/settings_view_model.h"

#include <cstring>

#include "app/members/list_binding_wrappers.h"
#include "app/platform/config_file.h"
#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"

namespace DovViewModels
{
namespace
{
using T = EBindingValueType;

// Copies the raw bytes of the value into the untyped buffer, so the static type of the argument
// decides how many bytes are written and has to fit the value code of the row. It always returns
// true, which lets a getter chain it behind a condition.
template <class V> bool Write(void* out, const V& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// Offsets of members of objects whose layout offsetof does not cover, from a live object.
template <class O, class M> uint32_t OffsetIn(const O& object, const M& member)
{
    // Only the two addresses are used, never the contents, so the object may still be empty. The
    // member must lie inside the object itself; one reached through a pointer would give a
    // meaningless offset.
    return uint32_t(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object));
}

// With root left null the type is only described and can be reached through another type's row;
// with a root name, object is published under that name. The table and the callers' rows are
// locals, so registration has to take what it needs from them before it returns.
bool RegisterRows(DovBinding::BindingManager& m, const char* type, uint32_t size, const char* description,
                  const ViewModelPropertyRow* rows, uint32_t count, const char* root = nullptr, void* object = nullptr,
                  const char* rootDescription = nullptr)
{
    const ViewModelTypeTable table = {type, size, description, nullptr, 0, rows, count, root, rootDescription};
    return RegisterViewModelType(m, table, object);
}

// Lets the register functions run again on the same manager without adding a type twice. The name
// must be spelt exactly as in the registration, because the lookup goes by its CRC.
bool HasType(DovBinding::BindingManager& m, const char* type)
{
    return m.FindType(StringCrc32(type)) != nullptr;
}

// --- getters ---
bool GetIcon(void* object, void* out, uint32_t)
{
    auto* entry = static_cast<SettingsPageViewModel*>(object);
    // An entry without an owner has no icon. The getter then returns false and leaves the buffer
    // unwritten, as it does when the owner finds none.
    const void* icon = entry->owner != nullptr ? entry->owner->FindIcon(entry->name) : nullptr;
    return icon != nullptr && Write(out, icon);
}

template <class Page> bool GetItemList(void*, void*, uint32_t);

bool GetRevertTimeout(void*, void* out, uint32_t)
{
    // The cast fixes the width at the four bytes of an Int32 row, whatever type the constant has.
    return Write(out, int32_t(GraphicsSettingsPageViewModel::kRevertSeconds));
}
bool GetCurrentRevertTimeout(void* object, void* out, uint32_t)
{
    return Write(out, static_cast<GraphicsSettingsPageViewModel*>(object)->CurrentRevertDisplayTimeout());
}

// Value code 13 hands the readers a FixedWideString: the listed name itself.
bool GetControllerName(void* object, void* out, uint32_t index)
{
    const auto* model = static_cast<ControllersViewModel*>(object);
    // Checked against both the current count and the size of the array, so a count above kNames
    // can't lead to a read past the last name.
    if (index >= model->nameCount || index >= ControllersViewModel::kNames)
        return false;
    // What goes out is the address of the name, not its characters. The text stays in the model
    // and changes when the model's list does.
    const FixedWideString* name = &model->names[index];
    return Write(out, name);
}
bool GetResetName(void* object, void* out, uint32_t index)
{
    auto* model = static_cast<ResetControlsViewModel*>(object);
    return index < model->optionCount && Write(out, model->optionNames[index]);
}
bool GetInputName(void* object, void* out, uint32_t index)
{
    uint32_t id = 0;
    // The id is copied out only when the model accepts the index; otherwise the reader gets false
    // and not the 0 the local started with. The other getters with an output local work the same
    // way.
    return static_cast<InputConfigurationViewModel*>(object)->GetName(index, &id) && Write(out, id);
}
bool GetInputValue(void* object, void* out, uint32_t index)
{
    uint32_t id = 0;
    return static_cast<InputConfigurationViewModel*>(object)->GetValue(index, &id) && Write(out, id);
}
bool GetInputDescription(void* object, void* out, uint32_t index)
{
    uint32_t id = 0;
    return static_cast<InputConfigurationViewModel*>(object)->GetDescription(index, &id) && Write(out, id);
}
bool GetInputCount(void*, void* out, uint32_t)
{
    return Write(out, int32_t(InputConfigurationViewModel::kOptions));
}
bool GetInputConfiguration(void* object, void* out, uint32_t index)
{
    InputConfigurationViewModel* c = static_cast<ControllerSettingsViewModel*>(object)->InputConfiguration(int32_t(index));
    // Hands out a pointer to the configuration inside the model, for an ObjectReference row; a
    // null pointer becomes a failed read and is not passed on.
    return c != nullptr && Write(out, c);
}

bool GetAvailable(void* object, void* out, uint32_t)
{
    return Write(out, static_cast<ExtrasPageViewModel*>(object)->IsAvailable());
}
bool GetItemCount(void* object, void* out, uint32_t)
{
    int32_t count = 0;
    return static_cast<ExtrasPageViewModel*>(object)->ItemCount(&count) && Write(out, count);
}
bool GetItemName(void* object, void* out, uint32_t i)
{
    uint32_t id = 0;
    // The path index is unsigned and the model takes a signed one, so 0xFFFFFFFF arrives there as
    // -1.
    return static_cast<ExtrasPageViewModel*>(object)->ItemName(int32_t(i), &id) && Write(out, id);
}
bool GetItemSequence(void* object, void* out, uint32_t i)
{
    uint32_t id = 0;
    return static_cast<ExtrasPageViewModel*>(object)->ItemSequence(int32_t(i), &id) && Write(out, id);
}
bool GetItemLocked(void* object, void* out, uint32_t i)
{
    bool locked = false;
    return static_cast<ExtrasPageViewModel*>(object)->ItemLocked(int32_t(i), &locked) && Write(out, locked);
}
bool GetItemUnlockValue(void* object, void* out, uint32_t i)
{
    int32_t value = 0;
    return static_cast<ExtrasPageViewModel*>(object)->ItemUnlockValue(int32_t(i), &value) && Write(out, value);
}
bool GetTrailerEnabled(void* object, void* out, uint32_t)
{
    return Write(out, static_cast<ExtrasViewModel*>(object)->IsTrailerEnabled());
}

bool RegisterSettingsPageType(DovBinding::BindingManager& m)
{
    // Already registered counts as success, so a repeated call doesn't turn the combined result of
    // the callers to false.
    if (HasType(m, "SettingsPageViewModel"))
        return true;
    using P = SettingsPageViewModel;
    // A row holds a name, the element type if any, an offset, a getter, a count, a value code, an
    // arity and a description. Plain members give an offset and arity 0. Getters give offset 0 and
    // arity 1, or arity 2 when they take an index.
    const ViewModelPropertyRow rows[] = {
        {"Title", nullptr, uint32_t(offsetof(P, title)), nullptr, 1, T::StringId, 0, "Title"},
        {"Desc", nullptr, uint32_t(offsetof(P, description)), nullptr, 1, T::StringId, 0, "Description"},
        {"Link", nullptr, uint32_t(offsetof(P, link)), nullptr, 1, T::TextPointer, 0, "Link"},
        {"Icon", nullptr, 0, GetIcon, 1, T::Texture, 1, "Icon"},
    };
    // The row count is written by hand here and in the other registrations; a new row needs the
    // number raised with it, or it isn't registered.
    return RegisterRows(m, "SettingsPageViewModel", sizeof(P), "SettingsPage State", rows, 4);
}

// A page's two wrappers, at their places in the object.
template <class Page>
bool RegisterPage(DovBinding::BindingManager& m, const Page& page, const char* type, const char* description,
                  const char* listDescription, const ViewModelPropertyRow* extra = nullptr, uint32_t extraCount = 0)
{
    // The page is used only to measure offsets, so one registration serves any object of the same
    // class.
    if (HasType(m, type))
        return true;
    // Room for the two wrapper rows that the pages share and for two more of the page's own.
    ViewModelPropertyRow rows[4] = {
        {"ItemList", "StackPanelListBindingWrapper", OffsetIn(page, page.itemList), nullptr, 1, T::Record, 0,
         listDescription},
        {"RoutedCommands", "RoutedCommandBindingWrapper", OffsetIn(page, page.routedCommands), nullptr, 1,
         T::Record, 0, "Routed Command support"},
    };
    // Stops at two because the array ends there. The total handed on is 2 + extraCount, so callers
    // may pass at most two extra rows: graphics passes 2 and registers 4, audio passes none and
    // registers 2.
    for (uint32_t i = 0; i < extraCount && i < 2; ++i)
        rows[2 + i] = extra[i];
    return RegisterRows(m, type, uint32_t(sizeof(Page)), description, rows, 2 + extraCount);
}

bool RegisterControllerTypes(DovBinding::BindingManager& m, ControllerSettingsViewModel& model)
{
    // The outer type is registered last in this function, so finding it means that the three inner
    // types have had their turn.
    if (HasType(m, "ControllerSettingsViewModel"))
        return true;
    bool ok = true;
    const ControllersViewModel& c = model.controllers;
    const ViewModelPropertyRow controllerRows[] = {
        {"Type", nullptr, OffsetIn(c, c.type), nullptr, 1, T::Int32, 0, "Type of this option"},
        {"Action", nullptr, OffsetIn(c, c.action), nullptr, 1, T::TextPointer, 0, "Action to execute"},
        {"GetName", nullptr, 0, GetControllerName, 4, T::WideTextPointer, 2, "Gets the name of the specified controller"},
        {"NumItems", nullptr, OffsetIn(c, c.numItems), nullptr, 1, T::Int32, 0, "Number of controllers we have"},
    };
    // The call stands to the left of the && so that it runs even when an earlier one has failed.
    // Written the other way round, one failure would skip the types after it.
    ok = RegisterRows(m, "ControllersViewModel", sizeof(ControllersViewModel), "List of active Controllers",
                      controllerRows, 4) && ok;
    const ResetControlsViewModel& r = model.resetOptions;
    const ViewModelPropertyRow resetRows[] = {
        {"Type", nullptr, OffsetIn(r, r.type), nullptr, 1, T::Int32, 0, "Type of this option"},
        {"Action", nullptr, OffsetIn(r, r.action), nullptr, 1, T::TextPointer, 0, "Action to execute"},
        {"GetName", nullptr, 0, GetResetName, 1, T::StringId, 2, "Gets the name of the specified reset option"},
        {"NumItems", nullptr, OffsetIn(r, r.numItems), nullptr, 1, T::Int32, 0, "Number of reset options we have"},
    };
    ok = RegisterRows(m, "ResetControlsViewModel", sizeof(ResetControlsViewModel), "Reset controls view model",
                      resetRows, 4) && ok;
    // Any element would do: the offsets are relative to the configuration itself and hold for all
    // of them. Which one a screen reads is chosen by GetInputConfiguration.
    const InputConfigurationViewModel& i = model.configurations[0];
    const ViewModelPropertyRow inputRows[] = {
        {"Type", nullptr, OffsetIn(i, i.type), nullptr, 1, T::Int32, 0, "Type of this option"},
        {"Action", nullptr, OffsetIn(i, i.action), nullptr, 1, T::TextPointer, 0, "Action to execute"},
        {"GetName", nullptr, 0, GetInputName, 38, T::StringId, 2, "Gets the name of the specified action"},
        {"GetValue", nullptr, 0, GetInputValue, 38, T::StringId, 2, "Gets the name of the specified action"},
        {"GetDescription", nullptr, 0, GetInputDescription, 38, T::StringId, 2,
         "Gets the description of the specified action"},
        {"NumItems", nullptr, 0, GetInputCount, 1, T::Int32, 1, "Number of action to button mappings we have"},
    };
    ok = RegisterRows(m, "InputConfigurationViewModel", sizeof(InputConfigurationViewModel),
                      "InputConfiguration view model", inputRows, 6) && ok;
    const ViewModelPropertyRow rows[] = {
        {"Controllers", "ControllersViewModel", OffsetIn(model, model.controllers), nullptr, 1, T::Record, 0,
         "List of active Controllers"},
        {"ResetOptions", "ResetControlsViewModel", OffsetIn(model, model.resetOptions), nullptr, 1, T::Record, 0,
         "List of reset options"},
        {"InputConfiguration", "InputConfigurationViewModel", 0, GetInputConfiguration, 4, T::ObjectReference, 2,
         "Gets the specified input configuration view model"},
        {"BindingFinishedReason", nullptr, OffsetIn(model, model.bindingFinishedReason), nullptr, 1, T::Int32, 0,
         "Binding finished reason"},
        {"PendingChanges", nullptr, OffsetIn(model, model.pendingChanges), nullptr, 1, T::Bool, 0,
         "Are there any config changes that need to be saved?"},
        {"BindInProgress", nullptr, OffsetIn(model, model.bindInProgress), nullptr, 1, T::Bool, 0,
         "Is a bind operation in progress?"},
    };
    // Published as a root of its own, because the rows of SettingsViewModel don't mention the
    // controller settings. The manager is given the model's address, so the model has to stay
    // where it is while screens can read it.
    ok = RegisterRows(m, "ControllerSettingsViewModel", sizeof(ControllerSettingsViewModel),
                      "ControllerSettingsMenu State", rows, 6, "ControllerSettings", &model,
                      "SettingsMenu State Data") && ok;
    return ok;
}

bool RegisterExtrasPageType(DovBinding::BindingManager& m)
{
    // Both the settings menu and the extras menu ask for this type. With this test it doesn't
    // matter which of them registers first.
    if (HasType(m, "ExtrasPageViewModel"))
        return true;
    using P = ExtrasPageViewModel;
    const ViewModelPropertyRow rows[] = {
        {"Title", nullptr, uint32_t(offsetof(P, title)), nullptr, 1, T::StringId, 0, "Title"},
        {"Desc", nullptr, uint32_t(offsetof(P, description)), nullptr, 1, T::StringId, 0, "Description"},
        {"Sequence", nullptr, uint32_t(offsetof(P, sequence)), nullptr, 1, T::StringId, 0, "Sequence"},
        {"Link", nullptr, uint32_t(offsetof(P, link)), nullptr, 1, T::TextPointer, 0, "Link"},
        {"IsAvailable", nullptr, 0, GetAvailable, 1, T::Bool, 1, "IsAvailable"},
        {"ItemCount", nullptr, 0, GetItemCount, 1, T::Int32, 1, "How many items are in our list?"},
        {"ItemName", nullptr, 0, GetItemName, 256, T::StringId, 2, "The string ID of the given list item"},
        {"ItemSequence", nullptr, 0, GetItemSequence, 256, T::StringId, 2, "The sequence ID for the given list item"},
        {"ItemLocked", nullptr, 0, GetItemLocked, 256, T::Bool, 2, "Whether the given list item is available"},
        {"ItemUnlockValue", nullptr, 0, GetItemUnlockValue, 256, T::Int32, 2, "Value at which this item is unlocked"},
    };
    return RegisterRows(m, "ExtrasPageViewModel", sizeof(P), "ExtrasPage State", rows, 10);
}

bool RegisterAccountType(DovBinding::BindingManager& m)
{
    if (HasType(m, "AccountManagementViewModel"))
        return true;
    using A = AccountManagementViewModel;
    const ViewModelPropertyRow rows[] = {
        {"OtAccountVisible", nullptr, uint32_t(offsetof(A, accountVisible)), nullptr, 1, T::Bool, 0,
         "Should the Ot account management page be visible"},
        {"PRVProfileVisible", nullptr, uint32_t(offsetof(A, profileVisible)), nullptr, 1, T::Bool, 0,
         "Should the PRV Profile management page be visible"},
        {"ToSVisible", nullptr, uint32_t(offsetof(A, termsVisible)), nullptr, 1, T::Bool, 0,
         "Should the ToS page be visible"},
        {"Items", "SettingsPageViewModel", uint32_t(offsetof(A, items)), nullptr, int32_t(A::kPages), T::Record, 0,
         "Specific settings pages"},
        {"NumPages", nullptr, uint32_t(offsetof(A, numPages)), nullptr, 1, T::Int32, 0, "Number of pages we have"},
    };
    // No root name is given: screens come to this object through the AccountManagement row of the
    // settings menu.
    return RegisterRows(m, "AccountManagementViewModel", sizeof(A), "AccountManagement Menu State", rows, 5);
}

} // namespace

// Has to run before commands or icon lookups are of use, since it sets the owner, the entries and
// the command targets. The host is passed on to the pages, the peripherals only to the controller
// settings.
void SettingsViewModel::Initialise(OptionsHost* host, ControllerSettingsHost* peripherals,
                                   DovBinding::BindingManager* manager)
{
    owner = host;
    // A shared template for the entries. Its owner column is null because the host is known only
    // at run time; the loop below copies a row and then fills the owner in, without which GetIcon
    // would find nothing.
    static const SettingsPageViewModel kEntries[kPages] = {
        {249645, 623465, "Graphics", "opt_graphics", nullptr},
        {220827, 623460, "Audio", "opt_audio", nullptr},
        {220914, 623464, "Gameplay", "opt_gameplay", nullptr},
        {508283, 623459, "AccountManagement", "opt_acct", nullptr},
        {220870, 220880, "AccountManagement", "opt_profpic", nullptr},
        {257810, 257815, "Extras", "extras", nullptr},
    };
    // The same number kept twice: numPages is signed for the Int32 row that screens read,
    // itemCount is unsigned for the index check in Icon.
    numPages = int32_t(kPages);
    itemCount = kPages;
    for (uint32_t i = 0; i < kPages; ++i)
    {
        items[i] = kEntries[i];
        items[i].owner = host;
    }
    // Without a manager the view model still works for commands and updates; it just isn't visible
    // to screens. Registering ahead of the pages' own setup is possible because it takes only
    // offsets and addresses, not values.
    if (manager != nullptr)
        RegisterBindingType(*manager);
    accountManagement.Initialise(host);
    graphics.Initialise(host);
    audio.Initialise(host);
    gameplay.Initialise(host);
    // Follows the page's Initialise, which gives it the host.
    gameplay.RebuildList();
    controllerSettings.Initialise(host, peripherals);
    // The pages that take routed commands, in the order HandleCommand tries them. The pointers
    // lead into this very object, so a copy of it would still send commands to the pages of the
    // first.
    pageTargets[0] = &audio;
    pageTargets[1] = &graphics;
    pageTargets[2] = &gameplay;
    pageTargetCount = kPageTargets;
}

bool SettingsViewModel::RegisterBindingType(DovBinding::BindingManager& m)
{
    // Types that other rows name as their element go in ahead of the rows that name them: page
    // entries and list wrappers first, the whole menu last.
    bool ok = RegisterSettingsPageType(m);
    RegisterListBindingWrapperTypes(m);
    const ViewModelPropertyRow graphicsRows[] = {
        {"RevertDisplayTimeout", nullptr, 0, GetRevertTimeout, 1, T::Int32, 1,
         "The timeout we have before the display reverts"},
        {"CurrentRevertDisplayTimeout", nullptr, 0, GetCurrentRevertTimeout, 1, T::Int32, 1,
         "The current timeout we have before the display reverts"},
    };
    // Graphics is the one page with rows of its own, the two revert timeouts; audio and gameplay
    // get by with the shared wrappers.
    ok = RegisterPage(m, graphics, "GraphicsSettingsPageViewModel", "Graphics settings page View Model",
                      "List of graphics options", graphicsRows, 2) && ok;
    ok = RegisterPage(m, audio, "AudioSettingsViewModel", "AudioSettingsViewModel", "List of audio options") && ok;
    ok = RegisterAccountType(m) && ok;
    ok = RegisterPage(m, gameplay, "GameplaySettingsPageViewModel", "Gameplay settings page View Model",
                      "List of graphics options") && ok;
    ok = RegisterExtrasPageType(m) && ok;
    ok = RegisterControllerTypes(m, controllerSettings) && ok;
    // Also means that a second view model on the same manager publishes no root: "SettingsMenu"
    // goes on pointing at the first one.
    if (HasType(m, "SettingsViewModel"))
        return ok;
    const ViewModelPropertyRow rows[] = {
        {"Items", "SettingsPageViewModel", OffsetIn(*this, items), nullptr, int32_t(kPages), T::Record, 0,
         "Specific settings pages"},
        {"NumPages", nullptr, OffsetIn(*this, numPages), nullptr, 1, T::Int32, 0, "Number of pages we have"},
        {"AccountManagement", "AccountManagementViewModel", OffsetIn(*this, accountManagement), nullptr, 1, T::Record,
         0, "Account management pages"},
        {"GraphicsSettings", "GraphicsSettingsPageViewModel", OffsetIn(*this, graphics), nullptr, 1, T::Record, 0,
         "Graphics settings page"},
        {"AudioSettings", "AudioSettingsViewModel", OffsetIn(*this, audio), nullptr, 1, T::Record, 0,
         "Audio settings page"},
        {"GameplaySettings", "GameplaySettingsPageViewModel", OffsetIn(*this, gameplay), nullptr, 1, T::Record, 0,
         "Gameplay settings page"},
    };
    // Publishes this object under the name by which screens find it. The root holds its address,
    // so the object must not move afterwards.
    return RegisterRows(m, "SettingsViewModel", sizeof(SettingsViewModel), "SettingsMenu State", rows, 6,
                        "SettingsMenu", this, "SettingsMenu State Data") && ok;
}

// Works with or without the settings menu being registered on the same manager, because it brings
// in the page type itself. The extras object becomes the root "ExtrasMenu" and has to outlive its
// use by screens.
bool RegisterExtrasBindingType(DovBinding::BindingManager& m, ExtrasViewModel* extras)
{
    bool ok = RegisterExtrasPageType(m);
    if (HasType(m, "ExtrasViewModel"))
        return ok;
    using E = ExtrasViewModel;
    const ViewModelPropertyRow rows[] = {
        {"Items", "ExtrasPageViewModel", uint32_t(offsetof(E, pages)), nullptr, int32_t(E::kPages), T::Record, 0,
         "Specific extras pages"},
        {"NumPages", nullptr, uint32_t(offsetof(E, numPages)), nullptr, 1, T::Int32, 0, "Number of pages we have"},
        {"IsTrailerEnabled", nullptr, 0, GetTrailerEnabled, 1, T::Bool, 1,
         "Is the trailer which is enabled by the server on?"},
    };
    return RegisterRows(m, "ExtrasViewModel", sizeof(E), "Extras View Model", rows, 3, "ExtrasMenu", extras,
                        "Extras Menu State Data") && ok;
}

bool SettingsViewModel::HandleCommand(const char* routingId, const char* command, const char* argument)
{
    // Tested here because strcmp can't take a null pointer; the same goes for a page's own id in
    // the loop.
    if (routingId == nullptr)
        return false;
    for (uint32_t i = 0; i < pageTargetCount; ++i)
    {
        const char* name = pageTargets[i]->RoutingID();
        if (name != nullptr && std::strcmp(name, routingId) == 0)
        {
            // True says that a page with this id was found, not that the page knew the command.
            // The search ends at the first match, so of two pages with equal ids only the earlier
            // one would be reached.
            pageTargets[i]->HandleCommand(command, argument);
            return true;
        }
    }
    return false;
}

// Runs all five parts on each call, without asking which screen is open, so a pending account
// request or a revert countdown goes on by itself.
void SettingsViewModel::Update()
{
    accountManagement.PollRequest();
    graphics.Update();
    audio.Update();
    gameplay.Update();
    controllerSettings.UpdateBinding();
}

void SettingsViewModel::StartSettingsScreen(const char* name)
{
    // The match is exact and case-sensitive. Any other name, null included, is handed to the
    // account pages.
    if (name != nullptr && std::strcmp(name, "CONTROLLERS") == 0)
        controllerSettings.BuildLists();
    else
        accountManagement.ShowPage(name);
}

// Leaving "SETTINGS" is what saves the options; leaving "CONTROLLERS" resets the controller model
// whose lists were built on entry. Other names, null included, go to HidePage.
void SettingsViewModel::EndSettingsScreen(const char* name)
{
    if (name != nullptr && std::strcmp(name, "SETTINGS") == 0)
    {
        if (owner != nullptr)
        {
            // The save request is made even when the host has no config file; the file is written
            // only if there is one. Without a host, neither happens.
            owner->RequestSave();
            if (owner->config != nullptr)
                owner->config->Save();
        }
    }
    else if (name != nullptr && std::strcmp(name, "CONTROLLERS") == 0)
        controllerSettings.Reset();
    else
        accountManagement.HidePage(name);
}

const void* SettingsViewModel::Icon(uint32_t index) const
{
    // Index 5 is the last valid one for the six entries. The owner is missing until Initialise has
    // been given a host, and the answer is then null, as it is for an index out of range.
    if (index >= itemCount || owner == nullptr)
        return nullptr;
    return owner->FindIcon(items[index].name);
}

} // namespace DovViewModels
