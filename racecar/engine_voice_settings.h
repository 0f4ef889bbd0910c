#pragma once
#include <cstddef>

#include "core/math/vector.h"

// One of the race-car module's two engine voice setting records (80 bytes): where the voice sits,
// its level and four values the player's delay-line voices take.
struct EngineVoiceSettings
{
    KoMathVPU::Vector4 position{};
    float level = 0.0f;
    float value1 = 0.0f;
    float value2 = 0.0f;
    float unused0 = 0.0f;
    float value3 = 0.0f;
    float value4 = 0.0f;
    float unused1[10] = {};
};
static_assert(sizeof(EngineVoiceSettings) == 80);
static_assert(offsetof(EngineVoiceSettings, level) == 16 && offsetof(EngineVoiceSettings, value1) == 20 &&
              offsetof(EngineVoiceSettings, value2) == 24 && offsetof(EngineVoiceSettings, value3) == 32 &&
              offsetof(EngineVoiceSettings, value4) == 36);
