/*
 * Works out single texels of the bloom, depth-of-field, composite and heat-haze passes as plain
 * functions of their inputs. Nothing is stored between calls, and both bloom functions share one
 * luminance weighting.
 */
#include "effects/postfx/post_fx_pixel_reference.h"

#include <cmath>

#include "core/math/scalar.h"


using KoMathVPU::Vector4;

namespace
{
float Luminance(const Vector4& s)
{
    return 0.299f * s.x + 0.587f * s.y + 0.114f * s.z;
}
} // namespace

Vector4 BloomDownsampleTexel(const Vector4& s, const Vector4& k)
{
    const float m = ko::math::Clamp01(Luminance(s) * std::sqrt(k.y) * k.x);
    // A channel equal to k.w is kept, matching the program's cmp, which tests c - k.w >= 0.
    auto cut = [&](float c) { return c >= k.w ? c : 0.0f; };
    return {cut(s.x), cut(s.y), cut(s.z), k.z * (1.0f - m) + m};
}

Vector4 BloomThresholdTexel(const Vector4& s, float gain, float bias)
{
    const float w = ko::math::Clamp01(Luminance(s) * gain - bias);
    return {s.x * w, s.y * w, s.z * w, s.w};
}

float DepthOfFieldTapWeight(float d, float k4, float k5)
{
    float size = k4 * d + k5;
    // Only the negative side is limited: a size of -1 becomes -0.3 and weighs 0.307, while +1
    // weighs 1.
    if (size < -0.3f)
        size = -0.3f;
    return 0.99f * std::fabs(size) + 0.01f;
}

Vector4 CompositeEverythingOff(const Vector4& source, const Vector4& bloom, float contrast, float headroom)
{
    auto channel = [&](float s, float b)
    {
        const float c = ko::math::Clamp01(s * headroom);
        return (c + b * (1.0f - c)) * bloom.w * contrast;
    };
    return {channel(source.x, bloom.x), channel(source.y, bloom.y), channel(source.z, bloom.z), 1.0f};
}

float HeatHazeSpread(float qw, float d)
{
    return d >= 1.0f ? 0.0f : ko::math::Clamp01(qw);
}
