#pragma once
#include <cstdint>

#include "audio/audio_module.h"
#include "core/math/vector.h"

// One sound voice of a pool; its state word is 3 to 9 while it sounds. A started voice holds
// the sound object the mixer plays it through. Play and Stop are still least forms that note
// their calls.
struct SoundVoice
{
    static constexpr uint32_t kStateStarted = 3;
    static constexpr uint32_t kPlaying = kStateStarted;

    uint32_t state = 0;
    void* soundObject = nullptr;

    void Reset()
    {
        state = 0;
        soundObject = nullptr;
    }
    bool IsActive() const { return state >= 3 && state < 10; }
    bool HasSoundObject() const { return soundObject != nullptr; }
    void Stop()
    {
        state = 0;
        ++stops;
    }
    void Play(uint64_t sound)
    {
        lastSound = sound;
        state = kPlaying;
        ++plays;
    }
    void SetPosition(const KoMathVPU::Vector4& p) { position = p; }
    void SetVelocity(const KoMathVPU::Vector4& v) { velocity = v; }

    uint64_t lastSound = 0;
    uint32_t stops = 0;
    uint32_t plays = 0;
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Least version of a voice pool: the bank it plays from, its voices and the reservations made
// on it. The bank counts as loaded once the audio module runs, or when a test sets `bankLoaded`.
// `deferSoundObjects`: 0 a started voice has its sound object at once, 1 at the pool's next
// update, 2 never.
class VoicePool
{
public:
    // Mode 2: the pool has its voices.
    static constexpr uint32_t kModeWithVoices = 2;
    static constexpr uint32_t kMaxReserved = 8;

    void InitForBank(uint32_t bank)
    {
        bankId = bank;
        mode = 0;
        voices = nullptr;
        voiceCount = 0;
        reservedCount = 0;
    }
    void SetVoices(SoundVoice* voiceArray, uint32_t count, uint8_t voiceFlag)
    {
        voices = voiceArray;
        voiceCount = voiceArray != nullptr ? count : 0;
        flag = voiceFlag;
        mode = kModeWithVoices;
    }
    bool HasVoices() const { return mode == kModeWithVoices; }
    bool IsBankLoaded(const AudioModule* audio) const
    {
        return bankLoaded == 1 || (bankLoaded == 0 && audio != nullptr && audio->IsRunning());
    }
    bool AreAllVoicesIdle() const
    {
        for (uint32_t i = 0; i < voiceCount; ++i)
            if (voices[i].IsActive())
                return false;
        return true;
    }
    void StopAll()
    {
        ++stopAllCalls;
        for (uint32_t i = 0; i < voiceCount; ++i)
            voices[i].Reset();
    }
    // The next voice not reserved yet, or null.
    SoundVoice* ReserveVoice()
    {
        if (reservedCount >= voiceCount || reservedCount >= kMaxReserved)
            return nullptr;
        return &voices[reservedCount++];
    }
    // A voice of the pool going back: it stops and is no longer reserved.
    void ReleaseVoice(SoundVoice* voice)
    {
        if (voice == nullptr)
            return;
        voice->Reset();
        ++releaseCalls;
    }
    // Voice start (state 3). The mixer hands the voice its sound object at once, or at the next
    // update while `deferSoundObjects` is set.
    void StartVoice(SoundVoice* voice)
    {
        if (voice == nullptr)
            return;
        voice->state = SoundVoice::kStateStarted;
        if (deferSoundObjects == 0)
            voice->soundObject = SoundObjectStandIn();
    }
    void Update(const AudioModule* audio, const void* listeners, bool clockStopped)
    {
        (void)audio;
        (void)listeners;
        lastClockStopped = clockStopped ? 1 : 0;
        ++updateCalls;
        HandOutSoundObjects();
    }
    // The update of a pool whose voices follow one vector (a submix's position).
    void UpdateVoices(const KoMathVPU::Vector4& vector)
    {
        lastVector = vector;
        ++updateCalls;
        HandOutSoundObjects();
    }

    uint32_t bankId = 0;
    uint32_t mode = 0;
    SoundVoice* voices = nullptr;
    uint32_t voiceCount = 0;
    uint32_t reservedCount = 0;
    uint8_t flag = 0;
    // 0: follows the audio module; 1: loaded; 2: held back.
    uint8_t bankLoaded = 0;
    uint8_t lastClockStopped = 0;
    uint8_t deferSoundObjects = 0;
    uint32_t stopAllCalls = 0;
    uint32_t updateCalls = 0;
    uint32_t releaseCalls = 0;
    KoMathVPU::Vector4 lastVector = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    static void* SoundObjectStandIn()
    {
        static uint32_t object;
        return &object;
    }
    void HandOutSoundObjects()
    {
        if (deferSoundObjects > 1)
            return;
        for (uint32_t i = 0; i < voiceCount; ++i)
            if (voices[i].IsActive() && voices[i].soundObject == nullptr)
                voices[i].soundObject = SoundObjectStandIn();
    }
};
