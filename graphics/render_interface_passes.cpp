/*
 * Draws the glow passes of a view and, in the effects pass, the skid trails beside them. Settings
 * are read anew on each pass from the global effects resource, whose references are checked
 * against its bounds before they are followed. Both passes write the view constants, then share
 * one routine that fills the glow frame and runs it. The trail job is launched before the glows
 * and waited for after them, so the trail pool must not change in between.
 */
#include "graphics/render_interface_passes.h"

#include <cstring>

#include "effects/glow_template.h"

#include "core/jobs/global_job_managers.h"
#include "graphics/render_interface_module.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_camera.h"
#include "resource/loader/resource_entry.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The record a word of the resource names, when `floats` of it lie inside the resource.
const uint8_t* RecordAt(const DovResource::THandle& h, uint32_t word, uint32_t floats)
{
    const uint8_t* record = h.GetData();
    // The offset is tested before it is subtracted, so the room left cannot wrap. Word 25, for
    // example, needs 4 * 26 = 104 bytes from the handle's offset.
    if (record == nullptr || h.offset > h.entry->size[MAIN] ||
        h.entry->size[MAIN] - h.offset < 4 * (word + 1))
        return nullptr;
    const uintptr_t begin = uintptr_t(h.entry->Main());
    const uintptr_t end = begin + h.entry->size[MAIN];
    uint32_t reference = 0;
    std::memcpy(&reference, record + 4 * word, sizeof reference);
    const uintptr_t at = reference;
    // The record may lie anywhere in the main block, even before the handle's offset. The two
    // comparisons come first so that end - at cannot wrap; 14 floats need 56 bytes there.
    if (at < begin || at > end || end - at < 4u * floats || (at & 3) != 0)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(at);
}

// Does no range check: the index must be below the float count RecordAt was asked for.
float FloatAt(const uint8_t* record, uint32_t index)
{
    float f = 0.0f;
    std::memcpy(&f, record + 4 * index, sizeof f);
    return f;
}
} // namespace

GlobalEffectsSettings ReadGlobalEffectsSettings(const DovResource::THandle& globalEffects)
{
    GlobalEffectsSettings s;
    if (const uint8_t* r = RecordAt(globalEffects, 25, 14))
    {
        s.found = true;
        s.tenth = FloatAt(r, 9);
        s.eleventh = FloatAt(r, 10);
        s.fourteenth = FloatAt(r, 13);
    }
    if (const uint8_t* r = RecordAt(globalEffects, 27, 6))
    {
        s.vehicleLightsFound = true;
        for (uint32_t i = 0; i < 6; ++i)
            s.vehicleLights[i] = FloatAt(r, i);
    }
    return s;
}

namespace
{
// A template of the resource whose element lists all lie inside the resource too, or null.
const GlowTemplate* TemplateAt(const DovResource::THandle& h, uint32_t word)
{
    constexpr uint32_t kTemplateFloats = sizeof(GlowTemplate) / sizeof(float);
    const auto* t = reinterpret_cast<const GlowTemplate*>(RecordAt(h, word, kTemplateFloats));
    if (t == nullptr)
        return nullptr;
    const uint64_t begin = uintptr_t(h.entry->Main());
    const uint64_t end = begin + h.entry->size[MAIN];
    for (const GlowElementList& list : t->lists)
    {
        // An empty list's reference is not checked, so it must not be followed.
        if (list.count == 0)
            continue;
        const uint64_t at = list.elements.Raw();
        // The room is divided by the element size instead of multiplying the count, so a huge
        // count cannot overflow. One bad list rejects the whole template.
        if (at < begin || at > end || (at & 3) != 0 || (end - at) / sizeof(GlowElement) < list.count)
            return nullptr;
    }
    return t;
}
} // namespace

AmbientGlowTemplates ReadAmbientGlowTemplates(const DovResource::THandle& globalEffects)
{
    AmbientGlowTemplates t;
    t.night = TemplateAt(globalEffects, 28);
    t.day = TemplateAt(globalEffects, 29);
    return t;
}

void RenderInterfacePasses::WriteViewConstants(RenderContext& context, const RenderCamera& camera,
                                               bool inverseViewRows, float vfx)
{
    context.constants.SetMatrix(kWorldViewProj, camera.viewProjection);
    context.constants.SetMatrix(kProjection, camera.projection);
    if (inverseViewRows)
    {
        Matrix44 rotation = camera.cameraToWorld;
        // Row 3 holds the camera's position; replacing it leaves only the camera's axes.
        rotation.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
        context.constants.SetMatrix(kViewProjectionModified, rotation);
    }
    else
        context.constants.SetMatrix(kViewProjectionModified, camera.viewProjection);
    // When Reserve gives null the vfx constant is left unwritten.
    if (auto* v = reinterpret_cast<float*>(context.constants.Reserve(kVfxConstants)))
    {
        v[0] = vfx;
        v[1] = v[2] = v[3] = 0.0f;
    }
}

namespace
{
// The common pass of a view: its workspace, slot, mode and camera, and the vehicle-light factors
// from the settings.
uint32_t RunCommonPass(RenderInterfaceModule& module, const RenderInterfaceFrame& frame,
                       const EffectPassInfo& pass, const RenderInterfacePasses::AuxiliaryGlowInputs& in,
                       const GlobalEffectsSettings& settings, GlowPassFrame& f)
{
    f.workspace = module.passWorkspace;
    f.view = in.view;
    f.context = in.context;
    f.viewSlot = pass.viewSlot;
    f.technique = in.technique;
    f.mode = pass.mode;
    // The vfx constant multiplies the 14th float back in.
    f.scale = settings.fourteenth != 0.0f ? 1.0f / settings.fourteenth : 1.0f;
    const Matrix44& world = in.camera->cameraToWorld;
    f.camera = {world.rows[3].x, world.rows[3].y, world.rows[3].z, 1.0f};
    f.right = world.rows[0];
    f.up = world.rows[1];
    // Copied because the inputs are const: the factors are replaced when the settings have them,
    // and otherwise the caller's stay.
    VehicleLightInputs vehicles = in.vehicles;
    if (settings.vehicleLightsFound)
        GlowPasses::LightFactors(settings.vehicleLights, in.lightFactorValue, vehicles.factors);
    return GlowPasses::RunGlowPass(f, frame.lists[pass.renderList], vehicles, in.world, in.ambient);
}
} // namespace

uint32_t RenderInterfacePasses::RunAuxiliaryGlowPass(RenderInterfaceModule& module,
                                                     const RenderInterfaceFrame& frame,
                                                     const EffectPassInfo& pass,
                                                     const AuxiliaryGlowInputs& in)
{
    // The tests come before the first write, so a refused pass leaves the constants untouched. The
    // list index is tested here because RunCommonPass uses it as it is.
    if (!module.IsRunning() || module.passWorkspace == nullptr || in.camera == nullptr ||
        in.context == nullptr || pass.renderList >= RenderInterfaceFrame::kRenderLists || pass.mode == 0)
        return 0;
    const GlobalEffectsSettings settings = ReadGlobalEffectsSettings(module.globalEffects);
    // With a 14th float of 4 and a 10th of 0.5 the constant is 2 and the frame's scale 1/4; their
    // product is the 10th again. A 14th of 0 gives a constant of 0 and a scale of 1.
    WriteViewConstants(*in.context, *in.camera, true, settings.fourteenth * settings.tenth);
    GlowPassFrame f;
    return RunCommonPass(module, frame, pass, in, settings, f);
}

namespace
{
void LaunchTrails(RenderInterfaceModule& module, const RenderCamera& camera, float fourteenth,
                  RenderInterfacePasses::TrailPass& t)
{
    // Cleared before the early return below, so a pass without a job has no primitives.
    t.output.counts[0] = t.output.counts[1] = 0;
    // The memory pointer is set after this reset, which would otherwise wipe it.
    t.commands = RenderCommandBuffer{};
    t.commands.memory = t.memory;
    // The job points at the commands and output inside the same TrailPass, which must stay alive
    // and in place until SubmitTrails has waited.
    TrailsRendererJobData& job = t.job;
    const Matrix44& world = camera.cameraToWorld;
    job.cameraPosition = {world.rows[3].x, world.rows[3].y, world.rows[3].z, 1.0f};
    for (uint32_t k = 0; k < 4; ++k)
        job.planes[k] = t.planes[k];
    job.brightness = EffectPasses::TrailBrightness(t.colour, fourteenth);
    job.material = reinterpret_cast<const Material*>(module.skidMarkMaterial.GetData());
    job.pool = &module.trailPool;
    job.geometry = t.geometry;
    job.commands = &t.commands;
    job.output = &t.output;
    // Without the material or the geometry there is nothing to build.
    if (job.material == nullptr || job.geometry == nullptr)
        return;
    LaunchTrailsRenderer(t.jobs != nullptr ? *t.jobs : Ot::Jobs::GetMainJobManager(), &t.handle, &job);
}

uint32_t SubmitTrails(RenderInterfacePasses::TrailPass& t)
{
    if (!t.handle.IsValid())
        return 0;
    t.handle.Wait();
    // Dropping the handle keeps a second call from submitting the same primitives again.
    t.handle = Ot::Jobs::JobHandle{};
    uint32_t submitted = 0;
    // The counts are capped at the array size. Without a view nothing is submitted, but the job
    // has still been waited for.
    for (uint32_t list = 0; list < SkidTrailPool::kLists; ++list)
        for (uint32_t i = 0; i < t.output.counts[list] && i < TrailsRendererOutput::kPrimitivesPerList; ++i)
            if (t.view != nullptr &&
                t.view->SubmitPrimitive(t.output.primitives[list][i], t.kSlot, t.technique))
                ++submitted;
    return submitted;
}
} // namespace

uint32_t RenderInterfacePasses::EffectsPass(RenderInterfaceModule& module, const RenderInterfaceFrame& frame,
                                            const MainGlowInputs& in, TrailPass* trails)
{
    const AuxiliaryGlowInputs& g = in.glows;
    // Returns before the trail job is launched, so no job is left without its wait.
    if (!module.IsRunning() || module.passWorkspace == nullptr || g.camera == nullptr || g.context == nullptr)
        return 0;
    // 1, 2.
    const GlobalEffectsSettings settings = ReadGlobalEffectsSettings(module.globalEffects);
    // The first context is optional and takes the 10th float and the plain view-projection; the
    // glows' context takes the 11th and the camera's axes.
    if (in.firstContext != nullptr)
        WriteViewConstants(*in.firstContext, *g.camera, false, settings.fourteenth * settings.tenth);
    // 3. The job reads the pool while the glows are drawn.
    if (trails != nullptr)
        LaunchTrails(module, *g.camera, settings.fourteenth, *trails);
    // 4.
    WriteViewConstants(*g.context, *g.camera, true, settings.fourteenth * settings.eleventh);
    // Starts from the caller's targets; RunCommonPass then overwrites the workspace, view,
    // context, slot, technique, mode, scale and camera vectors, but not the corona material.
    GlowPassFrame f = in.targets;
    f.corona = reinterpret_cast<const Material*>(module.coronaMaterial.GetData());
    const uint32_t drawn = RunCommonPass(module, frame, EffectPasses::kEffects, g, settings, f);
    // 5.
    if (trails != nullptr)
        SubmitTrails(*trails);
    // This is the glow pass's result alone; the number of trail primitives submitted is not added.
    return drawn;
}
