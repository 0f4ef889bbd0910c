/*
 * The wrapper slots forward to the wrapped view model object, with only the selected row changed
 * on the way, and a set of getters lets the binding framework read those slots by name. A read
 * arrives as an untyped object pointer, an output buffer and an index; the getter casts the
 * object, calls one virtual slot and copies the result out at the width its value code expects.
 * RegisterListBindingWrapperTypes ties the names to the getters. Setters, commands and Update are
 * not registered, so they are reached through the wrappers' own slots.
 */
#include "app/members/list_binding_wrappers.h"

#include <cstring>

#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"

TextHandle StackPanelListBindingWrapper::ListName()
{
    // No slot in these wrappers tests wrapped for null, and the constructors default it to null,
    // so the object has to be set before the first call.
    return wrapped->ListName();
}
uint32_t StackPanelListBindingWrapper::NumItems()
{
    return wrapped->NumItems();
}
int32_t StackPanelListBindingWrapper::GetSelectedItem()
{
    // Row 0 reads as 1 and row 4 as 5; a row of -1 comes out as 0.
    return wrapped->GetSelectedItem() + 1;
}
void StackPanelListBindingWrapper::SetSelectedItem(uint32_t index)
{
    wrapped->SetSelectedItem(index);
}
StackPanelListItemBindingWrapper* StackPanelListBindingWrapper::GetItem(uint32_t index)
{
    // The wrapped list answers with an item wrapper, not a bare item, so no wrapper is made here.
    // The index goes through without a range check.
    return wrapped->GetItem(index);
}
bool StackPanelListBindingWrapper::ShouldShowPopup()
{
    return wrapped->ShouldShowPopup();
}
PopupBindingWrapper* StackPanelListBindingWrapper::GetPopup()
{
    return wrapped->GetPopup();
}
void StackPanelListBindingWrapper::Update()
{
    wrapped->Update();
}

void PopupBindingWrapper::Set(const void* record)
{
    wrapped->Set(record);
}
const char* PopupBindingWrapper::GetName()
{
    return wrapped->GetName();
}
uint32_t PopupBindingWrapper::GetTitle()
{
    return wrapped->GetTitle();
}
uint32_t PopupBindingWrapper::GetMessage()
{
    return wrapped->GetMessage();
}
uint32_t PopupBindingWrapper::GetNumButtons()
{
    return wrapped->GetNumButtons();
}
uint32_t PopupBindingWrapper::GetButtonText(uint32_t index)
{
    return wrapped->GetButtonText(index);
}

const char* RoutedCommandBindingWrapper::RoutingID()
{
    return wrapped->RoutingID();
}
bool RoutedCommandBindingWrapper::HandleCommand(const char* command, const char* argument)
{
    return wrapped->HandleCommand(command, argument);
}

const char16_t* StackPanelListItemBindingWrapper::GetName()
{
    return wrapped->GetName();
}
const char16_t* StackPanelListItemBindingWrapper::GetValue()
{
    return wrapped->GetValue();
}
TextHandle StackPanelListItemBindingWrapper::GetInstructionString()
{
    return wrapped->GetInstructionString();
}
uint32_t StackPanelListItemBindingWrapper::GetValuex()
{
    return wrapped->GetValuex();
}
uint32_t StackPanelListItemBindingWrapper::GetMaxValue()
{
    return wrapped->GetMaxValue();
}
float StackPanelListItemBindingWrapper::GetNormalisedValue()
{
    return wrapped->GetNormalisedValue();
}
uint32_t StackPanelListItemBindingWrapper::Type()
{
    return wrapped->Type();
}
bool StackPanelListItemBindingWrapper::IsSelected()
{
    return wrapped->IsSelected();
}
uint8_t StackPanelListItemBindingWrapper::SetSelected(uint8_t selected)
{
    return wrapped->SetSelected(selected);
}
void StackPanelListItemBindingWrapper::SetValue(uint32_t value)
{
    wrapped->SetValue(value);
}
void StackPanelListItemBindingWrapper::Action(const char* argument)
{
    wrapped->Action(argument);
}
uint32_t StackPanelListItemBindingWrapper::ButtonPromptType()
{
    return wrapped->ButtonPromptType();
}

namespace
{
using DovBinding::BindingManager;

// Each name is passed when its type is registered and again for its methods, and kItem and kPopup
// also name what GetItem and GetPopup lead to. One constant keeps these uses in step.
constexpr const char* kList = "StackPanelListBindingWrapper";
constexpr const char* kItem = "StackPanelListItemBindingWrapper";
constexpr const char* kCommand = "RoutedCommandBindingWrapper";
constexpr const char* kPopup = "PopupBindingWrapper";

// Each getter reads one wrapper slot and writes it at the width of its value code.
template <class Wrapper, class Value, Value (Wrapper::*Slot)()> bool Get(void* object, void* out, uint32_t)
{
    // Slot is a template argument, so each instantiation is a plain function with the one
    // signature RegisterMethod takes. The call through the member pointer still dispatches
    // virtually. The object must point at exactly a Wrapper, since a cast from void* checks and
    // adjusts nothing.
    const Value value = (static_cast<Wrapper*>(object)->*Slot)();
    // Value decides how many bytes are written: 4 for the integers and float, a whole pointer for
    // RoutingID and GetPopup. If a slot's return type changes, the value code at its registration
    // has to change with it. memcpy asks no alignment of out.
    std::memcpy(out, &value, sizeof(value));
    return true;
}

template <class Wrapper, TextHandle (Wrapper::*Slot)()> bool GetTextId(void* object, void* out, uint32_t)
{
    // Takes the id out of the handle and writes it as a 32-bit number, the form registered as
    // StringId.
    const uint32_t id = (static_cast<Wrapper*>(object)->*Slot)().id;
    std::memcpy(out, &id, sizeof(id));
    return true;
}

bool GetListItem(void* object, void* out, uint32_t index)
{
    StackPanelListItemBindingWrapper* item =
        static_cast<StackPanelListBindingWrapper*>(object)->GetItem(index);
    // Copies the pointer, not the item. A null from GetItem is written as null and the read still
    // returns true, so true does not promise an item.
    std::memcpy(out, &item, sizeof(item));
    return true;
}

bool GetPopupButtonText(void* object, void* out, uint32_t index)
{
    // The index goes to the popup unchecked; the 32 given at registration is not applied here.
    const uint32_t text = static_cast<PopupBindingWrapper*>(object)->GetButtonText(index);
    std::memcpy(out, &text, sizeof(text));
    return true;
}

// Code 13 hands the reader a FixedWideString; the item's text is viewed in place, read-only.
template <const char16_t* (StackPanelListItemBindingWrapper::*Slot)(), FixedWideString StackPanelListItemBindingWrapper::*View>
bool GetItemText(void* object, void* out, uint32_t)
{
    auto* item = static_cast<StackPanelListItemBindingWrapper*>(object);
    const char16_t* text = (item->*Slot)();
    // A null text fails the read and leaves both out and the view untouched. An empty text
    // succeeds, with a view of length 1.
    if (text == nullptr)
        return false;
    uint32_t length = 0;
    while (text[length] != 0)
        ++length;
    FixedWideString& view = item->*View;
    // The count includes the terminator: a two-letter text gives length 2 and a view of 3 units.
    // The cast drops const only to suit the constructor.
    view = FixedWideString(const_cast<char16_t*>(text), length + 1);
    // The reader gets the address of the view, so the view has to outlive this call; that is why
    // it is a member of the item wrapper and not a local. The next read of the same slot sets it
    // again.
    const FixedWideString* value = &view;
    std::memcpy(out, &value, sizeof(value));
    return true;
}

bool GetItemSelected(void* object, void* out, uint32_t)
{
    // Written as one byte, exactly 0 or 1, for the Bool code.
    const uint8_t selected = static_cast<StackPanelListItemBindingWrapper*>(object)->IsSelected() ? 1 : 0;
    std::memcpy(out, &selected, 1);
    return true;
}

bool GetListPopup(void* object, void* out, uint32_t)
{
    // Reads the ShouldShowPopup flag, not the popup; the popup object goes through Get with the
    // GetPopup slot.
    const uint8_t show = static_cast<StackPanelListBindingWrapper*>(object)->ShouldShowPopup() ? 1 : 0;
    std::memcpy(out, &show, 1);
    return true;
}
} // namespace

void RegisterListBindingWrapperTypes(BindingManager& m)
{
    using namespace DovBinding;
    // One property found on the list type stands for the whole set, because the types and methods
    // are registered together below.
    if (BindingManager::FindProperty(m.FindType(StringCrc32(kList)), StringCrc32("ListName")) != nullptr)
        return; // another view model registered them already
    // Registered at their real size: the table and the wrapped pointer, 16 bytes here.
    m.RegisterType(kPopup, sizeof(PopupBindingWrapper), "A list of items");
    // sizeof takes in the item's two text views as well, so the registered size follows the class
    // when a field is added.
    m.RegisterType(kItem, sizeof(StackPanelListItemBindingWrapper), "A list of items");
    m.RegisterType(kList, sizeof(StackPanelListBindingWrapper), "A list of items");
    m.RegisterType(kCommand, sizeof(RoutedCommandBindingWrapper), "RoutedCommand");

    using L = StackPanelListBindingWrapper;
    using I = StackPanelListItemBindingWrapper;
    using C = RoutedCommandBindingWrapper;
    using P = PopupBindingWrapper;
    // The popup's slots return unsigned values but are registered as Int32; both are four bytes
    // wide, so the bits pass unchanged.
    m.RegisterMethod(kPopup, "GetTitle", nullptr, Get<P, uint32_t, &P::GetTitle>, 1, EBindingValueType::Int32, 1,
                     "Gets the name of the list item");
    m.RegisterMethod(kPopup, "GetMessage", nullptr, Get<P, uint32_t, &P::GetMessage>, 1, EBindingValueType::Int32, 1,
                     "Gets the name of the list item");
    m.RegisterMethod(kPopup, "GetNumButtons", nullptr, Get<P, uint32_t, &P::GetNumButtons>, 1, EBindingValueType::Int32,
                     1, "Gets the name of the list item");
    // GetButtonText and the list's GetItem are the two getters that use their index, and the two
    // registered with 2 just before the description where the rest pass 1.
    m.RegisterMethod(kPopup, "GetButtonText", nullptr, GetPopupButtonText, 32, EBindingValueType::Int32, 2,
                     "Gets the name of the list item");

    // Only the pointer is copied, so the text has to stay alive while the reader uses it.
    m.RegisterMethod(kCommand, "RoutingID", nullptr, Get<C, const char*, &C::RoutingID>, 1, EBindingValueType::TextPointer, 1,
                     "");

    m.RegisterMethod(kList, "ListName", nullptr, GetTextId<L, &L::ListName>, 1, EBindingValueType::StringId, 1, "Get name");
    m.RegisterMethod(kList, "NumItems", nullptr, Get<L, uint32_t, &L::NumItems>, 1, EBindingValueType::Int32, 1,
                     "Number of items in the list");
    m.RegisterMethod(kList, "GetSelectedItem", nullptr, Get<L, int32_t, &L::GetSelectedItem>, 1, EBindingValueType::Int32, 1,
                     "Selected item index");
    // kItem names the type behind the returned pointer, so that a reader can go on into the item's
    // methods; kPopup does the same for GetPopup.
    m.RegisterMethod(kList, "GetItem", kItem, GetListItem, 2147483647, EBindingValueType::ObjectReference, 2,
                     "Gets the specified item");
    m.RegisterMethod(kList, "ShouldShowPopup", nullptr, GetListPopup, 1, EBindingValueType::Bool, 1,
                     "Should we be showing a popup?");
    m.RegisterMethod(kList, "GetPopup", kPopup, Get<L, PopupBindingWrapper*, &L::GetPopup>, 1,
                     EBindingValueType::ObjectReference, 1, "Gets the popup that's currently showing");

    // Name and value have a view each, so reading the value leaves an earlier name pointer showing
    // the name. With one shared view both would show the last text read.
    m.RegisterMethod(kItem, "GetName", nullptr, GetItemText<&I::GetName, &I::nameView>, 1, EBindingValueType::WideTextPointer, 1,
                     "Gets the name of the list item");
    m.RegisterMethod(kItem, "GetValue", nullptr, GetItemText<&I::GetValue, &I::valueView>, 1, EBindingValueType::WideTextPointer,
                     1, "Gets the value display name of the list item");
    m.RegisterMethod(kItem, "GetInstructionString", nullptr, GetTextId<I, &I::GetInstructionString>, 1,
                     EBindingValueType::StringId, 1, "Gets the instruction string for the list item");
    m.RegisterMethod(kItem, "GetValuex", nullptr, Get<I, uint32_t, &I::GetValuex>, 1, EBindingValueType::UInt32, 1,
                     "Gets the value of this list item");
    m.RegisterMethod(kItem, "GetMaxValue", nullptr, Get<I, uint32_t, &I::GetMaxValue>, 1, EBindingValueType::UInt32, 1,
                     "Gets the max value of the list item");
    m.RegisterMethod(kItem, "GetNormalisedValue", nullptr, Get<I, float, &I::GetNormalisedValue>, 1, EBindingValueType::Float,
                     1, "Gets the normalised value 1..0 of the list item");
    m.RegisterMethod(kItem, "Type", nullptr, Get<I, uint32_t, &I::Type>, 1, EBindingValueType::Int32, 1,
                     "Type of the list item");
    m.RegisterMethod(kItem, "IsSelected", nullptr, GetItemSelected, 1, EBindingValueType::Bool, 1, "is item selected");
    m.RegisterMethod(kItem, "ButtonPromptType", nullptr, Get<I, uint32_t, &I::ButtonPromptType>, 1, EBindingValueType::Int32, 1,
                     "Button prompts to show");
}
