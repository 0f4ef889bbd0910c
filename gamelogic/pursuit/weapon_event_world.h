#pragma once
// What the weapon-event handlers read of, and post to, other parts of the game: the local
// player's four weapon buttons (its controller record's), an AI driver's weapon wish, the weapon
// types' speech tables, the race car's heavy-damage and critical-damage values and its flag B, the
// graphics environment flag of the racers' speech, the statistics and achievement recorders,
// the pursuit music, the damage sound and the roadblock placement. Each goes through one link of
// a table. The default links read the game's own: the buttons of the local player's controller
// record, the AI drivers' weapon requests, the cars' damage, the award tracker, the UI's song
// manager, the audio module's play-sound event and the roadblock spawning of the script API. The
// weapon speech tables, flag B, the environment flag and the damage-audio switch have no owner
// in the game yet: they answer "none" (flag B set, damage audio on). Tests put their own world
// in its place.
#include <cstdint>

namespace WeaponEventWorld
{
// The button states of the controller record: 2 is pressed this frame.
constexpr uint32_t kButtonPressed = 2;
constexpr uint32_t kWeaponButtons = 4;
constexpr uint32_t kWishTypes = 12;

struct Links
{
    // The state (0 up, 1 held, 2 pressed, 3 released) of weapon button 0..3 of the local player.
    uint32_t (*weaponButtonState)(uint32_t button) = nullptr;
    // The AI driver's weapon wish: true with the wished types set (entries 1..11).
    bool (*getWeaponWish)(int32_t driver, uint8_t (&wished)[kWishTypes]) = nullptr;
    // The speech event of that name in the weapon type's speech table; 0 or less when none.
    int32_t (*findWeaponSpeech)(uint32_t type, const char* name) = nullptr;
    // The car's damage fraction above its heavy-damage threshold (0..1, 0 below it).
    float (*getHeavyDamage)(int32_t car) = nullptr;
    bool (*isCriticalDamage)(int32_t car) = nullptr;
    // Flag B of the race car: its lamps are lit.
    bool (*getCarFlagB)(int32_t car) = nullptr;
    // The graphics module's environment flag the racers' speech waits for: night.
    bool (*isSpeechEnvironmentSet)() = nullptr;
    // The module's damage-audio switch; null: on.
    bool (*isDamageAudioEnabled)() = nullptr;
    void (*awardAchievement)(uint32_t achievement) = nullptr;
    void (*playMusic)(uint32_t song) = nullptr;
    void (*stopMusic)() = nullptr;
    // The audio module's play-sound event.
    void (*postPlaySoundEvent)(uint32_t sound, uint32_t value, uint32_t flag, uint32_t channel) = nullptr;
    // A roadblock weapon built and requested for the target, within the range.
    void (*placeRoadblock)(int32_t competitor, int32_t target, float range) = nullptr;
};

Links& GetLinks();
Links DefaultLinks();
void ResetLinks();

uint32_t GetWeaponButtonState(uint32_t button);
bool GetWeaponWish(int32_t driver, uint8_t (&wished)[kWishTypes]);
int32_t FindWeaponSpeech(uint32_t type, const char* name);
float GetHeavyDamage(int32_t car);
bool IsCriticalDamage(int32_t car);
bool GetCarFlagB(int32_t car);
bool IsSpeechEnvironmentSet();
bool IsDamageAudioEnabled();
void AwardAchievement(uint32_t achievement);
void PlayMusic(uint32_t song);
void StopMusic();
void PostPlaySoundEvent(uint32_t sound, uint32_t value, uint32_t flag, uint32_t channel);
void PlaceRoadblock(int32_t competitor, int32_t target, float range);
} // namespace WeaponEventWorld
