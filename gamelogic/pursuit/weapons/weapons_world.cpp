#include "gamelogic/pursuit/weapons/weapons_world.h"

#include "audio/audio_module.h"
#include "camera/camera_entity_module.h"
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

// The listener words of the player camera's audio set: the local competitor's weapons are heard
// through the view shown.
void CameraListenerContext(uint32_t out[2])
{
    const auto* camera =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
    const uint32_t* words = camera != nullptr ? camera->GetListenerWords() : nullptr;
    out[0] = words != nullptr ? words[0] : 0;
    out[1] = words != nullptr ? words[1] : 0;
}
// The audio module's default listener, which the other competitors' weapons share with their cars.
void AudioWorldContext(uint32_t out[2])
{
    const AudioModule* audio = FindModule<AudioModule>(HandleSlot::Audio);
    out[0] = audio != nullptr ? audio->defaultListener[0] : 0;
    out[1] = audio != nullptr ? audio->defaultListener[1] : 0;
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
    l.listenerContext = CameraListenerContext;
    l.worldSoundContext = AudioWorldContext;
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
