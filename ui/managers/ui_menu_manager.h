#pragma once
// The run-time menus the game flow and the scripts build (the main menu, option lists, carousels
// of cars or events): four named menus of up to 231 items, each published to the UI movies as a
// root object of type "UIMenu" under its own name. Main thread only.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "core/text/fixed_wide_string.h"
#include "resource/loader/resource_handle.h"
#include "ui/runtime/bundle_group.h"

namespace DovBinding
{
class BindingManager;
}

// A listener that fills a menu and decides where its focus goes (the game-flow behaviours that
// build menus implement it).
class UIMenuItemSource
{
public:
    // Values of the state word the menus act on when they are filled.
    static constexpr int32_t kFirstOnly = -1;
    static constexpr int32_t kFirstThenCurrent = -2;

    virtual int32_t GetCount() = 0;
    // Null reads as an empty text.
    virtual const char16_t* GetText(int32_t index) = 0;
    virtual bool IsDisabled(int32_t index) = 0;
    virtual void GetImageNumber(uint32_t* out, int32_t index) = 0;
    // The index to focus when the menu asks for `index` (-1 when the focus is removed).
    virtual int32_t OnSelect(int32_t index) = 0;
    virtual int32_t GetCurrentIndex() = 0;

    int32_t state = 0;

protected:
    ~UIMenuItemSource() = default;
};

struct UIMenuItem
{
    static constexpr uint32_t kTextUnits = 128;

    FixedWideStringN<kTextUnits> Text;
    // The carousel image's handle in the manager's image bundles, or null.
    DovResource::THandle* image = nullptr;
    uint32_t imageNumber = 0;
    uint8_t Focused = 0;
    uint8_t Disabled = 0;
};

// What the menus change in game logic: while any menu holds items they hold the menu controls
// (control group 3) for reason 2. Game logic owns the control groups and sits above the UI
// managers, so it installs its operations here; without them nothing is locked.
struct UIMenuControlLock
{
    void* groups = nullptr;
    void (*enable)(void* groups, uint32_t group, uint32_t reason) = nullptr;
    void (*disable)(void* groups, uint32_t group, uint32_t reason) = nullptr;
};

struct UIMenu
{
    static constexpr uint32_t kMaxItems = 231;
    static constexpr uint32_t kNameCapacity = 128;

    UIMenu() = default;
    // Menus are copied by value when an earlier one goes: each copy keeps its own text storage
    // and its focus pointer points into its own items.
    UIMenu(const UIMenu& other) { *this = other; }
    UIMenu& operator=(const UIMenu& other);

    // The item shown in visible row i (0 <= i < window), or null.
    UIMenuItem* GetVisibleItem(uint32_t i);
    // The carousel neighbours i places before and after the focused item, wrapped around the
    // item count; null without focus or items.
    UIMenuItem* GetPreviousItem(uint32_t i);
    UIMenuItem* GetNextItem(uint32_t i);
    int32_t GetFocusedIndex() const
    {
        return FocusedMenuItem != nullptr ? int32_t(FocusedMenuItem - items) : -1;
    }

    // The game flow keeps the menu's complete flag in the first byte; 0 when created.
    uint32_t head = 0;
    FixedStringN<kNameCapacity> name;
    UIMenuItem items[kMaxItems];
    uint32_t itemCount = 0;
    UIMenuItem* FocusedMenuItem = nullptr;
    UIMenuItemSource* source = nullptr;
    int32_t SelectedIndex = 0;
    uint32_t windowSize = kMaxItems;
    uint8_t JustIncremented = 0;
    uint8_t JustDecremented = 0;
    uint32_t MenuTitle = 0;
    BundleGroup* imageBundles = nullptr;
    int32_t scrollOffset = 0;
    uint8_t IsActive = 0;
};

class UIMenuManager
{
public:
    static constexpr uint32_t kMaxMenus = 4;
    static constexpr uint32_t kNotFound = 0x7FFFFFFF;
    static constexpr uint32_t kImageBundleCode = 10;
    static constexpr uint32_t kMenuControlGroup = 3;
    static constexpr uint32_t kMenuControlReason = 2;
    static constexpr const char* kMainMenuName = "UIMenu";

    UIMenuManager();
    UIMenuManager(const UIMenuManager&) = delete;
    UIMenuManager& operator=(const UIMenuManager&) = delete;

    // Registers the bound types (with a manager) and creates "UIMenu", which is never destroyed.
    void Initialise(DovBinding::BindingManager* bindings);
    // Every record as created but nameless, count 0; the images are forgotten without releasing
    // their bundles (the bundle set is reset with them).
    void Reset();
    // Steps the image bundles, ends the one-update move pulses and sets the menu control lock.
    void Update();

    // The first menu whose name equals the text byte for byte; its index through `index`.
    UIMenu* FindMenu(const char* name, uint32_t* index = nullptr);
    const UIMenu* FindMenu(const char* name, uint32_t* index = nullptr) const;
    // The next free record, named and published; null when all four are taken.
    UIMenu* CreateMenu(const char* name);
    void DestroyMenu(const char* name);

    // The new item's index, or -1 at 231 items or without a menu.
    int32_t AddMenuItem(const char* name, const char16_t* text, bool select, bool disabled, uint32_t imageNumber);
    int32_t AddMenuItemWithoutImage(const char* name, const char16_t* text, bool select, bool disabled)
    {
        return AddMenuItem(name, text, select, disabled, 0);
    }
    void SetMenuItems(const char* name, UIMenuItemSource* source);
    // True when the menu became empty (and so was destroyed).
    bool RemoveMenuItem(const char* name, int32_t index);
    void ClearMenu(const char* name);
    void DetachAndClearMenu(const char* name);

    void SelectMenuItem(const char* name, int32_t index);
    void SelectFirst(const char* name);
    void SelectLast(const char* name);
    void SelectNext(const char* name);
    void SelectPrevious(const char* name);
    void RemoveFocus(const char* name);

    void SetTitle(const char* name, uint32_t stringId);
    void ClearTitle(const char* name);
    void SetVisibleWindow(const char* name, uint32_t size);
    void ClearVisibleWindow(const char* name);
    void SetActive(const char* name, bool active);

    // kNotFound without the menu or a match; an empty item text never matches.
    uint32_t FindItemByText(const char* name, const char16_t* text) const;
    int32_t GetFocusedIndex(const char* name) const;
    bool IsFocusedItemDisabled(const char* name) const;

    uint32_t GetMenuCount() const { return m_count; }
    UIMenu& GetMenu(uint32_t index) { return m_menus[index]; }
    BundleGroup& GetImageBundles() { return m_images; }

    UIMenuControlLock controlLock;

private:
    UIMenu* FindOrCreate(const char* name);
    void ResetRecord(UIMenu& menu);
    void Publish(UIMenu& menu);
    // Forgets the focus without asking the source.
    static void DropFocus(UIMenu& menu);
    // Unfocuses and tells the source that the focus went.
    static void RemoveFocus(UIMenu& menu);
    static void Select(UIMenu& menu, int32_t index);
    static void ScrollIntoView(UIMenu& menu);
    void ReleaseImage(UIMenuItem& item);
    int32_t AppendItem(UIMenu& menu, const char16_t* text, bool disabled, uint32_t imageNumber);
    void Clear(UIMenu& menu);

    UIMenu m_menus[kMaxMenus];
    uint32_t m_count = 0;
    BundleGroup m_images;
    DovBinding::BindingManager* m_bindings = nullptr;
};
