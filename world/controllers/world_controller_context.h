#pragma once
#include <cstdint>

#include "core/math/vector.h"

class EffectEmitterTable;
class ModuleCommandBuffer;
class RaceCarRecord;
struct AIData;
struct GameClock;
struct WeaponData;
class WeaponDataTable;
class WorldLightPool;
#include "audio/module/voice_pool.h"
class WorldObjectValueTable;
struct EnvironmentState;

// The audio settings fields the world's sounds are played with, by name. Until the audio module
// answers these itself its owner (or a test) fills them in.
struct AudioSettingsFields
{
    static constexpr uint32_t kFields = 8;
    struct Field
    {
        const char* name = nullptr;
        uint32_t words[2] = {};
    };

    // The two words of the named field, or null when there is no such field.
    const uint32_t* Find(const char* name) const;

    Field fields[kFields];
    // The vehicle-audio settings' impact strength above which a car's knock starts an object's
    // spot sound; unset until the audio settings are read.
    const float* vehicleImpactThreshold = nullptr;
};

// Where the world's sounds are heard from: the listener's position and velocity.
struct WorldListener
{
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
};

// What the world controllers read and post to outside their object. A null member is looked up
// in the module directory when it is used (the game-logic values, the graphics module's
// environment, the collision scene's inbox); tests set their own.
struct WorldControllerContext
{
    WorldObjectValueTable* values = nullptr;
    const EnvironmentState* environment = nullptr;
    ModuleCommandBuffer* sceneInbox = nullptr;
    const float* timeOfDay = nullptr; // seconds since midnight
    // The world's voices (set by the world module) and the audio settings fields.
    VoicePool* voices = nullptr;
    const AudioSettingsFields* audioSettings = nullptr;
    // Null while no one hears the world: self-played sounds then stay silent.
    const WorldListener* listener = nullptr;
    // The local player's race car and the race cars' inbox; tests set their own.
    RaceCarRecord* localPlayerCar = nullptr;
    ModuleCommandBuffer* raceCarInbox = nullptr;
    // The drawn sub-step flag, the simulation clock, the lights-on flag, the camera's place,
    // the render interface's emitters, the mode's weapons and the race cars by entity id; tests
    // set their own, the game finds them through the module directory.
    const bool* clockPaused = nullptr;
    const GameClock* simClock = nullptr;
    const bool* lightsOn = nullptr;
    const KoMathVPU::Vector4* cameraPosition = nullptr;
    EffectEmitterTable* emitters = nullptr;
    WeaponDataTable* weapons = nullptr;
    RaceCarRecord* (*findActiveRaceCar)(uint32_t entityId) = nullptr;
    // The AI road data, which the application sets once the traffic data is in; null gives no
    // road line.
    const AIData* aiData = nullptr;
    // The world's lights, from which an object's children take theirs (set by the world).
    WorldLightPool* lightPool = nullptr;

    // True on the drawn sub-step of a frame, when gated controllers do their work.
    bool IsClockPaused() const;
    // True while the simulation clock does not run (or there is none).
    bool IsSimClockStopped() const;
    // The simulation clock in whole seconds, 0 without one.
    uint32_t GetSimClockSeconds() const;
    // The simulation clock in seconds, 0 without one.
    double GetSimClockTime() const;
    // The environment's night lights are on.
    bool AreLightsOn() const;
    // The active camera's position; false without a camera.
    bool GetCameraPosition(KoMathVPU::Vector4& out) const;
    EffectEmitterTable* GetEmitters() const;
    // Marks the render interface's emitter writes (only when the table is the game's own).
    void SetEmittersBusy(bool on) const;
    const WeaponData* FindWeaponDataById(uint16_t id) const;
    // The race car of the entity id when it is active, else null.
    RaceCarRecord* FindActiveRaceCar(uint32_t entityId) const;

    // The game's time of day in seconds, 0 without the graphics module.
    float GetTimeOfDay() const;

    // The game-logic value of the pair, 0 when there is no table or no value.
    float GetValue(uint32_t objectId, uint32_t controllerId) const;
    // The environment's night-light factor, 0 without an environment.
    float GetLightSwitchFactor(uint32_t flags, uint32_t lightId) const;
    ModuleCommandBuffer* GetSceneInbox() const;
    // The local player's race car, null when there is none.
    RaceCarRecord* GetLocalPlayerCar() const;
    ModuleCommandBuffer* GetRaceCarInbox() const;
    // The two words of the named audio settings field, null without settings or field.
    const uint32_t* FindAudioSetting(const char* name) const;
    // The spot sounds' impact threshold, null while there are no vehicle-audio settings.
    const float* GetVehicleImpactThreshold() const;
};
