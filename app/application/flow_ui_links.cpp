#include "app/application/flow_ui_links.h"

#include "gamelogic/game_logic_module.h"

namespace
{
GameLogicModule* g_uiModule = nullptr;

GameLogicModule& M()
{
    return *g_uiModule;
}
} // namespace

void InstallFlowUILinks(FlowUILinks& links, GameLogicModule* module)
{
    g_uiModule = module;
    links = FlowUILinks{};
    if (module == nullptr)
        return;

    links.getHandlingWizardPage = [] { return M().handlingWizard.selectedControl; };
    links.setHandlingWizardPage = [](int32_t page) { M().handlingWizard.SetNavigationControl(page); };
    links.getHandlingWizardTransition = [](int32_t page) { return HandlingWizardState::GetPageTransition(page); };
    links.takeHandlingWizardExit = [] {
        const bool pending = M().handlingWizard.exitRequest != 0;
        M().handlingWizard.exitRequest = 0;
        return pending;
    };
    links.enableControlGroup = [](uint32_t group, uint32_t reason) { M().controlGroups.Enable(group, reason); };
    links.disableControlGroup = [](uint32_t group, uint32_t reason) { M().controlGroups.Disable(group, reason); };
    links.getLoadingScreenMask = [] { return M().uiSystem.loadingScreens.reasonFlags; };
    links.getPhotoType = [] { return M().photoRequests.GetPhotoType(); };
}
