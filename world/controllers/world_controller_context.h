#pragma once
#include <cstdint>

#include "core/math/vector.h"

class ModuleCommandBuffer;
class RaceCarRecord;
class VoicePool;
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
};
