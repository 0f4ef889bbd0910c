#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct GraphicsParameterBlock;

// The 4 x 4 identity the frame's constants start from.
inline const KoMathVPU::Matrix44 kFrameIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The environment's fog block the frame keeps (its vectors build the frame's fog parameters).
struct alignas(16) FrameFogBlock
{
    KoMathVPU::Vector4 distance;
    KoMathVPU::Vector4 height;
    KoMathVPU::Vector4 blend;
    KoMathVPU::Vector4 towardColour;
    KoMathVPU::Vector4 awayColour;

    static void Reset(FrameFogBlock& block);
};

// The further environment block of the frame: the light and shadow values the passes read.
struct alignas(16) FrameEnvironmentBlock
{
    KoMathVPU::Vector4 lightValues[4];
    KoMathVPU::Vector4 shadowValues[2];

    static void Reset(FrameEnvironmentBlock& block);
};

// One key colour of a sky gradient: the colour, where it sits along the gradient and the
// reciprocal length of the segment it starts.
struct alignas(16) SkyGradientKey
{
    KoMathVPU::Vector4 colour;
    float position;
    float reciprocalLength;
    float spare[2];
};
constexpr uint32_t kSkyGradientKeys = 6;

// The per-frame block of matrices, vectors and scalars the passes read. The collation and the
// global frame constants fill it; the frame begin puts it back to its defaults.
struct alignas(16) FrameConstants
{
    static constexpr uint32_t kCascadeSlots = 6;
    static constexpr uint32_t kCascadeMatrices = 5;

    // Matrices: identity after a reset.
    KoMathVPU::Matrix44 viewMatrices[2];
    KoMathVPU::Matrix44 cameraToWorld;
    KoMathVPU::Matrix44 cascades[kCascadeSlots][kCascadeMatrices];
    // Kept as three rows and a zero row.
    KoMathVPU::Matrix44 keyLightRotation;

    // Vectors: zero after a reset, but for the two colour scales.
    KoMathVPU::Vector4 viewPosition;
    KoMathVPU::Vector4 environment[2];
    KoMathVPU::Vector4 wetReflection[2];
    KoMathVPU::Vector4 keyLightDirection;
    KoMathVPU::Vector4 keyLightColour;
    KoMathVPU::Vector4 fogColour;
    KoMathVPU::Vector4 skyReflectionColour;
    KoMathVPU::Vector4 fogColourAndWhite;
    KoMathVPU::Vector4 secondFog;
    KoMathVPU::Vector4 scattering;
    KoMathVPU::Vector4 layerFog;
    KoMathVPU::Vector4 fogColourPlusWhiteLevel;
    KoMathVPU::Vector4 irradiance[7];
    KoMathVPU::Vector4 reflectionPlane;
    KoMathVPU::Vector4 colourScale;  // (1, 1, 1, 1)
    KoMathVPU::Vector4 ambientScale; // (1, 1, 1, 1)
    SkyGradientKey skyKeys[2][kSkyGradientKeys];

    // Scalars.
    float nearPlane;
    float whiteLevel;      // exposure e, 1.0
    float exposureDivisor; // exposure w, 1.0
    float depthA;          // 1.0
    float depthB;          // 8.0
    float brightness;      // 1.0
    float skyBrightness;   // 1.0
    float cloudBrightness; // 1.0
    float shadowStrength;  // 1.0
    float lightSwitchFactor;
    float shadowFade;
    float wetness;

    FrameFogBlock fog;
    FrameEnvironmentBlock environmentBlock;

    static void Reset(FrameConstants& constants);
};

// The depth linearisation the tone-mapping constant carries: k = (a + b) / b x 0.9,
// (1 / k, a / k, -1 / a, k / a).
KoMathVPU::Vector4 DepthLinearisation(float a, float b);

// Per float of every group that any of the three blocks enables:
// base x (1 - W) + (layer1 x w1 / W + layer2 x w2 / W) x W with W = w1 + w2; groups that none
// enables are not written. With W = 0 the group is the base's.
void BlendParameterBlocks(GraphicsParameterBlock& out, const GraphicsParameterBlock& base,
                          const GraphicsParameterBlock& layer1, float w1,
                          const GraphicsParameterBlock& layer2, float w2);
