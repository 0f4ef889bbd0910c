#include "app/application/flow_last_links.h"

#include "flow/behaviours/flow_services.h"
#include "network/network_module.h"

void InstallFlowLastLinks(FlowOnlineLinks& links, GameLogicModule* module)
{
    if (module == nullptr)
        return;

    // The network module's one-frame mark: the lobby publishes again in the frame of a change.
    links.hasGameChanged = [] {
        const NetworkModuleState* network = FlowServices::Network();
        return network != nullptr && network->HasGameChanged();
    };
}
