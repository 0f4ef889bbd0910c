/*
 * Builds and runs the menus as flow behaviours that reach the UI through the hooks of UI(). One
 * behaviour fills a menu from parameter lists, one stands for a single item, one empties menus,
 * and the last turns controller input into selection and an accept or cancel exit. Item behaviours
 * are chained: a first pass along EXIT_NEXT adds the items, and coming back to one already present
 * marks the menu complete, after which the chain follows the selection. A ChooseExit that returns
 * 0 keeps its behaviour running.
 */
#include "flow/behaviours/menu_behaviours.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_ui_services.h"
#include "flow/machine/flow_ids.h"
#include "player/peripherals/peripherals_module.h"

using namespace FlowServices;
using namespace FlowUI;
using namespace FlowMenus;
using DovCore::UniqueId;

namespace MenuKeys
{
constexpr UniqueId kMenuName = UniqueId::FromString("MenuName");
constexpr UniqueId kMenuTitle = UniqueId::FromString("MenuTitle");
constexpr UniqueId kMenuItem = UniqueId::FromString("MenuItem");
constexpr UniqueId kVisibility = UniqueId::FromString("Visibility");
constexpr UniqueId kMenuText = UniqueId::FromString("Menu Text");
constexpr UniqueId kIsActive = UniqueId::FromString("IsActive");
constexpr UniqueId kExitNext = UniqueId::FromString("EXIT_NEXT");
constexpr UniqueId kExitPrevious = UniqueId::FromString("EXIT_PREV");
constexpr UniqueId kEnterPrevious = UniqueId::FromString("ENTER_PREV");
constexpr UniqueId kHorizontal = UniqueId::FromString("HORIZONTAL");
// The running list reads its menus from this name, while the other behaviours here use "MenuName";
// the two are separate parameters.
constexpr UniqueId kMenuNames = UniqueId::FromString("MENU_NAME");
constexpr UniqueId kSlotCount = UniqueId::FromString("SLOT_COUNT");
constexpr UniqueId kAccept = UniqueId::FromString("ACCEPT");
constexpr UniqueId kCancel = UniqueId::FromString("CANCEL");
} // namespace MenuKeys

namespace
{

// Null or text without leading digits gives 0, and parsing stops at the first character that is
// not a digit, so "12a" gives 12.
uint32_t ToUInt(const char* text)
{
    return text != nullptr ? uint32_t(std::strtol(text, nullptr, 10)) : 0;
}

// Returns the given pointer or the default, never a copy, so a stored result is valid only as long
// as the parameter text.
const char* NameOr(const char* name)
{
    return name != nullptr && name[0] != '\0' ? name : kDefaultMenu;
}

// The menu named by the first value of "MenuName", else the default menu.
const char* FirstMenuName(const HSMBehaviour& b)
{
    return NameOr(ValueText(b.FindParameter(MenuKeys::kMenuName.Value()), 0));
}

bool MenuExists(const char* menu)
{
    return Ask(UI().menuExists, false, menu);
}
} // namespace

// Fills out with the language text, or with the id in decimal when there is none: an id of 251291
// becomes the text "251291". The result is terminated on both paths, and equal ids give equal
// text, which the searches by text below depend on.
void FlowMenus::BuildItemText(uint32_t textId, char16_t (&out)[kItemTextChars])
{
    out[0] = u'\0';
    if (Ask(UI().getLanguageText, false, textId, out, kItemTextChars))
    {
        // Keeps the text terminated even if the hook filled the whole buffer.
        out[kItemTextChars - 1] = u'\0';
        return;
    }
    char digits[kDecimalChars];
    std::snprintf(digits, sizeof digits, "%u", textId);
    uint32_t i = 0;
    for (; digits[i] != '\0' && i < kDecimalChars - 1; ++i)
        out[i] = char16_t(digits[i]);
    out[i] = u'\0';
}

// --- HSB_ADD_MENU ---

void HSMBehaviourAddMenu::OnFirstEnter()
{
    const char* menu = FirstMenuName(*this);
    if (HasParameter(MenuKeys::kMenuTitle.Value()))
    {
        Ask(UI().ensureMenu, false, menu);
        Tell(UI().setMenuTitle, menu, ToUInt(GetParameterText(MenuKeys::kMenuTitle.Value())));
    }
    const HSMParameter* items = FindParameter(MenuKeys::kMenuItem.Value());
    // Only an integer list is accepted as items; another value type adds nothing.
    if (items == nullptr || items->valueType != kIntegerList || ValueCount(items) == 0)
        return;
    const HSMParameter* visibility = FindParameter(MenuKeys::kVisibility.Value());
    for (uint32_t i = 0; i < ValueCount(items); ++i)
    {
        // Visibility entries pair with items by index. An item without an entry, or with an empty
        // one, is shown.
        const char* shownBy = ValueText(visibility, i);
        if (shownBy != nullptr && shownBy[0] != '\0' && !ReadBoundBool(*this, shownBy, true))
            continue;
        char16_t text[kItemTextChars];
        BuildItemText(ToUInt(ValueText(items, i)), text);
        // Looking the text up first keeps a second entry from adding the item again. Two items
        // with the same text therefore end up as one.
        if (Ask(UI().findMenuItem, int32_t(-1), menu, text) < 0)
            Ask(UI().addMenuItem, int32_t(-1), menu, text);
    }
}

uint32_t HSMBehaviourAddMenu::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

// --- HSB_ME_ITEM ---

bool HSMBehaviourMenuItem::IsActive() const
{
    const char* path = GetParameterText(MenuKeys::kIsActive.Value());
    // An item without a binding counts as active, and true is also the fallback for a binding that
    // cannot be read.
    return path == nullptr || path[0] == '\0' || ReadBoundBool(*this, path, true);
}

void HSMBehaviourMenuItem::OnFirstEnter()
{
    char16_t text[kItemTextChars];
    BuildItemText(ToUInt(GetParameterText(MenuKeys::kMenuText.Value())), text);
    menuName = FirstMenuName(*this);
    // Looked up even when the menu is complete, because ChooseExit needs the index to select the
    // item.
    const int32_t found = Ask(UI().findMenuItem, int32_t(-1), menuName, text);
    itemIndex = found >= 0 ? found : kNoItem;
    if (!MenuExists(menuName) || Ask(UI().isMenuComplete, false, menuName))
        return;
    if (itemIndex == kNoItem)
    {
        if (IsActive())
        {
            const int32_t added = Ask(UI().addMenuItem, int32_t(-1), menuName, text);
            itemIndex = added >= 0 ? added : kNoItem;
        }
    }
    else
        Tell(UI().setMenuComplete, menuName, true);
}

uint32_t HSMBehaviourMenuItem::ChooseExit()
{
    // While the menu is being built each item passes straight on, so the next one can add itself.
    if (MenuExists(menuName) && !Ask(UI().isMenuComplete, false, menuName))
        return ChooseExitId(MenuKeys::kExitNext.Value());
    if (IsActive())
    {
        if (itemIndex != kNoItem)
            Tell(UI().selectMenuItem, menuName, itemIndex);
        return 0;
    }
    // An inactive item is skipped in the direction of travel: entered through ENTER_PREV it leaves
    // by EXIT_PREV. Going forward in both cases would send the player back to where they came
    // from.
    const bool backwards = link != nullptr && link->entryId == MenuKeys::kEnterPrevious.Value();
    return ChooseExitId(backwards ? MenuKeys::kExitPrevious.Value() : MenuKeys::kExitNext.Value());
}

void HSMBehaviourMenuItem::OnFinish()
{
    // The name is null if the behaviour finishes without having been entered.
    if (menuName != nullptr && MenuExists(menuName))
        Tell(UI().resetMenuSelection, menuName);
}

// --- HSB_ME_CLEAR ---

uint32_t HSMBehaviourMenuClear::ChooseExit()
{
    const HSMParameter* names = FindParameter(MenuKeys::kMenuName.Value());
    const uint32_t count = ValueCount(names);
    // Runs at least once, so with no names given the default menu is cleared.
    for (uint32_t i = 0; i < std::max(count, 1u); ++i)
    {
        const char* menu = NameOr(ValueText(names, i));
        Tell(UI().clearMenuItems, menu);
        // Marks the menu unfinished again; otherwise the item behaviours would take it as built
        // and add nothing.
        Tell(UI().setMenuComplete, menu, false);
    }
    Tell(UI().clearMenuTitle, kDefaultMenu);
    return ChooseExitId(FlowIds::Exit.Value());
}

// --- HSB_RUNMENL ---

void HSMBehaviourRunMenuList::OnFirstEnter()
{
    orientation = IsTrueText(GetParameterText(MenuKeys::kHorizontal.Value())) ? 1 : 0;
    currentMenu = 0;
    // The key that opened this list may still be down and must not act on it.
    waitForRelease = 1;
    const HSMParameter* names = FindParameter(MenuKeys::kMenuNames.Value());
    menuCount = int32_t(std::min(ValueCount(names), kMaxRunMenus));
    uint32_t entries = ToUInt(GetParameterText(MenuKeys::kSlotCount.Value()));
    // A horizontal list without a slot count shows one entry; a vertical one passes the 0 on.
    if (entries == 0 && orientation == 1)
        entries = 1;
    // Goes over the whole array so that slots past menuCount are null and keep no name from an
    // earlier entry.
    for (int32_t i = 0; i < int32_t(kMaxRunMenus); ++i)
    {
        if (i >= menuCount)
        {
            menuNames[i] = nullptr;
            continue;
        }
        menuNames[i] = NameOr(ValueText(names, uint32_t(i)));
        Ask(UI().ensureMenu, false, menuNames[i]);
        Tell(UI().setMenuVisibleEntries, menuNames[i], entries);
        Tell(UI().setMenuFocused, menuNames[i], i == currentMenu);
    }
}

void HSMBehaviourRunMenuList::ChangeMenu(int32_t to)
{
    // The old menu loses focus before currentMenu is overwritten. With a single menu, to equals
    // currentMenu and the second call gives the focus back.
    Tell(UI().setMenuFocused, menuNames[currentMenu], false);
    currentMenu = to;
    Tell(UI().setMenuFocused, menuNames[currentMenu], true);
}

uint32_t HSMBehaviourRunMenuList::ChooseExit()
{
    const ControllerState* c = LocalPad();
    if (waitForRelease != 0)
    {
        if (IsDown(c, kMenuUp) || IsDown(c, kMenuDown) || IsDown(c, kMenuLeft) || IsDown(c, kMenuRight) ||
            IsTriggered(c, kMenuAccept) || IsTriggered(c, kMenuCancel))
            return 0;
        waitForRelease = 0;
    }
    // Without a menu there is nothing to run, and stepping back from menu 0 would give index -1.
    if (menuCount <= 0)
        return 0;
    const char* menu = menuNames[currentMenu];
    // Orientation swaps the axes: in a vertical list up and down move between items and left and
    // right between menus.
    const MenuAction previousItem = orientation == 0 ? kMenuUp : kMenuLeft;
    const MenuAction nextItem = orientation == 0 ? kMenuDown : kMenuRight;
    const MenuAction previousMenu = orientation == 0 ? kMenuLeft : kMenuUp;
    const MenuAction nextMenu = orientation == 0 ? kMenuRight : kMenuDown;
    // The chain allows one move a frame, and setting waitForRelease after it makes a held key move
    // one step only.
    bool moved = true;
    if (IsDown(c, previousItem))
        Tell(UI().selectPreviousMenuItem, menu);
    else if (IsDown(c, nextItem))
        Tell(UI().selectNextMenuItem, menu);
    else if (IsDown(c, previousMenu))
        ChangeMenu(currentMenu == 0 ? menuCount - 1 : currentMenu - 1);
    else if (IsDown(c, nextMenu))
        ChangeMenu(currentMenu == menuCount - 1 ? 0 : currentMenu + 1);
    else
        moved = false;
    if (moved)
        waitForRelease = 1;
    // Reads the current menu again instead of using menu, since ChangeMenu may have switched it in
    // this frame. A blocked item ignores accept, but cancel is still checked.
    if (IsTriggered(c, kMenuAccept) && !Ask(UI().isHighlightedMenuItemBlocked, false, menuNames[currentMenu]))
        return SetExit(MenuKeys::kAccept.Value());
    if (IsTriggered(c, kMenuCancel))
        return SetExit(MenuKeys::kCancel.Value());
    return 0;
}
