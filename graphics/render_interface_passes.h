#pragma once
#include <cstdint>

#include "core/jobs/job_manager.h"
#include "core/math/vector.h"
#include "effects/effect_primitive_batcher.h"
#include "effects/glow_passes.h"
#include "effects/trails_renderer.h"
#include "render/packets/render_packet_buffer.h"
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

// The two ambient glow templates of the global effects resource: words 29 (the night sky's) and
// 30 (the day's) name them, as words 26 and 28 name the settings. A template whose 88 bytes or
// whose element lists do not lie inside the resource gives null.
struct AmbientGlowTemplates
{
    const GlowTemplate* night = nullptr;
    const GlowTemplate* day = nullptr;
};
AmbientGlowTemplates ReadAmbientGlowTemplates(const DovResource::THandle& globalEffects);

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

// The skid marks' share of the effects pass: the "TrailsRenderer" job builds the module's trails
// into the frame's geometry and its own command buffer while the glows are drawn; its strips go
// to slot 5 of the view once it is done.
struct TrailPass
{
    static constexpr uint32_t kSlot = 5;

    Ot::Jobs::JobManager* jobs = nullptr; // null: the main job manager
    KoMathVPU::Vector4 colour = {1, 1, 1, 1};
    // The camera's first four frustum planes in four-lane form (outside is positive).
    KoMathVPU::Vector4 planes[4] = {};
    GeometryBuffers* geometry = nullptr;
    FrameMemory memory{};
    RenderView* view = nullptr;
    uint32_t technique = 0;

    // What the job reads and writes; it lives until the pass has waited.
    TrailsRendererJobData job{};
    TrailsRendererOutput output{};
    RenderCommandBuffer commands{};
    Ot::Jobs::JobHandle handle;
};

// The effects pass of the main view: the first view's constants (105 = 14th x 10th float), the
// second view's, the skid marks' job, the second view's 105 (14th x 11th float) and the common
// pass over list 0 into slot 8 with the corona queries against the visibility and depth targets
// in `targets`, then the wait for the job and its strips into slot 5. Without `trails` no skid
// marks are drawn. Answers the glows drawn.
struct MainGlowInputs
{
    AuxiliaryGlowInputs glows; // view, context and camera of the second view
    RenderContext* firstContext = nullptr;
    GlowPassFrame targets; // the visibility and depth targets, the corona material is the module's
};
uint32_t EffectsPass(RenderInterfaceModule& module, const RenderInterfaceFrame& frame,
                     const MainGlowInputs& in, TrailPass* trails);
} // namespace RenderInterfacePasses
