#pragma once
#include <cstdint>

#include "ui/viewmodels/stack_panel_list.h"
#include "ui/viewmodels/view_model_text.h"

// The two base implementations of an option list item. The page-specific items derive from one
// of them and override some operations (mostly GetValue, GetValuex and SetValue).
class SettingsListItem : public StackPanelListItem
{
public:
    const char16_t* GetName() override;
    const char16_t* GetValue() override;
    TextHandle GetInstructionString() override;
    uint32_t GetValuex() override;
    uint32_t GetMaxValue() override;
    float GetNormalisedValue() override;
    uint32_t Type() override;
    bool IsSelected() override;
    uint8_t SetSelected(uint8_t selected) override;
    void SetValue(uint32_t value) override;
    void Action(const char* argument) override;
    uint32_t ButtonPromptType() override;

    uint32_t nameTextId = 0;
    uint32_t valueTextId = 0;
    uint32_t value = 0;
    uint32_t maxValue = 10;
    uint8_t selected = 0;
    uint32_t type = 5;
    PageViewModel* owner = nullptr;
    uint8_t changed = 0;
};

// The same item with its owner kept earlier; SetValue does nothing while Type answers 1.
class GuardedSettingsListItem : public StackPanelListItem
{
public:
    const char16_t* GetName() override;
    const char16_t* GetValue() override;
    TextHandle GetInstructionString() override;
    uint32_t GetValuex() override;
    uint32_t GetMaxValue() override;
    float GetNormalisedValue() override;
    uint32_t Type() override;
    bool IsSelected() override;
    uint8_t SetSelected(uint8_t selected) override;
    void SetValue(uint32_t value) override;
    void Action(const char* argument) override;
    uint32_t ButtonPromptType() override;

    uint32_t nameTextId = 0;
    uint32_t valueTextId = 0;
    PageViewModel* owner = nullptr;
    uint32_t value = 0;
    uint32_t maxValue = 10;
    uint8_t selected = 0;
    uint32_t type = 5;
    uint8_t changed = 0;
};
