#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "render/packets/immediate_quad_pass.h"

class ImmediatePrimitiveBuilder;
struct FrameConstants;
struct KoRaster;
struct Material;
struct RenderCamera;
struct RenderCommandBuffer;
struct RenderPacketProcessor;
struct RenderTargetSet;
struct RenderView;
struct SamplerState;

// The screen quads the renderer draws with a material at once, on the render thread: the G-buffer
// composite, the G-buffer clear, the two picture-in-picture overlays and the blur of the
// reflection target.

// Where the quad programs place a unit square on the screen (gOffsetXYZ, gRightUp).
struct ScreenQuadVectors
{
    // The unit square over the whole target: its corner (0, 0) at the top left of clip space, u
    // to the right and v down.
    KoMathVPU::Vector4 offset{-1.0f, 1.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 rightUp{2.0f, -2.0f, 0.0f, 0.0f};
};

// The unit square's corners and its texture coordinates, mirrored in v when asked.
void UnitQuad(KoMathVPU::Vector4 positions[4], KoMathVPU::Vector4 texcoords[4], bool flipV);

// What the composite reads that the frame constants do not carry: the colour saturation and the
// motion blur's matrix and pixel vector.
struct CompositeFrameValues
{
    KoMathVPU::Vector4 colourSaturation{1.0f, 1.0f, 1.0f, 1.0f};
    KoMathVPU::Matrix44 motionBlur{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    KoMathVPU::Vector4 motionBlurPixel{};
};

// The per-face camera copies the collation keeps in the frame constants' six camera slots, for
// the face passes that draw after it.
enum FaceCopyMatrix : uint32_t
{
    kFaceCopyView = 0,
    kFaceCopyProjection = 1,
    kFaceCopyFrustum = 2,
    kFaceCopyViewProjection = 3,
    kFaceCopyCameraToWorld = 4,
};
void StoreFaceCameraCopy(FrameConstants& frame, uint32_t face, const RenderCamera& camera);

// The composite's view matrices: variant 0 is the view's own; 1 and 2 the two stored view
// projections of the frame; 3 and on the stored camera of cube face (variant - 3).
struct CompositeViewMatrices
{
    KoMathVPU::Matrix44 view;
    KoMathVPU::Matrix44 viewProjection;
    KoMathVPU::Matrix44 cameraToWorld;
};
bool CompositeMatricesForVariant(CompositeViewMatrices& out, uint32_t variant,
                                 const CompositeViewMatrices& main, const FrameConstants& frame);
// Constant 77: three rows of the inverse view projection, then the view position through the view
// matrix with w = 1.
KoMathVPU::Matrix44 CompositeInverseViewProjection(const CompositeViewMatrices& m);

struct CompositeInputs
{
    const Material* material = nullptr;
    ScreenQuadVectors quad;
    const FrameConstants* frame = nullptr;
    const CompositeFrameValues* values = nullptr;
    CompositeViewMatrices matrices{};
    const RenderTargetSet* gbuffer = nullptr;
    const RenderTargetSet* light = nullptr;
    uint32_t variant = 0;
    bool flip = false;
    // Set: the light buffer is read through the linear sampler.
    bool lightBufferFilter = false;
    // Set: the G-buffer's depth attachment is a texture; else its colour-encoded depth (third
    // colour texture) is read.
    bool depthTexture = false;
    const SamplerState* linearClamp = nullptr;
    const SamplerState* pointClamp = nullptr;
    const KoRaster* fogGradient = nullptr;
    const KoRaster* toneMap = nullptr;
    // Main view only: the fog gradient is refreshed first and 33 written after it.
    bool buildFogGradient = false;
    bool (*refreshFogGradient)(void* context) = nullptr;
    void* fogContext = nullptr;
};
// Nothing without the material. The constants, the six samplers, the quad (technique 0), then
// sampler 22 back to point, clamped.
int32_t DrawCompositeQuad(ImmediateQuadPass& pass, const CompositeInputs& in);

// The G-buffer cleared by a full-screen quad of its clear material (technique 13).
int32_t DrawGBufferClear(ImmediateQuadPass& pass, const Material* material, const ScreenQuadVectors& quad);

// A screen rectangle {x, y, width, height} in the quad vectors' coordinates.
struct OverlayRect
{
    float x, y, width, height;
};
inline constexpr OverlayRect kMirrorOverlayRect{0.35f, 0.07f, 0.3f, 0.18f};
inline constexpr OverlayRect kInsetOverlayRect{0.68f, 0.1f, 0.25f, 0.25f};
// A target's texture laid over a rectangle of the screen with the plain 2D material (technique 0).
int32_t DrawTargetOverlay(ImmediateQuadPass& pass, const Material* material, const ScreenQuadVectors& quad,
                          const OverlayRect& rect, const KoRaster* texture, const SamplerState* linearClamp,
                          const KoMathVPU::Vector4& depthLinearisation);

// One blur level of the blur target: its level L bound, the constants of that level and a quad with
// the blur material (technique 0).
struct BlurLevelInputs
{
    const Material* material = nullptr;
    ScreenQuadVectors quad;
    RenderTargetSet* target = nullptr;
    const SamplerState* sampler = nullptr;
    float direction[2] = {};
    float aspect = 1.0f;
};
int32_t DrawBlurLevel(ImmediateQuadPass& pass, const BlurLevelInputs& in, uint32_t level);

// Which targets of the renderer's table back the samplers the collation and the composite bind.
// The reflection is drawn into the mip-chained 256 x 256 target, whose levels 1 and 2 the blur
// softens; the three small targets are the environment cube, its sky-only copy and its
// irradiance; the half-float target sharing the G-buffer's depth gathers the lights.
constexpr uint32_t kTargetReflectionBlur = 5;
constexpr uint32_t kTargetCubeReflection = 6;
constexpr uint32_t kTargetCubeSkyReflection = 7;
constexpr uint32_t kTargetCubeIrradiance = 8;
// The irradiance cube's twin: the environment fills the two in turn, one a frame, so the cube a
// collation locks and fills is never the one the previous frame's draws read.
constexpr uint32_t kTargetCubeIrradianceAlternate = 9;
constexpr uint32_t kTargetLightAccumulation = 63;
// The tone-map entry: one of the two 1 x 1 half-float targets at the end of the luminance chain.
uint32_t ToneMapTargetEntry(uint32_t toneMapIndex);

// The post-processing chain's luminance levels over the table's luminance entries (64, 16, 4,
// then three 1 x 1): levels 0 to 2 are the first three entries in every slot, level 3 (the
// adapted luminance, read back the next frame) is the tone-map entry of its slot, so slots 0 and
// 1 alternate with the tone-map index, and level 4 is the remaining 1 x 1 entry.
struct PostFxTargetSet;
struct RenderTargetTable;
void MapLuminanceTargets(PostFxTargetSet& targets, RenderTargetTable& table);
// Every target the chain reads and writes: the luminance levels as above, the bloom, half,
// quarter, level and depth-of-field targets from their own entries, and the G-buffer's depth as
// the scene depth the depth of field and the composite read.
void MapPostFxTargets(PostFxTargetSet& targets, RenderTargetTable& table);
