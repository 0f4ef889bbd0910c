#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/effect_primitive_batcher.h"
#include "effects/glow_passes.h"
#include "resource/loader/resource_handle.h"

struct RenderCamera;
struct RenderContext;
struct RenderView;
class RenderInterfaceModule;
struct RenderInterfaceFrame;

// What the render-interface passes read of the global effects resource: the settings record its
// 26th word names (its 10th, 11th and 14th floats) and the vehicle-light settings record its 28th
// word names (six floats). A reference outside the resource leaves the defaults.
struct GlobalEffectsSettings
{
    bool found = false;
    float tenth = 1.0f;
    float eleventh = 1.0f;
    float fourteenth = 1.0f;
    bool vehicleLightsFound = false;
    float vehicleLights[6] = {1, 1, 1, 1, 1, 1};
};
GlobalEffectsSettings ReadGlobalEffectsSettings(const DovResource::THandle& globalEffects);

namespace RenderInterfacePasses
{
constexpr uint32_t kWorldViewProj = 4;
constexpr uint32_t kProjection = 2;
constexpr uint32_t kViewProjectionModified = 10;
constexpr uint32_t kVfxConstants = 105;

// A view's glow constants: 4 its view-projection, 2 its projection, 10 either the view-projection
// again (the effects pass's first view, as the effects runtime draws it) or the rows of its
// inverse view rotation, and 105 (vfx, 0, 0, 0).
void WriteViewConstants(RenderContext& context, const RenderCamera& camera, bool inverseViewRows, float vfx);

// One of the auxiliary views' glow passes (cube face, mirror, reflection): its constants, then
// the common pass over its render list into its slot with the module's workspace.
struct AuxiliaryGlowInputs
{
    RenderView* view = nullptr;
    RenderContext* context = nullptr;
    const RenderCamera* camera = nullptr;
    uint32_t technique = 0;
    VehicleLightInputs vehicles;
    // The deferred context's value the vehicle-light settings are blended towards 1 by.
    float lightFactorValue = 1.0f;
    WorldLightInputs world;
    AmbientGlowInputs ambient;
};
uint32_t RunAuxiliaryGlowPass(RenderInterfaceModule& module, const RenderInterfaceFrame& frame,
                              const EffectPassInfo& pass, const AuxiliaryGlowInputs& in);

// The main view's glow pass of the effects pass: the first view's constants (105 = 14th x 10th
// float), the second view's (105 = 14th x 11th float), then the common pass over list 0 into
// slot 8 with the corona queries against the visibility and depth targets in `targets`.
struct MainGlowInputs
{
    AuxiliaryGlowInputs glows; // view, context and camera of the second view
    RenderContext* firstContext = nullptr;
    GlowPassFrame targets; // the visibility and depth targets, the corona material is the module's
};
uint32_t RunMainGlowPass(RenderInterfaceModule& module, const RenderInterfaceFrame& frame,
                         const MainGlowInputs& in);
} // namespace RenderInterfacePasses
