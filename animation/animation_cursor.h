#pragma once
// A playback time within one clip and the pair of neighbouring keys and the fraction that time
// falls on, with looping. Its owner binds it (clip, key rate, clip word), restarts it, then sets
// or advances it every frame.
#include <cstdint>

#include "resource/animation_resources.h"

struct AnimationCursor
{
    const AnimationClip* clip = nullptr;
    const uint8_t* keyA = nullptr; // key record at keyIndexA
    const uint8_t* keyB = nullptr; // key record at keyIndexB
    float keysPerSecond = 0.0f;    // copied from the clip by the owner
    float secondsPerKey = 0.0f;    // 1 / keysPerSecond, set by the owner
    float fraction = 0.0f;         // between key A and key B
    float time = 0.0f;
    float start = 0.0f; // the time at which key 0 plays
    float end = 0.0f;   // the end time, also the wrap period of Advance
    uint32_t keyIndexA = 0;
    uint32_t keyIndexB = 0;
    uint32_t clipWord = 0; // copied from the clip by the owner

    // The time, the key pair it falls on (the key index truncates, the fraction floors) and the
    // fraction. Without a clip (or a clip with no keys) only the time is kept.
    void SetTime(float t);
    // The time moves on by dt, wrapped by `end` (an end of 0 never wraps), then SetTime.
    void Advance(float dt);
    // Time and start are t0, the end the clip's span later. Without a clip the end is t0.
    void Restart(float t0);

    const AnimationClip* GetClip() const { return clip; }
    const uint8_t* GetKeyA() const { return keyA; }
    const uint8_t* GetKeyB() const { return keyB; }
    float GetFraction() const { return fraction; }
    uint32_t GetKeyIndexA() const { return keyIndexA; }
    uint32_t GetKeyIndexB() const { return keyIndexB; }
    // The bound clip's key count; 0 without a clip.
    uint32_t GetKeyCount() const { return clip != nullptr ? clip->keyCount : 0; }
};
