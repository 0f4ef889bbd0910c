#include "gamelogic/pursuit/weapon_event_world.h"

#include "app/modules/manager_call_log.h"

namespace weapon_event_world_detail
{
WeaponEventWorld::Links& Table()
{
    static WeaponEventWorld::Links links = WeaponEventWorld::DefaultLinks();
    return links;
}

void Log(const char* operation, uint64_t value)
{
    ManagerCallLog::Record("WeaponEventWorld", operation, value);
}

uint32_t ButtonUp(uint32_t)
{
    return 0;
}
bool NoWish(int32_t, uint8_t (&)[WeaponEventWorld::kWishTypes])
{
    return false;
}
int32_t NoSpeech(uint32_t, const char*)
{
    return 0;
}
float NoHeavyDamage(int32_t)
{
    return 0.0f;
}
bool NotCritical(int32_t)
{
    return false;
}
bool FlagBSet(int32_t)
{
    return true;
}
bool EnvironmentClear()
{
    return false;
}
bool DamageAudioOn()
{
    return true;
}
void RecordUse(uint32_t type)
{
    Log("CountWeaponUse", type);
}
void RecordAchievement(uint32_t achievement)
{
    Log("Achievement", achievement);
}
void RecordMusic(uint32_t song)
{
    Log("PlayMusic", song);
}
void RecordMusicStop()
{
    Log("StopMusic", 0);
}
void RecordSoundEvent(uint32_t sound, uint32_t value, uint32_t flag, uint32_t channel)
{
    Log("PlaySoundEvent", uint64_t(sound) << 40 | uint64_t(value) << 8 | (flag & 1u) << 4 | (channel & 15u));
}
void RecordRoadblock(int32_t competitor, int32_t target, float)
{
    Log("PlaceRoadblock", uint64_t(uint32_t(competitor)) << 32 | uint32_t(target));
}
} // namespace weapon_event_world_detail
using namespace weapon_event_world_detail;

namespace WeaponEventWorld
{
Links& GetLinks()
{
    return Table();
}

Links DefaultLinks()
{
    Links l;
    l.weaponButtonState = ButtonUp;
    l.getWeaponWish = NoWish;
    l.findWeaponSpeech = NoSpeech;
    l.getHeavyDamage = NoHeavyDamage;
    l.isCriticalDamage = NotCritical;
    l.getCarFlagB = FlagBSet;
    l.isSpeechEnvironmentSet = EnvironmentClear;
    l.isDamageAudioEnabled = DamageAudioOn;
    l.countWeaponUse = RecordUse;
    l.awardAchievement = RecordAchievement;
    l.playMusic = RecordMusic;
    l.stopMusic = RecordMusicStop;
    l.postPlaySoundEvent = RecordSoundEvent;
    l.placeRoadblock = RecordRoadblock;
    return l;
}

void ResetLinks()
{
    Table() = DefaultLinks();
}

uint32_t GetWeaponButtonState(uint32_t button)
{
    return button < kWeaponButtons && Table().weaponButtonState != nullptr ? Table().weaponButtonState(button) : 0;
}
bool GetWeaponWish(int32_t driver, uint8_t (&wished)[kWishTypes])
{
    for (uint8_t& w : wished)
        w = 0;
    return driver >= 0 && Table().getWeaponWish != nullptr && Table().getWeaponWish(driver, wished);
}
int32_t FindWeaponSpeech(uint32_t type, const char* name)
{
    return Table().findWeaponSpeech != nullptr ? Table().findWeaponSpeech(type, name) : 0;
}
float GetHeavyDamage(int32_t car)
{
    return car != -1 && Table().getHeavyDamage != nullptr ? Table().getHeavyDamage(car) : 0.0f;
}
bool IsCriticalDamage(int32_t car)
{
    return car != -1 && Table().isCriticalDamage != nullptr && Table().isCriticalDamage(car);
}
bool GetCarFlagB(int32_t car)
{
    return car == -1 || Table().getCarFlagB == nullptr || Table().getCarFlagB(car);
}
bool IsSpeechEnvironmentSet()
{
    return Table().isSpeechEnvironmentSet != nullptr && Table().isSpeechEnvironmentSet();
}
bool IsDamageAudioEnabled()
{
    return Table().isDamageAudioEnabled != nullptr && Table().isDamageAudioEnabled();
}
void CountWeaponUse(uint32_t type)
{
    if (Table().countWeaponUse != nullptr)
        Table().countWeaponUse(type);
}
void AwardAchievement(uint32_t achievement)
{
    if (Table().awardAchievement != nullptr)
        Table().awardAchievement(achievement);
}
void PlayMusic(uint32_t song)
{
    if (Table().playMusic != nullptr)
        Table().playMusic(song);
}
void StopMusic()
{
    if (Table().stopMusic != nullptr)
        Table().stopMusic();
}
void PostPlaySoundEvent(uint32_t sound, uint32_t value, uint32_t flag, uint32_t channel)
{
    if (Table().postPlaySoundEvent != nullptr)
        Table().postPlaySoundEvent(sound, value, flag, channel);
}
void PlaceRoadblock(int32_t competitor, int32_t target, float range)
{
    if (Table().placeRoadblock != nullptr)
        Table().placeRoadblock(competitor, target, range);
}
} // namespace WeaponEventWorld
