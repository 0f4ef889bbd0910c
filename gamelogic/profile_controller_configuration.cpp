// The controller configuration stored with the profile, as the peripherals module asks for it.
#include "app/input/controller_configuration.h"
#include "gamelogic/game_logic_module.h"

#include <memory>

bool GameLogicModuleState::GetProfileControllerConfiguration(ControllerConfiguration& out) const
{
    if (module == nullptr)
        return false;
    // The stored set-up comes out as the one configuration appended to a set of its own.
    auto set = std::make_unique<ControllerConfigurationSet>();
    set->Initialise(ControllerConfigurationSet::kFirstAppended);
    if (!module->saveGame.profile.LoadControllerMappings(*set) || set->GetAppendedCount() == 0)
        return false;
    out = *set->Get(ControllerConfigurationSet::kFirstAppended);
    return true;
}
