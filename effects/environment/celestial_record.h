#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Least version of the sky's celestial record (stars, sun and moon): made at once, and each draw
// recorded with its transform and brightness so the sky's callers can be checked.
struct CelestialRecord
{
    uint8_t created = 0;
    uint32_t draws = 0;
    KoMathVPU::Matrix44 lastTransform{};
    float lastBrightness = 0.0f;

    bool Create()
    {
        created = 1;
        return true;
    }
    void Draw(const KoMathVPU::Matrix44& transform, float brightness)
    {
        if (created == 0)
            return;
        ++draws;
        lastTransform = transform;
        lastBrightness = brightness;
    }
    void Release() { created = 0; }
};
