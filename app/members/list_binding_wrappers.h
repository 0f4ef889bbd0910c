#pragma once
#include <cstdint>

#include "core/text/fixed_wide_string.h"

#include "ui/viewmodels/popup.h"
#include "ui/viewmodels/stack_panel_list.h"

namespace DovBinding
{
class BindingManager;
}

// What the binding framework reads: two words each, the table and the wrapped object, and every
// operation the wrapped object's own slot.
class StackPanelListBindingWrapper
{
public:
    explicit StackPanelListBindingWrapper(StackPanelList* list = nullptr) : wrapped(list) {}

    virtual TextHandle ListName();
    virtual uint32_t NumItems();
    // The list's row plus 1: the UI counts rows from 1.
    virtual int32_t GetSelectedItem();
    virtual void SetSelectedItem(uint32_t index);
    virtual StackPanelListItemBindingWrapper* GetItem(uint32_t index);
    virtual bool ShouldShowPopup();
    virtual PopupBindingWrapper* GetPopup();
    virtual void Update();

    StackPanelList* wrapped;
};

class RoutedCommandBindingWrapper
{
public:
    explicit RoutedCommandBindingWrapper(RoutedCommand* command = nullptr) : wrapped(command) {}

    virtual const char* RoutingID();
    virtual bool HandleCommand(const char* command, const char* argument);

    RoutedCommand* wrapped;
};

class StackPanelListItemBindingWrapper
{
public:
    explicit StackPanelListItemBindingWrapper(StackPanelListItem* item = nullptr) : wrapped(item) {}

    virtual const char16_t* GetName();
    virtual const char16_t* GetValue();
    virtual TextHandle GetInstructionString();
    virtual uint32_t GetValuex();
    virtual uint32_t GetMaxValue();
    virtual float GetNormalisedValue();
    virtual uint32_t Type();
    virtual bool IsSelected();
    virtual uint8_t SetSelected(uint8_t selected);
    virtual void SetValue(uint32_t value);
    virtual void Action(const char* argument);
    virtual uint32_t ButtonPromptType();

    StackPanelListItem* wrapped;
    // What the bindings read of GetName and GetValue (value code 13 is a FixedWideString):
    // views over the item's own texts, set again at each read.
    FixedWideString nameView;
    FixedWideString valueView;
};

// The popup showing on an option page; slots 0 and 1 are read by no binding.
class PopupBindingWrapper
{
public:
    explicit PopupBindingWrapper(Popup* popup = nullptr) : wrapped(popup) {}

    virtual void Set(const void* record);
    virtual const char* GetName();
    virtual uint32_t GetTitle();
    virtual uint32_t GetMessage();
    virtual uint32_t GetNumButtons();
    virtual uint32_t GetButtonText(uint32_t index);

    Popup* wrapped;
};

// The four wrapper types and their getters, each getter one wrapper slot: popup, item, list and
// routed command, in that order, so that the list's GetPopup and GetItem navigate. Registering
// twice registers once.
void RegisterListBindingWrapperTypes(DovBinding::BindingManager& manager);
