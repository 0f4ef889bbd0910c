#pragma once
#include <cstdint>
#include <span>

#include "audio/sound_tuning.h"
#include "core/math/shake_random.h"
#include "core/math/vector.h"

class Entity;
#include "audio/module/voice_pool.h"

// The car's siren sound record as the siren reads it: each list entry is the sound id of one
// entry record (its words at byte 32 and 36), and an empty end cue is 0.
struct SirenSoundRecord
{
    std::span<const uint64_t> horn;
    std::span<const uint64_t> alternate;
    std::span<const uint64_t> patterns;
    uint64_t endCue = 0;
};

// What the car record hands its siren: the listener words passed to every play, the sound
// record and the driver's siren state.
struct SirenBlock
{
    uint32_t sirenListener[2] = {};
    const SirenSoundRecord* sirenRecord = nullptr;
    int32_t sirenPattern = 0;
    float hornTimer = 0.0f;
    uint8_t sirenBlip = 0;
    uint8_t sirenSilenced = 0;
    float impactAudioTimer = 0.0f;
    float impactAudioValue = 0.0f;
    float engineLoad = 1.0f;
};

// The ring every siren draws from; reseeded whenever a car record is constructed.
ShakeRandom& GetSirenRandomRing();

// A police car's siren patterns and horn blips on a pair of voices that cross-fade when the
// pattern changes.
class SirenSound
{
public:
    enum LoopState : uint32_t
    {
        kNotStarted = 0,
        kIdle = 1,
        kFadingIn = 2,
        kPlaying = 3,
        kFadingOut = 4,
    };
    static constexpr uint64_t kRingSeed = 0xE9581A5626360B98ull;
    static constexpr float kFadeInTime = 0.2f;
    static constexpr float kFadeOutTime = 0.15f;

    void Construct();
    // Reseeds the shared ring and clears the siren.
    void Init();
    bool Start(Entity* car, VoicePool* voicePool, const SirenBlock* block);
    bool Stop();
    // step is the simulation clock's step times its scale.
    void Update(float dt, bool wrecked, float step, const SirenTuning& tuning);

    KoMathVPU::Vector4 fade = {};
    uint64_t next = 0;
    uint32_t voices[2] = {};
    uint8_t active = 0;
    uint32_t state = kNotStarted;
    Entity* carEntity = nullptr;
    VoicePool* pool = nullptr;
    const SirenBlock* sirenState = nullptr;
    int32_t lastPattern = -1;
    float lfoPhase = 0.0f;
    float lfoDepth = 0.0f;
    uint32_t envelopeState = 0;
    float envelopeLevel = 1.0f;
    float envelopeTimer = 0.0f;
    float blipTimer = 0.0f;
    float wreckedTime = 0.0f;
    uint8_t fromSpecialList = 0;
    uint8_t endCue = 0;

private:
    // The level the active voice had on the last update, for the start of a fade-out.
    float m_lastLevel = 0.0f;

    void Clear();
    void RequestFadeOut();
    void ChooseNext(int32_t m, bool hornRunning, bool wrecked);
    void StepLoop(float level, float pitch, float step);
    bool StartNext();
};
