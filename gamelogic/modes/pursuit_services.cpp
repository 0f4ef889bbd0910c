#include "gamelogic/modes/pursuit_services.h"

#include "gamelogic/game_logic_module.h"
#include "network/network_message.h"
#include "resource/binding/binding_manager.h"

void PursuitServiceBase::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
    message.handled = 1;
}

void PursuitReporter::Init(GameLogicModuleData* owner)
{
    PursuitServiceBase::Init(owner);
    if (owner != nullptr)
        owner->bindingManager.RegisterType(kType, sizeof(PursuitReporter), "Pursuit Reporter");
}

void PursuitReporter::ResetCompetitorInfos()
{
    Record("ResetCompetitorInfos", kCompetitorInfos);
    ++competitorInfoResets;
}

bool PursuitReporter::RegisterInstance(DovBinding::BindingManager& manager)
{
    Record("RegisterInstance");
    return manager.RegisterObject(kRootName, kType, this, "The Pursuit Reporter");
}

void PursuitReporter::UnregisterInstance(DovBinding::BindingManager& manager)
{
    Record("UnregisterInstance");
    manager.UnregisterObject(kRootName);
}
