#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Least version of the animation subsystem's cursor: a time within one keyframed animation and
// the key pair and fraction that time falls on. The animation data begins with the u32 key
// count; the keys follow it, `stride` bytes apart.
struct AnimationCursor
{
    const uint8_t* data = nullptr;
    float secondsPerKey = 0.0f;
    float time = 0.0f;
    float startTime = 0.0f;
    float loopLength = 0.0f;
    float endTime = 0.0f;
    uint32_t stride = 0;
    uint32_t keyIndex = 0;
    uint32_t nextIndex = 0;
    const uint8_t* keyA = nullptr;
    const uint8_t* keyB = nullptr;
    float fraction = 0.0f;

    uint32_t GetKeyCount() const;
    // Sets the time and the key pair it falls on. A cursor without keys keeps only the time.
    void SetTime(float t);
    // Playback from t: the time and start time are t, the end the keys' span later. Data
    // without keys spans nothing.
    void StartAt(float t);
    // The time moves on by dt, wrapped by the loop length (0 without a loop).
    void Advance(float dt);
};

// Least version of the pose the samplers blend into: it keeps what was sampled, with which key
// layout and weight, in order.
struct AnimationPose
{
    static constexpr uint32_t kMaxSamples = 16;
    struct Sample
    {
        char layout; // 'A' or 'B'
        const AnimationCursor* cursor;
        float time;
        float weight;
    };
    Sample samples[kMaxSamples] = {};
    uint32_t count = 0;

    void Clear() { count = 0; }
};

// Sample the cursor's key pair at its fraction and blend it into the pose with the weight; A
// and B are the two key layouts.
void SampleQuantisedChannelsA(AnimationPose* pose, const AnimationCursor* cursor,
                              const KoMathVPU::Vector4& weight, uint32_t flags);
void SampleQuantisedChannelsB(AnimationPose* pose, const AnimationCursor* cursor,
                              const KoMathVPU::Vector4& weight, uint32_t flags);
