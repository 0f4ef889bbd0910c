#include "graphics/device_effects_pass.h"

#include <cstring>

#include "effects/effect_primitive_batcher.h"
#include "graphics/composite.h"
#include "graphics/frame_view_block.h"
#include "graphics/graphics_module.h"
#include "graphics/graphics_renderer.h"
#include "graphics/render_interface_module.h"
#include "graphics/render_target_table.h"
#include "graphics/shadow_cameras.h"
#include "platform/ptr32.h"
#include "render/packets/render_camera.h"
#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Vector4;

namespace
{
static_assert(sizeof(RenderPacketProcessor::constants) == sizeof(ShaderConstantSet::values) &&
                  sizeof(RenderPacketProcessor::samplers) == sizeof(SamplerBindingSet::values),
              "the effects context starts from the direct lists' tables");

// The context starts from what every draw of the direct lists has, so that the glows' shaders
// find the frame's other constants; the view record draws the direct lists through it.
void PrepareView(RenderContext& context, RenderView& view, GraphicsRenderer& r)
{
    context.Initialize(&r.directLists.commands);
    std::memcpy(context.constants.values, r.frame.processor.constants, sizeof context.constants.values);
    std::memcpy(context.samplers.values, r.frame.processor.samplers, sizeof context.samplers.values);
    view.Initialize(&r.directLists, &context, uintptr_t(r.frame.views[1].Builder()),
                    uintptr_t(context.constants.values), uintptr_t(context.samplers.values));
}

RenderInterfacePasses::AuxiliaryGlowInputs GlowInputs(DeviceEffects& e, const RenderCamera& camera)
{
    RenderInterfacePasses::AuxiliaryGlowInputs in;
    in.view = &e.view;
    in.context = &e.context;
    in.camera = &camera;
    in.technique = e.technique;
    in.vehicles = e.vehicles;
    in.vehicles.lightSwitch = e.lightSwitch;
    in.lightFactorValue = e.lightSwitch;
    in.world = e.world;
    in.ambient = e.Ambient(camera);
    return in;
}

float SwitchOf(void* context, uint32_t flags, uint32_t lightId)
{
    return static_cast<const EnvironmentState*>(context)->GetLightSwitchFactor(flags, lightId);
}
} // namespace

AmbientGlowInputs DeviceEffects::Ambient(const RenderCamera& camera) const
{
    AmbientGlowInputs a;
    if (module == nullptr)
        return a;
    const AmbientGlowTemplates templates = ReadAmbientGlowTemplates(module->globalEffects);
    a.glow = night ? templates.night : templates.day;
    const Vector4& c = lightColour;
    a.factor = {c.x, c.y, c.z, 1.0f};
    a.secondFactor = {c.x * c.w, c.y * c.w, c.z * c.w, 1.0f};
    a.reference = lightSwitch;
    a.direction = {-lightDirection.x, -lightDirection.y, -lightDirection.z, 0.0f};
    const Vector4& eye = camera.cameraToWorld.rows[3];
    a.offset = {eye.x, eye.y, eye.z, 1.0f};
    return a;
}

bool BindEffectsToneMap(GraphicsRenderer& renderer)
{
    const RenderTargetTable& t = renderer.Targets();
    ImmediateQuadPass tables = ImmediateQuadPass::ForView(renderer.frame.views[1]);
    return tables.SetSampler(kEffectsTonemapSampler, t.pointSampler,
                             t.Texture(ToneMapTargetEntry(renderer.passSetup.toneMapIndex)));
}

uint32_t DeviceEffects::RunMain(GraphicsRenderer& renderer)
{
    lastDrawn = 0;
    BindEffectsToneMap(renderer);
    if (module == nullptr || frame == nullptr || mainCamera == nullptr)
        return 0;
    PrepareView(context, view, renderer);
    RenderInterfacePasses::MainGlowInputs in;
    in.glows = GlowInputs(*this, *mainCamera);
    in.firstContext = &renderer.frame.globalContext;
    in.targets = coronaTargets;
    // The strips go into the frame's geometry beside the glows (its cursors are shared safely)
    // and into a command buffer of their own, since the job writes while this thread does.
    trails.jobs = jobs;
    trails.colour = lightColour;
    Vector4 planes[8];
    mainCamera->GetFrustumPlanes(planes);
    for (uint32_t k = 0; k < 4; ++k)
        trails.planes[k] = planes[k];
    ImmediatePrimitiveBuilder* builder = view.Builder();
    trails.geometry = builder != nullptr ? builder->geometry : nullptr;
    trails.memory = renderer.frameMemory;
    trails.view = &view;
    trails.technique = technique;
    lastDrawn = RenderInterfacePasses::EffectsPass(*module, *frame, in, &trails);
    return lastDrawn;
}

void ParticleDepthRasters(const RenderTargetTable& table, uint32_t out[2])
{
    // Pass 6 draws into the second output, which has no depth of its own: its particles fade
    // against the scene's depth, the G-buffer's readable depth texture. The others (pass 7 draws
    // into the first headlight target, which the headlight pass lays over the frame's output)
    // fade against the depth of the frame's output: the frame draws its post-processing straight
    // into the back buffer, so that is the main scene, which shares the G-buffer's depth. Neither
    // is there when the device offers no readable depth format.
    const auto depthOf = [&](uint32_t entry)
    {
        // A set that shares its depth holds no depth texture of its own: the source's is read.
        const int32_t source = table.shareDepth[entry];
        const RenderTargetSet* set =
            table.Entry(source >= 0 && uint32_t(source) < kRenderTargetEntries ? uint32_t(source) : entry);
        const KoRaster* depth = set != nullptr ? &set->rasters[RenderTargetSet::kAttachments - 1] : nullptr;
        return depth != nullptr && depth->texture && platform::FitsPtr32(depth)
                   ? uint32_t(reinterpret_cast<uintptr_t>(depth))
                   : 0u;
    };
    out[0] = depthOf(kTargetGBuffer);
    out[1] = depthOf(kTargetMainScene);
}

uint32_t DeviceEffects::RunParticles(GraphicsRenderer& renderer)
{
    lastParticles = 0;
    depthFadeSlots = 0;
    if (module == nullptr || !module->IsRunning() || mainCamera == nullptr)
        return 0;
    // A context of their own: the glows' packets of this frame still read theirs.
    PrepareView(particleContext, particleView, renderer);
    const GlobalEffectsSettings settings = ReadGlobalEffectsSettings(module->globalEffects);
    QuonContext& quon = module->quon;
    uint32_t depthRasters[2];
    ParticleDepthRasters(renderer.Targets(), depthRasters);
    meshes.BeginFrame(particleView.Builder());
    quon.Draw(&particleContext, &particleView, technique, *mainCamera, quon.rendererData.cameraBlock,
              settings.tenth, settings.fourteenth, QuonMeshBatchDrawer{DrawParticleMeshBatch, &meshes}, depthRasters);
    depthFadeSlots = quon.depthFadeSlots;
    const EffectPrimitiveList* list = quon.rendererData.list;
    lastParticles = list != nullptr ? list->primitiveCount : 0;
    return lastParticles;
}

uint32_t DeviceEffects::RunAuxiliary(GraphicsRenderer& renderer, AuxiliaryEffects pass, uint32_t face)
{
    lastDrawn = 0;
    if (module == nullptr || frame == nullptr)
        return 0;
    const RenderCamera* camera = nullptr;
    EffectPassInfo info{};
    switch (pass)
    {
    case AuxiliaryEffects::CubeFace:
        if (faceCameras == nullptr || face >= EnvironmentCubeCameras::kFaces)
            return 0;
        camera = &faceCameras->faces[face];
        info = EffectPasses::CubeFace(face);
        break;
    case AuxiliaryEffects::Mirror:
        camera = mirrorCamera;
        info = EffectPasses::kMirror;
        break;
    case AuxiliaryEffects::Reflection:
        camera = reflectionCamera;
        info = EffectPasses::kReflection;
        break;
    }
    if (camera == nullptr)
        return 0;
    PrepareView(context, view, renderer);
    lastDrawn =
        RenderInterfacePasses::RunAuxiliaryGlowPass(*module, *frame, info, GlowInputs(*this, *camera));
    return lastDrawn;
}

void FillDeviceEffects(DeviceEffects& e, GraphicsModule& g, RenderInterfaceModule* module,
                       FrameViewBlock* view)
{
    e.module = module;
    e.frame = view != nullptr ? &view->renderInterface : nullptr;
    e.mainCamera = &g.viewCamera;
    e.mirrorCamera = &g.mirrorCamera;
    e.reflectionCamera = &g.reflectionCamera;
    e.faceCameras = &g.envmapCameras;
    e.lightColour = g.environmentValues.keyLightColour;
    e.lightDirection = g.environmentValues.keyLightDirection;
    e.night = g.environment.state.isNight != 0;
    e.lightSwitch = g.environment.state.lightSwitchFactor;
    e.vehicles.time = e.frame != nullptr ? e.frame->time : 0.0f;
    e.world.lightSwitch = SwitchOf;
    e.world.switchContext = &g.environment.state;
}
