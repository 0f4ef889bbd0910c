#pragma once
// The shared design of the option pages: a vertical list of option items bound through the list
// wrappers, driven by routed commands, and a usage report of the items changed since the last.
#include <cstdint>

#include "app/members/list_binding_wrappers.h"
#include "ui/viewmodels/options_host.h"
#include "ui/viewmodels/stack_panel_list.h"
#include "ui/viewmodels/view_model_text.h"

namespace DovViewModels
{
class OptionPage : public StackPanelList, public RoutedCommand, public PageViewModel, public ViewModelTextSource
{
public:
    static constexpr uint32_t kMaxItems = 9;
    static constexpr uint32_t kMaxTags = 8;

    OptionPage(uint32_t title, const char* routingName, uint32_t telemetryKind)
        : m_title(title), m_routingName(routingName), m_telemetryKind(telemetryKind)
    {
        textSource = this;
    }
    OptionPage(const OptionPage&) = delete;
    OptionPage& operator=(const OptionPage&) = delete;

    // --- the list ---
    TextHandle ListName() override { return TextHandle{m_title}; }
    uint32_t NumItems() override { return itemCount; }
    int32_t GetSelectedItem() override { return selectedIndex; }
    // Moves the focus; an index outside [0, item count) is ignored.
    void SetSelectedItem(uint32_t index) override;
    StackPanelListItemBindingWrapper* GetItem(uint32_t index) override;
    bool ShouldShowPopup() override { return false; }
    PopupBindingWrapper* GetPopup() override { return nullptr; }
    void Update() override {}

    // --- the routed commands ---
    const char* RoutingID() override { return m_routingName; }
    bool HandleCommand(const char* command, const char* argument) override;

    // --- the texts the items show ---
    const char16_t* GetText(uint32_t textId) override { return host != nullptr ? host->GetText(textId) : nullptr; }

    // "PrepareScreen" and "ReleaseScreen"; the report follows the release.
    virtual void Prepare() {}
    virtual void Release() {}
    virtual bool HasPrepare() const { return false; }
    // "ActionPopup".
    virtual void ActionPopup(uint32_t) {}
    virtual bool HasPopups() const { return false; }

    // Sends one event of the page's kind with the changed items' values, in tag order, clearing
    // their changed bytes; nothing is sent when no item changed. True when an event was queued.
    bool SendUsageReport();

    void ClearItems()
    {
        itemCount = 0;
        selectedIndex = 0;
    }
    void AddItem(StackPanelListItem* item);
    StackPanelListItem* SelectedItem();

    OptionsHost* host = nullptr;
    StackPanelListItemBindingWrapper items[kMaxItems];
    uint32_t itemCount = 0;
    int32_t selectedIndex = 0;
    StackPanelListBindingWrapper itemList{this};
    RoutedCommandBindingWrapper routedCommands{this};

protected:
    // One reported item: its tag, the item and its changed byte.
    struct Tag
    {
        char text[5];
        StackPanelListItem* item;
        uint8_t* changed;
    };
    void AddTag(const char (&text)[5], StackPanelListItem* item, uint8_t* changed);

private:
    uint32_t m_title;
    const char* m_routingName;
    uint32_t m_telemetryKind;
    Tag m_tags[kMaxTags] = {};
    uint32_t m_tagCount = 0;
};

// Copies ASCII text into a wide buffer of capacity characters, cut and terminated.
void WidenInto(const char* text, char16_t* out, uint32_t capacity);
} // namespace DovViewModels
