#include "gamelogic/pursuit/weapon_event_world.h"

#include "app/modules/manager_call_log.h"
#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_directory.h"
#include "ai/ai_controls.h"
#include "audio/audio_module.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/scriptapi/script_api_helpers.h"
#include "graphics/graphics_module.h"
#include "ui/managers/ui_managers.h"
#include "player/peripherals/peripherals_module.h"

namespace weapon_event_world_detail
{
WeaponEventWorld::Links& EventWorldTable()
{
    static WeaponEventWorld::Links links = WeaponEventWorld::DefaultLinks();
    return links;
}

void EventWorldLog(const char* operation, uint64_t value)
{
    ManagerCallLog::Record("WeaponEventWorld", operation, value);
}

GameLogicModuleData* PublishedGameLogic()
{
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return state != nullptr ? state->module : nullptr;
}

// The weapon button's word of the local player's controller record; up without a local player.
uint32_t LocalWeaponButton(uint32_t button)
{
    const GameLogicModuleData* module = PublishedGameLogic();
    const ControllerState* controls = module != nullptr ? module->localPlayer.GetControllerState() : nullptr;
    return controls != nullptr && button < kWeaponButtonCount ? controls->weaponButtons[button] : 0;
}
// The weapon requests the AI driver's behaviour wrote into its control block this frame.
bool DriverWeaponWish(int32_t driver, uint8_t (&wished)[WeaponEventWorld::kWishTypes])
{
    static_assert(WeaponEventWorld::kWishTypes == AIControls::kWeaponRequests);
    const AIControls* controls = AIInterface::GetDriverControlBlock(driver);
    if (controls == nullptr)
        return false;
    bool any = false;
    for (uint32_t type = 1; type < WeaponEventWorld::kWishTypes; ++type)
    {
        wished[type] = controls->weaponRequests[type];
        any = any || wished[type] != 0;
    }
    return any;
}
// The damage of the car's competitor above its about-to-be-wrecked level.
float CarHeavyDamage(int32_t car)
{
    const GameLogicModuleData* module = PublishedGameLogic();
    const int32_t competitor = module != nullptr ? module->competitors.FindCompetitorByRaceCar(car) : -1;
    return competitor >= 0 ? module->competitors.records[competitor].GetBustOrWreckWarning() : 0.0f;
}
// The race car's critical-damage byte.
bool CarCriticalDamage(int32_t car)
{
    return CompetitorServices::ReadCar(car).wreckWarning != 0;
}
// Flag B of a race car: its lamps are lit, as its competitor's headlight step has them (on with
// the night or a lamp zone, off when the player turns them off). A car that no competitor drives
// keeps its lamps.
bool LampsLit(int32_t car)
{
    const GameLogicModuleData* module = PublishedGameLogic();
    const int32_t competitor = module != nullptr ? module->competitors.FindCompetitorByRaceCar(car) : -1;
    return competitor < 0 || module->competitors.records[competitor].headlights != Competitor::kHeadlightsOff;
}
// The environment flag of the racers' speech: the graphics module's time of day is night.
bool IsNight()
{
    const GraphicsModule* graphics = FindModule<GraphicsModule>(HandleSlot::Graphics);
    return graphics != nullptr && graphics->GetEnvironmentState()->isNight != 0;
}
// The module's award tracker grants it (once, and only while its service is enabled).
void RecordAchievement(uint32_t achievement)
{
    EventWorldLog("Achievement", achievement);
    if (GameLogicModuleData* module = PublishedGameLogic())
        module->awards.Record(achievement);
}
// The UI's song manager plays the pursuit music.
UISongManager* Songs()
{
    GameLogicModuleData* module = PublishedGameLogic();
    return module != nullptr && module->uiManagers != nullptr ? &module->uiManagers->songs : nullptr;
}
void PlaySong(uint32_t song)
{
    if (UISongManager* songs = Songs())
        songs->PlayMusic(song);
}
void StopSong()
{
    if (UISongManager* songs = Songs())
        songs->StopMusic();
}
// The audio module's play-sound event, posted into its inbox.
void RecordSoundEvent(uint32_t sound, uint32_t value, uint32_t flag, uint32_t channel)
{
    EventWorldLog("PlaySoundEvent", uint64_t(sound) << 40 | uint64_t(value) << 8 | (flag & 1u) << 4 | (channel & 15u));
    if (ModuleCommandBuffer* audio = GetModuleDirectory().GetInbox(InboxSlot::Audio))
    {
        InboxPostingMark mark(&audio->flags);
        AudioModule::PostPlaySoundEvent(*audio, sound, value, uint8_t(flag), channel);
    }
}
// A roadblock weapon requested on the target's route, that far ahead.
void SpawnRoadblock(int32_t competitor, int32_t target, float range)
{
    ScriptApiHelpers::SpawnRoadblockAhead(competitor, target, range);
}
} // namespace weapon_event_world_detail
using namespace weapon_event_world_detail;

namespace WeaponEventWorld
{
Links& GetLinks()
{
    return EventWorldTable();
}

Links DefaultLinks()
{
    Links l;
    l.weaponButtonState = LocalWeaponButton;
    l.getWeaponWish = DriverWeaponWish;
    // Left empty (no speech): no weapon definition holds a speech table the game reads.
    l.getHeavyDamage = CarHeavyDamage;
    l.isCriticalDamage = CarCriticalDamage;
    l.getCarFlagB = LampsLit;
    l.isSpeechEnvironmentSet = IsNight;
    // Left empty (damage audio on): no module keeps a damage-audio switch.
    l.awardAchievement = RecordAchievement;
    l.playMusic = PlaySong;
    l.stopMusic = StopSong;
    l.postPlaySoundEvent = RecordSoundEvent;
    l.placeRoadblock = SpawnRoadblock;
    return l;
}

void ResetLinks()
{
    EventWorldTable() = DefaultLinks();
}

uint32_t GetWeaponButtonState(uint32_t button)
{
    return button < kWeaponButtons && EventWorldTable().weaponButtonState != nullptr ? EventWorldTable().weaponButtonState(button) : 0;
}
bool GetWeaponWish(int32_t driver, uint8_t (&wished)[kWishTypes])
{
    for (uint8_t& w : wished)
        w = 0;
    return driver >= 0 && EventWorldTable().getWeaponWish != nullptr && EventWorldTable().getWeaponWish(driver, wished);
}
int32_t FindWeaponSpeech(uint32_t type, const char* name)
{
    return EventWorldTable().findWeaponSpeech != nullptr ? EventWorldTable().findWeaponSpeech(type, name) : 0;
}
float GetHeavyDamage(int32_t car)
{
    return car != -1 && EventWorldTable().getHeavyDamage != nullptr ? EventWorldTable().getHeavyDamage(car) : 0.0f;
}
bool IsCriticalDamage(int32_t car)
{
    return car != -1 && EventWorldTable().isCriticalDamage != nullptr && EventWorldTable().isCriticalDamage(car);
}
bool GetCarFlagB(int32_t car)
{
    return car == -1 || EventWorldTable().getCarFlagB == nullptr || EventWorldTable().getCarFlagB(car);
}
bool IsSpeechEnvironmentSet()
{
    return EventWorldTable().isSpeechEnvironmentSet != nullptr && EventWorldTable().isSpeechEnvironmentSet();
}
bool IsDamageAudioEnabled()
{
    return EventWorldTable().isDamageAudioEnabled == nullptr || EventWorldTable().isDamageAudioEnabled();
}
void AwardAchievement(uint32_t achievement)
{
    if (EventWorldTable().awardAchievement != nullptr)
        EventWorldTable().awardAchievement(achievement);
}
void PlayMusic(uint32_t song)
{
    if (EventWorldTable().playMusic != nullptr)
        EventWorldTable().playMusic(song);
}
void StopMusic()
{
    if (EventWorldTable().stopMusic != nullptr)
        EventWorldTable().stopMusic();
}
void PostPlaySoundEvent(uint32_t sound, uint32_t value, uint32_t flag, uint32_t channel)
{
    if (EventWorldTable().postPlaySoundEvent != nullptr)
        EventWorldTable().postPlaySoundEvent(sound, value, flag, channel);
}
void PlaceRoadblock(int32_t competitor, int32_t target, float range)
{
    if (EventWorldTable().placeRoadblock != nullptr)
        EventWorldTable().placeRoadblock(competitor, target, range);
}
} // namespace WeaponEventWorld
