#pragma once
#include <cstdint>

// The interfaces through which the option pages show their options as vertical lists. The UI
// reads them only through the binding wrappers; the slot order is the wrappers' slot order.

// A localised text returned by value: one 32-bit text id, 0 the empty text.
struct TextHandle
{
    uint32_t id = 0;
};

class PopupBindingWrapper;
class StackPanelListItemBindingWrapper;

class StackPanelListItem
{
public:
    virtual const char16_t* GetName() = 0;
    virtual const char16_t* GetValue() = 0;
    virtual TextHandle GetInstructionString() = 0;
    virtual uint32_t GetValuex() = 0;
    virtual uint32_t GetMaxValue() = 0;
    virtual float GetNormalisedValue() = 0;
    virtual uint32_t Type() = 0;
    virtual bool IsSelected() = 0;
    virtual uint8_t SetSelected(uint8_t selected) = 0;
    virtual void SetValue(uint32_t value) = 0;
    virtual void Action(const char* argument) = 0;
    virtual uint32_t ButtonPromptType() = 0;

protected:
    ~StackPanelListItem() = default;
};

class StackPanelList
{
public:
    virtual TextHandle ListName() = 0;
    virtual uint32_t NumItems() = 0;
    virtual int32_t GetSelectedItem() = 0;
    virtual void SetSelectedItem(uint32_t index) = 0;
    virtual StackPanelListItemBindingWrapper* GetItem(uint32_t index) = 0;
    virtual bool ShouldShowPopup() = 0;
    virtual PopupBindingWrapper* GetPopup() = 0;
    virtual void Update() = 0; // read by no binding

protected:
    ~StackPanelList() = default;
};

class RoutedCommand
{
public:
    // The routing id text ("GRAPHICS", "AUDIO_SETTINGS", ...).
    virtual const char* RoutingID() = 0;
    // Read by no binding; the pages give it its meaning.
    virtual bool HandleCommand(const char* command, const char* argument) = 0;

protected:
    ~RoutedCommand() = default;
};
