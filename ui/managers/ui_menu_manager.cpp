/*
 * Keeps named UI menus in a packed array and publishes each record to the data bindings under its
 * own name, so the UI reads items, focus and title straight from the record. Calls find a menu by
 * name, edit its fixed item array, then pass focus changes through Select, which lets an attached
 * item source choose the final index. Initialise must store the bindings before menus are created,
 * or they go unpublished. Removing a menu or an item shifts later ones down, so pointers to them
 * do not survive a removal. Item images are counted references in one shared bundle pool.
 */
#include "ui/managers/ui_menu_manager.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "resource/binding/binding_manager.h"

namespace
{
using DovBinding::EBindingValueType;

constexpr const char* kItemType = "UIMenuItem";
constexpr const char* kMenuType = "UIMenu";
constexpr const char* kRootDescription = "The current UI Menu";

// The image bundles are named by the image number in decimal.
struct ImageName
{
    // The largest 32-bit number, 4294967295, takes ten digits and a terminator, so it fits the 12
    // bytes uncut.
    explicit ImageName(uint32_t number) { std::snprintf(text, sizeof text, "%u", number); }
    char text[12];
};

// Copies bytes, so `out` needs no particular alignment, only room for sizeof(T). The constant true
// lets a getter return the call directly.
template <class T> bool WriteValue(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
    return true;
}

// A menu row: a record pointer, or none.
bool WriteItem(void* out, const UIMenuItem* item)
{
    // The pointer is written even when null, so `out` holds no stale row when the result is false.
    WriteValue(out, item);
    return item != nullptr;
}

bool ItemTextGetter(void* object, void* out, uint32_t)
{
    const UIMenuItem& item = *static_cast<const UIMenuItem*>(object);
    // An empty text reports no value and leaves `out` untouched.
    if (item.Text.GetLength() == 0)
        return false;
    // The bound value is the address of the string object inside the item, not of its characters.
    const FixedWideString* text = &item.Text;
    return WriteValue(out, text);
}

bool ItemImageGetter(void* object, void* out, uint32_t)
{
    const UIMenuItem& item = *static_cast<const UIMenuItem*>(object);
    // Unlike the text getter, a missing image still succeeds, with a null pointer as the value.
    const void* image = item.image != nullptr ? item.image->GetData() : nullptr;
    return WriteValue(out, image);
}

bool MainMenuGetter(void* object, void* out, uint32_t index)
{
    return WriteItem(out, static_cast<UIMenu*>(object)->GetVisibleItem(index));
}

bool PreviousItemGetter(void* object, void* out, uint32_t index)
{
    return WriteItem(out, static_cast<UIMenu*>(object)->GetPreviousItem(index));
}

bool NextItemGetter(void* object, void* out, uint32_t index)
{
    return WriteItem(out, static_cast<UIMenu*>(object)->GetNextItem(index));
}

// Both records hold texts with their own storage, so neither is standard-layout; the members
// bound here are plain fields.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void RegisterMenuTypes(DovBinding::BindingManager& b)
{
    using T = EBindingValueType;
    // Fields are read by offset and methods through a getter. A bound field that changes its type
    // needs its value type changed here as well, since offsetof follows only its position.
    b.RegisterType(kItemType, sizeof(UIMenuItem), "An individual menu item");
    b.RegisterMethod(kItemType, "Text", nullptr, ItemTextGetter, 1, T::WideTextPointer, 1,
                     "The text the menu item needs to display");
    b.RegisterField(kItemType, "Focused", nullptr, offsetof(UIMenuItem, Focused), 1, T::Bool, 0,
                    "Does the menu item have focus?");
    b.RegisterField(kItemType, "Disabled", nullptr, offsetof(UIMenuItem, Disabled), 1, T::Bool, 0,
                    "Is this menu item disabled?");
    b.RegisterMethod(kItemType, "Image", nullptr, ItemImageGetter, 1, T::Texture, 1,
                     "The carousel image for this menu item");

    b.RegisterType(kMenuType, sizeof(UIMenu), "The manager which handles menus");
    // The element count is the full capacity; GetVisibleItem answers none for rows past the window
    // or the last item.
    b.RegisterMethod(kMenuType, "MainMenu", kItemType, MainMenuGetter, UIMenu::kMaxItems, T::ObjectReference, 2,
                     "The menu items");
    b.RegisterMethod(kMenuType, "PreviousItem", kItemType, PreviousItemGetter, UIMenu::kMaxItems,
                     T::ObjectReference, 2, "The menu items previous to the selected one - for carousels");
    b.RegisterMethod(kMenuType, "NextItem", kItemType, NextItemGetter, UIMenu::kMaxItems, T::ObjectReference, 2,
                     "The menu items next to the selected one - for carousels");
    b.RegisterField(kMenuType, "FocusedMenuItem", kItemType, offsetof(UIMenu, FocusedMenuItem), 1,
                    T::ObjectReference, 0, "The menu item currently focused");
    b.RegisterField(kMenuType, "SelectedIndex", nullptr, offsetof(UIMenu, SelectedIndex), 1, T::Int32, 0,
                    "The index of the currently focused menu item");
    b.RegisterField(kMenuType, "JustIncremented", nullptr, offsetof(UIMenu, JustIncremented), 1, T::Bool, 0,
                    "Has the menu just incremented - i.e. scrolled");
    b.RegisterField(kMenuType, "JustDecremented", nullptr, offsetof(UIMenu, JustDecremented), 1, T::Bool, 0,
                    "Has the menu just decremented - i.e. scrolled");
    b.RegisterField(kMenuType, "MenuTitle", nullptr, offsetof(UIMenu, MenuTitle), 1, T::StringId, 0,
                    "The string ID for the title of the menu");
    b.RegisterField(kMenuType, "IsActive", nullptr, offsetof(UIMenu, IsActive), 1, T::Bool, 0,
                    "Is this menu currently active?");
}
static_assert(offsetof(UIMenu, name) == 4, "the game flow finds the name through the record's second word");
#pragma GCC diagnostic pop

// The non-negative remainder, for carousel positions on either side of the focus.
uint32_t Wrap(int64_t position, uint32_t count)
{
    // The remainder takes the sign of the position, so a negative one is lifted by `count`: -1
    // with 5 items gives -1, then 4. `count` must not be zero.
    const int64_t r = position % int64_t(count);
    return uint32_t(r < 0 ? r + count : r);
}
} // namespace

// ---- Menu records -----------------------------------------------------------------------------

UIMenu& UIMenu::operator=(const UIMenu& other)
{
    if (this == &other)
        return *this;
    head = other.head;
    name = other.name;
    for (uint32_t i = 0; i < kMaxItems; ++i)
        items[i] = other.items[i];
    itemCount = other.itemCount;
    // The focus points into the other record's own array, so it is rebased by index: a focus on
    // other.items + 3 becomes items + 3. Copied as it is, it would follow the old slot, which
    // DestroyMenu overwrites or resets next.
    FocusedMenuItem = other.FocusedMenuItem != nullptr ? items + (other.FocusedMenuItem - other.items) : nullptr;
    source = other.source;
    SelectedIndex = other.SelectedIndex;
    windowSize = other.windowSize;
    JustIncremented = other.JustIncremented;
    JustDecremented = other.JustDecremented;
    MenuTitle = other.MenuTitle;
    imageBundles = other.imageBundles;
    scrollOffset = other.scrollOffset;
    IsActive = other.IsActive;
    return *this;
}

UIMenuItem* UIMenu::GetVisibleItem(uint32_t i)
{
    if (i >= windowSize)
        return nullptr;
    // Widened to 64 bits so a signed offset plus an unsigned row cannot wrap. With offset 2 and 5
    // items, row 2 is item 4 and row 3 is none.
    const int64_t at = int64_t(scrollOffset) + i;
    return at >= 0 && at < int64_t(itemCount) ? &items[at] : nullptr;
}

UIMenuItem* UIMenu::GetPreviousItem(uint32_t i)
{
    if (FocusedMenuItem == nullptr || itemCount == 0)
        return nullptr;
    if (itemCount == 1)
        return &items[0];
    // Row 0 is the nearest neighbour. With focus on item 1 of 4, row 0 is item 0 and row 1 wraps
    // from -1 to item 3; rows beyond the item count repeat items.
    return &items[Wrap(int64_t(GetFocusedIndex()) - i - 1, itemCount)];
}

UIMenuItem* UIMenu::GetNextItem(uint32_t i)
{
    if (FocusedMenuItem == nullptr || itemCount == 0)
        return nullptr;
    if (itemCount == 1)
        return &items[0];
    // With focus on item 2 of 4, row 0 is item 3 and row 1 wraps to item 0.
    return &items[Wrap(int64_t(GetFocusedIndex()) + i + 1, itemCount)];
}

// ---- Manager ----------------------------------------------------------------------------------

UIMenuManager::UIMenuManager() : m_images("UI\\IMAGES\\", "BNDL", kImageBundleCode)
{
    for (UIMenu& menu : m_menus)
        ResetRecord(menu);
}

// Drops image pointers without releasing them, so a caller must first release the references, move
// them to another record or reset the pool.
void UIMenuManager::ResetRecord(UIMenu& menu)
{
    menu.head = 0;
    menu.name.Truncate(0);
    for (UIMenuItem& item : menu.items)
    {
        item.Text.Terminate(0);
        item.image = nullptr;
        item.imageNumber = 0;
        item.Focused = 0;
        item.Disabled = 0;
    }
    menu.itemCount = 0;
    menu.FocusedMenuItem = nullptr;
    menu.source = nullptr;
    menu.SelectedIndex = 0;
    // The window covers the full capacity by default, so ScrollIntoView leaves the offset at 0
    // until a smaller one is set.
    menu.windowSize = UIMenu::kMaxItems;
    menu.JustIncremented = 0;
    menu.JustDecremented = 0;
    menu.MenuTitle = 0;
    menu.imageBundles = &m_images;
    menu.scrollOffset = 0;
    menu.IsActive = 1;
}

void UIMenuManager::Initialise(DovBinding::BindingManager* bindings)
{
    // Stored first because CreateMenu publishes through it. Null is allowed: the menus then work
    // without being published.
    m_bindings = bindings;
    m_images.Reset();
    if (bindings != nullptr)
        RegisterMenuTypes(*bindings);
    // Comes after the type registration, since publishing names the menu type. CreateMenu does not
    // look for an existing name, so a repeated Initialise needs a Reset before it.
    CreateMenu(kMainMenuName);
}

void UIMenuManager::Reset()
{
    // The records are emptied in place: a published menu would read a stranger's record once its
    // slot is reused, so the roots go with them.
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_bindings != nullptr)
            m_bindings->UnregisterObject(m_menus[i].name.GetText());
    m_images.Reset();
    // Must follow the unregistering above, which still needs the name texts. The main menu is
    // emptied too and does not come back until it is created again.
    for (UIMenu& menu : m_menus)
        ResetRecord(menu);
    m_count = 0;
}

void UIMenuManager::Update()
{
    m_images.Update();
    bool anyItems = false;
    for (uint32_t i = 0; i < kMaxMenus; ++i)
    {
        // The scroll flags set by SelectNext and SelectPrevious last until the next Update, so a
        // reader has to see them in between.
        m_menus[i].JustIncremented = 0;
        m_menus[i].JustDecremented = 0;
        // Only slots in use count, and a menu without items does not: an empty main menu leaves
        // the controls enabled.
        anyItems = anyItems || (i < m_count && m_menus[i].itemCount != 0);
    }
    // The callback runs on each Update, not just when the answer changes; either one may be null.
    auto change = anyItems ? controlLock.disable : controlLock.enable;
    if (change != nullptr)
        change(controlLock.groups, kMenuControlGroup, kMenuControlReason);
}

UIMenu* UIMenuManager::FindMenu(const char* name, uint32_t* index)
{
    return const_cast<UIMenu*>(static_cast<const UIMenuManager*>(this)->FindMenu(name, index));
}

const UIMenu* UIMenuManager::FindMenu(const char* name, uint32_t* index) const
{
    if (name == nullptr)
        return nullptr;
    // Compares exact, case-sensitive text and returns the first match. `index` is written only on
    // success.
    for (uint32_t i = 0; i < m_count; ++i)
        if (std::strcmp(m_menus[i].name.GetText(), name) == 0)
        {
            if (index != nullptr)
                *index = i;
            return &m_menus[i];
        }
    return nullptr;
}

void UIMenuManager::Publish(UIMenu& menu)
{
    // Hands over the record's address and its own name text, so the name must be set before this
    // call.
    if (m_bindings != nullptr)
        m_bindings->RegisterObject(menu.name.GetText(), kMenuType, &menu, kRootDescription);
}

UIMenu* UIMenuManager::CreateMenu(const char* name)
{
    if (name == nullptr || m_count >= kMaxMenus)
        return nullptr;
    // Taking the slot at m_count keeps the used records packed from 0, which the searches and the
    // shift in DestroyMenu rely on.
    UIMenu& menu = m_menus[m_count++];
    ResetRecord(menu);
    menu.name.Append(name);
    Publish(menu);
    return &menu;
}

UIMenu* UIMenuManager::FindOrCreate(const char* name)
{
    // Null comes back only for a null name or a full table. Calls that add content or settings
    // come through here; those that only change an existing menu use FindMenu.
    UIMenu* menu = FindMenu(name);
    return menu != nullptr ? menu : CreateMenu(name);
}

void UIMenuManager::ReleaseImage(UIMenuItem& item)
{
    // An item whose image found no free bundle entry holds no reference.
    if (item.image != nullptr)
        m_images.ReleaseByName(ImageName(item.imageNumber).text);
    // Clearing the pointer makes a second release of the same item do nothing.
    item.image = nullptr;
    item.imageNumber = 0;
}

void UIMenuManager::DestroyMenu(const char* name)
{
    uint32_t index = 0;
    // The main menu is never destroyed, so callers that want it empty must clear its items
    // themselves.
    if (name == nullptr || std::strcmp(name, kMainMenuName) == 0 || FindMenu(name, &index) == nullptr)
        return;
    // Has to happen before the shift, which overwrites this record's name.
    if (m_bindings != nullptr)
        m_bindings->UnregisterObject(m_menus[index].name.GetText());
    // Items still held let their bundles go with the menu.
    for (uint32_t i = 0; i < m_menus[index].itemCount; ++i)
        ReleaseImage(m_menus[index].items[i]);
    // Destroying slot 1 of 4 moves 2 to 1 and 3 to 2. The shift calls neither AddRef nor
    // ReleaseImage: each image reference travels with its item.
    for (uint32_t i = index; i + 1 < m_count; ++i)
    {
        m_menus[i] = m_menus[i + 1];
        // The published roots keep the address and name text of the record they were given.
        Publish(m_menus[i]);
    }
    --m_count;
    // With the count already lowered, this is the vacated last slot. Its contents have moved down
    // or been released, so resetting it loses no reference.
    ResetRecord(m_menus[m_count]);
}

// ---- Items ------------------------------------------------------------------------------------

int32_t UIMenuManager::AppendItem(UIMenu& menu, const char16_t* text, bool disabled, uint32_t imageNumber)
{
    // Checked before AddRef, so a refused item takes no image reference.
    if (menu.itemCount >= UIMenu::kMaxItems)
        return -1;
    UIMenuItem& item = menu.items[menu.itemCount];
    item.Text.Assign(text != nullptr ? text : u"");
    item.imageNumber = imageNumber;
    // Image number 0 means no image. AddRef may answer null, and the item is then added without
    // one.
    item.image = imageNumber != 0 ? m_images.AddRef(ImageName(imageNumber).text) : nullptr;
    item.Focused = 0;
    item.Disabled = disabled ? 1 : 0;
    return int32_t(menu.itemCount++);
}

int32_t UIMenuManager::AddMenuItem(const char* name, const char16_t* text, bool select, bool disabled,
                                   uint32_t imageNumber)
{
    UIMenu* menu = FindOrCreate(name);
    if (menu == nullptr)
        return -1;
    const int32_t index = AppendItem(*menu, text, disabled, imageNumber);
    // Selection goes through the menu's source when it has one, so the focus may land elsewhere
    // than on the new item; the index returned is still the new item's.
    if (index >= 0 && select)
        Select(*menu, index);
    return index;
}

void UIMenuManager::SetMenuItems(const char* name, UIMenuItemSource* source)
{
    UIMenu* menu = FindOrCreate(name);
    if (menu == nullptr || source == nullptr)
        return;
    // The pointer is kept and called on later focus changes, so the source must outlive its
    // attachment. New items are appended after any the menu already holds.
    menu->source = source;
    const int32_t count = source->GetCount();
    for (int32_t i = 0; i < count && menu->itemCount < UIMenu::kMaxItems; ++i)
    {
        // Starts at 0 so a source that writes nothing gives an item without an image.
        uint32_t image = 0;
        source->GetImageNumber(&image, i);
        AppendItem(*menu, source->GetText(i), source->IsDisabled(i), image);
    }
    // Read once, before OnSelect can change it. kFirstOnly calls OnSelect(0) and sets no focus;
    // kFirstThenCurrent makes that call and then selects the current index; other states only
    // select the current index.
    const int32_t state = source->state;
    if ((state == UIMenuItemSource::kFirstOnly || state == UIMenuItemSource::kFirstThenCurrent) && count > 0)
        source->OnSelect(0);
    if (state == UIMenuItemSource::kFirstOnly)
        return;
    Select(*menu, source->GetCurrentIndex());
}

bool UIMenuManager::RemoveMenuItem(const char* name, int32_t index)
{
    UIMenu* menu = FindMenu(name);
    if (menu == nullptr || index < 0 || uint32_t(index) >= menu->itemCount)
        return false;
    // Done before the shift, or the focus pointer would end up on the item that moves into this
    // place. The source is told -1.
    if (menu->FocusedMenuItem == &menu->items[index])
        RemoveFocus(*menu);
    ReleaseImage(menu->items[index]);
    for (uint32_t i = uint32_t(index); i + 1 < menu->itemCount; ++i)
        menu->items[i] = menu->items[i + 1];
    --menu->itemCount;
    // A focus on a later item follows it down.
    if (menu->FocusedMenuItem != nullptr && menu->FocusedMenuItem > &menu->items[index])
    {
        // With focus on item 3, removing item 1 moves the focused item to place 2; its Focused
        // flag moves with it, so only the pointer and index need correcting.
        --menu->FocusedMenuItem;
        menu->SelectedIndex = menu->GetFocusedIndex();
    }
    // This slot still holds a copy of the last item, or the removed item itself if that was last.
    // Its reference was moved or released already, so it is cleared without ReleaseImage.
    UIMenuItem& vacated = menu->items[menu->itemCount];
    vacated.Text.Terminate(0);
    vacated.image = nullptr;
    vacated.imageNumber = 0;
    vacated.Focused = 0;
    vacated.Disabled = 0;
    // True means the last item went; false also covers an unknown menu or a bad index.
    if (menu->itemCount != 0)
        return false;
    DestroyMenu(name);
    return true;
}

void UIMenuManager::Clear(UIMenu& menu)
{
    // Runs while the items are intact, as it clears a flag through the focus pointer.
    RemoveFocus(menu);
    for (uint32_t i = menu.itemCount; i-- > 0;)
    {
        ReleaseImage(menu.items[i]);
        menu.items[i].Text.Terminate(0);
        menu.items[i].Disabled = 0;
    }
    menu.itemCount = 0;
}

void UIMenuManager::ClearMenu(const char* name)
{
    UIMenu* menu = FindMenu(name);
    if (menu == nullptr)
        return;
    // DestroyMenu keeps the main menu, so its items have to be emptied here. That menu also keeps
    // its source, which must then stay alive.
    Clear(*menu);
    DestroyMenu(name);
}

void UIMenuManager::DetachAndClearMenu(const char* name)
{
    UIMenu* menu = FindMenu(name);
    if (menu == nullptr)
        return;
    // Detached before Clear, so the source receives no OnSelect(-1) call.
    menu->source = nullptr;
    Clear(*menu);
    DestroyMenu(name);
}

// ---- Focus ------------------------------------------------------------------------------------

void UIMenuManager::DropFocus(UIMenu& menu)
{
    // Does not tell the source, unlike RemoveFocus: Select makes its own OnSelect call, and a -1
    // ahead of it would be an extra one.
    if (menu.FocusedMenuItem != nullptr)
        menu.FocusedMenuItem->Focused = 0;
    menu.FocusedMenuItem = nullptr;
    menu.SelectedIndex = 0;
}

void UIMenuManager::RemoveFocus(UIMenu& menu)
{
    if (menu.FocusedMenuItem != nullptr)
        menu.FocusedMenuItem->Focused = 0;
    // Sent even when nothing has focus, and the answer is ignored.
    if (menu.source != nullptr)
        menu.source->OnSelect(-1);
    menu.FocusedMenuItem = nullptr;
    menu.SelectedIndex = 0;
}

void UIMenuManager::Select(UIMenu& menu, int32_t index)
{
    DropFocus(menu);
    // The source's answer replaces the requested index: asked for 2, it may answer 3 and item 3
    // takes the focus. A rejected answer leaves no focus and SelectedIndex 0, so that field alone
    // cannot tell "none" from the first item.
    const int32_t target = menu.source != nullptr ? menu.source->OnSelect(index) : index;
    // A source may answer -1 (no focus) or a place the menu does not hold.
    if (target >= 0 && uint32_t(target) < menu.itemCount)
    {
        menu.items[target].Focused = 1;
        menu.FocusedMenuItem = &menu.items[target];
        menu.SelectedIndex = target;
    }
    ScrollIntoView(menu);
}

void UIMenuManager::ScrollIntoView(UIMenu& menu)
{
    if (menu.FocusedMenuItem == nullptr)
        return;
    const int64_t f = menu.GetFocusedIndex();
    const int64_t w = menu.windowSize;
    // Moves the window just far enough. With window 5 and offset 0, focus 7 gives offset 3,
    // showing items 3 to 7; focus 2 after that gives offset 2.
    if (f > menu.scrollOffset + w - 1)
        menu.scrollOffset = int32_t(f - w + 1);
    // Must come second: with a window of 0 the test above puts the offset one past the focus, and
    // this brings it back.
    if (f < menu.scrollOffset)
        menu.scrollOffset = int32_t(f);
}

void UIMenuManager::SelectMenuItem(const char* name, int32_t index)
{
    // The index is not checked here; Select tests it after the source has answered.
    if (UIMenu* menu = FindMenu(name))
        Select(*menu, index);
}

void UIMenuManager::SelectFirst(const char* name)
{
    UIMenu* menu = FindMenu(name);
    if (menu != nullptr && menu->itemCount != 0)
        Select(*menu, 0);
}

void UIMenuManager::SelectLast(const char* name)
{
    UIMenu* menu = FindMenu(name);
    // The count guard keeps itemCount - 1 from wrapping and the source from being called for an
    // empty menu.
    if (menu != nullptr && menu->itemCount != 0)
        Select(*menu, int32_t(menu->itemCount - 1));
}

void UIMenuManager::SelectNext(const char* name)
{
    UIMenu* menu = FindMenu(name);
    if (menu == nullptr)
        return;
    // Set even when the menu is empty or has a single item, so it records the request rather than
    // a change of focus.
    menu->JustIncremented = 1;
    if (menu->itemCount == 0)
        return;
    const int32_t f = menu->GetFocusedIndex();
    // No focus, or focus on the last item, goes to 0: at item 3 of 4, 3 + 1 reaches the count.
    // Disabled items are not skipped.
    Select(*menu, f < 0 || uint32_t(f) + 1 >= menu->itemCount ? 0 : f + 1);
}

void UIMenuManager::SelectPrevious(const char* name)
{
    UIMenu* menu = FindMenu(name);
    if (menu == nullptr)
        return;
    menu->JustDecremented = 1;
    if (menu->itemCount == 0)
        return;
    const int32_t f = menu->GetFocusedIndex();
    // No focus and focus on item 0 both go to the last item.
    Select(*menu, f <= 0 ? int32_t(menu->itemCount - 1) : f - 1);
}

void UIMenuManager::RemoveFocus(const char* name)
{
    if (UIMenu* menu = FindMenu(name))
        RemoveFocus(*menu);
}

// ---- Titles, windows and queries ---------------------------------------------------------------

void UIMenuManager::SetTitle(const char* name, uint32_t stringId)
{
    // Creates the menu if needed, so a title can be set before any item is added.
    if (UIMenu* menu = FindOrCreate(name))
        menu->MenuTitle = stringId;
}

void UIMenuManager::ClearTitle(const char* name)
{
    if (UIMenu* menu = FindMenu(name))
        menu->MenuTitle = 0;
}

void UIMenuManager::SetVisibleWindow(const char* name, uint32_t size)
{
    if (UIMenu* menu = FindOrCreate(name))
    {
        menu->windowSize = size;
        // Rows start from the top again; the next Select scrolls the focused item into view.
        menu->scrollOffset = 0;
    }
}

void UIMenuManager::ClearVisibleWindow(const char* name)
{
    if (UIMenu* menu = FindMenu(name))
    {
        menu->windowSize = UIMenu::kMaxItems;
        menu->scrollOffset = 0;
    }
}

void UIMenuManager::SetActive(const char* name, bool active)
{
    if (UIMenu* menu = FindMenu(name))
        menu->IsActive = active ? 1 : 0;
}

uint32_t UIMenuManager::FindItemByText(const char* name, const char16_t* text) const
{
    const UIMenu* menu = FindMenu(name);
    if (menu == nullptr || text == nullptr)
        return kNotFound;
    for (uint32_t i = 0; i < menu->itemCount; ++i)
        if (menu->items[i].Text.GetLength() != 0 && menu->items[i].Text.Equals(text))
            return i;
    return kNotFound;
}

int32_t UIMenuManager::GetFocusedIndex(const char* name) const
{
    const UIMenu* menu = FindMenu(name);
    return menu != nullptr ? menu->GetFocusedIndex() : -1;
}

bool UIMenuManager::IsFocusedItemDisabled(const char* name) const
{
    const UIMenu* menu = FindMenu(name);
    // False also covers an unknown menu and a menu without focus.
    return menu != nullptr && menu->FocusedMenuItem != nullptr && menu->FocusedMenuItem->Disabled != 0;
}
