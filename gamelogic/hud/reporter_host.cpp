/*
 * Passes the per-frame update and the layout-set query on to the current mode, and answers false
 * with zero while no module has been attached.
 */
#include "gamelogic/hud/reporter_host.h"

#include "gamelogic/game_logic_module.h"

void ReporterHost::Update()
{
    ManagerCallLog::Record("ReporterHost", "Update");
    if (module == nullptr || module->modes.GetModeKind() == ModeManager::kNoMode || module->modes.currentMode == nullptr)
        return;
    module->modes.currentMode->GetReporter().Update();
}

bool ReporterHost::GetModeLayoutSet(uint32_t& out) const
{
    out = 0;
    return module != nullptr && module->modes.GetLayoutGroup(out);
}
