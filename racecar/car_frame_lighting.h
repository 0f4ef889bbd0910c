#pragma once
// What the cars of one frame are drawn with besides their own state: each car's lighting set-up
// and key-light array as the lamp lighting leaves them, and the frame's fog for cars.
#include <cstdint>

#include "core/math/vector.h"
#include "effects/environment/dynamic_lighting_setup.h"
#include "graphics/fog_parameters.h"

struct CarFrameLighting
{
    static constexpr uint32_t kCars = 8;
    static constexpr uint32_t kLightArrayVectors = 16;

    DynamicLightingSetup setups[kCars];
    uint32_t setupCount = 0;
    // Vectors 0..7 key-light directions, 8..15 their colours.
    KoMathVPU::Vector4 lightArrays[kCars][kLightArrayVectors] = {};
    uint32_t arrayCount = 0;
    FogParameters fog = {};

    CarFrameLighting()
    {
        for (DynamicLightingSetup& s : setups)
            s.Reset();
    }
};
