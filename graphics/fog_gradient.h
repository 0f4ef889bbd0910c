#pragma once
#include <cstdint>

#include "core/math/vector.h"

class IAllocator;
struct KoRaster;

// The fog blend across the view, tabulated for the composite: 64 texels of four halves, in a
// ring of five textures so the frame writes one while the device may still read the others.
constexpr uint32_t kFogGradientTexels = 64;
constexpr uint32_t kFogGradientSlots = 5;

struct FogGradientRing
{
    KoRaster* textures[kFogGradientSlots] = {};
    uint32_t count = 0;
    uint32_t index = 0;
    uint32_t rounds = 0;
    IAllocator* allocator = nullptr;

    KoRaster* Current() const { return count != 0 ? textures[index % count] : nullptr; }
};

// sin(2 pi t) as its Taylor series up to the 19th power.
float FogTurnSine(float turns);
// The cosine and sine of an angle in radians through the folded series.
float FogCosine(float radians);
float FogSine(float radians);

// The 64 entries of the gradient (colour and alpha) between the view's two edge directions.
// T and A are the toward and away colours, L the key-light direction, `camera` the view's camera
// matrix (row 0 side, row 2 forward), `fieldOfView` horizontal in radians.
void EvaluateFogGradient(const KoMathVPU::Vector4& toward, const KoMathVPU::Vector4& away,
                         const KoMathVPU::Vector4& keyLight, const KoMathVPU::Matrix44& camera,
                         float fieldOfView, float towardAlpha, float awayAlpha, float angleOffset,
                         float out[kFogGradientTexels][4]);
