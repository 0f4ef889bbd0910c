#pragma once
// The impulse-response reverb round the listener: one voice that loads its responses from the
// reverb bundle, swaps between the exterior and the interior pair as the camera moves into or
// out of the car, and follows the current zone's filters and wet level and the local car's speed.
#include <cstdint>

#include "audio/audio_global_record.h"
#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_id.h"

class AudioEnvironment;

// What the reverb reads of the frame besides the environment.
struct ReverbFrame
{
    const AudioModule* audio = nullptr;
    // The simulation clock is not running.
    bool paused = false;
    // The player camera is the in-car one.
    bool interior = false;
    // The local player's race car, when there is one: its velocity (m/s).
    bool hasLocalCar = false;
    KoMathVPU::Vector4 localCarVelocity{};
    // From the race cars' audio data: the speed (mph) of the full speed effect and its level.
    float fullEffectSpeed = 0.0f;
    float fullSpeedLevel = 1.0f;
};

class IrReverbController
{
public:
    static constexpr uint32_t kBank = 24;
    static constexpr uint32_t kVoiceType = 13;
    static constexpr uint32_t kLoadFlags = 6;
    static constexpr uint32_t kResponseType = 6;
    static constexpr uint32_t kResponseTag = ResourceId::NumberedTag;
    static constexpr float kSmoothing = 0.1f;
    static constexpr float kLowPassOff = 24000.0f;
    static constexpr float kMetresPerSecondToMph = 2.236936f;

    enum : uint32_t
    {
        kLoadIdle = 0,
        kLoadRequesting = 1,
        kLoadBundle = 2,
        kLoadAcquiring = 3,
        kLoadResources = 4,
        kLoaded = 5,
    };

    void Construct();
    // True once the voice is registered and reserved; the registration goes to the audio inbox.
    bool Prepare(ModuleCommandBuffer* audioInbox);
    // One step of loading the impulse responses named by the audio side's global record.
    void UpdateLoad(const AudioGlobalRecord* global);
    void Update(const AudioEnvironment& environment, const ReverbFrame& frame);
    // The entries each pair loads, [pair][0] first and [pair][1] second: a missing second entry of
    // the interior pair falls back to the exterior's, and a pair with a first entry only plays it
    // as its second.
    static void ChooseEntries(const AudioGlobalRecord* global, DovResource::THandle out[2][2]);

    VoicePool pool;
    ReverbVoice voiceStorage[1];
    SoundVoice* voicePointers[1] = {&voiceStorage[0]};
    BundleLoadList bundles;
    ResourceAcquireList resources;
    // Pair 0 exterior, pair 1 interior; each a first and a second response.
    DovResource::THandle impulseResponses[2][2];
    ReverbVoice* reverbVoice = nullptr;
    int32_t currentPair = -1;
    uint32_t loadState = kLoadIdle;
    // The audio side's two words handed over with a pair.
    uint32_t outputWords[2] = {};
};
