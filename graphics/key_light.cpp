/*
 * Runs the key-light and local-light draw of a view. DrawKeyLight gathers materials, G-buffer
 * textures and the shadow map into a KeyLightRequest and hands it to the render hook;
 * InstallLightBufferPass makes that hook RenderLightBufferRequest, which turns the request into
 * LightBufferInputs for the renderer's lights. The light-state bytes are overridden only while the
 * hook runs. When a request brings no light set, the hook reads the renderer's own, so
 * FillLightView has to have filled the view before the draw.
 */
#include "graphics/key_light.h"

#include <algorithm>

#include "render/device/capabilities.h"
#include "render/packets/render_camera.h"
#include "render/packets/view_records.h"

#include "graphics/composite.h"
#include "graphics/frame_constants.h"
#include "graphics/global_constant_ids.h"
#include "graphics/graphics_renderer.h"
#include "graphics/pass_setup.h"
#include "graphics/render_target_table.h"
#include "render/device/render_target_set.h"
#include "render/packets/draw_packets.h"

using KoMathVPU::Vector4;

uint32_t KeyLightMaterialIndex(uint32_t mode, bool noShadow, bool lowQuality, bool projectedShadow)
{
    // The order of the tests is the priority: mode 5 with a projected shadow gives 26 or 27, not
    // 25. Low quality counts only together with a projected shadow, so mode 1 with low quality
    // alone still gives 21.
    if (projectedShadow && lowQuality)
        return 27;
    if (projectedShadow)
        return 26;
    if (mode >= 3 && mode <= 8)
        return 25;
    if (noShadow)
        return 23;
    return 21;
}

uint32_t KeyLightTargetEntry(uint32_t mode)
{
    // The same mode range selects material 25 above; the two have to change together.
    return mode >= 3 && mode <= 8 ? 4 : 3;
}

namespace
{
void WriteVector(RenderContext* context, uint32_t id, const Vector4& v)
{
    if (context == nullptr)
        return;
    // A reservation that yields null is skipped, and the constant is then not written.
    if (auto* p = reinterpret_cast<Vector4*>(context->constants.Reserve(id)))
        *p = v;
}
} // namespace

// Returns the render hook's result, or 0 when no hook is installed. depthScale matters only to the
// debug view of channel 2.
uint32_t GraphicsRenderer::DrawKeyLight(RenderView* view, uint32_t mode, RenderContext* context,
                                        const RenderTargetSet* gbuffer, const void* lightSet, uint32_t word0,
                                        uint32_t word1, float depthScale, bool noShadow, bool lowQuality,
                                        bool projectedShadow, uint32_t extra)
{
    // 1. The materials from their handles.
    auto material = [this](uint32_t index)
    { return reinterpret_cast<const Material*>(globalResources[index].GetData()); };
    KeyLightSwitches& k = keyLight;
    // 2. The plain key light draws with its own depth and raster states.
    if (mode == 0)
    {
        // Works on a copy, so clearing the blend block leaves passSetup intact. With no blend
        // block, the blend state already set stays in force.
        PassStateBlocks blocks = passSetup.keyLight;
        blocks.blend = nullptr;
        ApplyPassStateBlocks(blocks);
    }
    // 3. The light-state bytes for the call.
    uint8_t saved[3] = {k.lightState[0], k.lightState[1], k.lightState[2]};
    // Stays -1 for mode 0 and for modes past 8, which keep the light-state bytes as they are.
    int32_t switchIndex = -1;
    if (mode >= 3 && mode <= 8)
        switchIndex = 0;
    else if (mode == 2)
        switchIndex = 1;
    else if (mode == 1)
        switchIndex = 2;
    // One switch goes into all three bytes: mode 2 copies modeSwitches[1] to each. The saved bytes
    // are put back right after the hook returns.
    if (switchIndex >= 0)
        k.lightState[0] = k.lightState[1] = k.lightState[2] = k.modeSwitches[switchIndex];
    // 4, 5. Material, target and albedo.
    KeyLightRequest request{};
    request.mode = mode;
    request.commands = &objectLists.commands;
    request.frame = &frame.constants;
    const KoRaster* gbufferTextures[3] = {};
    // An attachment without a texture becomes a null pointer here, so later code tests the pointer
    // alone.
    if (gbuffer != nullptr)
        for (int i = 0; i < 3; ++i)
            gbufferTextures[i] = gbuffer->rasters[i].texture ? &gbuffer->rasters[i] : nullptr;
    request.albedo =
        k.debugView != 0 && k.debugMode == kDebugAlbedoOnlyMode ? k.whiteTexture : gbufferTextures[1];
    request.directLists = &directLists;
    request.gbuffer = gbuffer;
    request.keyLight = material(KeyLightMaterialIndex(mode, noShadow, lowQuality, projectedShadow));
    // Asked for as mode 0 without shadow, which gives 23 even when the view's own mode is 3 to 8.
    // A projected shadow still takes precedence and gives 26 or 27, the same material as keyLight.
    request.unshadowedKeyLight = material(KeyLightMaterialIndex(0, true, lowQuality, projectedShadow));
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Each kind has four consecutive resource indices: for i = 2 these are 11, 15 and 19.
        request.points[i] = material(kLocalLightMaterials[0] + i);
        request.cones[i] = material(kLocalLightMaterials[1] + i);
        request.copLights[i] = material(kLocalLightMaterials[2] + i);
    }
    request.targetEntry = KeyLightTargetEntry(mode);
    request.shadowTexture = k.shadowTexture;
    request.lightSet = lightSet;
    request.words[0] = word0;
    request.words[1] = word1;
    request.extra = extra;
    // 6. The environment's light renderer.
    uint32_t result = 0;
    // The request is a local of this call, so a hook that needs it later has to copy it.
    if (keyLightHooks.render != nullptr)
        result = keyLightHooks.render(keyLightHooks.context, request);
    // 7.
    k.lightState[0] = saved[0];
    k.lightState[1] = saved[1];
    k.lightState[2] = saved[2];
    // 8. One G-buffer channel over the screen.
    if (k.debugView != 0 && k.debugMode < kDebugAlbedoOnlyMode)
    {
        // Debug modes 0 to 2 show attachments 0 to 2 with the first blit material, and 3 to 5 show
        // the same three with the second. Mode 4 therefore shows attachment 1 through
        // kDebugAlphaBlitMaterial.
        const uint32_t channel = k.debugMode % 3;
        const uint32_t blit = k.debugMode < 3 ? kDebugBlitMaterial : kDebugAlphaBlitMaterial;
        // Channel 2 is divided by depthScale, so a scale of 4 gives 0.25; a zero scale leaves the
        // factor at 1 instead of dividing by it.
        const float scale = k.debugMode == 2 && depthScale != 0.0f ? 1.0f / depthScale : 1.0f;
        // The quad drawer receives the same context, so the constants are written before it is
        // called.
        WriteVector(context, kGcOffsetXYZ, Vector4{0, 0, 0, 0});
        WriteVector(context, kGcRightUp, Vector4{1, 1, 0, 0});
        WriteVector(context, kGcHdrConstants, Vector4{scale, scale, 0, 0});
        WriteVector(context, kGcHdrToneMapping,
                    DepthLinearisation(frame.constants.depthA, frame.constants.depthB));
        if (keyLightHooks.drawQuad != nullptr)
            keyLightHooks.drawQuad(keyLightHooks.context, view, context, material(blit),
                                   gbufferTextures[channel]);
    }
    return result;
}

void FillLightView(GraphicsRenderer& renderer, uint32_t view, const RenderCamera& camera)
{
    // A view index past the set is ignored, which keeps the write inside the array.
    if (view >= kLightViews)
        return;
    LightViewCamera& v = renderer.lightViews.views[view];
    // Row vectors are used, so the camera's world position is the matrix's last row.
    v.position = camera.cameraToWorld.rows[3];
    v.orientation = camera.cameraToWorld;
    v.projection = camera.projection;
    v.viewProjection = camera.viewProjection;
    v.viewProjectionModified = camera.viewProjection;
    v.worldToView = camera.view;
}

namespace
{
uint32_t RenderLightBufferRequest(GraphicsRenderer& renderer, const KeyLightRequest& request)
{
    RenderView& view = renderer.frame.views[1];
    ImmediatePrimitiveBuilder* builder = view.Builder();
    LightViewSet& set = renderer.lightViews;
    const FrameConstants& frame = renderer.frame.constants;
    // The frame's irradiance is refreshed in the renderer's own set only; a light set passed in
    // with the request keeps the values it came with.
    std::copy(std::begin(frame.irradiance), std::end(frame.irradiance), std::begin(set.irradiance));
    LightBufferInputs in;
    in.draw = ViewPacketProcessor(view);
    in.builder = builder;
    in.commands = builder != nullptr ? builder->commands : nullptr;
    // lightSet arrives untyped and must point to a LightViewSet.
    in.views = request.lightSet != nullptr ? static_cast<const LightViewSet*>(request.lightSet) : &set;
    for (uint32_t i = 0; i < 4; ++i)
    {
        in.points[i] = request.points[i];
        in.cones[i] = request.cones[i];
        in.cops[i] = request.copLights[i];
    }
    // A shadowed key light reads its map; without one drawn this frame it would read nothing.
    in.keyLight = request.shadowTexture != nullptr || request.unshadowedKeyLight == nullptr
                      ? request.keyLight
                      : request.unshadowedKeyLight;
    if (const RenderTargetSet* g = request.gbuffer)
    {
        auto texture = [](const KoRaster& r) { return r.texture ? &r : nullptr; };
        in.normalBuffer = texture(g->rasters[0]);
        // Takes the request's albedo and not attachment 1 directly, so the white texture of the
        // debug view reaches the lighting.
        in.diffuseBuffer = request.albedo;
        in.additiveBuffer = texture(g->rasters[2]);
        // The depth buffer is the set's last attachment, and is offered for reading only if the
        // device has a format for that.
        if (gGpuCapabilities.depthTextureFormat != 0)
            in.depthTexture = texture(g->rasters[RenderTargetSet::kAttachments - 1]);
    }
    in.shadowMap = request.shadowTexture;
    in.gbufferSampler = renderer.globalSamplers[0];
    // The ambient reads the irradiance cube the environment fills, the key light's shadows the
    // shadow map through the same three states the materials read it with, and a projected
    // shadow mask (none is drawn yet) would be read filtered.
    const RenderTargetTable& table = renderer.Targets();
    in.irradianceCube = renderer.FrameIrradianceCube();
    in.irradianceSampler = renderer.IrradianceSampler();
    // Iterates by reference to the pointers, so the assignment changes the inputs themselves.
    for (const SamplerState*& shadowSampler : in.shadowSamplers)
        shadowSampler = table.pointSampler;
    in.maskSampler = table.linearSampler;
    renderer.lights.RenderLightBuffer(request.mode, in);
    // Reports whether there was a packet processor, builder and command buffer to draw with. The
    // light buffer pass is called in either case.
    return in.draw != nullptr && in.builder != nullptr && in.commands != nullptr ? 1 : 0;
}
} // namespace

void InstallLightBufferPass(GraphicsRenderer& renderer)
{
    // Both hooks share this one context, so a quad drawer installed beside this pass is handed the
    // GraphicsRenderer too. The renderer has to stay at this address while the hook is installed.
    renderer.keyLightHooks.context = &renderer;
    renderer.keyLightHooks.render = [](void* context, const KeyLightRequest& request)
    { return RenderLightBufferRequest(*static_cast<GraphicsRenderer*>(context), request); };
}
