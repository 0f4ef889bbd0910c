#pragma once
// What the player sees of a screen in the running game: the layouts the UI managers hold, and for
// one of them, by number, whether it is built and shown and the text each of its text elements
// shows this frame, by element order.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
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

// The finishing order and times game logic gives for the event that ran: the competitors by
// finishing position, each one's race time in microseconds, and the medal of one competitor.
struct Results
{
    std::vector<int32_t> order;
    std::vector<int64_t> times;
    int32_t medal = -1;
};

inline Results ReadResults(GameLogicModuleData& logic, int32_t competitor)
{
    Results out;
    ChallengeGameMode* mode = logic.modes.challengeMode;
    if (mode == nullptr)
        return out;
    for (int32_t place = 1; place <= 8; ++place)
        for (int32_t c = 0; c < 8; ++c)
            if (mode->results.GetFinishPosition(c) == place)
            {
                uint64_t time = 0;
                mode->results.GetRaceTime(time, c);
                out.order.push_back(c);
                out.times.push_back(int64_t(time));
            }
    out.medal = mode->results.GetMedal(competitor);
    return out;
}

// "m:ss.hh" of a time in microseconds, rounded to the hundredth.
inline std::string RaceTimeText(int64_t microseconds)
{
    const int64_t hundredths = (microseconds + 5000) / 10000;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%02d", int(hundredths / 6000), int(hundredths / 100 % 60),
                  int(hundredths % 100));
    return text;
}

// The results screen's texts as the finishing order gives them: its title, the three column
// labels, then a row per place (position, driver, time), the winner first, the places no car
// took empty, and the key line. `localPlace` is the local player's place (0 the winner), who is
// named "Racer"; any other finisher is named by its driver.
inline std::vector<std::string> ExpectedResultsTexts(const Results& results, size_t localPlace)
{
    std::vector<std::string> texts = {"RESULTS", "POS", "DRIVER", "TIME"};
    constexpr size_t kRows = 4;
    for (size_t place = 0; place < kRows; ++place)
    {
        if (place >= results.order.size())
        {
            texts.insert(texts.end(), {"", "", ""});
            continue;
        }
        texts.push_back(std::to_string(place + 1));
        texts.push_back(place == localPlace ? "Racer" : "AI");
        texts.push_back(RaceTimeText(results.times[place]));
    }
    texts.push_back("ENTER CONTINUE");
    return texts;
}
} // namespace flow_screens
