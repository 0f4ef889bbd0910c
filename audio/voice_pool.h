#pragma once
#include <cstdint>

#include "audio/audio_module.h"
#include "core/math/vector.h"

// One sound voice of a pool; its state word is 3 to 9 while it sounds. Least version: playing
// makes it active and the calls are noted.
struct SoundVoice
{
    static constexpr uint32_t kPlaying = 3;

    uint32_t state = 0;

    void Reset() { state = 0; }
    bool IsActive() const { return state >= 3 && state < 10; }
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
    void Update(const AudioModule* audio, const void* listeners, bool clockStopped)
    {
        (void)audio;
        (void)listeners;
        lastClockStopped = clockStopped ? 1 : 0;
        ++updateCalls;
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
    uint32_t stopAllCalls = 0;
    uint32_t updateCalls = 0;
};
