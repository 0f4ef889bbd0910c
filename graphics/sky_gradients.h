#pragma once
#include <cstdint>

#include "graphics/frame_constants.h"

struct KoRaster;

// The two 64-texel sky gradients (A and B) of four halves a texel, in a ring of two slots
// chosen by the frame's parity.
constexpr uint32_t kSkyGradientTexels = 64;
constexpr uint32_t kSkyGradientSlots = 2;

struct SkyGradients
{
    SkyGradientKey keys[2][kSkyGradientKeys] = {};
    KoRaster* textures[kSkyGradientSlots][2] = {};
    uint32_t parity = 0;
};

// The 256 floats of a gradient: for t = i / 64 the key segment holding t (the first colour
// below the first key, the last beyond the last), interpolated and squared.
void EvaluateSkyGradient(const SkyGradientKey keys[kSkyGradientKeys], float out[kSkyGradientTexels][4]);
