// The helicopter's view of the rest of the game as the running modules answer it. Whatever is
// not built yet answers "nothing" (a null link).
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "vehicle/vehicle_world_module.h"

namespace helicopter_links_detail
{
template <class Module> Module* HandleModule(HandleSlot slot)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(slot);
    return handle != nullptr ? handle->Module<Module>() : nullptr;
}

const AudioMixerChannelTable* MixerChannels()
{
    const AudioModule* audio = HandleModule<AudioModule>(HandleSlot::Audio);
    return audio != nullptr ? &audio->channelTable : nullptr;
}

KoMathVPU::Vector4 ListenerPosition()
{
    const AudioModule* audio = HandleModule<AudioModule>(HandleSlot::Audio);
    return audio != nullptr ? audio->GetListenerPosition() : KoMathVPU::Vector4{};
}

bool BodyOf(uint16_t vehicleId, KoMathVPU::Matrix44& matrix, KoMathVPU::Vector4& velocity)
{
    const VehicleWorldModule* world = HandleModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
    // Until the vehicle world has taken the body over, the helicopter keeps its own transform.
    if (world == nullptr || !world->simWorld.HasEntryId(vehicleId))
        return false;
    world->GetVehicleMatrix(&matrix, vehicleId);
    world->GetVehicleVelocity(&velocity, vehicleId);
    return true;
}

const GameLogicModuleState* GameLogic()
{
    return static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

VoicePool* HelicopterPool()
{
    const GameLogicModuleState* state = GameLogic();
    return state != nullptr ? state->GetHelicopterVoicePool() : nullptr;
}

// The frame's chosen remote player, as its competitor.
int32_t SyncPeer()
{
    const GameLogicModuleState* state = GameLogic();
    const GameLogicModuleData* module = state != nullptr ? state->module : nullptr;
    return module != nullptr && module->schedulerValue >= 0
               ? module->competitors.FindCompetitorByPlayer(module->schedulerValue)
               : -1;
}

HelicopterLinks& Table()
{
    static HelicopterLinks links = HelicopterWorld::DefaultLinks();
    return links;
}
} // namespace helicopter_links_detail

namespace HelicopterWorld
{
HelicopterLinks DefaultLinks()
{
    using namespace helicopter_links_detail;
    HelicopterLinks l;
    l.mixerChannels = MixerChannels;
    l.listenerPosition = ListenerPosition;
    l.getBody = BodyOf;
    l.voicePool = HelicopterPool;
    l.stateSyncPeer = SyncPeer;
    return l;
}

HelicopterLinks& GetLinks()
{
    return helicopter_links_detail::Table();
}

void ResetLinks()
{
    GetLinks() = DefaultLinks();
}
} // namespace HelicopterWorld
