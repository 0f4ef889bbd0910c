#include "app/application/system_links.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "player/system/system_module_links.h"

namespace
{
float GameLogicTimeScale()
{
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return state != nullptr ? state->GetTimeScale() : 1.0f;
}
} // namespace

void InstallSystemLinks(SystemModuleLinks& links)
{
    links = SystemModuleLinks();
    links.timeScale = GameLogicTimeScale;
}
