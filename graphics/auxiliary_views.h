#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "graphics/render_frame.h"

struct KoRaster;

// The environment cube's faces, the rear-view mirror and the wet-road reflection: each waits for
// its own merges, clears and fills its G-buffer, is lit, composited and gets its forward slots
// and effects, with its own view index for the neighbour lighting steps.

// The targets the auxiliary views draw into.
enum class AuxiliaryTarget : uint32_t
{
    CubeFace = 0,
    MirrorGBuffer,
    MirrorLight,
    MirrorComposite,
    ReflectionGBuffer,
    ReflectionLight,
    ReflectionComposite,
    EnvironmentCube,
};

// The render-interface pass an auxiliary view's effects come from.
enum class AuxiliaryEffects : uint32_t
{
    CubeFace = 1,
    Reflection = 2,
    Mirror = 3,
};

// What the auxiliary views need of the frame render beyond its slot draws and constants.
struct AuxiliaryViewSteps
{
    void* context = nullptr;
    // Binds the target (face 0, level 0, no sRGB write) and clears what `flags` names (device clear
    // bits) to the colour, depth and stencil.
    void (*bindAndClear)(void* context, AuxiliaryTarget target, uint32_t flags,
                         const KoMathVPU::Vector4& colour, float depth, uint32_t stencil) = nullptr;
    // The lighting set-up of a view into its light target; true when there is something to light.
    bool (*lightingSetUp)(void* context, uint32_t view, AuxiliaryTarget lightTarget,
                          const KoRaster* depthTexture) = nullptr;
    void (*sky)(void* context, uint32_t view) = nullptr;
    void (*keyLight)(void* context, uint32_t view) = nullptr;
    // The G-buffer and light targets of the view into its composite.
    void (*composite)(void* context, uint32_t view) = nullptr;
    void (*effects)(void* context, AuxiliaryEffects pass, uint32_t face) = nullptr;
    void (*blurReflection)(void* context) = nullptr;
    // The face target's readable-depth texture, or its plain depth texture without one.
    const KoRaster* (*faceDepthTexture)(void* context, bool readable) = nullptr;
};

// The renderer options an auxiliary view follows.
struct ViewSettings
{
    uint8_t auxiliaryGeometry = 1;
    uint8_t effects = 1;
};

// The cameras' values the views' constants come from.
struct AuxiliaryCameraBlock
{
    float nearPlane = 0.1f;
    float farPlane = 1000.0f;
    KoMathVPU::Vector4 mirrorTint{1, 1, 1, 1};
    KoMathVPU::Vector4 mirrorProperties{};
    float reflectionExposure = 1.0f;
};

void EnvironmentCubeFacePass(RenderFramePasses& passes, const AuxiliaryViewSteps& steps, bool sceneGeometry,
                             uint32_t face, float exposure, const AuxiliaryCameraBlock& cameras,
                             const ViewSettings& settings);
void RearViewMirrorPass(RenderFramePasses& passes, const AuxiliaryViewSteps& steps,
                        const AuxiliaryCameraBlock& cameras, const ViewSettings& settings, bool sceneGeometry,
                        bool forward, bool decal);
// The forward and decal flags arrive already masked by the reflection's forward switch.
void PlanarReflectionPass(RenderFramePasses& passes, const AuxiliaryViewSteps& steps,
                          const AuxiliaryCameraBlock& cameras, const ViewSettings& settings,
                          bool sceneGeometry, bool forward, bool decal);
