#pragma once
#include <cstdint>

#include "effects/glow_passes.h"
#include "graphics/auxiliary_views.h"
#include "graphics/particle_mesh_drawing.h"
#include "graphics/render_interface_passes.h"
#include "render/packets/draw_packets.h"

class GraphicsModule;
class GraphicsRenderer;
class RenderInterfaceModule;
struct EnvironmentCubeCameras;
struct FrameViewBlock;
struct RenderCamera;
struct RenderInterfaceFrame;
struct RenderTargetTable;

// The current tone-map texture on "TonemapSampler" (point, clamped) in the direct lists' tables
// (view records 1 to 4), which the effects context starts from. False when the frame memory has
// no room for the slot.
constexpr uint32_t kEffectsTonemapSampler = 36;
bool BindEffectsToneMap(GraphicsRenderer& renderer);

// The render interface's passes as the device frame runs them: the effects pass of the main view
// and the glows of the cube faces, the mirror and the reflection. Each draws into the effects
// view's slots (the direct lists) through its own context, which starts from the direct lists'
// constants and takes the view's glow constants on top.
struct DeviceEffects
{
    // Set by the graphics module for each frame; a pass without the module or the frame draws
    // nothing.
    RenderInterfaceModule* module = nullptr;
    const RenderInterfaceFrame* frame = nullptr;
    const RenderCamera* mainCamera = nullptr;
    const RenderCamera* mirrorCamera = nullptr;
    const RenderCamera* reflectionCamera = nullptr;
    const EnvironmentCubeCameras* faceCameras = nullptr;

    // What the frame's lighting gives the glows: the key light's colour (the trails' brightness
    // and the ambient glow's factors), where the key light comes from, the night flag that picks
    // the ambient template and the light-switch factor the vehicle-light settings follow.
    KoMathVPU::Vector4 lightColour = {1, 1, 1, 1};
    KoMathVPU::Vector4 lightDirection = {0, -1, 0, 0};
    bool night = false;
    float lightSwitch = 0.0f;
    VehicleLightInputs vehicles;
    WorldLightInputs world;
    // The main view's corona targets (none: its halos are not drawn).
    GlowPassFrame coronaTargets;
    Ot::Jobs::JobManager* jobs = nullptr;
    uint32_t technique = 0;

    // The pass's own context and view record, and the skid marks' job state.
    RenderContext context{};
    RenderView view{};
    RenderInterfacePasses::TrailPass trails;
    // The particles' context and view record.
    RenderContext particleContext{};
    RenderView particleView{};
    // The mesh particles' instanced drawing.
    ParticleMeshDrawing meshes;
    // Glows drawn by the last pass and particle primitives by the last particle draw, for tests
    // and the call log.
    uint32_t lastDrawn = 0;
    uint32_t lastParticles = 0;
    // The effects view's slots the last particle draw put depth-faded primitives into (a bit a
    // slot), so that drawing them counts the depth fade.
    uint32_t depthFadeSlots = 0;

    // The effects pass of the main view (slots 8, 12 and 5), after the tone map is bound.
    uint32_t RunMain(GraphicsRenderer& renderer);
    // The particles of the main view: waits for the effects' render job, retires the finished
    // effects and submits the job's primitives into the effects view's slots of their pass ids,
    // and its mesh batches, instanced, into the particle slot.
    uint32_t RunParticles(GraphicsRenderer& renderer);
    // The glows of an auxiliary view: a cube face (slot 13 + face), the mirror (20) or the
    // reflection (19).
    uint32_t RunAuxiliary(GraphicsRenderer& renderer, AuxiliaryEffects pass, uint32_t face);

    // The ambient glow the frame's lighting chooses: placed 8000 along the way to the key light
    // from the camera, tinted by the light's colour.
    AmbientGlowInputs Ambient(const RenderCamera& camera) const;
};

// The two rasters the depth-faded particles read (pass id 6, the other passes), as the effects'
// render interface holds them: the scene's depth behind the second output, and the depth of the
// frame's output (the main scene, whose depth is the G-buffer's); 0 for a missing texture.
void ParticleDepthRasters(const RenderTargetTable& table, uint32_t out[2]);

// The graphics module's frame values the passes read: its cameras, the environment's lighting,
// the render interface and the view block's render-interface frame.
void FillDeviceEffects(DeviceEffects& effects, GraphicsModule& graphics, RenderInterfaceModule* module,
                       FrameViewBlock* view);
