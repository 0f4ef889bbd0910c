#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"
#include "audio/audio_global_data.h"
#include "audio/audio_global_record.h"
#include "audio/sound_tuning.h"
#include "audio/vehicle_audio_values.h"
#include "core/math/vector.h"

namespace Ot::Jobs
{
class JobManager;
}

// Least version of the game audio module's lifecycle. Prepare is handed the second job manager,
// the one with a single worker, on which the mixer work runs.
class AudioModule : public ModuleStandIn
{
public:
    AudioModule() : ModuleStandIn("Audio", 9) { state = 1; }

    void Initialise()
    {
        Log("Initialise");
        state = 1;
    }
    // Start-up also asks for the global record; the module's updates pick it up once it has
    // loaded (or failed, leaving the defaults).
    bool Prepare(Ot::Jobs::JobManager* jobManager)
    {
        lastJobManager = jobManager;
        globalData.Start();
        return StandInPrepare(reinterpret_cast<uintptr_t>(jobManager));
    }
    void Update()
    {
        Log("Update");
        if (globalData.Poll() && !globalDataTaken)
        {
            globalDataTaken = true;
            globalRecord = &globalData.record;
        }
    }
    // Completes in one call; the module then stands in state 10.
    bool Shutdown()
    {
        const bool done = StandInShutdown();
        if (done)
            state = 10;
        return done;
    }
    void Release() { Log("Release"); }

    // Message kind 0 of the audio inbox: a pool's voices registered under a name. The caller
    // marks the inbox busy around the post; false (and nothing posted) when the inbox is full.
    static bool PostRegisterVoiceSet(ModuleCommandBuffer& inbox, uint32_t voiceType, uint32_t playerFlag,
                                     uint32_t poolId, uint32_t voiceCount, const char* name);

    // What the current configuration gives the vehicle sounds: the resource number of the
    // competitor sound set and an integer setting the vehicle voices are updated with.
    struct Configuration
    {
        uint32_t competitorSoundsNumber = 0;
        int32_t vehicleSetting = 0;
        // How many competitor engines may sound at once.
        uint32_t engineChannelCount = 2;
        AudioDelaySettings delaySettings;
    };
    const Configuration& GetConfiguration() const { return configuration; }
    const KoMathVPU::Vector4& GetListenerPosition() const { return listenerPosition; }
    // The listener set the voice pools are updated with.
    const void* GetListeners() const { return &listenerPosition; }

    uint32_t GetState() const { return state; }
    // The player's sound setting: false while sound is off.
    bool IsSoundEnabled() const { return soundEnabled != 0; }
    const KoMathVPU::Matrix44& GetListenerMatrix() const { return listenerMatrix; }
    const SoundTuning* GetSoundTuning() const { return &soundTuning; }
    const SirenTuning& GetSirenTuning() const { return sirenTuning; }
    const AudioDelaySettings& GetDelaySettings() const { return configuration.delaySettings; }
    // The module's sound data; null until it is loaded.
    const AudioSoundData* GetSoundData() const { return soundData; }
    // The play arguments of the vehicles heard from outside: one record the race cars share and
    // one the traffic shares.
    const SoundPlaySettings* GetVehiclePlaySettings(bool raceCar) const
    {
        return raceCar ? &raceCarPlaySettings : &trafficPlaySettings;
    }

    // The play-argument pair of a traffic voice: kind 0 a vehicle model's own sound, kind 1 the
    // shared traffic sound. Null while the pair is not given (both words 0).
    const uint32_t* TrafficVoiceSettings(uint32_t kind) const
    {
        const uint32_t* pair = kind == 0 ? trafficVoiceSettings[0] : kind == 1 ? trafficVoiceSettings[1] : nullptr;
        return pair != nullptr && (pair[0] != 0 || pair[1] != 0) ? pair : nullptr;
    }

    Ot::Jobs::JobManager* lastJobManager = nullptr;
    Configuration configuration;
    SoundTuning soundTuning;
    SirenTuning sirenTuning;
    const AudioSoundData* soundData = nullptr;
    // The listener words of a sound heard from the default listener.
    uint32_t defaultListener[2] = {};
    // The traffic vehicles' listener.
    uint32_t secondDefaultListener[2] = {};
    // The race cars' single engine layer plays entry (race-car slot modulo the count).
    const uint32_t* raceCarEngineSounds = nullptr;
    uint32_t raceCarEngineSoundCount = 0;
    // The siren wobble depths of a light, medium and heavy car hit, and of a hit on the world.
    float vehicleImpactValues[3] = {};
    // What the race cars' hit sounds are tuned by.
    VehicleAudioValues vehicleAudio;
    float surfaceImpactValue = 0.0f;
    // How far the car sounds drift in a second.
    KoMathVPU::Vector4 soundDrift = {};
    // The environment data the race cars' listener reads; null until it is loaded.
    const AudioGlobalRecord* globalRecord = nullptr;
    // What the start-up load gave; globalRecord names it from the first update after the load.
    AudioGlobalData globalData;
    bool globalDataTaken = false;
    SoundPlaySettings raceCarPlaySettings;
    SoundPlaySettings trafficPlaySettings;
    uint32_t trafficVoiceSettings[2][2] = {};
    uint8_t soundEnabled = 1;
    KoMathVPU::Matrix44 listenerMatrix = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                           {0.0f, 1.0f, 0.0f, 0.0f},
                                           {0.0f, 0.0f, 1.0f, 0.0f},
                                           {0.0f, 0.0f, 0.0f, 1.0f}}};
    KoMathVPU::Vector4 listenerPosition = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The registration as it lies in the audio inbox; the name is a constant text of the poster.
struct RegisterVoiceSetCommand
{
    static constexpr uint32_t kKind = 0;
    uint32_t voiceType;
    uint32_t playerFlag;
    uint32_t poolId;
    uint32_t voiceCount;
    const char* name;
};
static_assert(offsetof(RegisterVoiceSetCommand, voiceCount) == 12 &&
              offsetof(RegisterVoiceSetCommand, name) == 16);

inline bool AudioModule::PostRegisterVoiceSet(ModuleCommandBuffer& inbox, uint32_t voiceType,
                                              uint32_t playerFlag, uint32_t poolId, uint32_t voiceCount,
                                              const char* name)
{
    void* place = inbox.AllocateCommand(sizeof(RegisterVoiceSetCommand), RegisterVoiceSetCommand::kKind);
    if (place == nullptr)
        return false;
    *static_cast<RegisterVoiceSetCommand*>(place) = {voiceType, playerFlag, poolId, voiceCount, name};
    return true;
}

// One tag per command.
using AudioInbox = ModuleCommandBufferStorage<32, 1024, true>;
