/*
 * Draws one view's dynamic lights into the light buffer and leaves the graphics state released for
 * the next pass. RenderLightBuffer works out the view's camera values, sends the constants and
 * samplers, draws the key light under a stencil test, then adds point, spot, projected and cop
 * lights on top. Lights that enclose the camera become full-screen quads, batched by four for
 * point, spot and cop lights; others are drawn as volumes. The meshes come from RefreshMeshCache,
 * which has to run before any local light is drawn. Blend, depth and raster states are locked for
 * the whole run of draws, so the order of setting, locking and unlocking matters.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "effects/effect_run_totals.h"
#include "effects/lighting/dynamic_light_list.h"
#include "effects/lighting/light_maths.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/raster.h"
#include "render/device/render_maths.h"
#include "render/device/state_blocks.h"
#include "render/packets/draw_packets.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kStencilReplace = 3;
constexpr uint32_t kCompareLessEqual = 4;
// Compared as reference <= stored value, as Direct3D 9 does, so a pixel holding 128 or 200 passes
// and one holding 127 fails.
constexpr uint32_t kLightBufferStencilReference = 128;

void Constant(LightDrawContext& c, const char* name, const void* data, uint32_t bytes)
{
    c.SetConstant(GetShaderConstantRegistry().Find(name), data, bytes);
}

void Sampler(LightDrawContext& c, const char* name, const SamplerState* state, const KoRaster* texture)
{
    c.SetSampler(GetSamplerRegistry().Find(name), state, texture);
}

// Clears the enable switch alone; the functions, masks and reference stay on the device as
// ApplyLightBufferStencil left them.
void DisableStencil()
{
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
        device->SetRenderState(kRsStencilEnable, 0);
}

// Walks one list of point-like lights with two batches of four: the lights that hold the camera
// are drawn full-screen four at a time, the plain remainder before the specular one. Returns the
// full-screen lights; `drawn`, when given, gains every light drawn either way.
uint32_t DrawPointLights(const LightList<PointLightRecord>& list, const Vector4& e, const RenderPrimitive* sphere,
                         const RenderPrimitive* const quads[4], const LocalLightOptions& options,
                         LightDrawContext& context, bool viewSpecular, uint32_t* drawn)
{
    // Each array holds the lights waiting for a quad. A batch is flushed the moment it reaches
    // four, so both counts are 0 to 3 at the top of the loop and indexing the next free slot stays
    // in bounds.
    PointLightSlot plain[DynamicLightList::kBatchSize], specular[DynamicLightList::kBatchSize];
    uint32_t plainCount = 0, specularCount = 0, inside = 0;
    for (uint32_t i = 0; i < list.count; ++i)
    {
        const PointLightRecord& r = list.records[i];
        // The classifier gets the next free slot of both arrays, but a slot is kept only when its
        // count goes up below. Whatever is left in an unclaimed slot is overwritten by the next
        // light.
        const PointLightCase taken =
            ClassifyPointLight(r, plain[plainCount], specular[specularCount], e, sphere, options, context, viewSpecular);
        // A light outside its reach has already been drawn as a sphere by the classifier, so
        // spheres come out ahead of batches still filling.
        if (taken != PointLightCase::Batched)
        {
            // Only a sphere counts here; a light skipped for having no colour must not make the
            // caller mark the effect.
            if (drawn != nullptr && taken == PointLightCase::Sphere)
                ++*drawn;
            continue;
        }
        ++inside;
        if (drawn != nullptr)
            ++*drawn;
        // The view and the light must both ask for specular; otherwise the light joins the plain
        // batch.
        if (viewSpecular && r.specular != 0)
        {
            if (++specularCount == DynamicLightList::kBatchSize)
            {
                DrawPointLightBatch(specular, specularCount, quads, options, context, true);
                specularCount = 0;
            }
        }
        else if (++plainCount == DynamicLightList::kBatchSize)
        {
            DrawPointLightBatch(plain, plainCount, quads, options, context, false);
            plainCount = 0;
        }
    }
    // Three plain and two specular lights left over give a three-light quad, then a two-light one.
    // Either count may be zero, and an empty batch draws nothing.
    DrawPointLightBatch(plain, plainCount, quads, options, context, false);
    DrawPointLightBatch(specular, specularCount, quads, options, context, true);
    return inside;
}
} // namespace

void ApplyLightBufferStencil()
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr)
        return;
    // Written straight to the device: the state cache skips a block it already holds, so setting
    // the depth block again would not bring these values back if something else had changed them.
    device->SetRenderState(kRsStencilEnable, 1);
    // All three outcomes replace, so each pixel the quad covers ends up holding the reference,
    // whether or not it passed.
    device->SetRenderState(kRsStencilFail, kStencilReplace);
    device->SetRenderState(kRsStencilZFail, kStencilReplace);
    device->SetRenderState(kRsStencilPass, kStencilReplace);
    device->SetRenderState(kRsStencilWriteMask, 0xFFFFFFFFu);
    device->SetRenderState(kRsStencilMask, 0xFFFFFFFFu);
    device->SetRenderState(kRsStencilFunc, kCompareLessEqual);
    device->SetRenderState(kRsStencilRef, kLightBufferStencilReference);
}

void DynamicLightList::RefreshMeshCache(ImmediatePrimitiveBuilder& builder, const LightBufferInputs& in)
{
    // Built once with the allocator so that they last; afterwards only re-pointed at the
    // frame's material.
    auto refresh = [](RenderPrimitive*& entry, const Material* material, auto build)
    {
        // A build that returns null leaves the entry empty, so the next call tries again.
        if (entry == nullptr)
            entry = build();
        else
            entry->material = const_cast<Material*>(material);
    };
    // Quad n carries the material for n + 1 lights: a full batch of four uses entry 3, a lone
    // light entry 0.
    for (uint32_t n = 0; n < 4; ++n)
        refresh(pointQuads[n], in.points[n],
                [&] { return BuildFullScreenQuad(builder, in.points[n], allocator); });
    // A unit sphere at the origin, sized and placed by each light's world matrix. A light of reach
    // 2 scales it by 2, so one mesh serves every point light.
    refresh(pointSphere, in.points[0],
            [&] { return BuildSphereVolume(builder, in.points[0], Vector4{0, 0, 0, 1}, 1.0f, allocator); });
    for (uint32_t n = 0; n < 4; ++n)
        refresh(copQuads[n], in.cops[n], [&] { return BuildFullScreenQuad(builder, in.cops[n], allocator); });
    refresh(copSphere, in.cops[0],
            [&] { return BuildSphereVolume(builder, in.cops[0], Vector4{0, 0, 0, 1}, 1.0f, allocator); });
    // Entry k holds the cone for k steps of angle; entry 20, for instance, is the 40-degree cone.
    // Entries below kFirstConeEntry are never built and stay null, so lookups must not return
    // them.
    for (uint32_t k = kFirstConeEntry; k < kConeVolumeEntries; ++k)
        refresh(cones.entries[k].mesh, in.cones[0],
                [&] {
                    return BuildConeVolume(builder, in.cones[0], Vector4{0, 0, 0, 1}, float(k) * kConeEntryStep,
                                           1.0f, allocator);
                });
    for (uint32_t n = 0; n < 4; ++n)
        refresh(spotQuads[n], in.cones[n], [&] { return BuildFullScreenQuad(builder, in.cones[n], allocator); });
}

// Call once per view, after its lights have been added. The view's counters, winding and lastView
// are updated even when there is no depth texture and nothing gets drawn.
void DynamicLightList::RenderLightBuffer(uint32_t v, const LightBufferInputs& in)
{
    // Checked first because v indexes the counters, the cameras and the light lists.
    if (v >= kLightViews || in.views == nullptr)
        return;
    // 1. The counters and the winding.
    spotFullScreen[v] = pointFullScreen[v] = projectedFullScreen[v] = 0;
    mirroredWinding = 0;

    // 2. The view's cameras and specular flags.
    const LightViewSet& set = *in.views;
    const LightViewCamera& camera = set.views[v];
    Vector4 forward;
    // The other views read the same axis from the third column of worldToView, since a rotation's
    // inverse is its transpose. That path does not normalise, so the matrix must carry no scale if
    // the direction is to have unit length.
    if (v == kLightViewMain)
        forward = LightMaths::Normalise3(camera.orientation.rows[2]);
    else
        forward = Vector4{camera.worldToView.rows[0].z, camera.worldToView.rows[1].z, camera.worldToView.rows[2].z,
                          0.0f};
    // Has to be settled before the draw context copies it: RestoreCullMode then returns to
    // counter-clockwise culling for cube faces and clockwise for the rest.
    if (v >= kLightViewCubeFace0)
        mirroredWinding = 1;
    const uint8_t viewSpecular = v == kLightViewMain     ? settings.specularMainView
                                 : v == kLightViewMirror ? settings.specularMirror
                                 : v == kLightViewSecond ? settings.specularSecondView
                                                         : settings.specularCubeFaces;
    const bool pointSpecular = viewSpecular != 0;
    // The main view never gives spot lights specular, whatever specularMainView says; flagged
    // spots go into the plain batch there.
    const bool spotSpecular = v != kLightViewMain && viewSpecular != 0;

    // 3. The inverse view-projection.
    Matrix44 inverseViewProjection;
    if (settings.cameraRelativeLighting != 0)
    {
        // The rotation leaves out the camera's translation, so clip space unprojects to a position
        // relative to the camera, with the side axis negated. With the camera at (10, 2, -5) and
        // its side axis along world z, the point (-4, 1, 2) comes back as (-14, -1, -7) instead of
        // (-14, -1, 7).
        const Matrix44& o = camera.orientation;
        const Matrix44 rotation{{{-o.rows[0].x, -o.rows[0].y, -o.rows[0].z, 0.0f},
                                 {o.rows[1].x, o.rows[1].y, o.rows[1].z, 0.0f},
                                 {o.rows[2].x, o.rows[2].y, o.rows[2].z, 0.0f},
                                 {0.0f, 0.0f, 0.0f, 1.0f}}};
        Matrix44 inverseProjection;
        InvertMatrix(inverseProjection, camera.projection);
        MultiplyMatrix(inverseViewProjection, inverseProjection, rotation);
    }
    else
        InvertMatrix(inverseViewProjection, camera.viewProjection);
    // Stored ahead of the depth check so that readers get this view's values even if the pass
    // stops there.
    lastView.forward = forward;
    lastView.inverseViewProjection = inverseViewProjection;
    lastView.pointSpecular = pointSpecular ? 1 : 0;
    lastView.spotSpecular = spotSpecular ? 1 : 0;

    // 4. Nothing to light without depth.
    if (in.depthTexture == nullptr || in.builder == nullptr || in.draw == nullptr || in.commands == nullptr)
        return;

    MarkEffectPass(EffectPass::LitView);
    LightDrawContext context;
    context.draw = in.draw;
    context.builder = in.builder;
    context.commands = in.commands;
    context.ids.Resolve();
    context.mirroredWinding = mirroredWinding;
    context.log = in.log;

    // 5. The constants and samplers of the view.
    Constant(context, "inverseViewProj", &inverseViewProjection, sizeof(Matrix44));
    Constant(context, "ViewPosition", &camera.position, sizeof(Vector4));
    Constant(context, "viewProjection", &camera.viewProjection, sizeof(Matrix44));
    Constant(context, "ViewProjectionModified", &camera.viewProjectionModified, sizeof(Matrix44));
    // Without a normal buffer the size is zero and the half-texel offsets below become zero
    // instead of dividing by it. A 640 by 360 buffer gives 0.5 / 640 and 0.5 / 360.
    const float width = in.normalBuffer != nullptr ? float(in.normalBuffer->width) : 0.0f;
    const float height = in.normalBuffer != nullptr ? float(in.normalBuffer->height) : 0.0f;
    const Vector4 common{1.0f / lightBufferScale, lightBufferScale, width > 0.0f ? 0.5f / width : 0.0f,
                         height > 0.0f ? 0.5f / height : 0.0f};
    Constant(context, "deferred_common", &common, sizeof common);
    Constant(context, "deferred_cameraDirection", &forward, sizeof forward);
    Constant(context, "KeylightProjectedShadowMaskSettings", &set.projectedShadowMaskSettings, sizeof(Vector4));
    Constant(context, "KeyLightDirection", &set.keyLightDirection, sizeof(Vector4));
    Constant(context, "KeyLightColour", &set.keyLightColour, sizeof(Vector4));
    Constant(context, "Time", &set.time, sizeof(Vector4));
    const Vector4 irradianceControl{0.0f, 0.0f, 0.0f, 0.0f};
    Constant(context, "IrradianceControl", &irradianceControl, sizeof irradianceControl);
    Constant(context, "IrradianceQuadric", set.irradiance, sizeof set.irradiance);
    // Cube faces use the single cascade, the views before them the full set. The matrix goes out
    // under a different name for each kind, and the other kind's constant is left untouched.
    const LightShadowConstants& shadow = v < kLightViewCubeFace0 ? set.cascaded : set.singleCascade;
    Constant(context, "ShadowMap_Constants", &shadow.constants[0], sizeof(Vector4));
    Constant(context, "ShadowMap_Constants2", &shadow.constants[1], sizeof(Vector4));
    Constant(context, "ShadowMap_Constants3", &shadow.constants[2], sizeof(Vector4));
    Constant(context, "ShadowMap_Constants4", &shadow.constants[3], sizeof(Vector4));
    Constant(context, "ShadowMap_ConstantsArray", shadow.array, sizeof shadow.array);
    if (v < kLightViewCubeFace0)
    {
        Constant(context, "ShadowMap_WorldToLight0", &shadow.worldToLight, sizeof(Matrix44));
        Constant(context, "ShadowMap_ScaleOffset", set.cascadedScaleOffset, sizeof set.cascadedScaleOffset);
    }
    else
        Constant(context, "ShadowMap_WorldToLight_SingleCSM", &shadow.worldToLight, sizeof(Matrix44));
    Sampler(context, "deferred_depthBufferSampler", &depthSampler, in.depthTexture);
    Sampler(context, "deferred_normalBufferSampler", &normalSampler, in.normalBuffer);
    Sampler(context, "DiffuseSampler", in.gbufferSampler, in.diffuseBuffer);
    Sampler(context, "AdditiveSampler", in.gbufferSampler, in.additiveBuffer);
    // One shadow map under three names, differing only in sampler state.
    Sampler(context, "shadowMapSamplerHighDetail", in.shadowSamplers[0], in.shadowMap);
    Sampler(context, "shadowMapSamplerAniso", in.shadowSamplers[1], in.shadowMap);
    Sampler(context, "shadowMapSamplerGuassian", in.shadowSamplers[2], in.shadowMap);
    Sampler(context, "cubeIrradianceSampler", in.irradianceSampler, in.irradianceCube);
    // With no mask the sampler is not set at all, rather than set to null.
    if (in.projectedShadowMask != nullptr)
        Sampler(context, "KeylightProjectedShadowMaskSampler", in.maskSampler, in.projectedShadowMask);

    // 6. The key light's quad for this frame; opaque, depth tested without writes, clockwise
    // culling, and the cache held on all three.
    RenderPrimitive* keyQuad = BuildFullScreenQuad(*in.builder, in.keyLight, nullptr);
    // Set first and locked afterwards, so that the draws that follow keep these blocks.
    SetBlendStateCached(BlendPresets[0]);
    SetDepthStencilStateCached(DepthStencilPresets[2]);
    SetRasterizerStateCached(RasterizerPresets[0]);
    BlendLocked = 1;
    LockDepthStencilState();
    LockRasterizerState();

    // 7. The key light and ambient under the stencil.
    if (settings.keyLightPass != 0)
    {
        // The stencil test covers this one draw. It must be off again before the local lights,
        // which are not limited by it.
        ApplyLightBufferStencil();
        context.SetCullMode(kCullNone);
        context.Draw(keyQuad, kLightTechniqueFullScreen);
        context.RestoreCullMode();
        DisableStencil();
        // The sky's ambient went in with it: the irradiance cube the environment fills, and its
        // quadric lighting something.
        if (in.irradianceCube != nullptr &&
            std::any_of(std::begin(set.irradiance), std::end(set.irradiance), [](const Vector4& v)
                        { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f || v.w != 0.0f; }))
            MarkEffectPass(EffectPass::SkyAmbient);
    }

    // 8. Everything after adds into the light buffer.
    BlendLocked = 0;
    // This applies the block without the cached setter, so the cache is told by hand on the next
    // line; otherwise it would still name the key light's opaque block. The lock is lifted around
    // the change and taken again.
    BlendState::Apply(BlendPresets[5], true);
    GetGraphicsStateCache().currentBlend = BlendPresets[5];
    BlendLocked = 1;

    // 9 to 11. The meshes, the view's final lists and the options.
    RefreshMeshCache(*in.builder, in);
    // The lists are read only after this call, so lights can be rendered without the caller having
    // ended the view.
    FinishView(v);
    LocalLightOptions options;
    options.cameraRelative = settings.cameraRelativeLighting;
    const Vector4& e = camera.position;

    // 12. Point lights.
    if (settings.pointLights != 0)
    {
        uint32_t drawn = 0;
        pointFullScreen[v] += DrawPointLights(pointLists[v], e, pointSphere, pointQuads, options, context,
                                              pointSpecular, &drawn);
        // Includes spheres, so the effect is marked even when the full-screen count is zero.
        if (drawn != 0)
            MarkEffectPass(EffectPass::PointLights);
    }

    // 13. Spot lights, each with the cone of its angle.
    if (settings.spotLights != 0)
    {
        // Same batching scheme as DrawPointLights, with the same bound on both counts.
        SpotLightSlot plain[kBatchSize], specular[kBatchSize];
        uint32_t plainCount = 0, specularCount = 0;
        const LightList<SpotLightRecord>& list = spotLists[v];
        for (uint32_t i = 0; i < list.count; ++i)
        {
            const SpotLightRecord& r = list.records[i];
            // Mesh, cosine and reciprocal come from one entry so the shading agrees with the drawn
            // cone. An angle of 40 picks entry 20, with cosine 0.766 and 1 / (1 - 0.766), about
            // 4.27; 95 is held to entry 45 and -5 to entry 1.
            const ConeVolumeEntry& cone = cones.entries[ConeEntryForAngle(r.direction.w)];
            // False means the light needs no quad: it was drawn as a cone or skipped.
            if (!ClassifySpotLight(r, plain[plainCount], specular[specularCount], e, forward, cone.mesh,
                                   cone.cosine, cone.reciprocal, options, context, spotSpecular))
                continue;
            ++spotFullScreen[v];
            if (spotSpecular && r.specular != 0)
            {
                if (++specularCount == kBatchSize)
                {
                    DrawSpotLightBatch(specular, specularCount, spotQuads, options, context, true);
                    specularCount = 0;
                }
            }
            else if (++plainCount == kBatchSize)
            {
                DrawSpotLightBatch(plain, plainCount, spotQuads, options, context, false);
                plainCount = 0;
            }
        }
        DrawSpotLightBatch(plain, plainCount, spotQuads, options, context, false);
        DrawSpotLightBatch(specular, specularCount, spotQuads, options, context, true);
    }

    // 14. Projected headlights, never specular here; the effect counts a beam the device drew,
    // not one without a material or a reach.
    if (settings.projectedLights != 0)
    {
        const LightList<ProjectedLightRecord>& list = projectedLists[v];
        for (uint32_t i = 0; i < list.count; ++i)
        {
            // The return value only reports the full-screen case. A beam drawn as a box returns
            // false yet still moves the draw count, so the count is compared to catch both.
            const uint32_t before = context.drawn;
            if (DrawProjectedLight(list.records[i], e, forward, options, context, false))
                ++projectedFullScreen[v];
            if (context.drawn != before)
                MarkEffectPass(EffectPass::Headlight);
        }
    }

    // 15. Cop lights, as point lights with their own meshes; not counted.
    if (settings.copLights != 0)
        DrawPointLights(copLists[v], e, copSphere, copQuads, options, context, pointSpecular, nullptr);

    // 16. Let go of the states, forget them and unbind every stage.
    BlendLocked = 0;
    // Both early returns come before the locks are taken, so any call that takes them also
    // releases them here.
    UnlockDepthStencilState();
    UnlockRasterizerState();
    ResetTextureStages();
}
