#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The fog of one frame for what is not drawn through the deferred composite (transparent car
// parts, characters, traffic, blob shadows): the colour turns from the away colour towards the
// toward-the-light colour as a ray looks into the key light, and the amount grows with distance
// and is reduced by a logistic height term.
struct alignas(16) FogParameters
{
    KoMathVPU::Vector4 distance; // x: amount per unit of distance; y: offset; z: exponent
    KoMathVPU::Vector4 height;   // x: slope; y: offset; z: scale; w: bias
    KoMathVPU::Vector4 blend;    // x: alpha away from the light; y: toward it; z: angle offset
    KoMathVPU::Vector4 keyLight; // xyz: unit direction of the key light, horizontal
    KoMathVPU::Vector4 toward;   // rgb: colour looking toward the light
    KoMathVPU::Vector4 away;     // rgb: colour looking away from it

    // Distance and height copied; blend = (distance.w, toward alpha, angle offset, distance.w);
    // the light direction flattened to the horizontal plane and normalised (w divided alike); a
    // vertical light gives the zero direction.
    static void Set(FogParameters& out, const KoMathVPU::Vector4& distance, const KoMathVPU::Vector4& height,
                    float towardAlpha, float angleOffset, const KoMathVPU::Vector4& lightDirection,
                    const KoMathVPU::Vector4& awayColour, const KoMathVPU::Vector4& towardColour);

    // (r, g, b, amount) for the ray from the eye to the point.
    void ComputeFogColour(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& eye,
                          const KoMathVPU::Vector4& point) const;
};
static_assert(sizeof(FogParameters) == 96);

// Below this the height term's division by the ray's rise is evaluated at +/- this rise, its
// limit, instead of dividing by (nearly) zero.
constexpr float kFogLevelRayRise = 1.0e-4f;

// The fogged ambient's reference distance and grey.
constexpr float kFoggedAmbientDistance = 200.0f;
constexpr float kFoggedAmbientGrey = 0.3f;

// The grey ambient (0.3, 0.3, 0.3, 0) tinted by the fog at the reference distance; with the flag
// clear only colour.w x the grey.
void ComputeFoggedAmbient(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& fogDistance,
                          const KoMathVPU::Vector4& colour, uint8_t foggedAmbientFlag);
