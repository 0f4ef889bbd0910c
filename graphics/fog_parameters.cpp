/*
 * Computes fog on the CPU, as a colour and amount for a single ray or as a tint on a grey ambient.
 * FogParameters::Set prepares the vectors that ComputeFogColour later reads, so it or an
 * equivalent fill must come first. The ambient functions use only their arguments, with
 * GraphicsModule supplying its own flag.
 */
#include "graphics/fog_parameters.h"

#include <cmath>

#include "graphics/graphics_module.h"

using KoMathVPU::Vector4;

namespace
{
float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

void FogParameters::Set(FogParameters& out, const Vector4& distance, const Vector4& height, float towardAlpha,
                        float angleOffset, const Vector4& lightDirection, const Vector4& awayColour,
                        const Vector4& towardColour)
{
    out.distance = distance;
    out.height = height;
    // ComputeFogColour takes its away alpha from blend.x, so distance.w ends up as that alpha.
    out.blend = Vector4{distance.w, towardAlpha, angleOffset, distance.w};
    const float x = lightDirection.x;
    const float z = lightDirection.z;
    const float length = std::sqrt(x * x + z * z);
    // A light straight up or down has no horizontal direction: no direction at all, so the fog
    // mixes its two colours evenly rather than dividing by zero.
    if (length > 0.0f && std::isfinite(length))
        out.keyLight = Vector4{x / length, 0.0f, z / length, lightDirection.w / length};
    else
        out.keyLight = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    out.toward = towardColour;
    out.away = awayColour;
}

void FogParameters::ComputeFogColour(Vector4& out, const Vector4& eye, const Vector4& point) const
{
    const float dx = point.x - eye.x;
    const float dy = point.y - eye.y;
    const float dz = point.z - eye.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    if (!(squared > 0.0f))
    {
        // No ray: no direction to colour by and nothing between eye and point.
        out = Vector4{away.x, away.y, away.z, 0.0f};
        return;
    }
    const float len = std::sqrt(squared);
    const float r = _mm_cvtss_f32(KoMathVPU::ReciprocalSqrtRefined(_mm_set1_ps(squared)));
    // A zero key light leaves 0.5 - blend.z, whatever the ray's direction.
    const float c = Clamp01(
        ((dx * r) * keyLight.x + (dy * r) * keyLight.y + (dz * r) * keyLight.z + 1.0f) * 0.5f - blend.z);

    const float red = away.x + (toward.x - away.x) * c;
    const float green = away.y + (toward.y - away.y) * c;
    const float blue = away.z + (toward.z - away.z) * c;
    const float alpha = blend.x + (blend.y - blend.x) * c;

    const float h = Clamp01(distance.x * len - distance.y);
    // With distance (0.01, 0, 2) and a length of 50, h is 0.5 and p is 0.25.
    const float p = float(std::pow(double(h), double(distance.z)));

    // s falls from 1 towards 0 as the exponent grows and is 0.5 at exponent 0; an overflowing exp2
    // just gives 0.
    const float s = 1.0f / (std::exp2(height.y + height.x * dy) + 1.0f);
    // A level ray divides by its rise: take the term's limit at a small rise of the same sign.
    float rise = dy;
    if (std::fabs(rise) < kFogLevelRayRise)
        rise = rise < 0.0f ? -kFogLevelRayRise : kFogLevelRayRise;
    // The absolute value keeps g at or below 1 for rising and falling rays alike.
    const float w = std::fabs((s * height.z - height.w) / rise * len);
    const float g = std::exp2(-w);

    // g = 1 leaves the plain p x alpha, and g = 0 gives full fog.
    out = Vector4{red, green, blue, 1.0f - (1.0f - p * alpha) * g};
}

void ComputeFoggedAmbient(Vector4& out, const Vector4& f, const Vector4& colour, uint8_t foggedAmbientFlag)
{
    const float grey = kFoggedAmbientGrey;
    if (foggedAmbientFlag == 0)
    {
        out = Vector4{colour.w * grey, colour.w * grey, colour.w * grey, 0.0f};
        return;
    }
    const float h = Clamp01(f.x * kFoggedAmbientDistance - f.y);
    // colour.w scales the tint after the power: h = 0.5, exponent 2 and w = 1 give k = 0.25,
    // leaving 0.225 of grey.
    const float k = float(std::pow(double(h), double(f.z))) * colour.w;
    out = Vector4{grey * (1.0f - k) + colour.x * k, grey * (1.0f - k) + colour.y * k,
                  grey * (1.0f - k) + colour.z * k, 0.0f};
}

// The leading :: in the call is needed, since the plain name would find this member instead of the
// free function.
void GraphicsModule::ComputeFoggedAmbient(Vector4& out, const Vector4& fogDistance,
                                          const Vector4& colour) const
{
    ::ComputeFoggedAmbient(out, fogDistance, colour, foggedAmbientFlag);
}
