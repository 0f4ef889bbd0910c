#pragma once
// The race car's engine sound in the race: the engine-sound object that plays the idle sound,
// the engine layers cross-faded over the bank's engine-speed bands (or one layer playing the
// audio side's sound for the car), and the suspension bumps. Main simulation thread only.
#include <cstdint>

#include "core/math/vector.h"

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
struct RaceCarEngineBand;

// One sound played on a voice of the car's engine pool, with the state a caller asks after.
struct RaceCarEngineVoice
{
    VoicePool* pool = nullptr;
    uint32_t voice = 0;
    // The last gear ratio, load and engine speed given while the voice played.
    float parameters[3] = {};

    // The voice's state, 0 once it has ended or while none plays.
    uint32_t State() const;
    bool Play(uint32_t sound, const uint32_t listenerWords[2]);
    void Stop();
    // Fades out over a short release and lets go of the voice.
    void Release();
    void SetLevel(float level);
    void SetPitch(float pitch);
    // The gear ratio, the load and the engine speed, for the voice's own shaping.
    void SetParameters(float gearRatio, float load, float engineSpeed);
};

struct RaceCarEngineSound
{
    static constexpr uint32_t kMaxLayers = 4;
    static constexpr uint32_t kInvalidSound = 0xFFFFFFFFu;
    static constexpr uint32_t kForward = 0;
    static constexpr uint32_t kReverse = 1;
    static constexpr float kReleaseTime = 0.1f;
    // A bump's level is its impact speed over this.
    static constexpr float kBumpScale = 10000.0f;

    // The idle sound's object; null while the sounds are stopped.
    RaceCarEngineVoice* engineSoundObject = nullptr;
    RaceCarEngineVoice ownSoundObject;
    RaceCarEngineVoice engineLayers[kMaxLayers];
    uint32_t engineLayerCount = 0;
    uint32_t engineLayerMode = kForward;
    uint32_t layerSoundIds[kMaxLayers] = {kInvalidSound, kInvalidSound, kInvalidSound, kInvalidSound};
    uint32_t bumpVoices[4] = {};
    uint32_t bumpBankIndex = 0;

    // Every layer stopped and released, and their sounds forgotten.
    void ReleaseLayers();
    // One half's two layers (first, first + 1) across the band the engine speed lies in; weight
    // is the half's share (the load, or one minus it). Bands and their count come from data.
    void CrossFadeHalf(uint32_t first, const RaceCarEngineBand* bands, uint32_t count, bool onLoad,
                       float engineSpeed, float weight, const uint32_t listenerWords[2]);
};
