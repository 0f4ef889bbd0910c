// The helicopter's view of the rest of the game as the running modules answer it: the published
// game logic's weapons manager, the road map, the vehicle world and the audio module. Whatever
// is not built yet answers "nothing" (a null link).
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "ui/managers/ui_road_map_data.h"
#include "vehicle/vehicle_world_module.h"

namespace helicopter_links_detail
{
const AudioMixerChannelTable* MixerChannels()
{
    const AudioModule* audio = FindModule<AudioModule>(HandleSlot::Audio);
    return audio != nullptr ? &audio->channelTable : nullptr;
}

KoMathVPU::Vector4 ListenerPosition()
{
    const AudioModule* audio = FindModule<AudioModule>(HandleSlot::Audio);
    return audio != nullptr ? audio->GetListenerPosition() : KoMathVPU::Vector4{};
}

bool BodyOf(uint16_t vehicleId, KoMathVPU::Matrix44& matrix, KoMathVPU::Vector4& velocity)
{
    const VehicleWorldModule* world = FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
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

GameLogicModuleData* Module()
{
    const GameLogicModuleState* state = GameLogic();
    return state != nullptr ? state->module : nullptr;
}

WeaponsManager* Weapons()
{
    GameLogicModuleData* module = Module();
    return module != nullptr ? module->modes.weaponsManager : nullptr;
}

// The manager's unlocked level of the type's definition; 0 when none is unlocked or there is no
// manager.
uint32_t UnlockedLevel(uint32_t type)
{
    const WeaponsManager* weapons = Weapons();
    const int32_t level = weapons != nullptr ? weapons->GetUnlockedLevel(weapons->GetDefinitionHandle(type)) : -1;
    return level > 0 ? uint32_t(level) : 0u;
}

// The request goes to the manager, which queues it or asks the host; false without a manager.
bool RequestWeapon(uint32_t type, uint32_t level, int32_t owner, float scalar, const KoMathVPU::Vector4& position,
                   const KoMathVPU::Vector4& direction)
{
    WeaponsManager* weapons = Weapons();
    if (weapons == nullptr || owner < 0)
        return false;
    WeaponRequest r;
    r.Set(type, uint32_t(owner), level);
    r.scalar = scalar;
    r.position = position;
    r.direction = direction;
    weapons->RequestWeapon(r);
    return true;
}

void SetLiveWeaponLifetime(int32_t owner, uint32_t type, float seconds)
{
    const WeaponsManager* weapons = Weapons();
    if (Weapon* w = weapons != nullptr ? weapons->FindWeapon(owner, type) : nullptr)
        w->lifetime = seconds;
}

// A racer's live jammer within its jamming range of the point.
bool IsJammedAt(const KoMathVPU::Vector4& point)
{
    const WeaponsManager* weapons = Weapons();
    const GameLogicModuleData* module = Module();
    if (weapons == nullptr || module == nullptr)
        return false;
    for (uint32_t i = 0; i < weapons->GetLiveCount(); ++i)
    {
        const Weapon* w = weapons->GetLive(i);
        if (w == nullptr || w->type != WeaponType::Jammer)
            continue;
        const Competitor* owner = module->competitors.GetActive(int32_t(w->owner));
        if (owner == nullptr || owner->isCop != 0)
            continue;
        KoMathVPU::Vector4 at{};
        w->GetPosition(at);
        const float dx = at.x - point.x, dy = at.y - point.y, dz = at.z - point.z;
        const float range = static_cast<const JammerWeapon*>(w)->Range();
        if (dx * dx + dy * dy + dz * dz < range * range)
            return true;
    }
    return false;
}

void StartEffectSequence(HelicopterWeapon& weapon, uint32_t index, bool detached)
{
    weapon.StartEffectSequence(index, detached);
}

// Stages 1 to 3 are the manager's first three models.
DovResource::THandle HelicopterModel(uint32_t level)
{
    const WeaponsManager* weapons = Weapons();
    return weapons != nullptr ? weapons->models[level < 3 ? level : 2] : DovResource::THandle{};
}

// The road map's icons; 0 when the map refuses one.
uint32_t AddIcon(const char* group, const char* name, const KoMathVPU::Vector4& position, float heading)
{
    uint32_t id = 0;
    GetUIRoadMapData().AddIcon(id, group, name, "", position, heading, true);
    return id == UIRoadMapData::kNoIcon ? 0u : id;
}

void UpdateIcon(uint32_t id, const KoMathVPU::Vector4& position, float heading)
{
    GetUIRoadMapData().UpdateIcon(id, position, heading);
}

void RemoveIcon(uint32_t id)
{
    GetUIRoadMapData().RemoveIcon(id);
}

// The bank the manager loaded, read afresh each time; none until it has arrived.
const HelicopterSoundBank* SoundBank()
{
    static HelicopterSoundBankRecords records;
    const WeaponsManager* weapons = Weapons();
    if (weapons == nullptr || !ReadHelicopterSoundBank(weapons->helicopterSoundBank, records))
        return nullptr;
    return &records.bank;
}

uint32_t CarWreckCause(int32_t car)
{
    return uint32_t(RoleWorld::GetWreckCause(car));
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
    l.getUnlockedLevel = UnlockedLevel;
    l.requestWeapon = RequestWeapon;
    l.setLiveWeaponLifetime = SetLiveWeaponLifetime;
    l.isJammedAt = IsJammedAt;
    l.startEffectSequence = StartEffectSequence;
    l.helicopterModel = HelicopterModel;
    l.addIcon = AddIcon;
    l.updateIcon = UpdateIcon;
    l.removeIcon = RemoveIcon;
    l.getCarWreckCause = CarWreckCause;
    l.soundBank = SoundBank;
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
