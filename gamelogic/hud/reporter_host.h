#pragma once
// The game-logic module's reporter step: each frame, while a game mode is current, the current
// mode's reporter runs its frame; it also answers the current mode's own layout set.
#include <cstdint>

#include "app/modules/manager_call_log.h"

struct GameLogicModuleData;

class ReporterHost
{
public:
    void Construct(GameLogicModuleData* owner)
    {
        ManagerCallLog::Record("ReporterHost", "Construct");
        module = owner;
    }
    bool IsReady() const
    {
        ManagerCallLog::Record("ReporterHost", "IsReady");
        return true;
    }
    void Update();
    bool Shutdown() { return true; }
    void Release() { ManagerCallLog::Record("ReporterHost", "Release"); }
    // False without a current game mode.
    bool GetModeLayoutSet(uint32_t& out) const;

    GameLogicModuleData* module = nullptr;
};
