#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Least version of the environment object: the values and queries the graphics module reads of
// it, held as settable fields until the environment's own evaluation fills them.
// The environment's time of day: what the time-of-day command sets and the accessors read.
struct EnvironmentTimeOfDay
{
    float current = 43200.0f;
    float start = 43200.0f;
    float target = 43200.0f;
    float rate = 0.0f; // seconds of day per second
    uint32_t flags = 0;
    float extra = 0.0f;
    float blend = 0.0f;
};

struct Environment
{
    EnvironmentTimeOfDay timeOfDay;

    // The key-light vector (`GetKeyLightVector`).
    KoMathVPU::Vector4 keyLightVector{0.0f, -1.0f, 0.0f, 0.0f};
    // The answer of the two-argument query, and the arguments it was last asked with.
    KoMathVPU::Vector4 queryValue{};
    float lastQuery[2] = {};
    uint32_t queries = 0;
    // The light value at any position (`GetLightValueAt`): 1.0 is full daylight.
    float lightValue = 1.0f;
    uint32_t lightValueReads = 0;
    // The current and start time become `from`, the target `to`; the blend starts again.
    void HandleTimeOfDayCommand(float from, float to, float rate, uint32_t flags, float extra)
    {
        timeOfDay.current = from;
        timeOfDay.start = from;
        timeOfDay.target = to;
        timeOfDay.rate = rate;
        timeOfDay.flags = flags;
        timeOfDay.extra = extra;
        timeOfDay.blend = 0.0f;
    }
    void GetKeyLightVector(KoMathVPU::Vector4& out) const { out = keyLightVector; }
    KoMathVPU::Vector4 Query(float a, float b)
    {
        lastQuery[0] = a;
        lastQuery[1] = b;
        ++queries;
        return queryValue;
    }
    float GetLightValueAt(const KoMathVPU::Vector4& /*position*/)
    {
        ++lightValueReads;
        return lightValue;
    }
};
