#pragma once
// What the player sees of a screen in the running game: the layouts the UI managers hold, and for
// one of them, by number, whether it is built and shown and the text each of its text elements
// shows this frame, by element order.
#include <cstdint>
#include <string>
#include <vector>

#include "gamelogic/game_logic_module.h"
#include "ui/layouts/layout_instance.h"
#include "ui/layouts/text_elements.h"
#include "ui/managers/ui_layout_manager.h"
#include "ui/managers/ui_managers.h"

namespace flow_screens
{
struct Screen
{
    bool present = false;
    bool built = false;
    bool active = false;
    std::vector<std::string> texts;
};

inline std::string Narrow(const char16_t* text)
{
    std::string out;
    for (const char16_t* c = text; c != nullptr && *c != 0; ++c)
        out += *c < 0x80 ? char(*c) : '?';
    return out;
}

inline const LayoutInstance* FindLayout(GameLogicModuleData& logic, uint32_t number)
{
    UIManagers* ui = logic.uiManagers;
    for (uint32_t slot = 0; ui != nullptr && slot < UILayoutManager::kSlots; ++slot)
    {
        const LayoutInstance* layout = ui->layouts.GetLayoutAt(slot);
        if (layout != nullptr && layout->definitionId == number)
            return layout;
    }
    return nullptr;
}

inline Screen ReadScreen(GameLogicModuleData& logic, uint32_t number)
{
    Screen screen;
    const LayoutInstance* layout = FindLayout(logic, number);
    if (layout == nullptr)
    {
        return screen;
    }
    screen.present = true;
    screen.built = layout->IsBuilt();
    screen.active = layout->IsActive() != 0;
    const UILayouts::ElementPool* pool = logic.uiManagers->layouts.elementPool;
    for (uint32_t i = 0; pool != nullptr && i < layout->elementCount; ++i)
    {
        UILayouts::UIElement* element = pool->Get(layout->elementIds[i]);
        if (element != nullptr && element->GetKind() == UILayouts::kElementText)
            screen.texts.push_back(Narrow(static_cast<UILayouts::TextElement*>(element)->item.GetText()));
    }
    return screen;
}

// The numbers of every layout held, in slot order.
inline std::vector<uint32_t> HeldLayouts(GameLogicModuleData& logic)
{
    std::vector<uint32_t> out;
    UIManagers* ui = logic.uiManagers;
    for (uint32_t slot = 0; ui != nullptr && slot < UILayoutManager::kSlots; ++slot)
        if (const LayoutInstance* layout = ui->layouts.GetLayoutAt(slot))
            out.push_back(layout->definitionId);
    return out;
}
} // namespace flow_screens

namespace flow_screens
{
// The screen as last seen while its layout was held: once the game closes, its layouts go.
inline void Keep(Screen& kept, const Screen& now)
{
    if (now.present)
        kept = now;
}
} // namespace flow_screens
