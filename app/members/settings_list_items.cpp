/*
 * Gives the two option items their default behaviour: texts looked up through the owner, a value
 * with a maximum, and a mark for changed values. The two classes are siblings with no shared code
 * but NormalisedValue, so a change to common behaviour has to be made in both.
 */
#include "app/members/settings_list_items.h"

namespace
{
// Through the item's own virtual operations, so a subclass's overrides take part. The quotient
// is plain single precision: maximum 0 gives infinity (or NaN for 0 / 0).
float NormalisedValue(StackPanelListItem& item)
{
    const float value = float(item.GetValuex());
    const float maximum = float(item.GetMaxValue());
    // There is no clamp: value 5 of 10 gives 0.5, and 12 of 10 gives 1.2.
    return value / maximum;
}
} // namespace

const char16_t* SettingsListItem::GetName()
{
    return ViewModelTextLookup(owner, nameTextId);
}
const char16_t* SettingsListItem::GetValue()
{
    return ViewModelTextLookup(owner, valueTextId);
}
TextHandle SettingsListItem::GetInstructionString()
{
    return TextHandle{0};
}
uint32_t SettingsListItem::GetValuex()
{
    return value;
}
uint32_t SettingsListItem::GetMaxValue()
{
    return maxValue;
}
float SettingsListItem::GetNormalisedValue()
{
    return NormalisedValue(*this);
}
uint32_t SettingsListItem::Type()
{
    return type;
}
bool SettingsListItem::IsSelected()
{
    return selected != 0;
}
uint8_t SettingsListItem::SetSelected(uint8_t s)
{
    // Keeps the byte as given, and IsSelected takes anything but 0 as selected.
    selected = s;
    return s;
}
void SettingsListItem::SetValue(uint32_t v)
{
    // Set until the page's usage report takes it.
    if (v != value)
        changed = 1;
    // The comparison uses the stored field, not GetValuex. Going from 3 to 4 and back to 3 leaves
    // changed at 1, as nothing here clears it.
    value = v;
}
void SettingsListItem::Action(const char*) {}
uint32_t SettingsListItem::ButtonPromptType()
{
    return 0;
}

const char16_t* GuardedSettingsListItem::GetName()
{
    return ViewModelTextLookup(owner, nameTextId);
}
const char16_t* GuardedSettingsListItem::GetValue()
{
    return ViewModelTextLookup(owner, valueTextId);
}
TextHandle GuardedSettingsListItem::GetInstructionString()
{
    return TextHandle{0};
}
uint32_t GuardedSettingsListItem::GetValuex()
{
    return value;
}
uint32_t GuardedSettingsListItem::GetMaxValue()
{
    return maxValue;
}
float GuardedSettingsListItem::GetNormalisedValue()
{
    return NormalisedValue(*this);
}
uint32_t GuardedSettingsListItem::Type()
{
    return type;
}
bool GuardedSettingsListItem::IsSelected()
{
    return selected != 0;
}
uint8_t GuardedSettingsListItem::SetSelected(uint8_t s)
{
    selected = s;
    return s;
}
void GuardedSettingsListItem::SetValue(uint32_t v)
{
    // Asks the virtual Type, so a subclass's answer counts too. On 1 both value and changed stay
    // as they were; the default type 5 lets the write through.
    if (Type() == 1)
        return;
    // Set until the page's usage report takes it.
    if (v != value)
        changed = 1;
    value = v;
}
void GuardedSettingsListItem::Action(const char*) {}
uint32_t GuardedSettingsListItem::ButtonPromptType()
{
    return 0;
}
