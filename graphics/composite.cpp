/*
 * Draws the renderer's quads for the composite, the G-buffer clear, the mirror and inset overlays
 * and the reflection blur, and the sky of one environment map face. The GraphicsRenderer methods
 * gather materials, targets and samplers, and the free functions load constants into an
 * ImmediateQuadPass and issue the quad. Without a material or a ready pass, these quad functions
 * return kDeviceInvalidCall before setting anything. Face matrices travel through the frame
 * constants: StoreFaceCameraCopy must have filled a face before a composite variant of 3 or more,
 * or DrawEnvmapFaceSky, reads it.
 */
#include "graphics/composite.h"

#include <cmath>
#include <cstring>

#include "effects/postfx/post_fx_renderer.h"
#include "graphics/frame_constants.h"
#include "graphics/global_constant_ids.h"
#include "graphics/graphics_maths.h"
#include "graphics/graphics_renderer.h"
#include "graphics/render_target_table.h"
#include "graphics/screen_passes.h"
#include "graphics/sky_draw.h"
#include "render/device/capabilities.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/primitive_types.h"
#include "render/device/render_target_set.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_camera.h"
#include "render/packets/view_records.h"
#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kGcMotionBlurVertex = 122;
constexpr uint32_t kGcMotionBlurPixel = 123;
constexpr uint32_t kGcInverseViewProj = 77;
// The first of three consecutive ids: DrawBlurLevel writes 106, 107 and 108, right up to the
// weights at 109.
constexpr uint32_t kGcBlurOffsets = 106;
constexpr uint32_t kGcBlurWeights = 109;
constexpr uint32_t kGcBlurWeightsAndLod = 110;

// The overlay and blur quads use this sampler for their one input texture, so each quad has to
// bind its own before drawing.
constexpr uint32_t kDiffuseSampler = 3;
constexpr uint32_t kAdditiveSampler = 10;
constexpr uint32_t kLightAccumulationSampler = 22;
constexpr uint32_t kDeferredDepthSampler = 8;
constexpr uint32_t kGradientSamplerA = 33;
constexpr uint32_t kTonemapSampler = 36;

constexpr uint8_t kTechniqueDefault = 0;
constexpr uint8_t kTechniqueGBufferClear = 13;

const KoRaster* TextureOf(const RenderTargetSet* set, uint32_t index)
{
    return set != nullptr ? set->Texture(index) : nullptr;
}
// The depth attachment's texture; the G-buffer's third colour texture carries the depth as colour.
const KoRaster* DepthOf(const RenderTargetSet* set)
{
    if (set == nullptr)
        return nullptr;
    // The depth raster sits in the last attachment slot. It counts as missing when it has no
    // texture to sample.
    const KoRaster& depth = set->rasters[RenderTargetSet::kAttachments - 1];
    return depth.texture ? &depth : nullptr;
}
} // namespace

// Picks one of the last two entries of the luminance run. Only the lowest bit of the index counts,
// so an index that keeps growing alternates between the two: 2 gives the first and 3 the second.
uint32_t ToneMapTargetEntry(uint32_t toneMapIndex)
{
    return kTargetLuminanceFirst + kTargetLuminanceCount - 2 + (toneMapIndex & 1u);
}

// Clears the whole grid first, so slots past the first two stay null instead of keeping old
// pointers. In the two filled slots, levels 0 to 2 and 4 share the same targets; only level 3
// differs, with one tone map target for each slot.
void MapLuminanceTargets(PostFxTargetSet& targets, RenderTargetTable& table)
{
    for (uint32_t slot = 0; slot < kLuminanceSlots; ++slot)
        for (uint32_t level = 0; level < kLuminanceLevels; ++level)
            targets.luminance[level][slot] = nullptr;
    for (uint32_t slot = 0; slot < 2; ++slot)
    {
        for (uint32_t level = 0; level < 3; ++level)
            targets.luminance[level][slot] = table.Entry(kTargetLuminanceFirst + level);
        targets.luminance[3][slot] = table.Entry(ToneMapTargetEntry(slot));
        targets.luminance[4][slot] = table.Entry(kTargetLuminanceFirst + 3);
    }
}

// The targets are borrowed from the table, so this mapping has to be repeated if the table's
// entries change. Depth and scene depth both refer to the G-buffer set.
void MapPostFxTargets(PostFxTargetSet& targets, RenderTargetTable& table)
{
    MapLuminanceTargets(targets, table);
    targets.bloomTarget = table.Entry(kTargetPostFxBloom);
    targets.halfTarget = table.Entry(kTargetPostFxHalf);
    targets.dofTargetA = table.Entry(kTargetPostFxDofA);
    targets.dofTargetB = table.Entry(kTargetPostFxDofB);
    targets.quarterTarget = table.Entry(kTargetPostFxQuarter);
    targets.level1Target = table.Entry(kTargetPostFxLevel1);
    targets.level1Scratch = table.Entry(kTargetPostFxLevel1Scratch);
    targets.level2Target = table.Entry(kTargetPostFxLevel2);
    targets.level2Scratch = table.Entry(kTargetPostFxLevel2Scratch);
    targets.depth = table.Entry(kTargetGBuffer);
    targets.sceneDepthTexture = table.Entry(kTargetGBuffer);
}

// Corners run left to right, then along y, so corners 0 to 3 form a triangle strip. Flipping
// changes only the texture coordinate: corner 2 at (0, 1) then samples v = 0, while its position
// stays.
void UnitQuad(Vector4 positions[4], Vector4 texcoords[4], bool flipV)
{
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        positions[i] = Vector4{corners[i][0], corners[i][1], 0.0f, 1.0f};
        const float v = flipV ? 1.0f - corners[i][1] : corners[i][1];
        texcoords[i] = Vector4{corners[i][0], v, 0.0f, 0.0f};
    }
}

// Variant 0 is the main view, 1 and 2 are the fixed projections, and 3 upwards are faces counted
// from 0, so variant 5 reads face 2. A face past the stored slots returns false and leaves out
// untouched.
bool CompositeMatricesForVariant(CompositeViewMatrices& out, uint32_t variant,
                                 const CompositeViewMatrices& main, const FrameConstants& frame)
{
    if (variant == 0)
    {
        out = main;
        return true;
    }
    if (variant <= 2)
    {
        // The two fixed projections keep only their view projection; the rest is the view's.
        out = main;
        out.viewProjection = frame.viewMatrices[variant - 1];
        return true;
    }
    const uint32_t face = variant - 3;
    if (face >= FrameConstants::kCascadeSlots)
        return false;
    const Matrix44* slot = frame.cascades[face];
    out.view = slot[kFaceCopyView];
    out.viewProjection = slot[kFaceCopyViewProjection];
    out.cameraToWorld = slot[kFaceCopyCameraToWorld];
    return true;
}

// Inverts the view projection, then replaces the translation row with the camera position carried
// through the view matrix. When view and cameraToWorld are inverses of each other, that row comes
// to (0, 0, 0, 1): a view that only translates by (-3, -4, -5) with the camera at (3, 4, 5) gives
// 3 - 3 = 0 on x, and likewise on y and z.
Matrix44 CompositeInverseViewProjection(const CompositeViewMatrices& m)
{
    Matrix44 inverse{};
    MatrixInverse(inverse, m.viewProjection);
    const Vector4& p = m.cameraToWorld.rows[3];
    const Matrix44& v = m.view;
    // Row vector times matrix, with the position's w taken as 1, which is why row 3 is added
    // unscaled.
    inverse.rows[3] = Vector4{p.x * v.rows[0].x + p.y * v.rows[1].x + p.z * v.rows[2].x + v.rows[3].x,
                              p.x * v.rows[0].y + p.y * v.rows[1].y + p.z * v.rows[2].y + v.rows[3].y,
                              p.x * v.rows[0].z + p.y * v.rows[1].z + p.z * v.rows[2].z + v.rows[3].z, 1.0f};
    return inverse;
}

int32_t DrawCompositeQuad(ImmediateQuadPass& pass, const CompositeInputs& in)
{
    // 1.
    if (in.material == nullptr || in.frame == nullptr || !pass.Ready())
        return kDeviceInvalidCall;
    const FrameConstants& f = *in.frame;
    // Stands in when the caller gives no values, so the constants below are set on every draw and
    // cannot be left over from another one.
    static const CompositeFrameValues kDefaults{};
    const CompositeFrameValues& values = in.values != nullptr ? *in.values : kDefaults;
    // 2.
    pass.SetVector(kGcOffsetXYZ, in.quad.offset);
    pass.SetVector(kGcRightUp, in.quad.rightUp);
    pass.SetVector(kGcColourSaturation, values.colourSaturation);
    pass.SetVector(kGcLayerFogCoeffs, f.layerFog);
    pass.SetVector(kGcFogColourPlusWhiteLevel, f.fogColourPlusWhiteLevel);
    pass.SetMatrix(kGcMotionBlurVertex, values.motionBlur);
    pass.SetVector(kGcMotionBlurPixel, values.motionBlurPixel);
    // 3, 4.
    CompositeViewMatrices m{};
    // A variant with no matrices falls back to the main view's, so the quad is still drawn.
    if (!CompositeMatricesForVariant(m, in.variant, in.matrices, f))
        m = in.matrices;
    pass.SetMatrix(kGcInverseViewProj, CompositeInverseViewProjection(m));
    pass.SetMatrix(kGcViewProjectionModified, m.viewProjection);
    // 5. The main view's fog gradient, then the scattering it goes with.
    if (in.buildFogGradient)
    {
        // The refresh is optional, and its result is not checked: the composite goes ahead either
        // way.
        if (in.refreshFogGradient != nullptr)
            in.refreshFogGradient(in.fogContext);
        pass.SetVector(kGcScattCoeffs, f.scattering);
    }
    // 6.
    pass.SetSampler(kDiffuseSampler, in.linearClamp, TextureOf(in.gbuffer, 0));
    pass.SetSampler(kAdditiveSampler, in.linearClamp, TextureOf(in.gbuffer, 1));
    // The linear filter applies to this draw alone; step 8 puts the point sampler back on the same
    // texture, so later draws do not inherit the filter.
    pass.SetSampler(kLightAccumulationSampler, in.lightBufferFilter ? in.linearClamp : in.pointClamp,
                    TextureOf(in.light, 0));
    // Depth comes from the real depth attachment when the device can sample it, and otherwise from
    // the G-buffer's third colour texture. Point sampling keeps neighbouring depths from being
    // blended.
    pass.SetSampler(kDeferredDepthSampler, in.pointClamp,
                    in.depthTexture ? DepthOf(in.gbuffer) : TextureOf(in.gbuffer, 2));
    pass.SetSampler(kGradientSamplerA, in.linearClamp, in.fogGradient);
    pass.SetSampler(kTonemapSampler, in.pointClamp, in.toneMap);
    // 7.
    Vector4 positions[4], texcoords[4];
    UnitQuad(positions, texcoords, in.flip);
    const int32_t result = pass.DrawQuad(in.material, kTechniqueDefault, positions, texcoords);
    // 8.
    pass.SetSampler(kLightAccumulationSampler, in.pointClamp, TextureOf(in.light, 0));
    // The draw's own result, held back until the sampler was restored.
    return result;
}

// Uses the clear technique of the given material instead of the default one, and binds no
// textures.
int32_t DrawGBufferClear(ImmediateQuadPass& pass, const Material* material, const ScreenQuadVectors& quad)
{
    if (material == nullptr || !pass.Ready())
        return kDeviceInvalidCall;
    pass.SetVector(kGcOffsetXYZ, quad.offset);
    pass.SetVector(kGcRightUp, quad.rightUp);
    pass.SetVector(kGcSkyReflectionColour, Vector4{0.5f, 0.5f, 0.5f, 0.1f});
    Vector4 positions[4], texcoords[4];
    UnitQuad(positions, texcoords, false);
    return pass.DrawQuad(material, kTechniqueGBufferClear, positions, texcoords);
}

// Draws the whole texture into a rectangle of the target. Only the positions are scaled and the
// texture coordinates stay 0 to 1, so the image stretches to the rectangle's shape.
int32_t DrawTargetOverlay(ImmediateQuadPass& pass, const Material* material, const ScreenQuadVectors& quad,
                          const OverlayRect& rect, const KoRaster* texture, const SamplerState* linearClamp,
                          const Vector4& depthLinearisation)
{
    if (material == nullptr || !pass.Ready())
        return kDeviceInvalidCall;
    pass.SetVector(kGcOffsetXYZ, quad.offset);
    pass.SetVector(kGcRightUp, quad.rightUp);
    // An exposure of 1 and its reciprocal, the same layout DrawEnvmapFaceSky writes, so the
    // texture is shown without an exposure change.
    pass.SetVector(kGcHdrConstants, Vector4{1.0f, 1.0f, 0.0f, 0.0f});
    pass.SetVector(kGcHdrToneMapping, depthLinearisation);
    pass.SetSampler(kDiffuseSampler, linearClamp, texture);
    Vector4 positions[4], texcoords[4];
    UnitQuad(positions, texcoords, false);
    // With a rectangle at (0.25, 0.1) of size 0.5 by 0.2, the corner (1, 1) moves to (0.75, 0.3).
    for (Vector4& p : positions)
        p = Vector4{rect.x + p.x * rect.width, rect.y + p.y * rect.height, 0.0f, 1.0f};
    return pass.DrawQuad(material, kTechniqueDefault, positions, texcoords);
}

// Draws into one mip level of the target while sampling the same target's texture. Level 0 is
// refused, so the top level is never written here.
int32_t DrawBlurLevel(ImmediateQuadPass& pass, const BlurLevelInputs& in, uint32_t level)
{
    if (in.material == nullptr || in.target == nullptr || level == 0 || !pass.Ready())
        return kDeviceInvalidCall;
    // 1.
    in.target->Bind(0, level, false);
    pass.SetSampler(kDiffuseSampler, in.sampler, in.target->Texture(0));
    // 2.
    pass.SetVector(kGcOffsetXYZ, in.quad.offset);
    pass.SetVector(kGcRightUp, in.quad.rightUp);
    // 3 to 5.
    const GaussianBlurConstants c =
        ComputeGaussianBlurConstants(in.direction[0], in.direction[1], in.aspect, uint16_t(in.target->width),
                                     uint16_t(in.target->height), level);
    // The offsets fill three ids in a row; the last weights share their vector with the level of
    // detail.
    pass.SetVector(kGcBlurOffsets, c.offsets[0]);
    pass.SetVector(kGcBlurOffsets + 1, c.offsets[1]);
    pass.SetVector(kGcBlurOffsets + 2, c.offsets[2]);
    pass.SetVector(kGcBlurWeights, c.weights);
    pass.SetVector(kGcBlurWeightsAndLod, c.weightsAndLod);
    // 6.
    Vector4 positions[4], texcoords[4];
    UnitQuad(positions, texcoords, false);
    return pass.DrawQuad(in.material, kTechniqueDefault, positions, texcoords);
}

// Keeps the five matrices of a face for later readers. A face past the slots is ignored without a
// report, so callers must keep to kCascadeSlots.
void StoreFaceCameraCopy(FrameConstants& frame, uint32_t face, const RenderCamera& camera)
{
    if (face >= FrameConstants::kCascadeSlots)
        return;
    Matrix44* slot = frame.cascades[face];
    slot[kFaceCopyView] = camera.view;
    slot[kFaceCopyProjection] = camera.projection;
    slot[kFaceCopyFrustum] = camera.frustumMatrix;
    slot[kFaceCopyViewProjection] = camera.viewProjection;
    slot[kFaceCopyCameraToWorld] = camera.cameraToWorld;
}

// ---- The renderer's entry points ------------------------------------------------------------------

namespace
{
// In ascending order, starting at 1 because DrawBlurLevel refuses level 0.
constexpr uint32_t kBlurLevels[2] = {1, 2};

// Null when the entry is empty, so callers can pass the result straight on as a texture.
const KoRaster* EntryTexture(const RenderTargetTable& table, uint32_t entry)
{
    const RenderTargetSet* set = table.Entry(entry);
    return set != nullptr ? set->Texture(0) : nullptr;
}
} // namespace

// An index past the table gives null, which the quad functions turn into kDeviceInvalidCall.
const Material* GraphicsRenderer::GlobalMaterial(uint32_t index) const
{
    if (index >= kGlobalResourceCount)
        return nullptr;
    return reinterpret_cast<const Material*>(globalResources[index].GetData());
}

// Fills the inputs from the renderer's state and draws once. The draw's result is dropped, so a
// missing material simply leaves the quad out.
void GraphicsRenderer::DrawComposite(RenderView* view, const RenderTargetSet* gbuffer,
                                     const RenderTargetSet* light, const FrameConstants& frameConstants,
                                     uint32_t variant, uint32_t material, bool flip)
{
    if (view == nullptr)
        return;
    ImmediateQuadPass pass = ImmediateQuadPass::ForView(*view);
    const RenderTargetTable& table = Targets();
    CompositeInputs in;
    in.material = GlobalMaterial(material);
    in.quad = quadVectors;
    in.frame = &frameConstants;
    in.values = &compositeValues;
    in.matrices = mainViewMatrices;
    in.gbuffer = gbuffer;
    in.light = light;
    in.variant = variant;
    in.flip = flip;
    in.lightBufferFilter = lightBufferFilter != 0;
    in.depthTexture = gGpuCapabilities.depthTextureFormat != 0;
    in.linearClamp = table.linearSampler;
    in.pointClamp = table.pointSampler;
    in.fogGradient = fogGradient.Current();
    in.toneMap = EntryTexture(table, ToneMapTargetEntry(passSetup.toneMapIndex));
    // Only the main view rebuilds the gradient; the other variants sample the one that is already
    // there.
    in.buildFogGradient = variant == 0;
    // Lives on the stack, which is enough because the refresh runs inside DrawCompositeQuad,
    // before this method returns. The callback captures nothing and finds everything through this
    // pointer.
    struct FogJob
    {
        GraphicsRenderer* renderer;
        const FrameConstants* frame;
    } job{this, &frameConstants};
    in.fogContext = &job;
    in.refreshFogGradient = [](void* c)
    {
        const FogJob& j = *static_cast<const FogJob*>(c);
        const FrameConstants& f = *j.frame;
        // The renderer keeps the tangent of half the angle, so a value of 1 gives 2 * 45 = 90
        // degrees, expressed in radians.
        const float fieldOfView = 2.0f * std::atan(j.renderer->mainViewHalfTangent);
        return j.renderer->BuildFogGradient(f.fog.towardColour, f.fog.awayColour, f.keyLightDirection,
                                            j.renderer->mainViewMatrices.cameraToWorld, fieldOfView,
                                            f.fog.blend.y, f.fog.blend.x, f.fog.blend.z);
    };
    DrawCompositeQuad(pass, in);
}

// Draws a quad through the view instead of asking the device for a clear, so the material decides
// what each attachment receives.
void GraphicsRenderer::ClearGBuffer(RenderView* view)
{
    if (view == nullptr)
        return;
    ImmediateQuadPass pass = ImmediateQuadPass::ForView(*view);
    DrawGBufferClear(pass, GlobalMaterial(kResourceClearGBuffer), quadVectors);
}

// The rectangle comes from mirrorOverlay and the picture from the rear view target's first
// texture. The depth constants are those of the stored frame.
void GraphicsRenderer::DrawMirrorOverlay(RenderView* view)
{
    if (view == nullptr)
        return;
    ImmediateQuadPass pass = ImmediateQuadPass::ForView(*view);
    DrawTargetOverlay(pass, GlobalMaterial(kResourceBlit2D), quadVectors, mirrorOverlay,
                      EntryTexture(Targets(), kTargetRearViewMirror), Targets().linearSampler,
                      DepthLinearisation(frame.constants.depthA, frame.constants.depthB));
}

// Follows the same path as the mirror, with its own rectangle and the inset view's target.
void GraphicsRenderer::DrawInsetOverlay(RenderView* view)
{
    if (view == nullptr)
        return;
    ImmediateQuadPass pass = ImmediateQuadPass::ForView(*view);
    DrawTargetOverlay(pass, GlobalMaterial(kResourceBlit2D), quadVectors, insetOverlay,
                      EntryTexture(Targets(), kTargetInsetView), Targets().linearSampler,
                      DepthLinearisation(frame.constants.depthA, frame.constants.depthB));
}

void GraphicsRenderer::BlurTargetLevels(RenderView* view, const RenderCamera& reflectionCamera)
{
    RenderTargetSet* target = Targets().Entry(kTargetReflectionBlur);
    if (view == nullptr || target == nullptr)
        return;
    ImmediateQuadPass pass = ImmediateQuadPass::ForView(*view);
    BlurLevelInputs in;
    in.material = GlobalMaterial(kResourceSeparableGaussian);
    in.quad = quadVectors;
    in.target = target;
    in.sampler = Targets().linearSampler;
    // The direction comes from x and y of the camera's second axis, so the blur turns as the
    // reflection camera rolls.
    in.direction[0] = reflectionCamera.cameraToWorld.rows[1].x;
    in.direction[1] = reflectionCamera.cameraToWorld.rows[1].y;
    in.aspect = reflectionCamera.aspect;
    for (uint32_t level : kBlurLevels)
        if (level < target->levelCount)
            DrawBlurLevel(pass, in, level);
}

// Writes the face's constants, binds and clears the face, then draws the sky with a copy of the
// caller's view inputs. The clear comes after the bind so that it hits this face; with a null
// target, both clear and sky go to whatever is bound.
bool GraphicsRenderer::DrawEnvmapFaceSky(const SkyViewInputs& view, const SkyDrawInputs& environment,
                                         RenderTargetSet* target, uint32_t face, float exposure,
                                         const FrameConstants& frameConstants, RenderContext* context)
{
    if (face >= FrameConstants::kCascadeSlots || context == nullptr)
        return false;
    // The face's exposure and depth constants in the caller's context.
    if (auto* p = reinterpret_cast<Vector4*>(context->constants.Reserve(kGcHdrConstants)))
        *p = Vector4{exposure, exposure != 0.0f ? 1.0f / exposure : 0.0f, 0.0f, 0.0f};
    if (auto* p = reinterpret_cast<Vector4*>(context->constants.Reserve(kGcHdrToneMapping)))
        *p = DepthLinearisation(frameConstants.depthA, frameConstants.depthB);
    if (target != nullptr)
        target->Bind(face, 0, false);
    // The face's matrices from the copy the collation kept.
    const Matrix44* copy = frameConstants.cascades[face];
    // A copy, so the caller's inputs stay as they were and can serve the next face.
    SkyViewInputs faceView = view;
    faceView.constants = context;
    faceView.viewProjection = copy[kFaceCopyViewProjection];
    faceView.eye = copy[kFaceCopyCameraToWorld].rows[3];
    Matrix44 atEye = kFrameIdentity;
    atEye.rows[3] = Vector4{faceView.eye.x, faceView.eye.y, faceView.eye.z, 1.0f};
    // Moves the sky to the eye before projecting it, so the camera stays at its centre wherever
    // the face was rendered from. The view projection must already be the face's, which is why it
    // is set above.
    MatrixProduct(faceView.worldViewProjection, atEye, faceView.viewProjection);
    // Clears to black with an alpha of 1. The flags name the colour target only, so the depth
    // value given here has no effect.
    ClearTargets(ClearColour{0.0f, 0.0f, 0.0f, 1.0f}, ClearDescription{kClearTarget, 1.0f, 0});
    return DrawSky(faceView, environment, false);
}
