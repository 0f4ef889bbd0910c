/*
 * Keeps a base layout id and a fixed stack of overrides in which the count alone decides what is
 * live.
 */
#include "gamelogic/hud/layout_set_state.h"

#include "app/modules/manager_call_log.h"
#include "gamelogic/game_logic_module.h"

void LayoutSetState::Init(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("LayoutSets", "Init");
    module = owner;
    competitors = owner != nullptr ? &owner->competitors : nullptr;
    baseLayoutSet = 0;
    // Clearing the count is enough: older ids stay in the array but are out of reach.
    overrideCount = 0;
}

bool LayoutSetState::PushLayoutSetOverride(uint32_t id)
{
    if (overrideCount >= kMostOverrides)
        return false;
    overrides[overrideCount++] = id;
    return true;
}

bool LayoutSetState::PopLayoutSetOverride()
{
    if (overrideCount == 0)
        return false;
    --overrideCount;
    return true;
}
