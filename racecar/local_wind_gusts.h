#pragma once
// Short wind gusts at the end points of the listener's three probes (left, right, up) along which
// an obstacle has lately come closer, while the local car is fast enough.
#include <cstdint>

#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "platform/ptr32.h"
#include "racecar/audio_environment.h"

#include "audio/module/voice_pool.h"

// A gust sound definition: its sound list and the speed ratios it rises between, and how much
// the pitch rises with it.
struct GustDefinition
{
    Ptr32<const uint32_t> sounds;
    uint32_t soundCount = 0;
    float lowRatio = 0.0f;
    float highRatio = 0.0f;
    float pitchRange = 0.0f;
};

struct LocalWindGusts
{
    static constexpr uint32_t kMaxGusts = 8;
    static constexpr uint32_t kProbes = 3;

    struct Gust
    {
        uint32_t first = 0;
        uint32_t second = 0;
        uint32_t probe = 0;
    };

    // One voice of a gust on pool B: 0 when the list is empty or the car is too slow. The draw
    // takes the generator's upper 32 bits, then steps it.
    static uint32_t StartGustVoice(const KoMathVPU::Matrix44& transform, float speedRatio,
                                   const GustDefinition& gust, VoicePool& pool, uint64_t& randomState,
                                   const uint32_t listenerWords[2]);
    // The gust step of one sub-step. ready: the car is fully ready and in the vehicle world.
    void Update(bool ready, float speedRatio, float threshold, const KoMathVPU::Matrix44& carMatrix,
                const ListenerProbe probes[kProbes], const GustDefinition& first,
                const GustDefinition& second, VoicePool& pool, uint64_t& randomState,
                const uint32_t listenerWords[2]);

    Gust activeGusts[kMaxGusts];
    uint32_t gustCount = 0;
};
