#include "gamelogic/modes/pursuit_services.h"

#include "gamelogic/game_logic_module.h"
#include "network/network_message.h"
#include "resource/binding/binding_manager.h"

void PursuitServiceBase::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
    message.handled = 1;
}

void PlayerStatusManager::BeginFrame()
{
    Record("BeginFrame");
    for (uint8_t& b : frameBlock)
        b = 0;
    for (ControlLimits& l : limits)
        l = ControlLimits();
}

void PlayerStatusManager::ClearModeFlags()
{
    Record("ClearModeFlags");
    for (uint32_t c = 0; c < 8; ++c)
        highlighted[c] = hidden[c] = respawnPending[c] = 0;
    progressSound = -1;
}

void PursuitManager::RemoveFromPursuits(int32_t competitor)
{
    Record("RemoveFromPursuits", Slot(competitor));
    for (Group& g : groups)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < g.count && i < kGroupSize; ++i)
            if (g.members[i] != competitor)
                g.members[kept++] = g.members[i];
        g.count = kept;
    }
}

void PursuitManager::ClearPursuits()
{
    Record("ClearPursuits");
    groups[0] = Group();
    groups[1] = Group();
    pursuitRunning = 0;
}

void WeaponsManager::ClearEventQueues()
{
    Record("ClearEventQueues");
    for (uint32_t& n : queueCounts)
        n = 0;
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
