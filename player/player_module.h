#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

namespace VX::Player
{
// Least version of the players module's lifecycle and its three update steps.
class PlayerModule : public ModuleStandIn
{
public:
    PlayerModule() : ModuleStandIn("Player", 1) {}

    void Construct() { Log("Construct"); }
    bool Prepare() { return StandInPrepare(); }
    void UpdateEvents() { Log("UpdateEvents"); }
    void UpdateCommands() { Log("UpdateCommands"); }
    void UpdatePlayers() { Log("UpdatePlayers"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }
};

using PlayerInbox = ModuleCommandBufferStorage<1024, 32768>;
} // namespace VX::Player
