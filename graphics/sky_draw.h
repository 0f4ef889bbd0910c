#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct KoRaster;
struct Material;
struct RenderCommandBuffer;
struct RenderContext;
struct RenderPacketBuffer;
struct RenderPacketProcessor;
struct RenderPrimitive;
struct RenderView;
struct SamplerState;
struct DepthStencilState;
struct SkyDome;

// What the environment gives the sky draw: the dome material, its two sets of four cloud layers
// and the secondary cloud texture, and one value per sky constant.
struct alignas(16) SkyDrawInputs
{
    const Material* material = nullptr;
    const KoRaster* cloudLayers[2][4] = {};
    const KoRaster* secondaryCloud = nullptr;
    const SamplerState* sampler = nullptr;
    KoMathVPU::Vector4 skyScale{};
    KoMathVPU::Vector4 domeRanges{};
    KoMathVPU::Vector4 cloudScroll[4] = {}; // per layer: the scroll offsets
    float cloudRotationDegrees = 0.0f;
    KoMathVPU::Vector4 cloudParams{};
    KoMathVPU::Vector4 cloudParams2{};
    KoMathVPU::Vector4 keyLightDirAndXZLength{};
    KoMathVPU::Vector4 textureScaleAndOffsets{};
    KoMathVPU::Vector4 sunColour{};
    KoMathVPU::Vector4 baseCloudColour{};
    KoMathVPU::Vector4 secondaryCloudColour{};
    // Stars, sun and moon: their intensity s, the stars' brightness k (the exposure white level)
    // and the sun's direction.
    float celestialBrightness = 0.0f;
    float starBrightness = 1.0f;
    KoMathVPU::Vector4 sunDirection{0.0f, 1.0f, 0.0f, 0.0f};
    // The sun or moon sprite (null: none this frame), its material, colour (0xAARRGGBB), half
    // size at unit distance and the sprite shader's `gVfxConstants`.
    const KoRaster* sunMoonSprite = nullptr;
    const Material* sunMoonMaterial = nullptr;
    uint32_t sunMoonColour = 0xFFFFFFFFu;
    float sunMoonSize = 0.05f;
    KoMathVPU::Vector4 sunMoonConstants{1.0f, 0.0f, 0.0f, 0.0f};
};

// The view's side of a sky draw.
struct SkyViewInputs
{
    RenderView* view = nullptr;
    RenderContext* constants = nullptr;
    KoMathVPU::Matrix44 viewProjection{};
    KoMathVPU::Matrix44 worldViewProjection{};
    KoMathVPU::Vector4 eye{};
    uint32_t slot = 0;
    uint32_t technique = 0;
    // First flag: the environment's second cloud set. Second: the dome lowered by 20.
    uint8_t secondCloudSet = 0;
    uint8_t lowered = 0;
    // Draw the stars, sun and moon after the dome.
    uint8_t celestial = 0;
    // What draws the sun or moon sprite at once (either null: no sprite).
    RenderPacketProcessor* processor = nullptr;
    RenderCommandBuffer* commands = nullptr;
    // When both are set, the dome's slot is drawn through this processor as soon as the dome is
    // in it, still under the sky's locked state and before the stars and the sprite (which are
    // drawn at once and would otherwise end up under the dome).
    RenderPacketProcessor* slotProcessor = nullptr;
    const RenderPacketBuffer* slotList = nullptr;
};

constexpr float kSkyDomeLowering = 20.0f;
// Below this the stars, sun and moon are not drawn.
constexpr float kCelestialMinimumBrightness = 0.01f;
// The sprite's vertex sources: position, corner number and colour.
constexpr uint32_t kSunMoonPositionSemantic = 1;
constexpr uint32_t kSunMoonColourSemantic = 4;
constexpr uint32_t kSunMoonCornerSemantic = 6;
constexpr uint32_t kSunMoonTechnique = 0;

// The celestial record's transform: a basis whose up axis is the sun direction, about the
// viewer, times the view-projection (rows are row vectors).
KoMathVPU::Matrix44 CelestialTransform(const KoMathVPU::Matrix44& viewProjection,
                                       const KoMathVPU::Vector4& sunDirection);
// Sampler ids 28..31 for the four layers, 32 the secondary layer, 33 and 34 the gradients.
constexpr uint32_t kSkySamplerFirstCloud = 28;
constexpr uint32_t kSkySamplerSecondaryCloud = 32;
constexpr uint32_t kSkySamplerGradientA = 33;
constexpr uint32_t kSkySamplerGradientB = 34;

// The sky's two depth-stencil states: depth test without depth write, and the same marking the
// sky's pixels with stencil 0 (stencil on, fail and pass replace, depth-fail keeps, always).
const DepthStencilState* SkyDepthStencilState(bool stencilMark);

// The dome's primitive record for the draw lists (made with the mesh); null without the mesh.
RenderPrimitive* SkyDomePrimitive(SkyDome& sky);
