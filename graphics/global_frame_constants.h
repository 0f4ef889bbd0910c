#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "graphics/frame_constants.h"

struct ShaderConstantSet;

// What the environment's frame-values step hands the frame constants: lighting, fog, scattering,
// exposure, depth, the sky and projected-shadow records and the packed irradiance. The
// environment fills it; until it does these are its start values.
struct alignas(16) EnvironmentFrameValues
{
    KoMathVPU::Vector4 keyLightDirection{0, -1, 0, 0};
    KoMathVPU::Vector4 keyLightColour{1, 1, 1, 1};
    KoMathVPU::Vector4 fogColour{};
    KoMathVPU::Vector4 scattering{};
    KoMathVPU::Vector4 layerFog{};
    KoMathVPU::Vector4 environment[2] = {};
    KoMathVPU::Vector4 secondFog{};
    KoMathVPU::Vector4 irradiance[7] = {};
    float whiteLevel = 1.0f;      // e
    float exposureDivisor = 1.0f; // w
    float depthA = 1.0f;
    float depthB = 8.0f;
    // {v, a, b, c, d}
    float projectedShadow[5] = {0, 0, 0, 1, 0};
    // {s0 .. s6}
    float sky[7] = {};
    FrameFogBlock fog{};
    FrameEnvironmentBlock lightAndShadow{};
};

// The wetness the reflection shaders get outside the car-select screen.
constexpr float kRoadWetness = 0.019f;
constexpr uint32_t kBoneMatrices2Weights = 24;
