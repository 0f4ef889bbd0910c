#include "app/application/flow_ui_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "player/peripherals/peripherals_module.h"

namespace
{
GameLogicModule* g_uiModule = nullptr;

GameLogicModule& Logic()
{
    return *g_uiModule;
}

PeripheralsModule* BindingPeripheralsModule()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Peripherals);
    return handle != nullptr ? handle->Module<PeripheralsModule>() : nullptr;
}
} // namespace

void InstallFlowUILinks(FlowUILinks& links, GameLogicModule* module)
{
    g_uiModule = module;
    links = FlowUILinks{};
    if (module == nullptr)
        return;

    links.getHandlingWizardPage = [] { return Logic().handlingWizard.selectedControl; };
    links.setHandlingWizardPage = [](int32_t page) { Logic().handlingWizard.SetNavigationControl(page); };
    links.getHandlingWizardTransition = [](int32_t page) { return HandlingWizardState::GetPageTransition(page); };
    links.takeHandlingWizardExit = [] {
        const bool pending = Logic().handlingWizard.exitRequest != 0;
        Logic().handlingWizard.exitRequest = 0;
        return pending;
    };
    links.enableControlGroup = [](uint32_t group, uint32_t reason) { Logic().controlGroups.Enable(group, reason); };
    links.disableControlGroup = [](uint32_t group, uint32_t reason) { Logic().controlGroups.Disable(group, reason); };
    links.getLoadingScreenMask = [] { return GetUILoadingReasons(Logic().uiManagers); };
    // The peripherals module binds the controller that gives input to the slot while the request
    // is active; it has no confirming-button switch, so any button binds.
    links.setBindRequest = [](uint32_t slot, bool active, bool) {
        if (PeripheralsModule* peripherals = BindingPeripheralsModule())
        {
            peripherals->gameLogic.assignPlayerIndex = slot;
            peripherals->gameLogic.assignDevice = active;
        }
    };
    links.getPhotoType = [] { return Logic().photoRequests.GetPhotoType(); };
}
