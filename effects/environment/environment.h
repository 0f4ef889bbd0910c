#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Least version of the environment object: the values and queries the graphics module reads of
// it, held as settable fields until the environment's own evaluation fills them.
struct Environment
{
    // The key-light vector (`GetKeyLightVector`).
    KoMathVPU::Vector4 keyLightVector{0.0f, -1.0f, 0.0f, 0.0f};
    // The answer of the two-argument query, and the arguments it was last asked with.
    KoMathVPU::Vector4 queryValue{};
    float lastQuery[2] = {};
    uint32_t queries = 0;
    // The light value at any position (`GetLightValueAt`): 1.0 is full daylight.
    float lightValue = 1.0f;
    uint32_t lightValueReads = 0;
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
