#pragma once
// The states that build menus from the flow graph and drive them: a list of items added in one
// step, a ring of item states that builds the menu and then walks it, menus cleared, and up to
// three menus navigated with the controller until Accept or Cancel.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"

namespace FlowMenus
{
// Item texts: the language text of a text id, or the id in decimal.
inline constexpr uint32_t kItemTextChars = 256;
inline constexpr uint32_t kDecimalChars = 16;
// The value type of a list of integers.
inline constexpr uint16_t kIntegerList = 5;
inline constexpr int32_t kNoItem = 0x7FFFFFFF;
inline constexpr uint32_t kMaxRunMenus = 3;
// The item text of a text id into `out`.
void BuildItemText(uint32_t textId, char16_t (&out)[kItemTextChars]);
} // namespace FlowMenus

// HSB_ADD_MENU: the listed items added to a menu, each once.
class HSMBehaviourAddMenu : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// HSB_ME_ITEM: one item of a ring of states; adds itself while the menu builds, then selects
// itself (or is skipped when inactive) once the ring has come round.
class HSMBehaviourMenuItem : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;

    const char* menuName = nullptr;
    int32_t itemIndex = FlowMenus::kNoItem;

private:
    bool IsActive() const;
};

// HSB_ME_CLEAR: menus emptied and back to building.
class HSMBehaviourMenuClear : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// HSB_RUNMENL: up to three menus navigated with the controller; "ACCEPT" or "CANCEL".
class HSMBehaviourRunMenuList : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    uint32_t orientation = 0;
    uint8_t waitForRelease = 0;
    const char* menuNames[FlowMenus::kMaxRunMenus] = {};
    int32_t menuCount = 0;
    int32_t currentMenu = 0;

private:
    void ChangeMenu(int32_t to);
};
