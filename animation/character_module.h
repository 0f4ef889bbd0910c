#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

// Least version of the character module's lifecycle and its three update steps.
class CharacterModule : public ModuleStandIn
{
public:
    CharacterModule() : ModuleStandIn("Character", 5) {}

    void Initialise() { Log("Initialise"); }
    bool Prepare() { return StandInPrepare(); }
    void UpdateCommands() { Log("UpdateCommands"); }
    // Does nothing in the game either.
    void UpdateMiddle() { Log("UpdateMiddle"); }
    void UpdateAnimation() { Log("UpdateAnimation"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }
};

// The inbox and the zeroed block that follows it.
struct CharacterInbox : ModuleCommandBufferStorage<1024, 32768>
{
    void Construct()
    {
        ModuleCommandBufferStorage::Construct();
        for (uint8_t& byte : extra)
            byte = 0;
    }

    uint8_t extra[192] = {};
};
