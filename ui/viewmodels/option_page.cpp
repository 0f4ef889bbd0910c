/*
 * Keeps a fixed array of option rows with one focused row, and turns the UI's command strings into
 * actions on that row or on the page. HandleCommand moves the focus, and the value and action
 * commands then work on whichever row SelectedItem finds, doing nothing if there is none.
 * Releasing the screen ends in SendUsageReport, which walks the tags and gathers the items whose
 * changed byte is set. Rows and tags hold plain pointers, so the items must outlive their use
 * here.
 */
#include "ui/viewmodels/option_page.h"

#include <cstring>

#include "network/telemetry_event.h"
#include "ui/viewmodels/view_model_binding.h"

namespace DovViewModels
{
void OptionPage::SetSelectedItem(uint32_t index)
{
    if (index >= itemCount)
        return;
    // The old row is cleared before the new one is set, so choosing the focused row again leaves
    // it selected. The check matters on an empty list, where the focus still reads 0.
    if (selectedIndex >= 0 && uint32_t(selectedIndex) < itemCount)
        items[selectedIndex].wrapped->SetSelected(0);
    selectedIndex = int32_t(index);
    items[index].wrapped->SetSelected(1);
}

StackPanelListItemBindingWrapper* OptionPage::GetItem(uint32_t index)
{
    return index < itemCount ? &items[index] : nullptr;
}

void OptionPage::AddItem(StackPanelListItem* item)
{
    if (item == nullptr || itemCount >= kMaxItems)
        return;
    items[itemCount++].wrapped = item;
}

StackPanelListItem* OptionPage::SelectedItem()
{
    if (selectedIndex < 0 || uint32_t(selectedIndex) >= itemCount)
        return nullptr;
    return items[selectedIndex].wrapped;
}

void OptionPage::AddTag(const char (&text)[5], StackPanelListItem* item, uint8_t* changed)
{
    if (m_tagCount >= kMaxTags)
        return;
    Tag& tag = m_tags[m_tagCount++];
    // The array reference admits exactly four characters and the terminator, so the copy always
    // ends in a null.
    std::memcpy(tag.text, text, sizeof(tag.text));
    tag.item = item;
    tag.changed = changed;
}

bool OptionPage::HandleCommand(const char* command, const char* argument)
{
    if (command == nullptr)
        return false;
    const char* text = argument != nullptr ? argument : "";
    if (std::strcmp(command, "SetSelectedItem") == 0)
    {
        // The UI counts from 1; argument 0 becomes an index no list has.
        SetSelectedItem(uint32_t(RoutedCommandArgument(text) - 1));
        return true;
    }
    if (std::strcmp(command, "SetSelectedItemValue") == 0)
    {
        if (StackPanelListItem* item = SelectedItem())
            item->SetValue(uint32_t(RoutedCommandArgument(text)));
        return true;
    }
    if (std::strcmp(command, "ActionSelectedItem") == 0)
    {
        if (StackPanelListItem* item = SelectedItem())
            item->Action(text);
        return true;
    }
    if (HasPopups() && std::strcmp(command, "ActionPopup") == 0)
    {
        ActionPopup(uint32_t(RoutedCommandArgument(text)));
        return true;
    }
    if (HasPrepare() && std::strcmp(command, "PrepareScreen") == 0)
    {
        Prepare();
        return true;
    }
    if (std::strcmp(command, "ReleaseScreen") == 0)
    {
        Release();
        SendUsageReport();
        return true;
    }
    return false;
}

bool OptionPage::SendUsageReport()
{
    const NetworkModuleState* network = host != nullptr ? host->network : nullptr;
    TelemetryEvent event = TelemetryEvent::Create(m_telemetryKind, network);
    bool any = false;
    for (uint32_t i = 0; i < m_tagCount; ++i)
    {
        Tag& tag = m_tags[i];
        if (*tag.changed == 0)
            continue;
        event.AddIntParameter(tag.text, int32_t(tag.item->GetValuex()));
        *tag.changed = 0;
        any = true;
    }
    if (!any || host == nullptr)
        return false;
    return event.Send(network, host->networkInput);
}

void WidenInto(const char* text, char16_t* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return;
    uint32_t i = 0;
    // One place is kept for the terminator: capacity 4 turns "abcdef" into "abc". Going through
    // uint8_t stops a byte above 127 from being sign-extended.
    for (; text != nullptr && text[i] != '\0' && i + 1 < capacity; ++i)
        out[i] = char16_t(uint8_t(text[i]));
    out[i] = 0;
}
} // namespace DovViewModels
