#pragma once
// The rush of air around a fast car: four looping voices whose levels and pitch follow the car's
// speed and how open the space around the listener is.
#include <cstdint>

#include "core/math/vector.h"

class AudioModule;
#include "audio/module/voice_pool.h"

// The wind data of a car: the speeds the wind rises between, a sound per voice, a gain and three
// shaping values.
struct WindData
{
    float lowSpeed = 0.0f;
    float highSpeed = 0.0f;
    uint32_t sounds[4][2] = {};
    float gain = 0.0f;
    float shaping[3] = {};
};

// How far each of the listener's three probes reached before it hit something (1.0 all the way).
struct WindEnvironment
{
    float hitFraction[3] = {1.0f, 1.0f, 1.0f};
};

class WindSoundHolder
{
public:
    static constexpr uint32_t kRing = 5;

    struct Filter
    {
        float value = 0.0f;
        float offset = 0.0f;
    };

    // Voices C and D always play, A and B only when A exists; each with its listener words.
    void Start(const WindData& data, const uint32_t listenerWords[2]);
    void Stop();
    // clamp((speed - low) / (hi - low), 0, 1) with hi at least low + 1.
    static float SpeedFactor(float speed, const WindData& data);
    void Update(float speed, const WindEnvironment& environment, const WindData& data,
                const AudioModule& audio, const uint32_t listenerWords[2]);

    float ring[kRing] = {};
    Filter filters[3];
    SoundVoice* voiceA = nullptr;
    SoundVoice* voiceB = nullptr;
    SoundVoice* voiceC = nullptr;
    SoundVoice* voiceD = nullptr;
    uint32_t ringIndex = 0;
    uint8_t started = 0;
};
