#include "ui/runtime/ui_colour.h"

#include <cmath>

namespace DovUI
{
namespace
{
constexpr float kLinearLimit = 0.0031308f;
constexpr float kLinearSlope = 12.92f;
constexpr float kCurveScale = 1.055f;
// 0.055 taken as the scale's excess over 1, so that full intensity maps to exactly 1 (0.055f on
// its own leaves 1.055f - 0.055f one step short of 1, and white would pack as 254).
constexpr float kCurveOffset = kCurveScale - 1.0f;
constexpr float kCurveExponent = 0.41666666f;

float SrgbChannel(float c)
{
    return c <= kLinearLimit ? c * kLinearSlope : kCurveScale * std::pow(c, kCurveExponent) - kCurveOffset;
}

// Truncated toward zero, low byte kept (a channel past 1 wraps, as the packing always did).
uint32_t ByteOf(float channel)
{
    return uint32_t(int32_t(channel * 255.0f)) & 0xFFu;
}
} // namespace

void LinearToSrgbColour(uint32_t& out, float r, float g, float b, float a)
{
    out = ByteOf(a) << 24 | ByteOf(SrgbChannel(b)) << 16 | ByteOf(SrgbChannel(g)) << 8 | ByteOf(SrgbChannel(r));
}

void AnchorPivot(KoMathVPU::Vector4& out, uint32_t index)
{
    static constexpr float kSteps[3] = {0.0f, 0.5f, 1.0f};
    if (index > 8)
    {
        out = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    out = {kSteps[index % 3], kSteps[index / 3], 0.0f, 0.0f};
}

void UnpackColour(uint32_t colour, KoMathVPU::Vector4& out)
{
    constexpr float kByteScale = 0.003921569f;
    out = {float(colour & 0xFFu) * kByteScale, float(colour >> 8 & 0xFFu) * kByteScale,
           float(colour >> 16 & 0xFFu) * kByteScale, float(colour >> 24) * kByteScale};
}

void UnpackElementColour(uint32_t colour, float opacity, KoMathVPU::Vector4& out)
{
    const uint32_t alpha = uint32_t(int32_t(float(colour >> 24) * opacity)) & 0xFFu;
    UnpackColour((colour & 0x00FFFFFFu) | alpha << 24, out);
}

void LerpPackedColour(uint32_t& out, uint32_t a, uint32_t b, float t)
{
    const float f = !(t > 0.0f) ? 0.0f : (t > 1.0f ? 1.0f : t);
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
    {
        const float ca = float(a >> shift & 0xFFu);
        const float cb = float(b >> shift & 0xFFu);
        float c = ca + (cb - ca) * f;
        c = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
        result |= uint32_t(c) << shift;
    }
    out = result;
}
} // namespace DovUI
