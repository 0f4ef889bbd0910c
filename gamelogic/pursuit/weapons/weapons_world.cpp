#include "gamelogic/pursuit/weapons/weapons_world.h"

#include "flow/global_load_all_flag.h"
#include "gamelogic/game_logic_module.h"
#include "world/world_module.h"

namespace
{
bool WorldReady()
{
    return WorldStreamingInterface::IsWorldReady();
}

// The gameplay assets may load once the game flow has reached its "LOAD_ALL" state.
bool FlagRaised()
{
    return GlobalLoadAllFlag != 0;
}

// Neither the audio module nor the cameras keep a sound context: every weapon sounds in the
// default context.
void DefaultContext(uint32_t out[2])
{
    out[0] = out[1] = 0;
}

bool Unlocked(const GameLogicModuleData* module, uint32_t asset)
{
    return module != nullptr && module->unlocks.IsUnlocked(asset);
}

WeaponsWorld::Links& Table()
{
    static WeaponsWorld::Links links = WeaponsWorld::DefaultLinks();
    return links;
}
} // namespace

namespace WeaponsWorld
{
Links DefaultLinks()
{
    Links l;
    l.isWorldReady = WorldReady;
    l.mayLoadGameplayAssets = FlagRaised;
    // Left empty (bank number 0): the audio module's loaded data names no helicopter bank.
    l.listenerContext = DefaultContext;
    l.worldSoundContext = DefaultContext;
    l.isUnlocked = Unlocked;
    return l;
}

Links& GetLinks()
{
    return Table();
}

void ResetLinks()
{
    Table() = DefaultLinks();
}
} // namespace WeaponsWorld
