#include "graphics/render_interface_passes.h"

#include <cstring>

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
    if (record == nullptr || h.offset > h.entry->size[MAIN] ||
        h.entry->size[MAIN] - h.offset < 4 * (word + 1))
        return nullptr;
    const uintptr_t begin = uintptr_t(h.entry->Main());
    const uintptr_t end = begin + h.entry->size[MAIN];
    uint32_t reference = 0;
    std::memcpy(&reference, record + 4 * word, sizeof reference);
    const uintptr_t at = reference;
    if (at < begin || at > end || end - at < 4u * floats || (at & 3) != 0)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(at);
}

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

void RenderInterfacePasses::WriteViewConstants(RenderContext& context, const RenderCamera& camera,
                                               bool inverseViewRows, float vfx)
{
    context.constants.SetMatrix(kWorldViewProj, camera.viewProjection);
    context.constants.SetMatrix(kProjection, camera.projection);
    if (inverseViewRows)
    {
        Matrix44 rotation = camera.cameraToWorld;
        rotation.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
        context.constants.SetMatrix(kViewProjectionModified, rotation);
    }
    else
        context.constants.SetMatrix(kViewProjectionModified, camera.viewProjection);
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
    const Matrix44& world = in.camera->cameraToWorld;
    f.camera = {world.rows[3].x, world.rows[3].y, world.rows[3].z, 1.0f};
    f.right = world.rows[0];
    f.up = world.rows[1];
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
    if (!module.IsRunning() || module.passWorkspace == nullptr || in.camera == nullptr ||
        in.context == nullptr || pass.renderList >= RenderInterfaceFrame::kRenderLists || pass.mode == 0)
        return 0;
    const GlobalEffectsSettings settings = ReadGlobalEffectsSettings(module.globalEffects);
    WriteViewConstants(*in.context, *in.camera, true, settings.fourteenth * settings.tenth);
    GlowPassFrame f;
    return RunCommonPass(module, frame, pass, in, settings, f);
}

uint32_t RenderInterfacePasses::RunMainGlowPass(RenderInterfaceModule& module,
                                                const RenderInterfaceFrame& frame, const MainGlowInputs& in)
{
    const AuxiliaryGlowInputs& g = in.glows;
    if (!module.IsRunning() || module.passWorkspace == nullptr || g.camera == nullptr || g.context == nullptr)
        return 0;
    const GlobalEffectsSettings settings = ReadGlobalEffectsSettings(module.globalEffects);
    if (in.firstContext != nullptr)
        WriteViewConstants(*in.firstContext, *g.camera, false, settings.fourteenth * settings.tenth);
    WriteViewConstants(*g.context, *g.camera, true, settings.fourteenth * settings.eleventh);
    GlowPassFrame f = in.targets;
    f.corona = reinterpret_cast<const Material*>(module.coronaMaterial.GetData());
    return RunCommonPass(module, frame, EffectPasses::kEffects, g, settings, f);
}
