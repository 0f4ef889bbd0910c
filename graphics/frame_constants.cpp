/*
 * Sets the frame's constants to their defaults, derives the depth linearisation vector and blends
 * graphics parameter blocks. The FrameConstants reset also runs the fog and environment block
 * resets on its two nested blocks. Blending works on plain floats: BlendParameterBlocks picks the
 * enabled groups, F views their vectors as float arrays, and BlendFloats applies BlendOne to each
 * element.
 */
#include "graphics/frame_constants.h"

#include <cstring>

#include "player/graphics_parameter_block.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
const Matrix44 kIdentityRows{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};

// With base 10, layers 20 and 30 and both weights 0.25, w is 0.5 and the result is 5 + (10 + 15) x
// 0.5 = 17.5. The weights are not clamped, so a sum above 1 gives the base a negative share.
float BlendOne(float base, float l1, float w1, float l2, float w2)
{
    const float w = w1 + w2;
    // Keeps the divisions below from dividing by zero.
    if (w == 0.0f)
        return base;
    return base * (1.0f - w) + (l1 * w1 / w + l2 * w2 / w) * w;
}

// Each element is read before it is written, so out may be the same array as an input.
void BlendFloats(float* out, const float* base, const float* l1, float w1, const float* l2, float w2,
                 size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = BlendOne(base[i], l1[i], w1, l2[i], w2);
}

// The caller's count must stay within the floats of the object passed.
template <class T> const float* F(const T& v)
{
    return reinterpret_cast<const float*>(&v);
}
template <class T> float* F(T& v)
{
    return reinterpret_cast<float*>(&v);
}
} // namespace

void FrameFogBlock::Reset(FrameFogBlock& block)
{
    std::memset(static_cast<void*>(&block), 0, sizeof block);
}

void FrameEnvironmentBlock::Reset(FrameEnvironmentBlock& block)
{
    std::memset(static_cast<void*>(&block), 0, sizeof block);
}

// Fields are set one by one because identities and ones are mixed with the zeros. A field added to
// the struct keeps its old value until it is set here too.
void FrameConstants::Reset(FrameConstants& c)
{
    c.viewMatrices[0] = c.viewMatrices[1] = kFrameIdentity;
    c.cameraToWorld = kFrameIdentity;
    for (auto& slot : c.cascades)
        for (Matrix44& m : slot)
            m = kFrameIdentity;
    c.keyLightRotation = kIdentityRows;

    const Vector4 zero{0, 0, 0, 0};
    c.viewPosition = zero;
    c.environment[0] = c.environment[1] = zero;
    c.wetReflection[0] = c.wetReflection[1] = zero;
    c.keyLightDirection = c.keyLightColour = zero;
    c.fogColour = c.skyReflectionColour = c.fogColourAndWhite = c.secondFog = zero;
    c.scattering = c.layerFog = c.fogColourPlusWhiteLevel = zero;
    for (Vector4& v : c.irradiance)
        v = zero;
    c.reflectionPlane = zero;
    c.colourScale = Vector4{1, 1, 1, 1};
    c.ambientScale = Vector4{1, 1, 1, 1};
    for (auto& gradient : c.skyKeys)
        for (SkyGradientKey& k : gradient)
            k = SkyGradientKey{zero, 0.0f, 0.0f, {0.0f, 0.0f}};

    c.nearPlane = 0.0f;
    c.whiteLevel = 1.0f;
    c.exposureDivisor = 1.0f;
    // Both depth values start non-zero because DepthLinearisation divides by each of them.
    c.depthA = 1.0f;
    c.depthB = 8.0f;
    c.brightness = 1.0f;
    c.skyBrightness = 1.0f;
    c.cloudBrightness = 1.0f;
    c.shadowStrength = 1.0f;
    c.lightSwitchFactor = 0.0f;
    c.shadowFade = 0.0f;
    c.wetness = 0.0f;

    FrameFogBlock::Reset(c.fog);
    FrameEnvironmentBlock::Reset(c.environmentBlock);
}

Vector4 DepthLinearisation(float a, float b)
{
    // The reset values a = 1 and b = 8 give k = 1.125 x 0.9 = 1.0125. Neither a, b nor their sum
    // may be zero.
    const float k = (a + b) / b * 0.9f;
    return Vector4{1.0f / k, a / k, -1.0f / a, k / a};
}

void BlendParameterBlocks(GraphicsParameterBlock& out, const GraphicsParameterBlock& base,
                          const GraphicsParameterBlock& l1, float w1, const GraphicsParameterBlock& l2,
                          float w2)
{
    // The enable words are only read here; out's own are left as they were.
    auto active = [&](uint32_t g)
    { return base.enables[g] != 0 || l1.enables[g] != 0 || l2.enables[g] != 0; };
    if (active(0))
    {
        BlendFloats(out.a, base.a, l1.a, w1, l2.a, w2, 2);
        BlendFloats(F(out.aColour), F(base.aColour), F(l1.aColour), w1, F(l2.aColour), w2, 4);
    }
    if (active(1))
    {
        BlendFloats(out.b, base.b, l1.b, w1, l2.b, w2, 2);
        BlendFloats(F(out.bColours), F(base.bColours), F(l1.bColours), w1, F(l2.bColours), w2, 16);
    }
    if (active(2))
        BlendFloats(out.c, base.c, l1.c, w1, l2.c, w2, 5);
    if (active(3))
        BlendFloats(F(out.dVectors), F(base.dVectors), F(l1.dVectors), w1, F(l2.dVectors), w2, 16);
    if (active(4))
        BlendFloats(F(out.e), F(base.e), F(l1.e), w1, F(l2.e), w2, 4);
}
